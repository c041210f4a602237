#pragma once

#include "platform/audio/AudioSource.h"
#include "runtime/records/HandSample.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonotouch {

class ExploredShape;
class OutputFile;
class OutputWorker;
class Renderer;
class Scene;

/// events.tsv, one row per event in the layout BIDS gives behavioural events (onset and
/// duration in seconds, tab-separated, "n/a" for none), and its sidecar events.json that
/// describes the columns. Events: key presses, spans of lost tracking and of contact (from the
/// hands' samples), start requests and audible spans of every audio source, edge and corner
/// cues, and spans of each colour of the explored shape (docs/analysis.md).
/// A span is written once it ended and no event with an earlier onset can still come; spans
/// still open at the end end with the run. Rows are handed to the output thread in whole rows.
/// Main thread: every call.
class EventsRecord {
public:
    /// OutputError when a file cannot be created. `traceClearsStarts`: a trace made just before
    /// clears the start counts of the scene's sources after each frame; the counts of sources
    /// it does not know (all of them without a trace) are cleared here once read.
    EventsRecord(const std::string& tsvPath, const std::string& jsonPath, Scene& scene, ExploredShape& shape, int fps,
                 bool traceClearsStarts, OutputWorker* worker);
    ~EventsRecord();
    EventsRecord(const EventsRecord&) = delete;
    EventsRecord& operator=(const EventsRecord&) = delete;

    /// Frame `frame` after its components ran and before its trace row (which clears the start
    /// counts). `hands[h]` is null for a hand the scene does not have; `shapePresent`: the
    /// samples were measured against a shape.
    void Frame(int frame, const std::array<const HandSample*, 2>& hands, bool shapePresent);
    /// Edge and corner cues of each hand in the last frame (index HandSide).
    const std::array<int, 2>& edgeCues() const { return m_edgeCues; }
    const std::array<int, 2>& cornerCues() const { return m_cornerCues; }

    /// Ends the open spans at `framesRun`, writes every event and closes; OutputError naming
    /// the file and the cause.
    void Close(int framesRun);

    bool failed() const;
    const std::string& error() const;

    /// The header line, without its line break.
    static std::string Header();
    /// events.json's text.
    static std::string SidecarJson();

    /// Row order within one onset: this order of kinds, then hand (left, right, none), then
    /// source (as trace.csv orders them; sources that join later after), then key name.
    enum class Kind : std::uint8_t { Key, TrackingLost, Contact, Start, EdgeCue, CornerCue, Audible, Colour };
    struct Event;
    struct Batch;

private:
    struct Source;
    struct Shade;
    void FindSources();
    static Event AudibleSpan(const Source& s, int end);
    static Event ColourSpan(const Shade& s, int end);
    void Emit(const Event& e);
    void Flush(int bound);
    void Format(const Batch& batch);
    std::int32_t Text(const std::string& text);

    Scene* m_scene;
    ExploredShape* m_shape;
    int m_fps;
    bool m_restartCues;
    OutputWorker* m_worker;
    std::unique_ptr<OutputFile> m_tsv;
    std::unique_ptr<OutputFile> m_json;
    bool m_closed = false;
    int m_nextFrame = 0;

    std::vector<Source> m_sources;
    std::size_t m_sourcesFor = static_cast<std::size_t>(-1);
    // Only sources that changed are read each frame; each reports itself when it changes.
    AudioSourceChanges m_changes; // keyed by index in m_sources
    std::vector<std::size_t> m_changed;
    std::vector<Shade> m_shades;
    unsigned m_shadesFor = 0; // the shape's renderers last looked at (ExploredShape::generation)
    struct HandState {
        int contactSince = -1;
        int lostSince = -1;
        int lostState = 0; // 0 tracked and confident, 1 not confident, 2 not tracked
    };
    std::array<HandState, 2> m_hands{};
    std::array<int, 2> m_edgeCues{};
    std::array<int, 2> m_cornerCues{};
    std::vector<Event> m_pending;
    // Main thread: texts the rows name (source paths, key names); the formatter reads the table
    // a batch was made with, replaced (never changed) when a text joins.
    std::shared_ptr<const std::vector<std::string>> m_texts;
    std::vector<std::pair<std::string, std::int32_t>> m_textIndex;
    std::string m_rowsText;
    std::vector<std::size_t> m_rowEnds;
};

} // namespace sonotouch
