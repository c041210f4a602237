/*
 * Turns a recorded hand-tracking session into a motion file, and supplies the joint-mapping
 * options that a live session shares. Numbers and keywords stay text while CLI11 parses; they are
 * checked when the action runs, so that a message can name the option, the accepted range and what
 * was typed. The action settles the format, then the mapping, then the smoothing, and starts the
 * import only when all of them have passed. Errors are thrown and not caught here.
 */
#include "ImportCommand.h"

#include "OptionChecks.h"
#include "import/Importer.h"
#include "platform/base/Errors.h"
#include "runtime/output/DecimalText.h"
#include "runtime/session/Runner.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace sonotouch {

namespace {

// Accepts `text` only if the whole of it is one number within min and max, both included. "0.5x"
// is refused because parsing stops at the x, short of the end; from_chars also takes no leading
// space or plus sign.
double ParseNumber(const std::string& option, const std::string& text, double min, double max, const std::string& expected) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars reads "nan" and "inf" as numbers, and NaN would pass both range comparisons, so
    // finiteness is tested separately.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < min || v > max) {
        throw InputError(option + ": expected " + expected + ", got \"" + text + "\"");
    }
    return v;
}

// Splits at commas and parses each part as strictly as ParseNumber does, then checks how many
// there were. Messages quote the whole text, not just the part that failed.
std::vector<double> ParseList(const std::string& option, const std::string& text, std::size_t least, std::size_t most,
                              const std::string& expected) {
    std::vector<double> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For "1,2" the first round takes "1" and moves start to 2; the second finds no comma and
        // takes the rest.
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double v = 0.0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        // The limit of 10000 either way is fixed here, while the callers' `expected` texts spell
        // it out; they must agree.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || !std::isfinite(v) || std::abs(v) > 1e4) {
            throw InputError(option + ": expected " + expected + ", got \"" + text + "\"");
        }
        out.push_back(v);
        // The test follows the push, so a trailing comma leads to one more round. In "1,2," start
        // then equals the text's size, which substr allows, and the empty part is refused.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (out.size() < least || out.size() > most) throw InputError(option + ": expected " + expected + ", got \"" + text + "\"");
    return out;
}

struct ImportArgs {
    ImportOptions options;
    std::string format;
    MappingArgs mapping;
    bool smooth = false;
    // Defaults are text like typed values and go through the same parser, but only when --smooth
    // is given.
    std::string minCutoff = "1", beta = "0.007", dCutoff = "1";
};

} // namespace

void AddMappingOptions(CLI::App* cmd, MappingArgs& m, const std::string& whose) {
    cmd->add_option("--units", m.units, "Unit of the file's positions (default mm for leap, m otherwise)")->type_name("mm|cm|m");
    cmd->add_option("--min-confidence", m.minConfidence, "A hand below this confidence is not confident (default 0.5)")
        ->type_name("FLOAT in [0 - 1]");
    cmd->add_option("--pinch-distance", m.pinchDistance, "A finger pinches within this many metres of the thumb tip (default 0.02)")
        ->type_name("FLOAT in [0 - 1]");
    cmd->add_option("--place", m.place, "Centre " + whose + " workspace on this scene's shape, facing it (a scene file or a shipped condition's name)")
        ->type_name("FILE|CONDITION")
        ->check(NonEmpty("a scene file or a condition name"));
    cmd->add_option("--place-at", m.placeAt, "Centre " + whose + " workspace on the point X,Y,Z (metres), facing it")
        ->type_name("X,Y,Z");
    // Cuts the final "'s" for this sentence: "the recording's" becomes "the recording". `whose`
    // must therefore end in those two characters.
    cmd->add_option("--transform", m.transform, "Move " + whose.substr(0, whose.size() - 2) + " by X,Y,Z (metres) after turning it YAW degrees about +y")
        ->type_name("X,Y,Z[,YAW]");
}

// `cmd` must be the command these options were added to, since its counts tell an option left out
// from one given empty.
void ApplyMappingOptions(const CLI::App& cmd, const MappingArgs& m, ImportOptions& o) {
    // Without --units the scale already in `o` is kept, so each caller or format can have its own
    // default. Given empty, the option is counted and refused below.
    if (cmd.count("--units") > 0) {
        if (m.units == "mm") {
            // Scales are metres per file unit: 250 mm times 0.001 is 0.25 m.
            o.unitScale = 0.001;
        } else if (m.units == "cm") {
            o.unitScale = 0.01;
        } else if (m.units == "m") {
            o.unitScale = 1.0;
        } else {
            throw InputError("--units: expected mm, cm or m, got \"" + m.units + "\"");
        }
        o.unitName = m.units;
    }
    // Parsed whether given or not, as MappingArgs starts with valid text for both numbers.
    o.minConfidence = ParseNumber("--min-confidence", m.minConfidence, 0.0, 1.0, "a number from 0 to 1");
    o.pinchDistance = ParseNumber("--pinch-distance", m.pinchDistance, 0.0, 1.0, "metres from 0 to 1");
    if (cmd.count("--place-at") > 0) {
        const auto v = ParseList("--place-at", m.placeAt, 3, 3, "3 numbers X,Y,Z within ±10000 (metres)");
        o.placeAt = glm::vec3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    }
    if (cmd.count("--transform") > 0) {
        const auto v = ParseList("--transform", m.transform, 3, 4, "X,Y,Z[,YAW]: 3 or 4 numbers within ±10000");
        ImportOptions::Transform t;
        t.translation = glm::vec3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        // With three numbers the turn keeps the default of ImportOptions::Transform.
        if (v.size() == 4) t.yawDegrees = v[3];
        o.transform = t;
    }
    if (cmd.count("--place") > 0) o.placeScene = ResolveScenePath(m.place, "--place");
    // Counts what is set rather than its value, so --transform 0,0,0 is a placement too. Coming
    // last, this check lets a malformed value be reported before a conflict.
    const int placements = (o.placeScene.empty() ? 0 : 1) + (o.placeAt ? 1 : 0) + (o.transform ? 1 : 0);
    if (placements > 1) throw InputError("--place, --place-at, --transform: expected at most one of them");
}

