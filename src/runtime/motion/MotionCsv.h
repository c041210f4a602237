#pragma once

#include "platform/hands/HandPose.h"
#include "runtime/motion/MotionSource.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

class LineReader;
class WholeFileWriter;

/// What a CSV motion's rows may hold: |time| and |coordinate| at most these (seconds, metres).
inline constexpr double kCsvMotionMaxTime = 1e6;
inline constexpr double kCsvMotionMaxCoordinate = 1e4;
/// The pinch column's finger names, thumb to pinky.
inline constexpr const char* kCsvMotionFingerNames[] = {"thumb", "index", "middle", "ring", "pinky"};

/// The header row of the CSV motion form: t, hand, initialised, confident, pinch, then x, y, z
/// of the 24 bones ("Hand_WristRoot.x" …), docs/motions.md "CSV motions".
const std::string& CsvMotionHeader();
/// Its column names.
const std::vector<std::string>& CsvMotionColumns();

/// A motion in the CSV form, for long recorded sessions: one row per frame and hand with all
/// 24 bones, read as the run goes so that memory stays the same whatever the length. The
/// constructor reads the whole file once to check it (every error is found before a run
/// starts); sampling then reads it again through one cursor per hand and one for keys, each
/// of which must read the bytes that were checked. Main thread only.
class CsvMotion final : public MotionSource {
public:
    /// InputError "path:line: column: expected …" for a malformed file.
    explicit CsvMotion(std::string path);
    ~CsvMotion() override;

    double duration() const override { return m_duration; }
    HandPose Sample(int side, double t) override;
    std::set<std::string> KeysDown(int frame, double fps) override;
    const std::string& importRecord() const override { return m_importRecord; }
    /// Of the bytes the check read. Every stream of the run hashes what it reads and compares
    /// once it reaches the end; CheckUnchanged reads the rest of each and compares.
    const std::string& sha256() const override { return m_sha256; }
    void CheckUnchanged() override;
    /// Rows of each hand and key rows, as checked.
    const std::array<long long, 3>& rowCounts() const { return m_rowCounts; }

    /// One row as read: a hand's pose (side 0, 1) or a key press (side 2).
    struct Row {
        double t = 0.0;
        int side = 0;
        bool hasBones = false; // false: the bones are the hand's previous ones
        HandPose pose;
        std::string key;
    };

private:
    struct HandCursor;
    struct KeyCursor;
    void Check();
    void CheckWhole();
    bool CheckInParts(long long size, unsigned parts);
    void ReadComment(std::string_view line, std::optional<double>& duration, std::string& importRecord) const;

    std::string m_path;
    double m_duration = 0.0;
    std::string m_importRecord;
    std::string m_sha256;
    std::array<long long, 3> m_rowCounts{};
    std::array<std::unique_ptr<HandCursor>, 2> m_hands;
    std::unique_ptr<KeyCursor> m_keys;
};

/// Writes a motion in the CSV form, row by row, whole or not at all: under "<path>.part" until
/// Close renames it (platform/assets/WholeFileWriter.h), so a writer dropped before Close leaves no
/// motion. Rows must come in time order. Times are written to the microsecond and positions
/// to the micrometre. OutputError naming the file and the cause when it cannot be written.
class CsvMotionWriter {
public:
    explicit CsvMotionWriter(const std::string& path);
    ~CsvMotionWriter();
    CsvMotionWriter(const CsvMotionWriter&) = delete;
    CsvMotionWriter& operator=(const CsvMotionWriter&) = delete;

    /// Comment lines before the header: "# duration: 12.5", "# import: {…}". Only before
    /// the first row.
    void Comment(std::string_view key, std::string_view value);
    /// One row of hand `side`; a pose that is not initialised is written without bones.
    void Hand(double t, int side, const HandPose& pose);
    void Key(double t, std::string_view key);
    /// Writes what is left and renames the file into place.
    void Close();

private:
    void Line(const std::string& text);
    void Header();

    std::unique_ptr<WholeFileWriter> m_file;
    bool m_headerWritten = false;
    double m_last = 0.0;
};

} // namespace sonotouch
