/*
 * Gathers one finished run's figures from its folder. The report's readers give the trace digest,
 * the hand records and each hand's summary; two passes made here add the index fingertip's path
 * from hands.csv and the guidance volume from trace.csv. The digest has to come first, because its
 * frame count and its source layout steer the later steps. In the arrays per hand, index 0 is the
 * left hand and 1 the right.
 */
#include "study/RunMeasures.h"

#include "platform/base/Errors.h"
#include "report/HandRecords.h"
#include "report/RunFolder.h"
#include "report/Thinning.h"
#include "report/TraceColumns.h"
#include "report/TraceDigest.h"
#include "report/TraceReader.h"
#include "runtime/motion/CsvReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

/// The index fingertip's path per hand from hands.csv; a frame without tracking breaks it.
std::array<double, 2> IndexPaths(const std::string& path) {
    std::array<double, 2> out{};
    std::error_code ec;
    // A run without hands.csv, or with an empty one, has paths of 0 rather than an error.
    if (!fs::exists(path, ec)) return out;
    CsvReader rows(path, "hands.csv", CsvReader::Format{});
    if (!rows.Next()) return out;
    // Copied into strings, because the header is still needed for the cell count while later rows
    // are read.
    const std::vector<std::string> header(rows.fields().begin(), rows.fields().end());
    // Columns are found by name, so their order in hands.csv does not matter; a missing one fails
    // here, before any row is measured.
    auto column = [&](std::string_view name) {
        const auto it = std::find(header.begin(), header.end(), name);
        if (it == header.end()) rows.Fail("expected a header with a column " + std::string(name));
        return static_cast<std::size_t>(it - header.begin());
    };
    const std::size_t hand = column("hand");
    const std::array<std::size_t, 3> xyz{column("index_x"), column("index_y"), column("index_z")};
    // One last position per hand, since the rows of both hands may alternate.
    std::array<std::optional<std::array<double, 3>>, 2> last;
    while (rows.Next()) {
        if (rows.size() != header.size()) rows.Fail("expected " + std::to_string(header.size()) + " cells");
        const int side = rows[hand] == "left" ? 0 : rows[hand] == "right" ? 1 : -1;
        if (side < 0) rows.Fail("expected hand left or right");
        auto& prev = last[static_cast<std::size_t>(side)];
        std::array<double, 3> p{};
        bool tracked = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string_view c = rows[xyz[k]];
            const auto [end, error] = std::from_chars(c.data(), c.data() + c.size(), p[k]);
            // The empty cell is tested first: from_chars reports an error for it too, yet it means
            // no tracking and not a bad file. A number with text after it, such as "0.5x", fails
            // because parsing stops before the cell's end.
            if (c.empty()) tracked = false;
            else if (error != std::errc() || end != c.data() + c.size()) rows.Fail("expected a position in metres or an empty cell");
        }
        // Forgetting the last position keeps the jump across a gap out of the sum. With x at 0,
        // 0.1, untracked, 0.5 and 0.6 m, the path is 0.1 + 0.1 = 0.2 m, not 0.6 m.
        if (!tracked) {
            prev.reset();
            continue;
        }
        if (prev) {
            const double dx = p[0] - (*prev)[0], dy = p[1] - (*prev)[1], dz = p[2] - (*prev)[2];
            out[static_cast<std::size_t>(side)] += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        prev = p;
    }
    return out;
}

} // namespace

