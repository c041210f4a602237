// sonotouch: run hand-tracking sonification conditions headless.
#include "OptionChecks.h"
#include "SessionOptions.h"
#if !SONOTOUCH_WASM
#include "BakeCommands.h"
#include "ImportCommand.h"
#include "LiveCommand.h"
#include "StudyCommands.h"
#include "report/ReportWriter.h"
#endif
#include "platform/base/Errors.h"
#include "platform/base/FloatChars.h"
#include "runtime/output/OutputError.h"
#include "runtime/session/NearestName.h"
#include "runtime/session/Runner.h"

#include <CLI/CLI.hpp>
#if SONOTOUCH_WASM
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using sonotouch::InputError;

// A file name without its .json, looked up in the data folder's scenes by `demo`.
constexpr const char* kDemoScene = "Mesh_final_2";

// Exit codes (README "Exit codes"); the run itself returns 0, 1 (a component error under
// --strict) or 128 + the signal that stopped it.
constexpr int kExitBadInput = 2;
constexpr int kExitOutputFailed = 3;
// For exceptions that are neither bad input nor failed output.
constexpr int kExitInternalError = 4;

// The handler only records the signal; the run stops after the frame that runs.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

// Relaxed order is enough: the number is all that is passed on, and no other data depends on it. A
// second signal simply overwrites the first.
extern "C" void OnStopSignal(int signal) { g_stopSignal.store(signal, std::memory_order_relaxed); }

#if SONOTOUCH_WASM
// Under node the signals reach node's own thread, not ours: app/wasm/pre.js passes SIGINT and
// SIGTERM on through this export.
extern "C" EMSCRIPTEN_KEEPALIVE void sonotouch_stop(int signal) { OnStopSignal(signal); }
#endif

/// For runs only: they stop at a frame's end and close their files. Other commands (baking)
/// keep the default, so Ctrl-C ends them at once.
void InstallStopHandlers() {
    // Zeroed flags mean that the handler stays installed after the first signal, so a second
    // Ctrl-C does not kill the process either, and that a blocking system call may return early
    // with EINTR.
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
}

// Both limits are included. "90.5" is refused, since parsing stops at the point and leaves text
// over.
int ParseFps(const std::string& text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < sonotouch::kMinFps ||
        v > sonotouch::kMaxFps) {
        throw InputError("--fps: expected a whole number from " + std::to_string(sonotouch::kMinFps) + " to " +
                         std::to_string(sonotouch::kMaxFps) + ", got \"" + text + "\"");
    }
    return v;
}

// The frame limit in the message depends on the fps, so it is not tested here; this refuses only
// text that is no finite number above 0.
double ParseDuration(const std::string& text) {
    double v = 0.0;
    const auto [end, ec] = sonotouch::FloatFromChars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || !(v > 0.0)) {
        throw InputError("--duration: expected a number of seconds above 0 (at most " +
                         std::to_string(sonotouch::kMaxFrames) + " frames at the fps), got \"" + text + "\"");
    }
    return v;
}

// Covers the full unsigned 64-bit range. "-1" is refused rather than wrapped round, and
// 18446744073709551616, one above the maximum, fails as out of range.
std::uint64_t ParseSeed(const std::string& text) {
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw InputError("--seed: expected a whole number from 0 to " +
                         std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", got \"" + text + "\"");
    }
    return v;
}

// Prints how the run ended and hands its exit code back unchanged. A stopped run returns early,
// with no word on component errors, because its counts cover only part of the scene.
int Report(const sonotouch::RunResult& r) {
    if (r.stoppedBy != 0) {
        std::cerr << "stopped after " << r.frames << " of " << r.plannedFrames << " frames; wrote " << r.outDir
                  << " (an incomplete run, see run.json)\n";
        return r.exitCode;
    }
    std::cerr << "wrote " << r.outDir << " (" << r.frames << " frames";
    if (r.failures > 0) {
        std::cerr << ", " << r.failures << " component errors";
        // Shown only when it adds something: 5 errors of which the scene expected 3 give "5
        // component errors (2 not expected by the scene)", while 5 unexpected ones give the first
        // number alone.
        if (r.unexpectedFailures != r.failures) std::cerr << " (" << r.unexpectedFailures << " not expected by the scene)";
        std::cerr << ", see errors.log";
    }
    std::cerr << ")\n";
    // The opposite case: an error the scene announces but that never came is reported as well, one
    // line each.
    for (const std::string& m : r.missingExpected) std::cerr << "sonotouch: the scene expects an error \"" << m << "\" that did not happen\n";
    return r.exitCode;
}

