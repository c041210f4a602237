/*
 * Turns a run's output folder into one RunFolder value. ReadRunFolder takes run.json first,
 * because its paths, hashes and frame count decide how the scene file and the motion are read
 * later. A fault in run.json, scene.json or the two logs ends the read with InputError, while a
 * motion that is gone or changed leaves a note and no timeline. The scene and motion files named
 * by the manifest are used only when their hash equals the recorded one. Two recursive walks over
 * the scene's objects gather the timer paths and the per-hand state names.
 */
#include "report/RunFolder.h"

#include "platform/base/Errors.h"
#include "runtime/motion/MotionSource.h"
#include "runtime/output/FileHash.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

namespace sonotouch {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string ReadWhole(const fs::path& path, const char* what) {
    std::error_code ec;
    // Tested before opening, since on some platforms a stream opens a directory without complaint
    // and fails only on reading. With the error_code overload a failed query does not throw; it
    // counts as "not a directory" and the open below reports the fault.
    if (fs::is_directory(path, ec)) throw InputError(path.string() + ": is a directory, expected " + what);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path.string() + ": cannot read " + what);
    std::ostringstream text;
    // An empty file sets failbit on `text`, not on `in`, so it comes back as an empty string and
    // not as an error.
    text << in.rdbuf();
    if (in.bad()) throw InputError(path.string() + ": cannot read " + what);
    return text.str();
}

json ParseJson(const fs::path& path, const char* what) {
    const std::string text = ReadWhole(path, what);
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // Turns the library's exception into InputError, so callers handle one error type; the
        // parser's own message, with its position, stays in the brackets.
        throw InputError(path.string() + ": expected " + what + " (" + e.what() + ")");
    }
}

// Splits at '\n' and drops it. A final newline opens no extra line, but empty lines in between are
// kept: "a\n\nb\n" gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

/// Lines of a text file as Lines() would split it, read in pieces: a log may be long.
long long CountLines(const fs::path& path, const char* what) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw InputError(path.string() + ": is a directory, expected " + what);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path.string() + ": cannot read " + what);
    std::vector<char> buffer(1u << 16);
    long long lines = 0;
    // Starting as a newline makes an empty file count 0 lines.
    char last = '\n';
    // The last piece is usually shorter than the buffer, so read() fails on it although bytes
    // arrived; gcount() keeps that piece in the count. It also means n is at least 1 inside the
    // loop, which buffer[n - 1] needs.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        lines += std::count(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), '\n');
        last = buffer[n - 1];
    }
    if (in.bad()) throw InputError(path.string() + ": cannot read " + what);
    // Text after the last newline is a line too: "a\nb" has one newline and counts 2, and "a\nb\n"
    // has two and also counts 2.
    return lines + (last != '\n' ? 1 : 0);
}

/// Checked reads of run.json, each naming the JSON pointer on failure.
class ManifestReader {
public:
    // Holds the JSON by reference, so `root` must outlive the reader; the file name is kept as a
    // copy.
    ManifestReader(const json& root, std::string file) : m_root(root), m_file(std::move(file)) {}

    const json& Get(const char* key, const char* expected) const {
        // A key that is absent fails here, whereas a null value is returned, so callers that allow
        // null test for it themselves.
        if (!m_root.is_object() || !m_root.contains(key)) Fail(key, expected, "missing");
        return m_root.at(key);
    }
    std::string String(const char* key) const {
        const json& v = Get(key, "a text");
        if (!v.is_string()) Fail(key, "a text");
        return v.get<std::string>();
    }
    long long Whole(const char* key, long long min, long long max) const {
        const json& v = Get(key, "a whole number");
        // The type test comes first because get<long long>() throws the library's own exception on
        // a text or an object. A fraction such as 30.0 is refused as well: it is stored as a
        // float, not an integer.
        if (!v.is_number_integer() || v.get<long long>() < min || v.get<long long>() > max) {
            Fail(key, ("a whole number from " + std::to_string(min) + " to " + std::to_string(max)).c_str());
        }
        return v.get<long long>();
    }
    bool Flag(const char* key) const {
        const json& v = Get(key, "true or false");
        if (!v.is_boolean()) Fail(key, "true or false");
        return v.get<bool>();
    }
    [[noreturn]] void Fail(const std::string& pointer, const char* expected, const char* why = nullptr) const {
        throw InputError(m_file + ": /" + pointer + ": expected " + expected + (why ? std::string(" (") + why + ")" : ""));
    }

private:
    const json& m_root;
    std::string m_file;
};

