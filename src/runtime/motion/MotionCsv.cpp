#include "runtime/motion/MotionCsv.h"

#include "platform/assets/WholeFileWriter.h"
#include "platform/base/Errors.h"
#include "platform/base/FloatChars.h"
#include "platform/scene/Keyboard.h"
#include "runtime/motion/CsvReader.h"
#include "runtime/motion/LineReader.h"
#include "runtime/motion/Motion.h"
#include "runtime/motion/PlausibleUnits.h"
#include "runtime/output/DecimalText.h"
#include "runtime/output/FileHash.h"
#include "runtime/scene/JsonSource.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <filesystem>

namespace sonotouch {

namespace {

constexpr std::size_t kFlagColumns = 5; // t, hand, initialised, confident, pinch
constexpr std::size_t kColumns = kFlagColumns + 3 * kBoneCount;
constexpr double kMaxTime = kCsvMotionMaxTime; // as in JSON motions
constexpr double kMaxCoordinate = kCsvMotionMaxCoordinate;
constexpr std::string_view kFingerNames[kFingerCount] = {kCsvMotionFingerNames[0], kCsvMotionFingerNames[1],
                                                         kCsvMotionFingerNames[2], kCsvMotionFingerNames[3],
                                                         kCsvMotionFingerNames[4]};
constexpr std::string_view kSideNames[3] = {"left", "right", "key"};
constexpr const char* kWhat = "a CSV motion file";
constexpr const char* kChangedDuringTheRun = "changed during the run";

std::string ColumnName(std::size_t column) {
    const std::vector<std::string>& names = CsvMotionColumns();
    return column < names.size() ? names[column] : "column " + std::to_string(column + 1);
}

/// Plain decimals ("-0.107512") as from_chars reads them, fast: with at most 15 digits the
/// digits and the power of ten are exact doubles, and one division rounds correctly.
bool ParsePlainDecimal(std::string_view text, double& v) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    bool point = false;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (digits != 0 || point) ++count;
            if (point) ++decimals;
            any = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
        if (count > 15) return false;
    }
    if (!any || (point && decimals == 0) || text.back() == '.') return false;
    v = static_cast<double>(digits) / kPowers[decimals];
    if (negative) v = -v;
    return true;
}