void RegisterImportCommand(CLI::App& app, std::function<int()>& action, const std::vector<std::string>& command) {
    auto args = std::make_shared<ImportArgs>();
    args->options.command = command;
    auto* cmd = app.add_subcommand("import", "Turn a recorded hand-tracking session into a CSV motion (docs/import.md)");
    // Values are parsed in the action, for messages that give the range; the type names only
    // show it in --help. An option given empty is refused, never read as its default.
    cmd->add_option("file", args->options.input, "The recording")->required()->type_name("FILE")->check(NonEmpty("a recording file"));
    cmd->add_option("--format", args->format, "leap (LeapJS frame JSON), openxr (OpenXR joints as CSV), webxr (WebXR joints as CSV) or csv (24 bones per row)")
        ->required()
        ->type_name("leap|openxr|webxr|csv");
    cmd->add_option("--out", args->options.output, "The motion to write (.csv)")->required()->type_name("FILE");
    AddMappingOptions(cmd, args->mapping, "the recording's");
    cmd->add_flag("--smooth", args->smooth, "Smooth every bone with a one-euro filter");
    cmd->add_option("--smooth-min-cutoff", args->minCutoff, "One-euro minimum cutoff, Hz (default 1)")->type_name("FLOAT in [0.001 - 1000]");
    cmd->add_option("--smooth-beta", args->beta, "One-euro speed coefficient (default 0.007)")->type_name("FLOAT in [0 - 1000]");
    cmd->add_option("--smooth-d-cutoff", args->dCutoff, "One-euro cutoff of the speed, Hz (default 1)")->type_name("FLOAT in [0.001 - 1000]");
    // `cmd` is a plain pointer to a subcommand owned by `app`, so the app must still exist when
    // the action runs and asks for counts.
    cmd->callback([&action, args, cmd] {
        action = [args, cmd] {
            // A reference, as CLI11 has already stored the input and output paths in this same
            // struct.
            ImportOptions& o = args->options;
            if (args->format == "leap") {
                o.format = RecordingFormat::Leap;
            } else if (args->format == "openxr") {
                o.format = RecordingFormat::OpenXr;
            } else if (args->format == "webxr") {
                o.format = RecordingFormat::WebXr;
            } else if (args->format == "csv") {
                o.format = RecordingFormat::BoneCsv;
            } else {
                throw InputError("--format: expected leap, openxr, webxr or csv, got \"" + args->format + "\"");
            }
            ApplyMappingOptions(*cmd, args->mapping, o);
            // Counts rather than values are used, so typing a default such as --smooth-beta 0.007
            // also requires --smooth.
            const bool tuned = cmd->count("--smooth-min-cutoff") + cmd->count("--smooth-beta") + cmd->count("--smooth-d-cutoff") > 0;
            if (tuned && !args->smooth) throw InputError("--smooth-min-cutoff, --smooth-beta, --smooth-d-cutoff: expected --smooth with them");
            if (args->smooth) {
                OneEuroFilter::Settings s;
                // Cutoffs stop short of zero because the filter's time constant is 1 / (2 pi
                // cutoff). Beta may be zero: the cutoff then no longer depends on speed.
                s.minCutoff = ParseNumber("--smooth-min-cutoff", args->minCutoff, 1e-3, 1e3, "a cutoff in Hz from 0.001 to 1000");
                s.beta = ParseNumber("--smooth-beta", args->beta, 0.0, 1e3, "a number from 0 to 1000");
                s.dCutoff = ParseNumber("--smooth-d-cutoff", args->dCutoff, 1e-3, 1e3, "a cutoff in Hz from 0.001 to 1000");
                o.smoothing = s;
            }
            const ImportSummary s = ImportRecording(o);
            std::cerr << "wrote " << o.output << " (" << s.frames << " frames, " << FormatDecimal(s.duration, 3) << " s; left hand in "
                      << s.framesWithHand[0] << " frames, " << s.framesConfident[0] << " confident; right hand in "
                      << s.framesWithHand[1] << ", " << s.framesConfident[1] << " confident";
            if (!s.shape.empty()) std::cerr << "; centred on " << s.shape;
            std::cerr << ")\n";
            return 0;
        };
    });
}

} // namespace sonotouch