// Checks each field as it copies it and stops at the first fault. Some bounds use fields already
// stored, so the order of the reads matters.
ManifestFacts ReadManifest(const fs::path& path) {
    const json root = ParseJson(path, "a run manifest (JSON)");
    const ManifestReader r(root, path.string());
    if (!root.is_object()) r.Fail("", "a run manifest (a JSON object)");
    ManifestFacts m;
    m.version = r.String("version");
    const json& command = r.Get("command", "a list of texts");
    if (!command.is_array()) r.Fail("command", "a list of texts");
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (!command[i].is_string()) r.Fail("command/" + std::to_string(i), "a text");
        m.command.push_back(command[i].get<std::string>());
    }
    // Optional: manifests written before it was recorded lack it.
    if (root.contains("cwd") && !root["cwd"].is_null()) {
        if (!root["cwd"].is_string() || !fs::path(root["cwd"].get<std::string>()).is_absolute()) {
            r.Fail("cwd", "null or an absolute folder path");
        }
        m.cwd = root["cwd"].get<std::string>();
    }
    m.complete = r.Flag("complete");
    const json& stopped = r.Get("stoppedBy", "null or a signal name");
    if (stopped.is_string()) {
        m.stoppedBy = stopped.get<std::string>();
    } else if (!stopped.is_null()) {
        r.Fail("stoppedBy", "null or a signal name");
    }
    m.scene = r.String("scene");
    m.motion = r.String("motion");
    const json& seed = r.Get("seed", "a whole number");
    // The parser stores whole numbers from 0 up as unsigned, so the first test accepts the full
    // unsigned 64-bit range; the second covers a signed value that is not negative.
    if (!seed.is_number_unsigned() && !(seed.is_number_integer() && seed.get<long long>() >= 0)) r.Fail("seed", "a whole number from 0");
    // Kept as the digits of the number, so a seed above the signed 64-bit range loses nothing.
    m.seed = seed.dump();
    m.fps = static_cast<int>(r.Whole("fps", 1, 10000));
    const json& duration = r.Get("duration", "a number of seconds");
    if (!duration.is_number() || !(duration.get<double>() > 0.0)) r.Fail("duration", "a number of seconds above 0");
    m.duration = duration.get<double>();
    m.frames = r.Whole("frames", 0, 2147483647);
    // Bounded by the frames just read: a run may stop early but cannot have run more frames than
    // planned. The unexpected errors below are bounded by componentErrors in the same way.
    m.framesRun = r.Whole("framesRun", 0, m.frames);
    m.now = r.String("now");
    m.strict = r.Flag("strict");
    m.componentErrors = r.Whole("componentErrors", 0, std::numeric_limits<long long>::max());
    m.unexpectedComponentErrors = r.Whole("unexpectedComponentErrors", 0, m.componentErrors);
    const json& missing = r.Get("expectedErrorsMissing", "a list of texts");
    if (!missing.is_array()) r.Fail("expectedErrorsMissing", "a list of texts");
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (!missing[i].is_string()) r.Fail("expectedErrorsMissing/" + std::to_string(i), "a text");
        m.expectedErrorsMissing.push_back(missing[i].get<std::string>());
    }
    const json& audio = r.Get("audio", "an object");
    // Null is accepted and leaves both figures at 0. So does an object whose `frames` or
    // `sampleRate` is absent or not an integer; only a missing key or another type for `audio`
    // itself is a fault.
    if (audio.is_object()) {
        if (audio.contains("frames") && audio["frames"].is_number_integer()) m.audioFrames = audio["frames"].get<long long>();
        if (audio.contains("sampleRate") && audio["sampleRate"].is_number_integer()) m.sampleRate = audio["sampleRate"].get<int>();
    } else if (!audio.is_null()) {
        r.Fail("audio", "an object or null");
    }
    const json& inputs = r.Get("inputs", "a list of files");
    if (!inputs.is_array()) r.Fail("inputs", "a list of files");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const json& in = inputs[i];
        // A file the run could not read to hash has a null digest (and its error beside it).
        if (!in.is_object() || !in.contains("file") || !in["file"].is_string() || !in.contains("sha256") ||
            !(in["sha256"].is_string() || in["sha256"].is_null())) {
            r.Fail("inputs/" + std::to_string(i), "{\"file\": text, \"sha256\": text or null}");
        }
        // A null digest becomes an empty string, which MissingNote later reports as a file the run
        // could not hash.
        m.inputs.push_back({in["file"].get<std::string>(), in["sha256"].is_string() ? in["sha256"].get<std::string>() : std::string()});
    }
    return m;
}