RunMeasures MeasureRun(const std::string& dir) {
    const RunFolder run = ReadRunFolder(dir);
    const TraceDigest trace = DigestRunTrace(run);
    const HandRecords records = ReadHandRecords(run.dir, trace.frames, run.manifest.fps);
    const std::array<HandMeasures, 2> summary = MeasureHands(trace, records, run.manifest.fps);

    RunMeasures out;
    out.frames = trace.frames;
    out.fps = run.manifest.fps;
    out.hasAudio = run.hasAudio;
    const std::array<double, 2> paths = IndexPaths((fs::path(dir) / "hands.csv").string());
    for (std::size_t side = 0; side < 2; ++side) {
        RunMeasures::Hand& h = out.hands[side];
        h.present = records.hands[side].present;
        h.summary = summary[side];
        h.distance = records.hands[side].distance;
        h.indexPath = paths[side];
        const HandOf hand = side == 0 ? HandOf::Left : HandOf::Right;
        // The digest's sources run parallel to its layout's, so the same index i serves both.
        for (std::size_t i = 0; i < trace.layout.sources.size(); ++i) {
            const TraceLayout::Source& s = trace.layout.sources[i];
            if (s.hand != hand || (s.role != SourceRole::Edge && s.role != SourceRole::Corner)) continue;
            std::vector<long long>& starts = s.role == SourceRole::Edge ? h.edgeStarts : h.cornerStarts;
            for (const StartRun& r : trace.sources[i].starts) starts.push_back(r.begin);
        }
        // The starts were appended source by source, so sorting puts them in frame order. Two
        // sources that start in one frame leave that frame in the list twice.
        std::sort(h.edgeStarts.begin(), h.edgeStarts.end());
        std::sort(h.cornerStarts.begin(), h.cornerStarts.end());
    }

    // The guidance volume: one more pass over the trace, frame by frame.
    TraceReader reader = TraceReader::Open((fs::path(dir) / "trace.csv").string());
    const TraceLayout layout = ClassifyColumns(reader.Columns(), run.handPairs);
    // These pointers lead into layout.sources, so the layout must stay alive and unchanged until
    // the pass is over.
    std::array<std::vector<const TraceLayout::Source*>, 2> guides;
    for (const TraceLayout::Source& s : layout.sources) {
        if (s.role == SourceRole::Guidance && s.hand != HandOf::None) guides[s.hand == HandOf::Left ? 0 : 1].push_back(&s);
    }
    const long long bucket = BucketFrames(out.frames);
    std::array<StepThinner, 2> lines{StepThinner(bucket), StepThinner(bucket)};
    std::array<double, 2> sums{};
    TraceRow row;
    long long frames = 0;
    // Stops at the digest's frame count even if the trace holds more rows, so that the volume
    // covers the same frames as the other figures.
    while (frames < out.frames && reader.Next(row)) {
        for (std::size_t side = 0; side < 2; ++side) {
            if (guides[side].empty()) continue;
            float loudest = 0.0f;
            for (const TraceLayout::Source* s : guides[side]) {
                const float playing = row.numbers[static_cast<std::size_t>(s->playing)];
                // A source without a volume column counts as full volume while it plays.
                const float volume = s->volume >= 0 ? row.numbers[static_cast<std::size_t>(s->volume)] : 1.0f;
                if (playing > 0.5f && std::isfinite(volume)) loudest = std::max(loudest, volume);
            }
            // Silent frames add 0 and still count in the mean: sources playing at 0.2 and 0.6 in
            // one frame, then none in the next, give (0.6 + 0) / 2 = 0.3.
            sums[side] += loudest;
            lines[side].Add(loudest);
        }
        ++frames;
    }
    for (std::size_t side = 0; side < 2; ++side) {
        // Skipping the hand leaves guidanceVolume without a value, which tells "no guidance
        // source" from a guidance that stayed silent (0).
        if (guides[side].empty()) continue;
        out.hands[side].guidanceVolume = frames > 0 ? sums[side] / static_cast<double>(frames) : 0.0;
        out.hands[side].volume = lines[side].Points();
    }

    // Without a "duration" column the trials are still counted, and trialTime stays 0.
    const auto duration = std::find(records.trialColumns.begin(), records.trialColumns.end(), "duration");
    for (const std::vector<std::string>& t : records.trials) {
        ++out.trials;
        if (duration == records.trialColumns.end()) continue;
        const std::string& cell = t[static_cast<std::size_t>(duration - records.trialColumns.begin())];
        double v = 0.0;
        const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
        // A cell that is empty or not wholly a number adds no time, though its trial has been
        // counted.
        if (ec == std::errc() && end == cell.data() + cell.size()) out.trialTime += v;
    }
    return out;
}

} // namespace sonotouch
