/*
 * Compares the hands, audio sources and shape colours, frame by frame, with the state kept from
 * earlier frames and writes the differences as table rows. Frame must be called once per frame, in
 * order; it emits an instant at once and a span when it ends. Flush holds events back until none
 * that sorts earlier can follow, sorts them and passes them as a batch to Format, inline or on the
 * worker. Close ends open spans, flushes the rest and closes both files. Events refer to strings
 * by index into m_texts, which is replaced, not changed, when a string is added.
 */
#include "runtime/records/EventsRecord.h"

#include "core/SceneNames.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#include "runtime/output/DecimalText.h"
#include "runtime/output/ObjectPaths.h"
#include "runtime/output/OutputError.h"
#include "runtime/output/OutputFile.h"
#include "runtime/output/OutputWorker.h"
#include "runtime/records/ExploredShape.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>

namespace sonotouch {

namespace {

using Kind = EventsRecord::Kind;

constexpr const char* kNone = "n/a";
constexpr const char* kHandNames[] = {"left", "right"};
constexpr const char* kLostStates[] = {"", "not_confident", "not_tracked"};
/// Frames between hand-offs to the output thread: events are few, and each hand-off wakes it.
constexpr int kFlushFrames = 1024;

// Gives the cell text only. Row order comes from the enum's own values, which Flush compares, so
// reordering Kind reorders the file.
const char* KindName(Kind k) {
    switch (k) {
    case Kind::Key: return "key";
    case Kind::TrackingLost: return "tracking_lost";
    case Kind::Contact: return "contact";
    case Kind::Start: return "start";
    case Kind::EdgeCue: return "edge_cue";
    case Kind::CornerCue: return "corner_cue";
    case Kind::Audible: return "audible";
    case Kind::Colour: return "colour";
    }
    return "";
}

enum class Role { Other, Edge, Corner };

// `hand` is an index into kHandNames, 0 left and 1 right. Only the Edge and Corner roles lead to
// cue events in Frame; sources with Other still get start and audible rows.
struct KnownSource {
    const char* name;
    int hand;
    Role role;
};

/// The standard sources the conditions look up by name, with the hand each serves.
constexpr KnownSource kKnownSources[] = {
    {names::kTriggerLeft, 0, Role::Other},      {names::kTriggerRight, 1, Role::Other},
    {names::kGuideLeft, 0, Role::Other},        {names::kGuideRight, 1, Role::Other},
    {names::kTouchLeft0529, 0, Role::Other},    {names::kTouchRight0529, 1, Role::Other},
    {names::kDistanceLeft0529, 0, Role::Other}, {names::kDistanceRight0529, 1, Role::Other},
    {names::kEdgeLeft0529, 0, Role::Edge},      {names::kEdgeRight0529, 1, Role::Edge},
    {names::kCornerLeft0529, 0, Role::Corner},  {names::kCornerRight0529, 1, Role::Corner},
    {names::kEdgeLeft1, 0, Role::Edge},         {names::kEdgeRight1, 1, Role::Edge},
    {names::kCornerLeft1, 0, Role::Corner},     {names::kCornerRight1, 1, Role::Corner},
    {names::kNohandLeft, 0, Role::Other},       {names::kNohandRight, 1, Role::Other},
    {names::kHandLeft, 0, Role::Other},         {names::kHandRight, 1, Role::Other},
    {names::kWoodTapLeft, 0, Role::Other},      {names::kWoodTapRight, 1, Role::Other},
    {names::kWoodRubLeft, 0, Role::Other},      {names::kWoodRubRight, 1, Role::Other},
};

/// The known source an object's name is, copies ("(Clone)" after the name) included.
const KnownSource* Known(std::string_view name) {
    // The loop strips repeated suffixes, so a copy of a copy is found too. An object named just
    // "(Clone)" keeps its name, since the strict size test never leaves an empty one.
    constexpr std::string_view kClone = "(Clone)";
    while (name.size() > kClone.size() && name.ends_with(kClone)) {
        name.remove_suffix(kClone.size());
    }
    for (const KnownSource& k : kKnownSources) {
        if (name == k.name) return &k;
    }
    return nullptr;
}

/// A path as a TSV cell: tabs and line breaks would end the cell or the row.
std::string Cell(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text.empty() ? kNone : text;
}

} // namespace

// One row before formatting. Its value is held in at most one of `text`, `count` or `numbers` with
// `value`; Format tries them in that order and writes n/a when none is set. Strings are indices,
// so the event copies cheaply through the sort.
struct EventsRecord::Event {
    int frame = 0;
    int frames = -1; // a span's length in frames; -1 for an instant
    Kind kind = Kind::Key;
    std::int8_t hand = -1;
    std::int32_t source = -1; // text index of the source's path
    std::int32_t text = -1;   // text index of the value (key name, tracking state)
    std::int32_t count = -1;  // the value as a whole number (start requests)
    int numbers = 0;          // how many of `value` make the value (volume 1, colour 4)
    float value[4] = {};
};

// Keeps its own reference to the string list as it stood at the Flush, so Format can read it while
// the main thread adds strings to a newer list.
struct EventsRecord::Batch {
    std::vector<Event> events;
    std::shared_ptr<const std::vector<std::string>> texts;
};

// Kept at a fixed position in m_sources, because m_changes reports sources by that index.
// `audibleSince` is the first frame of the open span, or -1 while none is open.
struct EventsRecord::Source {
    AudioSource* source = nullptr;
    std::int32_t path = -1;
    int hand = -1;
    Role role = Role::Other;
    bool clearStarts = false; // no trace clears its start count
    bool wasPlaying = false;
    int audibleSince = -1;
    float loudest = 0.0f;
};

struct EventsRecord::Shade {
    const Renderer* renderer = nullptr;
    std::int32_t path = -1;
    int since = -1;
    glm::vec4 colour{0.0f};
};

EventsRecord::Event EventsRecord::AudibleSpan(const Source& s, int end) {
    Event e;
    e.frame = s.audibleSince;
    e.frames = end - s.audibleSince;
    e.kind = Kind::Audible;
    e.hand = static_cast<std::int8_t>(s.hand);
    e.source = s.path;
    e.numbers = 1;
    e.value[0] = s.loudest;
    return e;
}

EventsRecord::Event EventsRecord::ColourSpan(const Shade& s, int end) {
    Event e;
    e.frame = s.since;
    e.frames = end - s.since;
    e.kind = Kind::Colour;
    e.source = s.path;
    e.numbers = 4;
    for (int i = 0; i < 4; ++i) e.value[i] = s.colour[i];
    return e;
}

std::string EventsRecord::Header() { return "onset\tduration\ttrial_type\thand\tsource\tvalue\tframe"; }

// The text restates rules coded elsewhere in this class: times as frame / fps in Format, the row
// order in Flush, the cue condition in Frame. A change there needs a change here.
std::string EventsRecord::SidecarJson() {
    return R"({
  "onset": {
    "LongName": "Onset",
    "Description": "Start of the event: its frame's time, frame / fps, seconds from the start of the run (the same number as the time column of trace.csv and hands.csv for that frame).",
    "Units": "s"
  },
  "duration": {
    "LongName": "Duration",
    "Description": "Length of a span: its frames / fps, from the onset to the frame after its last one; a span still open when the run ended ends at the run's end (frames run / fps). 0 for key presses, start requests and cues.",
    "Units": "s"
  },
  "trial_type": {
    "LongName": "Event kind",
    "Description": "What happened. Rows with the same onset follow the order of these levels, then the hand (left, right, n/a), then the source, then the key name.",
    "Levels": {
      "key": "A key press of the motion (value: the key's name); the space bar starts and stops trials (trials.csv).",
      "tracking_lost": "A span in which the hand is not tracked (value not_tracked: no bones reported) or tracked without confidence (value not_confident).",
      "contact": "A span in which a bone capsule of the hand meets the explored shape (hands.csv contact is 1).",
      "start": "A start request of an audio source (value: requests in that frame), whether or not it was already playing.",
      "edge_cue": "The onset of an edge sound: a start request of the hand's edge source that was not playing in the frame before (every request when the scene restarts playing sources).",
      "corner_cue": "The same for the hand's corner source.",
      "audible": "A span in which the source plays with a volume above 0 (value: its largest volume in the span).",
      "colour": "A span of one material colour of the explored shape, from the first frame (value: r g b a, 0 to 1)."
    }
  },
  "hand": {
    "LongName": "Hand",
    "Description": "The hand the event belongs to: for contact and tracking the hand measured; for sources, the hand a standard source serves by its name (Audio_edge_left_0529 is left); n/a for key presses, colours and sources of no hand.",
    "Levels": {
      "left": "The left hand.",
      "right": "The right hand."
    }
  },
  "source": {
    "LongName": "Source",
    "Description": "The scene object the event comes from, as trace.csv names objects (path from the scene root, #2, #3, ... for later objects sharing a path): the audio source's object, or the renderer's object for colour; n/a for keys, contact and tracking."
  },
  "value": {
    "LongName": "Value",
    "Description": "What the event carried, by trial_type (see its levels); n/a for contact and cues."
  },
  "frame": {
    "LongName": "Onset frame",
    "Description": "The frame of the onset (0, 1, 2, ...): the row of that frame in trace.csv and hands.csv. A span's last frame is frame + duration * fps - 1."
  }
}
)";
}