/// The hash the run recorded for `file`, empty when it is not among the inputs.
std::string RecordedHash(const ManifestFacts& m, const std::string& file) {
    for (const ManifestFacts::Input& in : m.inputs) {
        if (in.file == file) return in.sha256;
    }
    return {};
}

/// Why `named` (as the manifest names it) cannot be the file the run read before it is read:
/// gone, or not among the run's inputs; empty otherwise.
std::string MissingNote(const ManifestFacts& m, const std::string& named) {
    const std::string file = m.Located(named);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return file + " is no longer there";
    // Asked apart from the hash, because an empty RecordedHash alone cannot tell an unlisted file
    // from a listed one without a digest.
    const bool listed = std::any_of(m.inputs.begin(), m.inputs.end(), [&](const ManifestFacts::Input& in) { return in.file == named; });
    if (!listed) return file + " is not among the run's inputs";
    if (RecordedHash(m, named).empty()) return file + " could not be read when the run hashed it";
    return {};
}

/// Why `file` (as the manifest names it) is not the one the run read, empty when it is.
std::string UnchangedNote(const ManifestFacts& m, const std::string& named) {
    // The checks that need no reading come first, so the file is hashed only when there is a
    // recorded digest to compare with.
    std::string missing = MissingNote(m, named);
    if (!missing.empty()) return missing;
    const std::string file = m.Located(named);
    const FileHash hash = HashFile(file);
    if (!hash.ok()) return file + " cannot be read";
    if (hash.sha256() != RecordedHash(m, named)) return file + " has changed since the run";
    return {};
}

/// The run's motion, read by the run's own reader (a CSV motion streams) and sampled over
/// `frames` frames, when it holds the bytes the run read; else why not.
std::optional<InputTimeline> SampleRunMotion(const ManifestFacts& m, long long frames, const std::string& manifestPath,
                                             std::string& note) {
    // On success this leaves `note` empty, which is how the caller sees that the motion was used.
    note = MissingNote(m, m.motion);
    if (!note.empty()) return std::nullopt;
    const std::string file = m.Located(m.motion);
    std::unique_ptr<MotionSource> motion;
    try {
        motion = OpenMotion(file, manifestPath + ": /motion");
    } catch (const InputError& e) {
        // A file edited since the run is told as such, not by the fault the edit made.
        note = UnchangedNote(m, m.motion);
        // The bytes are those the run read, yet the reader refused them, so its own message is the
        // best reason to give.
        if (note.empty()) note = e.what();
        return std::nullopt;
    }
    // The reader's hash is of the bytes it checked, so sampling reads what was compared.
    if (motion->sha256() != RecordedHash(m, m.motion)) {
        note = file + " has changed since the run";
        return std::nullopt;
    }
    try {
        InputTimeline inputs = SampleInputs(*motion, frames, m.fps);
        // Must follow the sampling: a streamed motion is read from disk during it, so a change
        // made in that time shows only afterwards. An InputError from either call drops the
        // timeline.
        motion->CheckUnchanged();
        return inputs;
    } catch (const InputError&) {
        note = file + " changed while the report read it";
        return std::nullopt;
    }
}

/// State names "<field>[0]…" and "<field>[1]…" of one component, and no "<field>[2]…": a
/// value per hand.
void CollectHandPairs(const std::string& prefix, const json& state, std::vector<std::string>& out) {
    for (const auto& [key, value] : state.items()) {
        // The first index is the hand's.
        const std::size_t open = key.find('[');
        if (open == std::string::npos || open == 0 || key.compare(open, 3, "[0]") != 0) continue;
        const std::string field = key.substr(0, open);
        const std::string rest = key.substr(open + 3);
        // The partner must have the same tail: "pos[0].x" with only "pos[1].y" beside it makes no
        // pair.
        if (!state.contains(field + "[1]" + rest)) continue;
        bool more = false;
        // One "[2]" entry, whatever follows it, marks a longer list and not a value per hand, so
        // the field is left out.
        for (const auto& [other, v] : state.items()) more = more || other.rfind(field + "[2]", 0) == 0;
        const std::string pair = prefix + field;
        // Fields with several parts come by once per part, "pos[0].x" and then "pos[0].y", and
        // must be listed once.
        if (!more && std::find(out.begin(), out.end(), pair) == out.end()) out.push_back(pair);
    }
}