bool ParseDouble(std::string_view text, double& v) {
    if (text.empty()) return false;
    if (ParsePlainDecimal(text, v)) return true;
    const char* begin = text.data();
    if (*begin == '+') return false;
    const auto [end, ec] = FloatFromChars(begin, text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(v);
}

// Comments (the duration, the import record) come before the header; a part of the file is
// rows alone, so a '#' line there is a row, as it is after the header.
constexpr CsvReader::Format kWholeFile{.comments = CsvReader::Comments::BeforeFirstRow};
constexpr CsvReader::Format kPartOfFile{};

bool IsHeader(const CsvReader& rows) { return std::equal(rows.fields().begin(), rows.fields().end(), CsvMotionColumns().begin(), CsvMotionColumns().end()); }

/// Reads rows after the comments and the header; checks each row it parses. A stream that
/// hashes what it reads and is given the digest of the file as it was checked compares the two
/// once it has read the file to the end (or is told to read through).
class RowStream {
public:
    using CommentSink = CsvReader::CommentSink;

    /// `checkedSha256`: the digest of the file as it was checked (with Hash::Sha256); empty
    /// for the check itself.
    RowStream(const std::string& path, const CommentSink& comments, LineReader::Hash hash, std::string checkedSha256 = {})
        : m_rows(path, kWhat, kWholeFile, hash), m_checkedSha256(std::move(checkedSha256)) {
        if (comments) m_rows.OnComment(comments);
        if (m_rows.Next()) {
            if (!IsHeader(m_rows)) {
                Fail("expected the header row " + CsvMotionHeader().substr(0, 48) + "… of a CSV motion (docs/motions.md), got " +
                     QuotedField(m_rows.text()));
            }
            return;
        }
        if (!m_checkedSha256.empty()) throw InputError(path + ": " + kChangedDuringTheRun);
        throw InputError(path + ": expected the header row " + CsvMotionHeader().substr(0, 48) +
                         "… of a CSV motion (docs/motions.md); the file has none");
    }

    /// Rows only, of the part [offset, offset + length) of the file (a part after the header).
    RowStream(const std::string& path, long long offset, long long length) : m_rows(path, kWhat, kPartOfFile, offset, length) {}

    /// The next row of `side` (0, 1, 2; -1 any) into `row`; false at the end.
    bool Next(CsvMotion::Row& row, int side) {
        while (m_rows.Next()) {
            if (side >= 0) {
                // Rows of the other hands are passed over on their hand field alone: the
                // check has read them whole already. A quoted hand field is read whole.
                const std::string_view line = m_rows.text();
                const std::size_t first = line.find(',');
                const std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
                if (second != std::string_view::npos && line[first + 1] != '"' &&
                    line.substr(first + 1, second - first - 1) != kSideNames[side]) {
                    continue;
                }
            }
            if (m_rows.size() < 2) Fail("expected a row \"t,hand,…\", got " + QuotedField(m_rows.text()));
            const int rowSide = SideOf(m_rows[1]);
            if (side >= 0 && rowSide != side) continue;
            Parse(row, rowSide);
            return true;
        }
        ReadThrough();
        return false;
    }

    /// SHA-256 of the whole file as this stream read it; what it had not read yet is read now.
    std::string Sha256() { return m_rows.ReadThroughSha256(); }
    /// Reads what is left and compares with the file as it was checked: InputError "<file>:
    /// changed during the run" when the bytes differ, then and at every later call. A stream
    /// without a digest to compare with reads nothing.
    void ReadThrough() {
        if (m_checkedSha256.empty()) return;
        if (m_rows.ReadThroughSha256() != m_checkedSha256) throw InputError(m_rows.path() + ": " + kChangedDuringTheRun);
    }

    /// A row the check passed cannot fail to parse later unless the file changed under it.
    [[noreturn]] void Fail(const std::string& message) const {
        if (!m_checkedSha256.empty()) throw InputError(m_rows.path() + ": " + kChangedDuringTheRun);
        m_rows.Fail(message);
    }
    /// Bytes of the file read up to the end of the last row given.
    long long offset() const { return m_rows.offset(); }
    [[noreturn]] void FailColumn(std::size_t column, const std::string& expected) const {
        Fail(ColumnName(column) + ": expected " + expected + ", got " + QuotedField(m_rows[column]));
    }

private:
    int SideOf(std::string_view hand) const {
        for (int i = 0; i < 3; ++i) {
            if (hand == kSideNames[i]) return i;
        }
        Fail("hand: expected \"left\", \"right\" or \"key\", spelt exactly, got " + QuotedField(hand));
    }

    bool Flag(std::size_t column) const {
        if (m_rows[column] == "1") return true;
        if (m_rows[column] != "0") FailColumn(column, "0 or 1");
        return false;
    }

    void Parse(CsvMotion::Row& row, int side) {
        const std::vector<std::string_view>& fields = m_rows.fields();
        const std::size_t count = fields.size();
        double t = 0.0;
        if (!ParseDouble(fields[0], t) || t < 0.0 || t > kMaxTime) FailColumn(0, "a time in seconds from 0 to 1000000");
        row.t = t;
        row.side = side;
        if (side == 2) {
            if (count != 3) Fail("expected 3 fields in a key row (t,key,NAME), got " + std::to_string(count));
            const auto names = Keyboard::KeyNames();
            const std::string_view key = fields[2];
            if (std::find(names.begin(), names.end(), key) == names.end()) {
                Fail("key: expected a key name (\"space\", \"a\" to \"z\", …), spelt exactly, got " + QuotedField(key));
            }
            row.key = std::string(key);
            return;
        }
        if (count != kColumns) {
            Fail("expected " + std::to_string(kColumns) + " fields in a hand row (t, hand, initialised, confident, pinch, 72 "
                 "coordinates), got " + std::to_string(count));
        }
        row.pose.initialised = Flag(2);
        row.pose.confident = Flag(3);
        row.pose.pinch = {};
        std::string_view pinch = fields[4];
        while (!pinch.empty()) {
            const std::size_t space = pinch.find(' ');
            const std::string_view word = pinch.substr(0, space);
            const auto* found = std::find(std::begin(kFingerNames), std::end(kFingerNames), word);
            if (found == std::end(kFingerNames)) {
                FailColumn(4, "finger names (\"thumb\", \"index\", \"middle\", \"ring\", \"pinky\") separated by single spaces");
            }
            row.pose.pinch[static_cast<std::size_t>(found - std::begin(kFingerNames))] = true;
            pinch = space == std::string_view::npos ? std::string_view() : pinch.substr(space + 1);
            if (space != std::string_view::npos && pinch.empty()) FailColumn(4, "finger names separated by single spaces");
        }
        const bool empty = std::all_of(fields.begin() + kFlagColumns, fields.begin() + kColumns,
                                       [](std::string_view f) { return f.empty(); });
        row.hasBones = !empty;
        if (empty) {
            if (row.pose.initialised) FailColumn(kFlagColumns, "a number (an initialised hand gives all 24 bones)");
            return;
        }
        float handSize = 0.0f;
        for (std::size_t i = 0; i < 3 * kBoneCount; ++i) {
            double v = 0.0;
            if (!ParseDouble(fields[kFlagColumns + i], v) || std::abs(v) > kMaxCoordinate) {
                FailColumn(kFlagColumns + i, "a number from -10000 to 10000 (metres)");
            }
            row.pose.bones[i / 3][static_cast<int>(i % 3)] = static_cast<float>(v);
        }
        // Cheap first: a bone far away is rare, and its message wants the hand's size.
        const float far = kMaxHandDistance * kMaxHandDistance;
        if (std::any_of(row.pose.bones.begin(), row.pose.bones.end(), [far](glm::vec3 b) { return glm::dot(b, b) > far; })) {
            for (const glm::vec3& b : row.pose.bones) handSize = std::max(handSize, glm::length(b - row.pose.bones[0]));
            for (std::size_t b = 0; b < kBoneCount; ++b) {
                if (auto wrong = ImplausiblePosition(row.pose.bones[b], handSize)) {
                    Fail(std::string(BoneNames()[b]) + ": expected " + *wrong + " (motions are in metres; sonotouch import --units converts)");
                }
            }
        }
        if (auto wrong = ImplausibleHandSize(row.pose.bones, kAllBonesGiven)) Fail("expected " + *wrong + " (motions are in metres; sonotouch import --units converts)");
    }

    CsvReader m_rows;
    std::string m_checkedSha256; // empty: this stream is the check
};

} // namespace

