#pragma once

#include "platform/hands/Bones.h"
#include "runtime/records/ViewFrame.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonotouch {

class OutputFile;
class OutputWorker;

/// capsules.bin: each frame's hands for the 3D view, compact and in fixed-size records so
/// that numpy and R read it whole (layout: docs/analysis.md). A header (fps, the unit, and
/// per hand a table of its 24 capsules: which bones each spans, by what rule, and its radius)
/// then one record per frame: per hand flags, nearest fingertip, cues and the 24 bones' world
/// positions as int16 in 0.1 mm. Records are kept as numbers and quantized and written in
/// whole records on the worker's thread when there is one.
/// Main thread: every call.
class ViewRecord {
public:
    /// How one capsule's core follows from the bones: with `tip` 0 it runs from bone `from`
    /// `reach` of the way to bone `to`; with `tip` > 0 it ends at bone `to` and starts `tip`
    /// metres back toward bone `from` (or at `from` when the bones are closer).
    struct CapsuleRule {
        std::int32_t from = 0;
        std::int32_t to = 0;
        float reach = 1.0f;
        float tip = 0.0f;
    };
    /// The hand model's rules, bone order (the same as HandModel's CapsuleSegment).
    static const std::array<CapsuleRule, kBoneCount>& Rules();

    /// Flags of a hand's record.
    enum Flag : std::uint8_t { kPresent = 1, kTracked = 2, kConfident = 4, kClamped = 8 };
    enum CueFlag : std::uint8_t { kEdgeCue = 1, kCornerCue = 2 };
    static constexpr char kMagic[8] = {'S', 'O', 'N', 'O', 'C', 'A', 'P', 'S'};
    static constexpr std::uint32_t kVersion = 1;
    static constexpr float kUnit = 1e-4f; ///< metres per step of a position
    static constexpr std::size_t kHandBytes = 4 + 3 * 2 * kBoneCount;
    static constexpr std::size_t kFrameBytes = 2 * kHandBytes;
    static constexpr std::size_t kHeaderBytes = 32 + 2 * kBoneCount * 20;

    /// `radii`: each hand's capsule radii in bone order (metres). OutputError when the file
    /// cannot be created.
    ViewRecord(const std::string& path, int fps, const std::array<std::array<float, kBoneCount>, 2>& radii, OutputWorker* worker);
    ~ViewRecord();
    ViewRecord(const ViewRecord&) = delete;
    ViewRecord& operator=(const ViewRecord&) = delete;

    /// Frame `frame.frame`'s record from its hands (bones, flags, nearest tip) and cues; frames
    /// come in order, one call each.
    void Add(const ViewFrame& frame);
    /// Writes the records still held and closes; OutputError naming the file and the cause.
    void Close();

    bool failed() const;
    const std::string& error() const;

    /// The file's header as it writes it.
    static std::string Header(int fps, const std::array<std::array<float, kBoneCount>, 2>& radii);
    /// One frame's record as it writes it.
    static void AppendRecord(std::string& out, const ViewFrame& frame);

    /// What a record keeps of a frame until it is written: numbers the frame already has.
    struct Kept {
        struct Hand {
            std::uint8_t flags = 0;
            std::uint8_t nearestTip = 255;
            std::uint8_t cues = 0;
            std::array<glm::vec3, kBoneCount> bones{};
        };
        std::array<Hand, 2> hands{};
    };
    static Kept Keep(const ViewFrame& frame);
    static void AppendRecord(std::string& out, const Kept& kept);

private:
    void Hand();

    OutputWorker* m_worker;
    std::unique_ptr<OutputFile> m_file;
    std::vector<Kept> m_batch;
    int m_nextFrame = 0;
    bool m_closed = false;
    std::string m_text;
    std::vector<std::size_t> m_ends;
};

} // namespace sonotouch
