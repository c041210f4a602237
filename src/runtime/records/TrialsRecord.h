#pragma once

#include "runtime/records/HandSample.h"

#include <array>
#include <memory>
#include <string>

namespace sonotouch {

class OutputFile;
class OutputWorker;

/// trials.csv: one row per trial of the trial timer, as a session's trial results: the trial
/// key (the space bar) starts a trial in the frame it is pressed and the next press stops it;
/// the trial holds the frames from its start press to the one before its stop press. Each row
/// has the trial's times and, per hand, what the hand did within it (docs/analysis.md). A trial
/// still running at the end ends with the run. A row is handed to the output thread when its
/// trial ends.
/// Main thread: every call.
class TrialsRecord {
public:
    /// OutputError when the file cannot be created.
    TrialsRecord(const std::string& path, int fps, OutputWorker* worker);
    ~TrialsRecord();
    TrialsRecord(const TrialsRecord&) = delete;
    TrialsRecord& operator=(const TrialsRecord&) = delete;

    /// Frame `frame`: `trialKey` whether the trial key was pressed in it; `hands[h]` null for a
    /// hand the scene does not have; `shapePresent` whether the samples were measured against a
    /// shape; the edge and corner cues of each hand in it.
    void Frame(int frame, bool trialKey, const std::array<const HandSample*, 2>& hands, bool shapePresent,
               const std::array<int, 2>& edgeCues, const std::array<int, 2>& cornerCues);
    /// Ends a running trial at `framesRun`, writes it and closes; OutputError naming the file and
    /// the cause.
    void Close(int framesRun);

    bool failed() const;
    const std::string& error() const;

    /// The header line, without its line break.
    static std::string Header();

private:
    /// What one hand did within the running trial.
    struct HandTally {
        bool present = false;
        int shapeFrames = 0;    // frames with a shape to measure against
        int measuredFrames = 0; // of those, frames the hand was tracked
        int contactFrames = 0;
        int contacts = 0;
        int firstContact = -1; // frame
        bool inContact = false;
        float minDistance = 0.0f;
        int lostFrames = 0;
        int edgeCues = 0;
        int cornerCues = 0;
    };
    void End(int frame, bool stopped);

    int m_fps;
    OutputWorker* m_worker;
    std::unique_ptr<OutputFile> m_file;
    bool m_closed = false;
    int m_nextFrame = 0;
    int m_trials = 0;
    int m_start = -1; // the running trial's first frame; -1 between trials
    std::array<HandTally, 2> m_tally{};
};

} // namespace sonotouch