const std::vector<std::string>& CsvMotionColumns() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"t", "hand", "initialised", "confident", "pinch"};
        for (const char* bone : BoneNames()) {
            for (const char* axis : {".x", ".y", ".z"}) n.push_back(std::string(bone) + axis);
        }
        return n;
    }();
    return names;
}

const std::string& CsvMotionHeader() {
    static const std::string header = [] {
        std::string h;
        for (std::size_t i = 0; i < kColumns; ++i) {
            if (i > 0) h += ',';
            h += ColumnName(i);
        }
        return h;
    }();
    return header;
}

struct CsvMotion::HandCursor {
    std::unique_ptr<RowStream> stream;
    int side = 0;
    Row a, b;
    bool hasA = false;
    bool hasB = false;
    double lastT = -1.0;
    std::array<glm::vec3, kBoneCount> held{};

    bool NextOwn(Row& r) {
        if (!stream->Next(r, side)) return false;
        if (r.hasBones) {
            held = r.pose.bones;
        } else {
            r.pose.bones = held;
        }
        return true;
    }
    void Reset(const std::string& path, const std::string& sha256) {
        // The rows this stream gave were used: its bytes are compared before it goes.
        if (stream) stream->ReadThrough();
        stream = std::make_unique<RowStream>(path, nullptr, LineReader::Hash::Sha256, sha256);
        held = {};
        hasA = false;
        hasB = NextOwn(b);
    }
};

struct CsvMotion::KeyCursor {
    std::unique_ptr<RowStream> stream;
    Row next;
    bool hasNext = false;
    int lastFrame = -1;
    double lastFps = 0.0;
    std::set<std::string> lastKeys;

    void Reset(const std::string& path, const std::string& sha256) {
        if (stream) stream->ReadThrough();
        stream = std::make_unique<RowStream>(path, nullptr, LineReader::Hash::Sha256, sha256);
        hasNext = stream->Next(next, 2);
        lastFrame = -1;
    }
};

