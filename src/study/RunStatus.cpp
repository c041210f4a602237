/*
 * Sums up how a study's run ended, keeps that as a small JSON file, and judges whether the results
 * in a run's folder still hold. StatusOf turns the pool's outcome into a status and takes the
 * error text from the log through LastError; WriteStatus and ReadStatus carry it across program
 * starts. WhyNotDone does not use that status: it goes by the run's own manifest and the present
 * content of its inputs.
 */
#include "study/RunStatus.h"

#include "platform/assets/WholeFileWriter.h"
#include "runtime/output/FileHash.h"
#include "runtime/session/RunSession.h"
#include "runtime/session/Runner.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

// %g drops trailing zeros, so 600.0 reads "600" and 0.5 reads "0.5".
std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

} // namespace

std::string LastError(const std::string& logPath) {
    std::ifstream in(logPath, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        // Notes and component errors carry the same prefix but do not tell why a run ended, so
        // they must not replace an earlier real error.
        if (!line.starts_with("sonotouch: ") || line.starts_with("sonotouch: note:") || line.starts_with("sonotouch: component error:")) continue;
        // 11 is the length of "sonotouch: ". Each match overwrites the one before, so the last one
        // is returned.
        last = line.substr(11);
    }
    return last;
}

// The order of the cases matters. A child stopped by the pool may also carry the signal that ended
// it, so timedOut and stopped are tested before signal; otherwise a timeout would be called a
// crash.
RunStatus StatusOf(const ChildOutcome& o, const std::string& logPath, double timeout) {
    RunStatus s;
    s.seconds = o.seconds;
    s.exitCode = o.signal != 0 ? -1 : o.exitCode;
    if (o.notStarted) {
        s.status = "not run";
        s.error = "the study was stopped before this run started";
    } else if (o.timedOut) {
        s.status = "timeout";
        s.error = "ran past its timeout of " + Seconds(timeout) + " s and was stopped";
    } else if (o.stopped) {
        s.status = "stopped";
        s.error = "stopped with the study";
    } else if (o.signal != 0) {
        s.status = "crashed";
        s.error = "ended by " + SignalText(o.signal);
        if (const std::string e = LastError(logPath); !e.empty()) s.error += " after: " + e;
    } else if (o.exitCode != 0) {
        s.status = "failed";
        s.error = LastError(logPath);
        // A run that failed without an error line in its log still gets a text to show.
        if (s.error.empty()) s.error = "exit code " + std::to_string(o.exitCode);
    } else {
        s.status = "ok";
    }
    return s;
}

void WriteWhole(const std::string& path, const std::string& text) {
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, writing the file fails
    // next and reports it.
    fs::create_directories(fs::path(path).parent_path(), ec);
    WriteWholeFile(path, text);
}

void WriteStatus(const std::string& path, const RunStatus& s) {
    nlohmann::ordered_json j;
    j["status"] = s.status;
    // No exit code is written as null, which ReadStatus skips, so that the field keeps its -1.
    j["exitCode"] = s.exitCode < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(s.exitCode);
    j["error"] = s.error;
    j["seconds"] = s.seconds;
    WriteWhole(path, j.dump(2) + "\n");
}

std::optional<RunStatus> ReadStatus(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // With exceptions off, broken JSON gives a discarded value, which is no object and so counts
    // as no status.
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    RunStatus s;
    s.status = j.value("status", "");
    if (const auto it = j.find("exitCode"); it != j.end() && it->is_number_integer()) s.exitCode = it->get<int>();
    s.error = j.value("error", "");
    s.seconds = j.value("seconds", 0.0);
    if (s.status.empty()) return std::nullopt;
    return s;
}

// The checks run from cheap to costly: the inputs are hashed only once the manifest, version and
// command agree, and the first mismatch is returned.
std::optional<std::string> WhyNotDone(const std::string& folder, const std::vector<std::string>& args,
                                      std::map<std::string, std::string>* hashes) {
    std::ifstream in(fs::path(folder) / kManifestFile, std::ios::binary);
    if (!in) return "no run.json";
    const nlohmann::json m = nlohmann::json::parse(in, nullptr, false);
    if (!m.is_object()) return "run.json is not a manifest";
    if (m.value("complete", false) != true) return "the run did not end (run.json says \"complete\": false)";
    if (m.value("version", "") != ProgramVersion()) return "made by sonotouch " + m.value("version", std::string("?"));
    const auto command = m.find("command");
    // The recorded command starts with the program's name, which is not compared: three args need
    // four entries, and args[i] is held against entry i + 1.
    if (command == m.end() || !command->is_array() || command->size() != args.size() + 1) return "made by another command";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((*command)[i + 1] != args[i]) return "made by another command";
    }
    const auto inputs = m.find("inputs");
    if (inputs == m.end() || !inputs->is_array()) return "run.json lists no inputs";
    // Relative inputs are resolved from the folder the run was started in; this process's own
    // folder is only the fallback when none is recorded.
    const fs::path cwd = m.contains("cwd") && m["cwd"].is_string() ? fs::path(m["cwd"].get<std::string>()) : fs::current_path();
    for (const nlohmann::json& i : *inputs) {
        if (!i.is_object() || !i.contains("file") || !i["file"].is_string() || !i.contains("sha256") || !i["sha256"].is_string()) {
            return "an input the run could not read";
        }
        const fs::path file(i["file"].get<std::string>());
        const std::string located = (file.is_absolute() ? file : cwd / file).string();
        std::string now;
        // A cached hash is used without reading the file again, so a change made after the first
        // look goes unnoticed for as long as the caller keeps the map.
        if (hashes != nullptr && hashes->count(located) != 0) {
            now = hashes->at(located);
        } else {
            try {
                now = Sha256OfFile(located);
            } catch (const std::exception&) {
                return "an input is gone: " + file.string();
            }
            if (hashes) (*hashes)[located] = now;
        }
        if (now != i["sha256"].get<std::string>()) return "an input changed: " + file.string();
    }
    return std::nullopt;
}

} // namespace sonotouch
