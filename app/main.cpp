// sonotouch: run hand-tracking sonification conditions headless.
#include "BakeCommands.h"
#include "platform/Errors.h"
#include "runtime/Runner.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <iostream>

namespace {

constexpr const char* kDemoScene = "Baseline_Cube";

int Report(const sonotouch::RunResult& r) {
    std::cerr << "wrote " << r.outDir << " (" << r.frames << " frames";
    if (r.failures > 0) std::cerr << ", " << r.failures << " component errors, see errors.log";
    std::cerr << ")\n";
    return r.exitCode;
}

} // namespace

int main(int argc, char** argv) {
    using namespace sonotouch;
    CLI::App app{"sonotouch: hand-tracking sonification experiments, run headless"};
    app.require_subcommand(1);
    std::function<int()> action;

    RunOptions run;
    std::string now;
    auto* runCmd = app.add_subcommand("run", "Run one scene headless");
    runCmd->add_option("scene", run.scenePath, "Scene file (scenes/<Condition>.json)")->required();
    runCmd->add_option("--motion", run.motionPath, "Hand motion file (default: the scene's own)");
    runCmd->add_option("--out", run.outDir, "Output folder (default: out/<scene name>/)");
    runCmd->add_option("--fps", run.fps, "Frames per second")->default_val(90);
    runCmd->add_option("--duration", run.duration, "Seconds to run (default: the motion's length)");
    runCmd->add_option("--seed", run.seed, "Seed of the global random generator")->default_val(0);
    runCmd->add_flag("--strict", run.strict, "Exit with 1 when a component call failed");
    runCmd->add_option("--now", now, "Local date and time the scene sees, YYYY-MM-DDTHH:MM:SS[.mmm]");
    runCmd->callback([&] {
        action = [&] {
            if (!now.empty()) run.now = LocalDateTime::Parse(now, "--now");
            run.progress = true;
            return Report(RunScene(run));
        };
    });

    std::string demoOut = "out/demo";
    auto* demoCmd = app.add_subcommand("demo", "Run the default condition on its default motion");
    demoCmd->add_option("--out", demoOut, "Output folder")->default_val("out/demo");
    demoCmd->callback([&] {
        action = [&] {
            RunOptions demo;
            demo.scenePath = (std::filesystem::path(DataDir()) / "scenes" / (std::string(kDemoScene) + ".json")).string();
            demo.outDir = demoOut;
            demo.progress = true;
            return Report(RunScene(demo));
        };
    });

    auto* listCmd = app.add_subcommand("list", "List every condition scene that ships");
    listCmd->callback([&] {
        action = [] {
            for (const std::string& name : ListScenes()) std::cout << name << "\n";
            return 0;
        };
    });

    RegisterBakeCommands(app, action);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    try {
        return action ? action() : 0;
    } catch (const InputError& e) {
        std::cerr << "sonotouch: " << e.what() << "\n";
        return 2;
    }
}
