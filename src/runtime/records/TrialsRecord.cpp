/*
 * Tallies hand samples frame by frame and turns each finished trial into one CSV row. Frame must
 * be called with consecutive numbers from 0; a key press switches between idle, with m_start at
 * -1, and running, when m_tally accumulates. End formats the tallies, returns to idle and appends
 * the row directly or through the worker. Close ends a running trial and waits for the worker
 * before closing the file, since queued rows hold a bare pointer to it.
 */
#include "runtime/records/TrialsRecord.h"

#include "runtime/output/DecimalText.h"
#include "runtime/output/OutputFile.h"
#include "runtime/output/OutputWorker.h"

#include <algorithm>
#include <stdexcept>

namespace sonotouch {

namespace {

constexpr const char* kHandNames[] = {"left", "right"};
// The order must match the fields End writes for each hand, and the count must match the seven
// commas it writes for an absent one.
constexpr const char* kHandColumns[] = {"contacts", "contact_time", "first_contact", "min_distance",
                                        "lost_time", "edge_cues", "corner_cues"};

} // namespace

std::string TrialsRecord::Header() {
    std::string h = "trial,start_time,end_time,duration,start_frame,end_frame,stopped";
    for (const char* hand : kHandNames) {
        for (const char* column : kHandColumns) h += std::string(",") + hand + "_" + column;
    }
    return h;
}

TrialsRecord::TrialsRecord(const std::string& path, int fps, OutputWorker* worker) : m_fps(fps), m_worker(worker) {
    // fps divides frame counts in End, so zero is refused here, before the file is created.
    if (fps <= 0) throw std::logic_error("TrialsRecord::TrialsRecord(): fps " + std::to_string(fps));
    m_file = std::make_unique<OutputFile>(path);
    m_file->Write(Header() + "\n");
}

TrialsRecord::~TrialsRecord() {
    if (m_closed) return;
    try {
        // m_nextFrame is one past the last frame taken, so a running trial keeps its last frame.
        Close(m_nextFrame);
    } catch (...) {
        // Close reports failures; a destructor cannot.
    }
}

bool TrialsRecord::failed() const { return m_file->failed(); }
const std::string& TrialsRecord::error() const { return m_file->error(); }

void TrialsRecord::Frame(int frame, bool trialKey, const std::array<const HandSample*, 2>& hands, bool shapePresent,
                         const std::array<int, 2>& edgeCues, const std::array<int, 2>& cornerCues) {
    if (m_closed) throw std::logic_error("TrialsRecord::Frame(): the record is closed");
    if (frame != m_nextFrame) throw std::logic_error("TrialsRecord::Frame(): frame " + std::to_string(frame) + " out of turn");
    m_nextFrame = frame + 1;
    if (trialKey) {
        if (m_start >= 0) {
            // End sets m_start to -1, so the stop frame returns below untallied: start 10 and stop
            // 40 cover frames 10 to 39, 0.5 s at 60 fps.
            End(frame, true);
        } else {
            m_start = frame;
            m_tally = {};
        }
    }
    if (m_start < 0) return;
    for (int h = 0; h < 2; ++h) {
        const HandSample* s = hands[static_cast<std::size_t>(h)];
        HandTally& t = m_tally[static_cast<std::size_t>(h)];
        if (s == nullptr) continue;
        t.present = true;
        // Counted before the shape test, so lost time also builds up while no shape is present.
        if (!s->tracked || !s->confident) ++t.lostFrames;
        t.edgeCues += edgeCues[static_cast<std::size_t>(h)];
        t.cornerCues += cornerCues[static_cast<std::size_t>(h)];
        if (!shapePresent) {
            t.inContact = false;
            continue;
        }
        ++t.shapeFrames;
        // An unmeasured frame counts as no contact, so touching again after it starts a new
        // contact.
        const bool contact = s->measured && s->contact;
        if (contact) {
            ++t.contactFrames;
            // Only the change into contact counts: no, yes, yes, no, yes gives two contacts over
            // three contact frames.
            if (!t.inContact) ++t.contacts;
            if (t.firstContact < 0) t.firstContact = frame;
        }
        t.inContact = contact;
        if (s->measured) {
            // The first measurement replaces the initial 0, which std::min would otherwise keep as
            // the smallest distance.
            t.minDistance = t.measuredFrames == 0 ? s->distance : std::min(t.minDistance, s->distance);
            ++t.measuredFrames;
        }
    }
}

void TrialsRecord::End(int frame, bool stopped) {
    ++m_trials;
    std::string row;
    auto seconds = [&](int frames) { AppendNineDigits(row, static_cast<float>(static_cast<double>(frames) / m_fps)); };
    auto whole = [&](long long v) { AppendInt(row, v); };
    whole(m_trials);
    row += ',';
    seconds(m_start);
    row += ',';
    seconds(frame);
    row += ',';
    seconds(frame - m_start);
    row += ',';
    whole(m_start);
    row += ',';
    whole(frame);
    row += stopped ? ",1" : ",0";
    for (const HandTally& t : m_tally) {
        if (!t.present) {
            row += ",,,,,,,";
            continue;
        }
        row += ',';
        // Without a shape the three contact fields stay blank, so a written 0 means there was
        // something to touch.
        if (t.shapeFrames > 0) {
            whole(t.contacts);
            row += ',';
            seconds(t.contactFrames);
            row += ',';
            if (t.firstContact >= 0) seconds(t.firstContact - m_start);
        } else {
            row += ",,";
        }
        row += ',';
        if (t.measuredFrames > 0) AppendNineDigits(row, t.minDistance);
        row += ',';
        seconds(t.lostFrames);
        row += ',';
        whole(t.edgeCues);
        row += ',';
        whole(t.cornerCues);
    }
    row += '\n';
    m_start = -1;
    if (m_worker == nullptr) {
        m_file->Append(row);
        return;
    }
    m_worker->Submit([f = m_file.get(), text = std::move(row)] { f->Append(text); });
}

void TrialsRecord::Close(int framesRun) {
    if (m_closed) return;
    m_closed = true;
    // The maximum keeps the duration from going negative: framesRun 5 with a start at 8 ends the
    // trial at 8.
    if (m_start >= 0) End(std::max(framesRun, m_start), false);
    if (m_worker != nullptr) m_worker->Wait();
    m_file->Close();
}

} // namespace sonotouch