CsvMotion::CsvMotion(std::string path) : m_path(std::move(path)) { Check(); }

CsvMotion::~CsvMotion() = default;

namespace {

/// What checking a part of the file found.
struct PartCheck {
    bool ok = false;
    std::array<long long, 3> rows{};
    double first = -1.0; // time of the part's first row; -1 with no rows
    double last = 0.0;
};

/// Checks the rows of `stream` in time order, counting them.
void CheckRows(RowStream& stream, PartCheck& part) {
    CsvMotion::Row row;
    while (stream.Next(row, -1)) {
        if (row.t < part.last) {
            stream.Fail("t: expected a time of at least " + FormatDecimal(part.last, 6) + " (rows in time order), got " +
                        FormatDecimal(row.t, 6));
        }
        if (part.first < 0.0) part.first = row.t;
        part.last = row.t;
        ++part.rows[static_cast<std::size_t>(row.side)];
    }
}

/// Offsets that split the file into `parts` pieces at line starts, the file's size last.
std::vector<long long> PartStarts(const std::string& path, long long size, unsigned parts) {
    std::vector<long long> starts = {0};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return {0, size};
    std::string window(LineReader::kMaxLine + 2, '\0');
    for (unsigned i = 1; i < parts; ++i) {
        const long long guess = size * i / parts;
        if (guess <= starts.back() || ::fseeko(f, static_cast<off_t>(guess), SEEK_SET) != 0) continue;
        const std::size_t got = std::fread(window.data(), 1, window.size(), f);
        const void* nl = std::memchr(window.data(), '\n', got);
        if (nl == nullptr) continue;
        const long long start = guess + (static_cast<const char*>(nl) - window.data()) + 1;
        if (start > starts.back() && start < size) starts.push_back(start);
    }
    std::fclose(f);
    starts.push_back(size);
    return starts;
}

} // namespace

void CsvMotion::Check() {
    // A long file is checked in parts at once; a file the parts find fault with is checked
    // again from the start, so that its message is the first fault's with its line.
    constexpr long long kPartsFrom = 16LL << 20;
    std::error_code ec;
    const auto size = static_cast<long long>(std::filesystem::file_size(m_path, ec));
    const unsigned parts = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    if (!ec && size >= kPartsFrom && parts > 1 && CheckInParts(size, parts)) return;
    CheckWhole();
}

bool CsvMotion::CheckInParts(long long size, unsigned parts) {
    const std::vector<long long> starts = PartStarts(m_path, size, parts);
    std::vector<PartCheck> checks(starts.size() - 1);
    std::optional<double> duration;
    std::string importRecord;
    FileHash sha256 = FileHash::Failed("not hashed yet");
    auto run = [&](std::size_t i) {
        try {
            if (i == 0) {
                RowStream head(m_path, [&](std::string_view line) { ReadComment(line, duration, importRecord); },
                               LineReader::Hash::None);
                // The head stream reads to the end; stop at the next part.
                PartCheck& part = checks[0];
                CsvMotion::Row row;
                while (head.offset() < starts[1] && head.Next(row, -1)) {
                    if (row.t < part.last) return;
                    if (part.first < 0.0) part.first = row.t;
                    part.last = row.t;
                    ++part.rows[static_cast<std::size_t>(row.side)];
                }
                part.ok = true;
            } else {
                RowStream rows(m_path, starts[i], starts[i + 1] - starts[i]);
                CheckRows(rows, checks[i]);
                checks[i].ok = true;
            }
        } catch (const InputError&) {
            // Found again, with its line, by the whole check.
        }
    };
    std::vector<std::thread> threads;
    // The digest wants one pass from the start: a thread of its own while the parts are checked.
    // A file that cannot be hashed is read and hashed again by the whole check.
    threads.emplace_back([&] { sha256 = HashFile(m_path); });
    for (std::size_t i = 1; i < checks.size(); ++i) threads.emplace_back(run, i);
    run(0);
    for (std::thread& t : threads) t.join();
    if (!sha256.ok()) return false;
    double last = 0.0;
    std::array<long long, 3> counts{};
    for (const PartCheck& part : checks) {
        if (!part.ok) return false;
        if (part.first < 0.0) continue;
        if (part.first < last) return false;
        last = part.last;
        for (std::size_t k = 0; k < 3; ++k) counts[k] += part.rows[k];
    }
    if (!duration && !(last > 0.0)) return false;
    m_duration = duration ? *duration : last;
    m_importRecord = importRecord;
    m_sha256 = sha256.sha256();
    m_rowCounts = counts;
    return true;
}