/// CLI11 takes a mistyped command for a missing one ("A subcommand is required"): the first
/// word that is no option (the top level has flags only) must name a command.
void CheckCommandName(const CLI::App& app, const std::vector<std::string>& command) {
    std::vector<std::string> names;
    // The filter that accepts everything makes CLI11 list the registered commands. Without a
    // filter it lists those already parsed, and at this point there are none.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(sub->get_name());
    // Starts at 1 to skip the program's own name. If only options are found, the loop ends without
    // an error and the parser deals with --help, --version or a missing command.
    for (std::size_t i = 1; i < command.size(); ++i) {
        const std::string& word = command[i];
        if (!word.empty() && word[0] == '-') continue;
        // A known first word settles it; the words after it are that command's arguments and are
        // not looked at.
        if (std::find(names.begin(), names.end(), word) != names.end()) return;
        std::string message = "unknown command \"" + word + "\"";
        // A near name gives a short hint; otherwise the message lists every command.
        if (const auto near = sonotouch::NearestName(word, names)) {
            message += "; did you mean \"" + *near + "\"?";
        } else {
            message += "; expected one of";
            for (std::size_t n = 0; n < names.size(); ++n) message += (n == 0 ? " " : ", ") + names[n];
        }
        throw InputError(message);
    }
}

/// --report: the page of a run that went to its end (a stopped run stops here too).
int WithReport(const sonotouch::RunResult& r, bool report) {
    // The summary comes first, so it is on screen even if writing the page throws. The page does
    // not change the run's exit code.
    const int code = Report(r);
    if (!report || r.stoppedBy != 0) return code;
#if !SONOTOUCH_WASM // refused before the run there
    const std::string page = sonotouch::WriteReport(r.outDir);
    std::cerr << "wrote " << page << "\n";
#endif
    return code;
}

#if SONOTOUCH_WASM
/// The commands the WebAssembly build leaves out (no mesh importer, child processes, sockets
/// or sound device there) are known by name and refused as bad input.
void RegisterLeftOut(CLI::App& app, std::function<int()>& action) {
    for (const char* name : {"report", "study", "compare", "import", "live", "send-osc", "bake-sdf", "features", "cache-assets"}) {
        auto* cmd = app.add_subcommand(name, "Not in this build (WebAssembly)");
        // Lets any arguments through unparsed, so `study x.json --slurm` reaches the message below
        // instead of failing on an option this build does not know.
        cmd->allow_extras()->prefix_command();
        // `name` points to a string literal, so the copied pointer stays valid after the loop.
        cmd->callback([&action, name] {
            action = [name]() -> int {
                throw InputError(std::string(name) + ": not in this build (WebAssembly): use the native build");
            };
        });
    }
}
#endif

/// Runs `run` until a signal stops it; the report is written while the run still holds the
/// folder.
int RunWithReport(sonotouch::RunOptions& run, bool report) {
#if SONOTOUCH_WASM
    if (report) throw InputError("--report: not in this build (WebAssembly): write the page with `sonotouch report DIR` of the native build");
#endif
    // The flag and the handlers are in place before the scene starts, so a signal during its
    // start-up is not lost.
    run.stop = &g_stopSignal;
    InstallStopHandlers();
    int code = 0;
    // The exit code comes back through `code`, set inside the callback, and not from RunScene's
    // result. The lambda holds references to this function's locals, so `run` must not be used for
    // another run after the return.
    run.afterManifest = [&](const sonotouch::RunResult& r) { code = WithReport(r, report); };
    sonotouch::RunScene(run);
    return code;
}

} // namespace