// Walks the object tree, parent before children. What counts is that the key `record_time` is
// present, in the component's state or on the component itself, not its value.
void CollectTimers(const json& object, std::vector<std::string>& out) {
    if (!object.is_object()) return;
    if (object.contains("components") && object["components"].is_array()) {
        for (const json& c : object["components"]) {
            const bool inState = c.is_object() && c.contains("state") && c["state"].is_object() && c["state"].contains("record_time");
            const bool inSettings = c.is_object() && c.contains("record_time");
            if ((inState || inSettings) && object.contains("path") && object["path"].is_string()) {
                out.push_back(object["path"].get<std::string>());
                // One match is enough; going on would list the object's path once for each
                // component with a timer.
                break;
            }
        }
    }
    if (object.contains("children") && object["children"].is_array()) {
        for (const json& child : object["children"]) CollectTimers(child, out);
    }
}

// Walks the tree and hands each component's state to the three-argument overload with the prefix
// "<path>.<type>.". An object without a path adds nothing itself, but its children are still
// visited.
void CollectHandPairs(const json& object, std::vector<std::string>& out) {
    if (!object.is_object()) return;
    if (object.contains("components") && object["components"].is_array() && object.contains("path") && object["path"].is_string()) {
        for (const json& c : object["components"]) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string() || !c.contains("state") || !c["state"].is_object()) continue;
            CollectHandPairs(object["path"].get<std::string>() + "." + c["type"].get<std::string>() + ".", c["state"], out);
        }
    }
    if (object.contains("children") && object["children"].is_array()) {
        for (const json& child : object["children"]) CollectHandPairs(child, out);
    }
}

} // namespace

std::string ManifestFacts::Located(const std::string& path) const {
    if (cwd.empty() || fs::path(path).is_absolute()) return path;
    // Normalised by text alone, without touching the disk: with the folder "/work/run",
    // "../a.json" becomes "/work/a.json".
    return (fs::path(cwd) / path).lexically_normal().string();
}

RunFolder ReadRunFolder(const std::string& dirText) {
    const fs::path dir(dirText);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw InputError(dirText + ": expected a run's output folder");
    const fs::path manifest = dir / "run.json";
    // Tested ahead of the read, so that an unfinished run gets this message and not a plain
    // "cannot read".
    if (!fs::exists(manifest, ec)) {
        throw InputError(manifest.string() + ": missing: the folder holds no finished run (run.json is written last)");
    }
    RunFolder f;
    f.dir = dirText;
    f.manifest = ReadManifest(manifest);

    const json scene = ParseJson(dir / "scene.json", "the run's scene (JSON)");
    if (!scene.is_object()) throw InputError((dir / "scene.json").string() + ": expected a JSON object");
    if (scene.contains("name") && scene["name"].is_string()) f.sceneName = scene["name"].get<std::string>();
    if (scene.contains("description") && scene["description"].is_string()) f.description = scene["description"].get<std::string>();
    if (scene.contains("audio") && scene["audio"].is_object() && scene["audio"].contains("playWhilePlaying")) {
        // Comparing JSON with a text is false for any other type, so a value that is not a text
        // leaves the flag false and raises no error.
        f.restartWhilePlaying = scene["audio"]["playWhilePlaying"] == "restart";
    }
    if (scene.contains("objects") && scene["objects"].is_array()) {
        for (const json& o : scene["objects"]) {
            CollectTimers(o, f.timerObjects);
            CollectHandPairs(o, f.handPairs);
        }
    }
    // scene.json's own description wins. Otherwise the scene file is consulted, but only with the
    // hash the run recorded, so that a later edit cannot describe this run.
    if (f.description.empty() && UnchangedNote(f.manifest, f.manifest.scene).empty()) {
        try {
            const json file = json::parse(ReadWhole(f.manifest.Located(f.manifest.scene), "a scene"));
            if (file.is_object() && file.contains("description") && file["description"].is_string()) {
                f.description = file["description"].get<std::string>();
            }
        } catch (const std::exception&) {
            // The run read it; a description is only a courtesy.
        }
    }

    // Only the count of the debug log is kept, while the error log is held line by line. Both
    // files must exist, even if empty, or the read fails.
    f.debugLogLines = CountLines(dir / "debug.log", "the debug log");
    f.errorLines = Lines(ReadWhole(dir / "errors.log", "the error log"));
    f.hasAudio = fs::is_regular_file(dir / "audio.wav", ec);

    // Sampled over framesRun, not frames, so a run that was stopped gets a timeline no longer than
    // what it played.
    f.inputs = SampleRunMotion(f.manifest, f.manifest.framesRun, manifest.string(), f.motionNote);
    return f;
}

} // namespace sonotouch