EventsRecord::EventsRecord(const std::string& tsvPath, const std::string& jsonPath, Scene& scene, ExploredShape& shape,
                           int fps, bool traceClearsStarts, OutputWorker* worker)
    : m_scene(&scene), m_shape(&shape), m_fps(fps), m_restartCues(scene.playWhilePlaying == PlayWhilePlaying::Restart),
      m_worker(worker), m_texts(std::make_shared<const std::vector<std::string>>()) {
    // Format divides by fps; the check comes before the files are created, so a bad value replaces
    // no existing output.
    if (fps <= 0) throw std::logic_error("EventsRecord::EventsRecord(): fps " + std::to_string(fps));
    m_tsv = std::make_unique<OutputFile>(tsvPath);
    m_json = std::make_unique<OutputFile>(jsonPath);
    m_tsv->Write(Header() + "\n");
    m_json->Write(SidecarJson());
    FindSources();
    // Who resets startsThisFrame depends on whether a trace does it. The first scan left
    // clearStarts false for the trace's sake; without a trace this record resets the counts
    // itself, or one request could be counted again in a later frame.
    if (!traceClearsStarts) {
        for (Source& s : m_sources) s.clearStarts = true;
    }
}

EventsRecord::~EventsRecord() {
    if (m_closed) return;
    try {
        // m_nextFrame is one past the last frame seen, so open spans run through that frame.
        Close(m_nextFrame);
    } catch (...) {
        // Close reports failures; a destructor cannot.
    }
}

