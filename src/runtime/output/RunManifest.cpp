/*
 * Turns the run's record into indented JSON text. An ordered JSON object keeps members in the
 * order they are assigned, so the sequence of statements is the layout of the file. Missing values
 * come in two forms: some are written as null, others leave their member out. Text that already is
 * JSON is parsed before it goes in, and text that does not parse throws instead of producing a
 * manifest.
 */
#include "runtime/output/RunManifest.h"

#include "runtime/output/WavWriter.h"

#include <nlohmann/json.hpp>

namespace sonotouch {

std::string RunManifestJson(const RunManifest& m) {
    using ojson = nlohmann::ordered_json;
    ojson j;
    j["program"] = "sonotouch";
    j["version"] = m.version;
    j["command"] = m.command;
    j["cwd"] = m.cwd.empty() ? ojson() : ojson(m.cwd);
    j["complete"] = m.complete;
    j["stoppedBy"] = m.stoppedBy.empty() ? ojson() : ojson(m.stoppedBy);
    j["scene"] = m.scene;
    j["motion"] = m.motion;
    if (!m.motionImport.empty()) j["motionImport"] = ojson::parse(m.motionImport);
    if (!m.participant.empty()) j["participant"] = m.participant;
    if (m.session) j["session"] = *m.session;
    j["seed"] = m.seed;
    j["fps"] = m.fps;
    j["duration"] = m.duration;
    j["frames"] = m.frames;
    j["framesRun"] = m.framesRun;
    j["now"] = m.now;
    j["nowFrom"] = m.nowGiven ? "--now" : "clock";
    j["strict"] = m.strict;
    j["componentErrors"] = m.componentErrors;
    j["unexpectedComponentErrors"] = m.unexpectedComponentErrors;
    j["expectedErrorsMissing"] = m.expectedErrorsMissing;
    if (m.audioContainer) {
        j["audio"] = {{"container", *m.audioContainer},
                      {"sampleRate", WavWriter::kSampleRate},
                      {"channels", WavWriter::kChannels},
                      {"sampleFormat", "float32"},
                      {"frames", m.audioFrames}};
    } else {
        j["audio"] = nullptr;
    }
    ojson outputs = ojson::array();
    for (const auto& o : m.outputs) outputs.push_back({{"file", o.file}, {"bytes", o.bytes}});
    j["outputs"] = outputs;
    ojson inputs = ojson::array();
    for (const auto& i : m.inputs) {
        ojson in = {{"file", i.file}};
        if (i.hash.ok()) {
            in["sha256"] = i.hash.sha256();
        } else {
            // A file that could not be hashed stays listed, with a null hash and the reason beside
            // it.
            in["sha256"] = nullptr;
            in["error"] = i.hash.error();
        }
        inputs.push_back(in);
    }
    j["inputs"] = inputs;
    if (!m.extra.empty()) {
        const ojson extra = ojson::parse(m.extra);
        // Assigning by key appends a new member, but a name already present, such as "seed", keeps
        // its place and takes the value from here.
        for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    }
    return j.dump(2) + "\n";
}

} // namespace sonotouch
