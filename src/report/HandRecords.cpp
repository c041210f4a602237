/*
 * Reads a run folder's hands.csv, events.tsv and trials.csv back into one HandRecords.
 * ReadHandRecords looks for each file in turn and passes the ones present to their own readers,
 * which wrap the file in a RecordFile, find columns by header name and check the cells they use
 * before adding to the shared result. Contacts and distances per frame go straight into span
 * builders and thinners, while the trial rows are kept whole. A malformed file ends the read by an
 * exception, so no partly filled records are returned.
 */
#include "report/HandRecords.h"

#include "platform/base/Errors.h"
#include "report/Thinning.h"
#include "report/TraceColumns.h"
#include "runtime/motion/CsvReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

// As the run writes them: hands.csv and trials.csv quote what needs it, events.tsv is BIDS's
// TSV without quotes; an empty line is a row (of the wrong width), no line a comment.
constexpr CsvReader::Format kCsv{.emptyLines = CsvReader::EmptyLines::AreRows};
constexpr CsvReader::Format kTsv{.separator = '\t', .quotes = CsvReader::Quotes::None, .emptyLines = CsvReader::EmptyLines::AreRows};

/// One of the records, read row by row; its header first.
class RecordFile {
public:
    // Consumes the header line, so the first Next() afterwards lands on the first data row. A file
    // without any line fails here, which lets the readers below rely on having a header.
    RecordFile(const fs::path& path, const char* what, CsvReader::Format format) : m_rows(path.string(), what, format) {
        if (!m_rows.Next()) throw InputError(path.string() + ": expected a header line; the file has none");
        // Copied into strings of its own, because the fields are views of the reader's current row
        // and the header is still needed while later rows are read.
        m_header.assign(m_rows.fields().begin(), m_rows.fields().end());
    }
    bool Next() { return m_rows.Next(); }
    const CsvReader& row() const { return m_rows; }
    const std::vector<std::string>& header() const { return m_header; }
    [[noreturn]] void Fail(const std::string& expected) const { m_rows.Fail("expected " + expected); }
    /// Where each of `names` is in the header; a missing one fails.
    std::vector<std::size_t> Columns(std::initializer_list<const char*> names) const {
        // Positions come out in the order asked for, not in file order: asking for frame, hand
        // when the header is hand, frame gives 1, 0. Callers index the result by their own list,
        // so a list and its at[...] indices must change together.
        std::vector<std::size_t> out;
        for (const char* n : names) {
            const auto it = std::find(m_header.begin(), m_header.end(), n);
            if (it == m_header.end()) Fail(std::string("a header with a column ") + n);
            out.push_back(static_cast<std::size_t>(it - m_header.begin()));
        }
        return out;
    }

private:
    CsvReader m_rows;
    std::vector<std::string> m_header;
};

// The whole cell must be one integer: an empty cell and an overflow set ec, and "12.0" stops at
// the point, so end falls short. Fail does not return, hence v is only used after a full parse.
long long WholeOr(std::string_view cell, const RecordFile& f, const char* what) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
    if (ec != std::errc() || end != cell.data() + cell.size()) f.Fail(what);
    return v;
}

// The match is exact. Callers must test for -1 before using the result as an array index, since
// the cast to size_t would turn it into a huge one.
int SideOf(std::string_view hand) { return hand == "left" ? 0 : hand == "right" ? 1 : -1; }

void ReadHands(const fs::path& path, long long frames, HandRecords& out) {
    RecordFile f(path, "the hands' records (hands.csv)", kCsv);
    const std::vector<std::size_t> at = f.Columns({"frame", "hand", "contact", "distance"});
    // One past the rightmost column used: columns at 0, 1, 2 and 5 need 6 cells. A row this wide
    // can be indexed by each entry of `at`.
    const std::size_t need = *std::max_element(at.begin(), at.end()) + 1;
    const long long bucket = BucketFrames(frames);
    std::array<StepThinner, 2> distance{StepThinner(bucket), StepThinner(bucket)};
    // The frame that each hand's next row must carry. As rows start at 0 and have no gaps, it is
    // also the number of rows read, which the check after the loop uses.
    std::array<long long, 2> next{};
    std::array<SpanBuilder, 2> contacts;
    while (f.Next()) {
        const std::vector<std::string_view>& cells = f.row().fields();
        if (cells.size() < need) f.Fail(std::to_string(f.header().size()) + " cells");
        const int side = SideOf(cells[at[1]]);
        if (side < 0) f.Fail("hand left or right");
        const long long frame = WholeOr(cells[at[0]], f, "a frame number");
        HandRecords::Hand& h = out.hands[static_cast<std::size_t>(side)];
        long long& expected = next[static_cast<std::size_t>(side)];
        // One row per frame and hand, in order; rows past the frames that ran are not this run's.
        if (frame != expected) f.Fail("frame " + std::to_string(expected) + " of the " + std::string(cells[at[1]]) + " hand");
        if (frame >= frames) f.Fail("no more than " + std::to_string(frames) + " frames, the frames run (run.json: /framesRun)");
        ++expected;
        h.present = true;
        const std::string_view contact = cells[at[2]];
        if (contact != "" && contact != "0" && contact != "1") f.Fail("contact 0, 1 or empty");
        // An empty contact is added as no contact. It must still be added, since the builder is
        // given no frame number and relies on one call per frame.
        contacts[static_cast<std::size_t>(side)].Add(contact == "1"); // frames come 0, 1, 2, ... (checked above)
        // An empty cell stays NaN and goes into the line as a gap, while the minimum is left
        // alone; a hand never measured keeps its minimum at INFINITY.
        float d = NAN;
        const std::string_view dc = cells[at[3]];
        if (!dc.empty()) {
            const auto [end, ec] = std::from_chars(dc.data(), dc.data() + dc.size(), d);
            if (ec != std::errc() || end != dc.data() + dc.size()) f.Fail("a distance in metres or an empty cell");
            h.minDistance = std::min(h.minDistance, static_cast<double>(d));
        }
        distance[static_cast<std::size_t>(side)].Add(d);
    }
    for (std::size_t side = 0; side < 2; ++side) {
        HandRecords::Hand& h = out.hands[side];
        // A hand with no rows at all is allowed and stays empty; one that has started must cover
        // the whole run, or the check below rejects a file cut short.
        if (!h.present) continue;
        if (next[side] != frames) {
            throw InputError(path.string() + ": expected " + std::to_string(frames) + " rows of the " + (side == 0 ? "left" : "right") +
                             " hand, one per frame run (run.json: /framesRun), got " + std::to_string(next[side]));
        }
        h.contact = contacts[side].Take();
        h.distance = distance[side].Points();
    }
}