void CsvMotion::ReadComment(std::string_view line, std::optional<double>& duration, std::string& importRecord) const {
    constexpr std::string_view kDuration = "# duration:";
    constexpr std::string_view kImport = "# import:";
    if (line.starts_with(kDuration)) {
        std::string_view v = line.substr(kDuration.size());
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        double d = 0.0;
        if (!ParseDouble(v, d) || !(d > 0.0) || d > kMaxTime) {
            throw InputError(m_path + ": duration: expected a number of seconds above 0, at most 1000000, got " + QuotedField(v));
        }
        duration = d;
    } else if (line.starts_with(kImport)) {
        const std::string text(line.substr(kImport.size()));
        const std::string expected = m_path + ": import: expected one line of a JSON object nested at most " +
                                     std::to_string(kMaxJsonDepth) + " deep (what made the motion)";
        // Nesting is bounded before anything recurses over the value (dump does).
        struct TooDeep {};
        nlohmann::json record;
        try {
            record = nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                if (depth > kMaxJsonDepth) throw TooDeep{};
                return true;
            });
        } catch (const TooDeep&) {
            throw InputError(expected);
        } catch (const nlohmann::json::exception&) {
            throw InputError(expected);
        }
        if (!record.is_object()) throw InputError(expected);
        importRecord = record.dump();
    }
}

void CsvMotion::CheckWhole() {
    std::optional<double> duration;
    RowStream rows(m_path, [&](std::string_view line) { ReadComment(line, duration, m_importRecord); }, LineReader::Hash::Sha256);
    PartCheck part;
    CheckRows(rows, part);
    m_sha256 = rows.Sha256();
    m_rowCounts = part.rows;
    if (duration) {
        m_duration = *duration;
    } else {
        if (!(part.last > 0.0)) {
            throw InputError(m_path + ": expected a row after 0 s or a line \"# duration: SECONDS\" (the motion's length)");
        }
        m_duration = part.last;
    }
}

HandPose CsvMotion::Sample(int side, double t) {
    At(m_hands, side, "hands of the motion");
    if (std::isnan(t)) throw std::invalid_argument("CsvMotion::Sample(): time is not a number");
    HandPose pose;
    if (m_rowCounts[static_cast<std::size_t>(side)] == 0) {
        pose.initialised = false;
        pose.confident = false;
        return pose;
    }
    auto& cursor = m_hands[static_cast<std::size_t>(side)];
    if (!cursor) {
        cursor = std::make_unique<HandCursor>();
        cursor->side = side;
    }
    HandCursor& c = *cursor;
    if (!c.stream || t < c.lastT) c.Reset(m_path, m_sha256);
    c.lastT = t;
    while (c.hasB && c.b.t <= t) {
        std::swap(c.a, c.b);
        c.hasA = true;
        c.hasB = c.NextOwn(c.b);
    }
    if (!c.hasA && !c.hasB) throw InputError(m_path + ": the file changed while it was read (no rows of the hand)");
    const Row& flags = c.hasA ? c.a : c.b;
    pose.initialised = flags.pose.initialised;
    pose.confident = flags.pose.confident;
    pose.pinch = flags.pose.pinch;
    if (!c.hasA || !c.hasB) {
        pose.bones = flags.pose.bones;
    } else {
        // a.t <= t < b.t, so the span is positive.
        const auto u = static_cast<float>((t - c.a.t) / (c.b.t - c.a.t));
        for (std::size_t i = 0; i < kBoneCount; ++i) pose.bones[i] = LerpPosition(c.a.pose.bones[i], c.b.pose.bones[i], u);
    }
    return pose;
}