bool EventsRecord::failed() const { return m_tsv->failed() || m_json->failed(); }
const std::string& EventsRecord::error() const { return m_tsv->failed() ? m_tsv->error() : m_json->error(); }

// Returns the index of a string, adding it on first use. The list grows by copy and swap because
// batches already handed over may be read on the output thread at that moment. A new string
// therefore costs a copy of the list, a repeated one only a search. The lookup compares the raw
// text, not the cleaned cell.
std::int32_t EventsRecord::Text(const std::string& text) {
    for (const auto& [t, index] : m_textIndex) {
        if (t == text) return index;
    }
    auto texts = std::make_shared<std::vector<std::string>>(*m_texts);
    texts->push_back(Cell(text));
    m_texts = std::move(texts);
    const auto index = static_cast<std::int32_t>(m_texts->size() - 1);
    m_textIndex.emplace_back(text, index);
    return index;
}

void EventsRecord::FindSources() {
    const std::size_t count = m_scene->allComponents().size();
    // A scan walks the whole scene, so it is made only when the component count differs from the
    // one last scanned. A stored count of -1 means that no scan was made yet.
    if (count == m_sourcesFor) return;
    const bool first = m_sourcesFor == static_cast<std::size_t>(-1);
    m_sourcesFor = count;
    // Sources in scene order, as trace.csv has them; those that join later after them.
    for (const auto& [object, path] : UniqueObjectPaths(*m_scene)) {
        for (const auto& c : object->components()) {
            auto* a = dynamic_cast<AudioSource*>(c.get());
            if (a == nullptr ||
                std::any_of(m_sources.begin(), m_sources.end(), [a](const Source& s) { return s.source == a; })) {
                continue;
            }
            Source s;
            s.source = a;
            s.path = Text(path);
            if (const KnownSource* k = Known(object->name())) {
                s.hand = k->hand;
                s.role = k->role;
            }
            s.clearStarts = !first;
            m_sources.push_back(s);
            m_changes.Watch(*a, m_sources.size() - 1);
        }
    }
}

