/*
 * Writes a binary file of hand poses: a header with the capsule rules and radii, then one record
 * per frame. Add reduces each frame with Keep and collects it in m_batch; Hand passes full batches
 * to the worker, or writes them at once without one. Quantizing happens in AppendRecord, inside
 * that job, so the thread calling Add is spared it when there is a worker. Close hands over the
 * last partial batch and waits before closing the file, because the jobs use this object.
 */
#include "runtime/records/ViewRecord.h"

#include "platform/hands/HandModel.h"
#include "runtime/output/OutputFile.h"
#include "runtime/output/OutputWorker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace sonotouch {

namespace {

static_assert(std::endian::native == std::endian::little, "capsules.bin is little-endian; the writer copies numbers as they lie");

constexpr int kMiddleKnuckle = 9; // Hand_Middle1
/// Frames per hand-off to the worker.
constexpr std::size_t kBatchFrames = 128;

// The argument's type decides how many bytes are written, hence the casts in Header: a plain
// std::size_t could take eight bytes where four are meant.
template <class T>
void Put(std::string& out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

/// A coordinate in steps of kUnit; false when it lies beyond int16 (kept at the limit).
bool Quantize(float v, std::int16_t& q) {
    const float steps = std::round(v / ViewRecord::kUnit);
    // A NaN fails both tests: it is kept as 0 and flagged.
    if (steps >= -32767.0f && steps <= 32767.0f) {
        q = static_cast<std::int16_t>(steps);
        return true;
    }
    // The sign picks the limit, so infinities land on 32767 or -32767; -32768 is never produced.
    q = steps > 0.0f ? std::int16_t{32767} : steps < 0.0f ? std::int16_t{-32767} : std::int16_t{0};
    return false;
}

} // namespace

const std::array<ViewRecord::CapsuleRule, kBoneCount>& ViewRecord::Rules() {
    // Read off the model's own segments of a rest pose, so the rules cannot drift from it: the
    // segment's end bones, how far toward the second the first's capsule reaches, and a tip's
    // length.
    static const std::array<CapsuleRule, kBoneCount> rules = [] {
        const BonePositions bones = PlaceHand(0, glm::vec3(0.0f), glm::vec3(0.0f), 0.0f);
        std::array<CapsuleRule, kBoneCount> r{};
        for (int i = 0; i < kBoneCount; ++i) {
            const BoneSegment s = CapsuleSegment(bones, i);
            CapsuleRule& rule = r[static_cast<std::size_t>(i)];
            // For these bones the pair is the parent and the bone itself, and the segment's length
            // is kept as a distance in tip rather than as a fraction of the pair's spacing.
            if (i >= 19) {
                rule = {.from = BoneParent(i), .to = i, .reach = 1.0f, .tip = glm::length(s.end - s.start)};
                continue;
            }
            // The wrist root reaches toward the middle knuckle, the forearm stub to the wrist,
            // every other bone to its one child.
            int to = i == 0 ? kMiddleKnuckle : 0;
            // The i > 1 test keeps bones 0 and 1 out of the search, so the targets chosen above
            // stand.
            for (int c = 0; c < kBoneCount && i > 1; ++c) {
                if (BoneParent(c) == i) to = c;
            }
            const glm::vec3 full = bones[static_cast<std::size_t>(to)] - s.start;
            // Reach is a fraction of the distance between the two bones: a 0.02 segment over a
            // 0.04 gap gives 0.5.
            rule = {.from = i, .to = to, .reach = glm::length(s.end - s.start) / glm::length(full), .tip = 0.0f};
        }
        return r;
    }();
    return rules;
}

std::string ViewRecord::Header(int fps, const std::array<std::array<float, kBoneCount>, 2>& radii) {
    std::string h(kMagic, sizeof(kMagic));
    Put(h, kVersion);
    Put(h, static_cast<std::uint32_t>(kHeaderBytes));
    Put(h, static_cast<std::uint32_t>(fps));
    Put(h, static_cast<std::uint32_t>(kFrameBytes));
    Put(h, static_cast<std::uint32_t>(kBoneCount));
    Put(h, kUnit);
    for (const auto& hand : radii) {
        for (std::size_t i = 0; i < kBoneCount; ++i) {
            // Both hands get the same rules; only the radius differs between them.
            const CapsuleRule& r = Rules()[i];
            Put(h, r.from);
            Put(h, r.to);
            Put(h, r.reach);
            Put(h, r.tip);
            Put(h, hand[i]);
        }
    }
    // Catches a field added or resized without kHeaderBytes following, which would make the length
    // stored in the header wrong.
    if (h.size() != kHeaderBytes) throw std::logic_error("ViewRecord::Header(): the header is not kHeaderBytes long");
    return h;
}

ViewRecord::Kept ViewRecord::Keep(const ViewFrame& f) {
    Kept k;
    for (const ViewCue& c : f.cues) {
        Kept::Hand& h = k.hands[c.hand == 1 ? 1 : 0];
        // The bits are combined, so an edge and a corner cue in the same frame are both kept. Any
        // kind other than "corner" counts as an edge.
        h.cues = static_cast<std::uint8_t>(h.cues | (c.kind == "corner" ? kCornerCue : kEdgeCue));
    }
    for (std::size_t side = 0; side < 2; ++side) {
        const ViewHand& from = f.hands[side];
        Kept::Hand& h = k.hands[side];
        if (!from.present) continue;
        h.flags = static_cast<std::uint8_t>(kPresent | (from.tracked ? kTracked : 0) | (from.confident ? kConfident : 0));
        // 255 stands for an unknown tip, since -1 does not fit an unsigned byte.
        h.nearestTip = static_cast<std::uint8_t>(from.nearestTip >= 0 && from.nearestTip < kFingerCount ? from.nearestTip : 255);
        h.bones = from.bones;
    }
    return k;
}

void ViewRecord::AppendRecord(std::string& out, const ViewFrame& f) { AppendRecord(out, Keep(f)); }

void ViewRecord::AppendRecord(std::string& out, const Kept& k) {
    for (const Kept::Hand& h : k.hands) {
        std::array<std::int16_t, 3 * kBoneCount> q{};
        bool inRange = true;
        if (h.flags & kPresent) {
            for (std::size_t b = 0; b < kBoneCount; ++b) {
                // Quantize must stay on the left of &&: with the operands swapped, the first
                // coordinate out of range would stop the rest from being converted and leave them
                // at 0. Coordinates lie bone by bone, so bone 2's y is at index 7.
                for (int a = 0; a < 3; ++a) inRange = Quantize(h.bones[b][a], q[3 * b + static_cast<std::size_t>(a)]) && inRange;
            }
        }
        out += static_cast<char>(h.flags | (inRange ? 0 : kClamped));
        out += static_cast<char>(h.nearestTip);
        out += static_cast<char>(h.cues);
        // Fills the fourth byte ahead of the 16-bit coordinates. An absent hand still writes its
        // zeros, so every record has the same length.
        out += '\0';
        out.append(reinterpret_cast<const char*>(q.data()), sizeof(q));
    }
}

ViewRecord::ViewRecord(const std::string& path, int fps, const std::array<std::array<float, kBoneCount>, 2>& radii, OutputWorker* worker)
    : m_worker(worker) {
    m_file = std::make_unique<OutputFile>(path);
    m_file->Write(Header(fps, radii));
    m_batch.reserve(kBatchFrames);
}

ViewRecord::~ViewRecord() {
    if (m_closed) return;
    try {
        Close();
    } catch (...) {
        // Close reports failures; a destructor cannot.
    }
}

bool ViewRecord::failed() const { return m_file->failed(); }
const std::string& ViewRecord::error() const { return m_file->error(); }

void ViewRecord::Add(const ViewFrame& frame) {
    if (m_closed) throw std::logic_error("ViewRecord::Add(): the record is closed");
    // Records carry no frame number; their position in the file gives it, so a skipped or repeated
    // frame would shift all later ones.
    if (frame.frame != m_nextFrame) {
        throw std::logic_error("ViewRecord::Add(): frame " + std::to_string(frame.frame) + " where " + std::to_string(m_nextFrame) + " is next");
    }
    ++m_nextFrame;
    m_batch.push_back(Keep(frame));
    if (m_batch.size() >= kBatchFrames) Hand();
}

void ViewRecord::Hand() {
    // Shared ownership keeps the frames alive until the job has run and lets the job be copied
    // without copying them.
    auto batch = std::make_shared<std::vector<Kept>>(std::move(m_batch));
    m_batch = {};
    m_batch.reserve(kBatchFrames);
    // m_text and m_ends are touched only inside this job, so they are reused from batch to batch
    // without a lock against Add.
    auto write = [this, batch] {
        m_text.clear();
        m_ends.clear();
        for (const Kept& k : *batch) {
            AppendRecord(m_text, k);
            // Each entry is the offset just past a record, which tells WritePieces where whole
            // frames end.
            m_ends.push_back(m_text.size());
        }
        m_file->WritePieces(m_text, m_ends);
    };
    if (m_worker == nullptr) {
        write();
        return;
    }
    m_worker->Submit(write);
}

void ViewRecord::Close() {
    if (m_closed) return;
    // Set before anything can throw, so the destructor does not try to close a second time after a
    // failure.
    m_closed = true;
    if (!m_batch.empty()) Hand();
    if (m_worker != nullptr) m_worker->Wait();
    m_file->Close();
}

} // namespace sonotouch