void CsvMotion::CheckUnchanged() {
    std::vector<RowStream*> streams;
    for (auto& hand : m_hands) {
        if (hand && hand->stream) streams.push_back(hand->stream.get());
    }
    if (m_keys && m_keys->stream) streams.push_back(m_keys->stream.get());
    // What is left of a long file is read by each stream at once, each on a thread of its own.
    std::vector<std::future<void>> reads;
    std::exception_ptr first;
    for (RowStream* stream : streams) {
        try {
            reads.push_back(std::async(std::launch::async, [stream] { stream->ReadThrough(); }));
        } catch (const std::system_error&) {
            reads.push_back(std::async(std::launch::deferred, [stream] { stream->ReadThrough(); }));
        }
    }
    for (std::future<void>& read : reads) {
        try {
            read.get();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

std::set<std::string> CsvMotion::KeysDown(int frame, double fps) {
    if (!(fps > 0.0) || !std::isfinite(fps)) throw std::invalid_argument("CsvMotion::KeysDown(): fps must be a positive number");
    std::set<std::string> down;
    if (frame < 0 || m_rowCounts[2] == 0) return down;
    if (!m_keys) m_keys = std::make_unique<KeyCursor>();
    KeyCursor& k = *m_keys;
    if (k.stream && frame == k.lastFrame && fps == k.lastFps) return k.lastKeys;
    if (!k.stream || frame < k.lastFrame || fps != k.lastFps) k.Reset(m_path, m_sha256);
    const double hi = static_cast<double>(frame) / fps;
    const double lo = static_cast<double>(frame - 1) / fps;
    while (k.hasNext && k.next.t <= hi) {
        const bool inside = frame == 0 ? k.next.t <= 0.0 : k.next.t > lo;
        if (inside) down.insert(k.next.key);
        k.hasNext = k.stream->Next(k.next, 2);
    }
    k.lastFrame = frame;
    k.lastFps = fps;
    k.lastKeys = down;
    return down;
}

CsvMotionWriter::CsvMotionWriter(const std::string& path) : m_file(std::make_unique<WholeFileWriter>(path)) {}

CsvMotionWriter::~CsvMotionWriter() = default;

void CsvMotionWriter::Line(const std::string& text) {
    if (!m_file) throw std::logic_error("CsvMotionWriter::Line(): the writer is closed");
    m_file->Write(text);
    m_file->Write("\n");
}

void CsvMotionWriter::Header() {
    if (m_headerWritten) return;
    Line(CsvMotionHeader());
    m_headerWritten = true;
}

void CsvMotionWriter::Comment(std::string_view key, std::string_view value) {
    if (m_headerWritten) throw std::logic_error("CsvMotionWriter::Comment(): comments go before the first row");
    if (key.find('\n') != std::string_view::npos || value.find('\n') != std::string_view::npos) {
        throw std::logic_error("CsvMotionWriter::Comment(): a comment is one line");
    }
    Line("# " + std::string(key) + ": " + std::string(value));
}

void CsvMotionWriter::Hand(double t, int side, const HandPose& pose) {
    if (side != 0 && side != 1) throw std::logic_error("CsvMotionWriter::Hand(): side must be 0 or 1");
    if (t < m_last) throw std::logic_error("CsvMotionWriter::Hand(): rows out of time order");
    m_last = t;
    Header();
    std::string s = FormatDecimal(t, 6) + (side == 0 ? ",left," : ",right,") + (pose.initialised ? "1," : "0,") +
                    (pose.confident ? "1," : "0,");
    bool first = true;
    for (std::size_t f = 0; f < kFingerCount; ++f) {
        if (!pose.pinch[f]) continue;
        if (!first) s += ' ';
        s += kFingerNames[f];
        first = false;
    }
    for (const glm::vec3& b : pose.bones) {
        for (int axis = 0; axis < 3; ++axis) {
            s += ',';
            if (pose.initialised) s += FormatDecimal(b[axis], 6);
        }
    }
    Line(s);
}

void CsvMotionWriter::Key(double t, std::string_view key) {
    if (t < m_last) throw std::logic_error("CsvMotionWriter::Key(): rows out of time order");
    m_last = t;
    Header();
    Line(FormatDecimal(t, 6) + ",key," + std::string(key));
}

void CsvMotionWriter::Close() {
    if (!m_file) return;
    Header();
    const std::unique_ptr<WholeFileWriter> file = std::move(m_file);
    file->Commit();
}

} // namespace sonotouch