void EventsRecord::Emit(const Event& e) { m_pending.push_back(e); }

void EventsRecord::Frame(int frame, const std::array<const HandSample*, 2>& hands, bool shapePresent) {
    if (m_closed) throw std::logic_error("EventsRecord::Frame(): the record is closed");
    if (frame != m_nextFrame) throw std::logic_error("EventsRecord::Frame(): frame " + std::to_string(frame) + " out of turn");
    m_nextFrame = frame + 1;
    // Opening a span only notes its first frame in `since`; the event is emitted when the
    // condition ends. On from frame 10 and off at 15 emits frame 10 with 5 frames. A call that
    // changes nothing emits nothing.
    auto span = [&](int& since, bool on, Event e) {
        if (since >= 0 && !on) {
            e.frame = since;
            e.frames = frame - since;
            Emit(e);
            since = -1;
        } else if (since < 0 && on) {
            since = frame;
        }
    };

    for (const std::string& key : m_scene->input().keysDown()) {
        Event e;
        e.frame = frame;
        e.kind = Kind::Key;
        e.text = Text(key);
        Emit(e);
    }

    for (int h = 0; h < 2; ++h) {
        const HandSample* s = hands[static_cast<std::size_t>(h)];
        // No sample leaves the hand's state alone: a span open before stays open across such
        // frames.
        if (s == nullptr) continue;
        HandState& state = m_hands[static_cast<std::size_t>(h)];
        const int lost = !s->tracked ? 2 : !s->confident ? 1 : 0;
        if (lost != state.lostState) {
            Event e;
            e.kind = Kind::TrackingLost;
            e.hand = static_cast<std::int8_t>(h);
            e.text = state.lostState != 0 ? Text(kLostStates[state.lostState]) : -1;
            // Ends the old state's span under its own name before the new state opens one. Going
            // from not_confident since frame 20 to not_tracked at 23 emits frame 20 with 3 frames
            // and leaves lostSince at 23; a single call would see a span still on and merge the
            // two.
            span(state.lostSince, false, e);
            state.lostState = lost;
            span(state.lostSince, lost != 0, e);
        }
        const bool contact = shapePresent && s->measured && s->contact;
        if (contact != (state.contactSince >= 0)) {
            Event e;
            e.kind = Kind::Contact;
            e.hand = static_cast<std::int8_t>(h);
            span(state.contactSince, contact, e);
        }
    }

    FindSources();
    m_edgeCues = {0, 0};
    m_cornerCues = {0, 0};
    // A source that did not change since the last frame makes no event and keeps its state.
    // The changed ones in source order, as the events of one kind and onset are ordered.
    m_changes.Take(m_changed);
    std::sort(m_changed.begin(), m_changed.end());
    for (const std::size_t index : m_changed) {
        Source& src = m_sources[index];
        AudioSource& a = *src.source;
        const bool playing = a.isPlaying();
        const float volume = a.volume();
        const int starts = a.startsThisFrame;
        if (src.clearStarts) a.startsThisFrame = 0;
        if (starts > 0) {
            Event e;
            e.frame = frame;
            e.kind = Kind::Start;
            e.hand = static_cast<std::int8_t>(src.hand);
            e.source = src.path;
            e.count = starts;
            Emit(e);
            // wasPlaying still holds the state from before this frame, as it is updated at the end
            // of the loop. A request to a source already playing therefore gives a start event but
            // no cue, unless playing sources restart.
            if (src.role != Role::Other && (m_restartCues || !src.wasPlaying)) {
                Event cue = e;
                cue.kind = src.role == Role::Edge ? Kind::EdgeCue : Kind::CornerCue;
                cue.count = -1;
                Emit(cue);
                if (src.hand >= 0) ++(src.role == Role::Edge ? m_edgeCues : m_cornerCues)[static_cast<std::size_t>(src.hand)];
            }
        }
        // Playing at volume 0 is not audible, so fading to 0 ends the span and a later rise opens
        // a new one with its own maximum.
        const bool audible = playing && volume > 0.0f;
        if (audible && src.audibleSince < 0) {
            src.audibleSince = frame;
            src.loudest = volume;
        } else if (audible) {
            src.loudest = std::max(src.loudest, volume);
        } else if (src.audibleSince >= 0) {
            Emit(AudibleSpan(src, frame));
            src.audibleSince = -1;
        }
        src.wasPlaying = playing;
    }

    const std::vector<const Renderer*>& renderers = m_shape->Renderers();
    // Shades are added for renderers not seen before and none is dropped, so colour spans continue
    // across a new generation.
    if (m_shape->generation() != m_shadesFor) {
        m_shadesFor = m_shape->generation();
        for (const Renderer* r : renderers) {
            if (std::any_of(m_shades.begin(), m_shades.end(), [r](const Shade& s) { return s.renderer == r; })) continue;
            Shade s;
            s.renderer = r;
            for (const auto& [object, path] : UniqueObjectPaths(*m_scene)) {
                if (object == &r->gameObject()) s.path = Text(path);
            }
            m_shades.push_back(s);
        }
    }
    for (Shade& shade : m_shades) {
        if (!shade.renderer->material) continue;
        const glm::vec4 colour = shade.renderer->material->color;
        // A byte comparison, so a colour holding NaN equals itself and does not start a new span
        // on every frame.
        if (shade.since >= 0 && std::memcmp(&colour, &shade.colour, sizeof colour) == 0) continue;
        if (shade.since >= 0) Emit(ColourSpan(shade, frame));
        shade.since = frame;
        shade.colour = colour;
    }

    if ((frame + 1) % kFlushFrames == 0) Flush(frame + 1);
}