// Works in three stages: register the commands, parse, then run the one action a command's
// callback stored. Keeping the action out of the parse keeps CLI11's errors apart from those of
// the work itself. The callbacks refer to locals of this function, so every option variable must
// be declared at this level, not in an inner block, to be alive when the action runs.
int main(int argc, char** argv) {
    using namespace sonotouch;
    // A file size limit or a closed pipe shows as a failed write, not a killed process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // Kept whole, program name included, for the command check and for the runs and commands that
    // take it.
    const std::vector<std::string> command(argv, argv + argc);

    CLI::App app{"sonotouch: hand-tracking sonification experiments, run headless"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("sonotouch ") + ProgramVersion());
    std::function<int()> action;

    // Numbers are parsed here, not by CLI11, for messages that give the range; the type names
    // only show it in --help. An option given empty is refused, never read as its default.
    RunOptions run;
    // The defaults are text too and go through the same parsers as a typed value.
    std::string scene, fps = "90", duration, seed = "0", now;
    auto* runCmd = app.add_subcommand("run", "Run one scene headless");
    runCmd->add_option("scene", scene, "Scene file, or the name of a shipped condition (sonotouch list)")
        ->required()
        ->type_name("FILE|CONDITION")
        ->check(NonEmpty("a scene file or a condition name"));
    runCmd->add_option("--motion", run.motionPath, "Hand motion file (default: the scene's own)")
        ->type_name("FILE")
        ->check(NonEmpty("a motion file"));
    runCmd->add_option("--out", run.outDir, "Output folder (default: out/<scene name>/)")
        ->type_name("DIR")
        ->check(NonEmpty("a folder path"));
    runCmd->add_option("--fps", fps, "Frames per second (default 90)")
        ->type_name("INT in [" + std::to_string(kMinFps) + " - " + std::to_string(kMaxFps) + "]");
    // Kept to ask later whether the option was given. `--duration ''` has a count of 1 and is
    // refused by ParseDuration, where a test for empty text would take it for not given.
    auto* durationOption = runCmd->add_option("--duration", duration, "Seconds to run (default: the motion's length)")
        ->type_name("FLOAT > 0");
    runCmd->add_option("--seed", seed, "Seed of the global random generator (default 0)")
        ->type_name("UINT in [0 - " + std::to_string(std::numeric_limits<std::uint64_t>::max()) + "]");
    runCmd->add_flag("--strict", run.strict, "Exit with 1 when a component call failed");
    auto* nowOption = runCmd->add_option("--now", now, "Local date and time the scene sees (default: the machine's clock)")
        ->type_name("YYYY-MM-DDTHH:MM:SS[.mmm]");
    bool runReport = false;
    runCmd->add_flag("--report", runReport, "Also write report.html into the output folder");
    std::string participant, session;
    runCmd->add_option("--participant", participant, "Participant id (letters and digits), recorded in run.json")->type_name("ID");
    runCmd->add_option("--session", session, "Session number, recorded in run.json (default 1 with --participant)")
        ->type_name("INT in [1 - 9999]");
    runCmd->add_option("--overrides", run.overridesPath, "Overrides of the scene's objects' settings, as an include's (JSON file)")
        ->type_name("FILE")
        ->check(NonEmpty("an overrides file"));
    runCmd->callback([&] {
        action = [&] {
            // Each value is checked here, before RunScene is called, so a bad option costs no run.
            run.fps = ParseFps(fps);
            if (durationOption->count() > 0) run.duration = ParseDuration(duration);
            run.seed = ParseSeed(seed);
            if (nowOption->count() > 0) run.now = LocalDateTime::Parse(now, "--now");
            // Must come before the session, which is only accepted when a participant is set.
            if (runCmd->count("--participant") > 0) run.participant = ParseParticipant(participant);
            if (runCmd->count("--session") > 0) {
                if (run.participant.empty()) throw InputError("--session: expected --participant with it");
                run.session = ParseSession(session);
            } else if (!run.participant.empty()) {
                // A participant without --session gets session 1; with neither option both fields
                // keep their defaults.
                run.session = 1;
            }
            run.scenePath = ResolveScenePath(scene);
            run.progress = true;
            run.command = command;
            return RunWithReport(run, runReport);
        };
    });

    std::string demoOut = "out/demo";
    auto* demoCmd = app.add_subcommand("demo", "Run the default condition on its default motion");
    demoCmd->add_option("--out", demoOut, "Output folder")
        ->default_val("out/demo")
        ->type_name("DIR")
        ->check(NonEmpty("a folder path"));
    bool demoReport = false;
    demoCmd->add_flag("--report", demoReport, "Also write report.html into the output folder");
    demoCmd->callback([&] {
        action = [&] {
            RunOptions demo;
            // Built straight from the data folder, without the name lookup `run` uses. Fps, seed,
            // duration and motion are left as a fresh RunOptions has them.
            demo.scenePath = (std::filesystem::path(DataDir()) / "scenes" / (std::string(kDemoScene) + ".json")).string();
            demo.outDir = demoOut;
            demo.progress = true;
            demo.command = command;
            return RunWithReport(demo, demoReport);
        };
    });

    auto* listCmd = app.add_subcommand("list", "List every condition scene that ships, with its description");
    listCmd->callback([&] {
        action = [] {
            const std::vector<SceneListing> scenes = ListScenes();
            // A first pass finds the longest name, so that the descriptions line up two columns
            // after it: with a longest name of 12, a name of 5 is followed by 12 - 5 + 2 = 9
            // spaces. A scene without a description gets no trailing spaces.
            std::size_t width = 0;
            for (const SceneListing& s : scenes) width = std::max(width, s.name.size());
            for (const SceneListing& s : scenes) {
                std::cout << s.name;
                if (!s.description.empty()) std::cout << std::string(width - s.name.size() + 2, ' ') << s.description;
                std::cout << "\n";
            }
            return 0;
        };
    });

#if SONOTOUCH_WASM
    RegisterLeftOut(app, action);
#else
    std::string reportDir;
    auto* reportCmd = app.add_subcommand("report", "Write report.html for a run's output folder");
    reportCmd->add_option("dir", reportDir, "A run's output folder (with run.json)")
        ->required()
        ->type_name("DIR")
        ->check(NonEmpty("a run's output folder"));
    reportCmd->callback([&] {
        action = [&] {
            const std::string page = WriteReport(reportDir);
            std::cerr << "wrote " << page << "\n";
            return 0;
        };
    });

    RegisterBakeCommands(app, action);
    RegisterImportCommand(app, action, command);
    // Takes the flag and the installer separately, while the study commands get one function that
    // installs the handlers and then returns the flag. Either way nothing is installed at
    // registration.
    RegisterLiveCommands(app, action, command, &g_stopSignal, InstallStopHandlers);
    RegisterStudyCommands(app, action, [] {
        InstallStopHandlers();
        return &g_stopSignal;
    });
#endif

    try {
        // Needs all commands registered, or it would refuse a valid one, and must run before the
        // parse, which has the less helpful message.
        CheckCommandName(app, command);
    } catch (const InputError& e) {
        std::cerr << "sonotouch: " << e.what() << "\n";
        return kExitBadInput;
    }
    try {
        // CLI11 reports --help and --version as exceptions too, all derived from ParseError. The
        // order of the handlers matters: with ParseError first, a request for help would be
        // printed as an error and exit with 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ValidationError& e) {
        // A value refused by our own checks: the message is whole, as an InputError's.
        std::cerr << "sonotouch: " << e.what() << "\n";
        return kExitBadInput;
    } catch (const CLI::ParseError& e) {
        // Errors of the command line's form, such as an unknown option, get the pointer to --help
        // that a refused value does not need.
        std::cerr << "sonotouch: " << e.what() << "\nRun with --help for more information.\n";
        return kExitBadInput;
    }
    try {
        // An empty std::function throws when called, so the test covers a parse that stored no
        // action.
        return action ? action() : 0;
    } catch (const InputError& e) {
        std::cerr << "sonotouch: " << e.what() << "\n";
        return kExitBadInput;
    } catch (const OutputError& e) {
        std::cerr << "sonotouch: " << e.what() << "\n";
        return kExitOutputFailed;
    } catch (const std::exception& e) {
        // Comes after the two known kinds, which have their own exit codes; placed first, it would
        // take any of them that derive from std::exception.
        std::cerr << "sonotouch: internal error: " << e.what() << "\n";
        return kExitInternalError;
    } catch (...) {
        // Catches thrown objects of other types, so that they end with a message and an exit code
        // rather than in std::terminate.
        std::cerr << "sonotouch: internal error: an unknown exception\n";
        return kExitInternalError;
    }
}