void ReadCues(const fs::path& path, int fps, HandRecords& out) {
    RecordFile f(path, "the run's events (events.tsv)", kTsv);
    const std::vector<std::size_t> at = f.Columns({"trial_type", "hand", "frame", "source", "duration"});
    const std::size_t need = *std::max_element(at.begin(), at.end()) + 1;
    // The end of the union of audible spans so far, per hand and feature (events come by onset).
    std::array<std::array<long long, 2>, 2> unionEnd{};
    while (f.Next()) {
        const std::vector<std::string_view>& cells = f.row().fields();
        if (cells.size() < need) f.Fail(std::to_string(f.header().size()) + " tab-separated cells");
        const std::string_view kind = cells[at[0]];
        if (kind == "audible") {
            const SourceRole role = RoleOfSource(std::string(cells[at[3]]));
            const int side = SideOf(cells[at[1]]);
            // Other sources' audible spans and those of no hand are skipped before their frame and
            // duration are parsed, so such cells cannot fail the read.
            if (side < 0 || (role != SourceRole::Edge && role != SourceRole::Corner)) continue;
            const long long begin = WholeOr(cells[at[2]], f, "a frame number");
            double seconds = 0.0;
            const std::string_view dc = cells[at[4]];
            const auto [end, ec] = std::from_chars(dc.data(), dc.data() + dc.size(), seconds);
            if (ec != std::errc() || end != dc.data() + dc.size() || !(seconds >= 0.0)) f.Fail("a duration in seconds");
            // Rounding recovers whole frames from decimal text: 0.033 s at 60 fps is 1.98, which
            // must count as 2 frames and not 1.
            const long long stop = begin + std::llround(seconds * fps);
            const std::size_t feature = role == SourceRole::Edge ? 0 : 1;
            // Spans 10 to 20 and then 15 to 25 add 10 frames, then 25 - 20 = 5, for 15 in all. A
            // span that began earlier but came later in the file would lose its frames before u,
            // so the onset order matters.
            long long& u = unionEnd[feature][static_cast<std::size_t>(side)];
            long long& frames = (feature == 0 ? out.edgeFrames : out.cornerFrames)[static_cast<std::size_t>(side)];
            // Spans of several sources (a hand's fingertip copies) overlap: count each frame once.
            if (stop > std::max(u, begin)) frames += stop - std::max(u, begin);
            u = std::max(u, stop);
            continue;
        }
        if (kind != "edge_cue" && kind != "corner_cue") continue;
        const int side = SideOf(cells[at[1]]);
        if (side < 0) continue; // a cue of a source of no hand
        HandRecords::Cues& c = (kind == "edge_cue" ? out.edgeCues : out.cornerCues)[static_cast<std::size_t>(side)];
        ++c.count;
        // Only the first cue's frame is parsed and kept, so it is the earliest one as long as the
        // rows come by onset.
        if (!c.first) c.first = WholeOr(cells[at[2]], f, "a frame number");
    }
}

void ReadTrials(const fs::path& path, HandRecords& out) {
    RecordFile f(path, "the run's trials (trials.csv)", kCsv);
    out.trialColumns = f.header();
    while (f.Next()) {
        const std::vector<std::string_view>& cells = f.row().fields();
        // The width must match exactly, because the trials table looks up each cell's column name
        // by the cell's index.
        if (cells.size() != out.trialColumns.size()) f.Fail(std::to_string(out.trialColumns.size()) + " cells");
        out.trials.emplace_back(cells.begin(), cells.end());
    }
}

} // namespace

HandRecords ReadHandRecords(const std::string& dir, long long frames, int fps) {
    HandRecords out;
    std::error_code ec;
    const fs::path d(dir);
    // With an error_code the test returns false instead of throwing, so a missing or unreachable
    // file leaves its flag false and its records empty.
    if (fs::is_regular_file(d / "hands.csv", ec)) {
        out.hasHands = true;
        ReadHands(d / "hands.csv", frames, out);
    }
    if (fs::is_regular_file(d / "events.tsv", ec)) {
        out.hasEvents = true;
        ReadCues(d / "events.tsv", fps, out);
    }
    if (fs::is_regular_file(d / "trials.csv", ec)) {
        out.hasTrials = true;
        ReadTrials(d / "trials.csv", out);
    }
    return out;
}

} // namespace sonotouch