// Sends the events whose place in the file is settled. A contact open since frame 1000 lowers a
// bound of 1024 to 1000, because its row will carry frame 1000 and must sort among that frame's
// rows. A colour span open since frame 0 lowers it to 0, and then nothing goes out until that span
// ends.
void EventsRecord::Flush(int bound) {
    // An event may go once nothing that sorts before it can still come: every later event
    // starts at `bound` or after, and so does every span still open.
    for (const HandState& h : m_hands) {
        for (int since : {h.contactSince, h.lostSince}) {
            if (since >= 0) bound = std::min(bound, since);
        }
    }
    for (const Source& s : m_sources) {
        if (s.audibleSince >= 0) bound = std::min(bound, s.audibleSince);
    }
    for (const Shade& s : m_shades) {
        if (s.since >= 0) bound = std::min(bound, s.since);
    }
    // Stable on both sides: events that tie in the sort below keep the order Frame emitted them
    // in, also when they wait for a later flush.
    const auto ready = std::stable_partition(m_pending.begin(), m_pending.end(), [bound](const Event& e) { return e.frame < bound; });
    if (ready == m_pending.begin()) return;
    auto batch = std::make_shared<Batch>();
    batch->events.assign(m_pending.begin(), ready);
    m_pending.erase(m_pending.begin(), ready);
    auto handOrder = [](std::int8_t h) { return h < 0 ? 2 : h; };
    // Stable: key presses of one frame keep their name order.
    std::stable_sort(batch->events.begin(), batch->events.end(), [&](const Event& a, const Event& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.hand != b.hand) return handOrder(a.hand) < handOrder(b.hand);
        // Path indices grow in the order the paths were first stored, which is scene order for the
        // first scan, not alphabetical order.
        return a.source < b.source;
    });
    batch->texts = m_texts;
    if (m_worker == nullptr) {
        Format(*batch);
        return;
    }
    m_worker->Submit([this, batch] { Format(*batch); });
}

// Runs on the output thread when there is a worker, so it keeps to the batch, m_fps, the TSV file
// and buffers that no other method here uses. Row ends are recorded as offsets into the text: they
// let WritePieces treat each row as one piece.
void EventsRecord::Format(const Batch& b) {
    std::string& out = m_rowsText;
    out.clear();
    m_rowEnds.clear();
    const std::vector<std::string>& texts = *b.texts;
    auto text = [&](std::int32_t i) { out += i >= 0 ? texts[static_cast<std::size_t>(i)] : kNone; };
    for (const Event& e : b.events) {
        AppendNineDigits(out, static_cast<float>(static_cast<double>(e.frame) / m_fps));
        out += '\t';
        if (e.frames < 0) {
            out += '0';
        } else {
            AppendNineDigits(out, static_cast<float>(static_cast<double>(e.frames) / m_fps));
        }
        out += '\t';
        out += KindName(e.kind);
        out += '\t';
        out += e.hand >= 0 ? kHandNames[e.hand] : kNone;
        out += '\t';
        text(e.source);
        out += '\t';
        if (e.text >= 0) {
            text(e.text);
        } else if (e.count >= 0) {
            AppendInt(out, e.count);
        } else if (e.numbers > 0) {
            for (int i = 0; i < e.numbers; ++i) {
                if (i > 0) out += ' ';
                AppendNineDigits(out, e.value[i]);
            }
        } else {
            out += kNone;
        }
        out += '\t';
        AppendInt(out, e.frame);
        out += '\n';
        m_rowEnds.push_back(out.size());
    }
    m_tsv->WritePieces(out, m_rowEnds);
}

// Ends open spans at framesRun, so a contact open since frame 90 in a run of 100 frames lasts 10.
// m_closed is set first: a later call, the destructor's included, does nothing even when this one
// throws.
void EventsRecord::Close(int framesRun) {
    if (m_closed) return;
    m_closed = true;
    const int end = std::max(framesRun, 0);
    auto close = [&](int& since, Event e) {
        if (since < 0) return;
        e.frame = since;
        e.frames = end - since;
        Emit(e);
        since = -1;
    };
    for (int h = 0; h < 2; ++h) {
        HandState& state = m_hands[static_cast<std::size_t>(h)];
        Event lost;
        lost.kind = Kind::TrackingLost;
        lost.hand = static_cast<std::int8_t>(h);
        if (state.lostState != 0) lost.text = Text(kLostStates[state.lostState]);
        close(state.lostSince, lost);
        Event contact;
        contact.kind = Kind::Contact;
        contact.hand = static_cast<std::int8_t>(h);
        close(state.contactSince, contact);
    }
    for (Source& s : m_sources) {
        if (s.audibleSince >= 0) Emit(AudibleSpan(s, end));
        // Resetting the start matters: Flush lowers its bound to the start of a span still marked
        // open, which would keep back the event just emitted.
        s.audibleSince = -1;
    }
    for (Shade& s : m_shades) {
        if (s.since >= 0) Emit(ColourSpan(s, end));
        s.since = -1;
    }
    Flush(std::numeric_limits<int>::max());
    // The last batch may still be on its way to the TSV file; closing it has to wait for that.
    if (m_worker != nullptr) m_worker->Wait();
    // Both files are closed even if the first fails; the first message is the one thrown.
    std::string first;
    for (OutputFile* f : {m_tsv.get(), m_json.get()}) {
        try {
            f->Close();
        } catch (const std::exception& e) {
            if (first.empty()) first = e.what();
        }
    }
    if (!first.empty()) throw OutputError(first);
}

} // namespace sonotouch
