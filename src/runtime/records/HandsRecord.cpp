/*
 * Turns hand samples into the rows of hands.csv in two stages. Add copies each sample into a typed
 * row of the current batch, and once that batch holds its 128 frames, Hand passes it on: to the
 * output worker, or straight to Format when there is none. Format makes the text, and it alone
 * uses the cell texts, row text and row ends after construction. A batch takes along the table of
 * shape paths its rows index. Close passes on the last batch and waits for the worker before it
 * closes the file.
 */
#include "runtime/records/HandsRecord.h"

#include "platform/base/BitCast.h"
#include "platform/scene/Collider.h"
#include "platform/scene/GameObject.h"
#include "runtime/output/DecimalText.h"
#include "runtime/output/ObjectPaths.h"
#include "runtime/output/OutputFile.h"
#include "runtime/output/OutputWorker.h"
#include "runtime/records/TraceWriter.h"

#include <bit>
#include <charconv>
#include <stdexcept>

namespace sonotouch {

namespace {

constexpr const char* kHandNames[] = {"left", "right"};
constexpr const char* kTipNames[] = {"thumb", "index", "middle", "ring", "pinky"};
// Number cells of a row kept as text between rows: the 18 coordinates, then the distance.
constexpr int kCoordinates = 3 * kHandPoints;
// Coordinate `a` of point `p` sits at 3 * p + a, so the y of the middle tip (point 3) is cell 10;
// the distance comes last, at 18.
constexpr int kNumberCells = kCoordinates + 1;

// One bit each, so that a row keeps five answers in a byte: tracked, measured, in contact and with
// a shape present is 1 + 4 + 8 + 16 = 29.
enum RowFlag : std::uint8_t {
    kTracked = 1,
    kConfident = 2,
    kMeasured = 4,
    kContact = 8,
    kShapePresent = 16,
};

} // namespace

// Holds no pointer into the scene, so it can be formatted on another thread later. `shape` is an
// index into the batch's shapePaths, -1 for none.
struct HandsRecord::Row {
    int frame = 0;
    float time = 0.0f;
    std::uint8_t hand = 0;
    std::uint8_t flags = 0;
    std::int8_t tip = -1;
    std::int32_t shape = -1;
    float numbers[kNumberCells] = {};
};

struct HandsRecord::Batch {
    /// Frames per batch: two rows each.
    static constexpr std::size_t kFrames = 128;
    std::vector<Row> rows;
    // Null while the batch fills; Hand sets it just before the batch is formatted or submitted.
    std::shared_ptr<const std::vector<std::string>> shapePaths;
    int lastFrame = -1;
    std::size_t frames = 0;
};

// 5 + 18 + 4 = 27 columns. Format writes its cells in this same order, so a column added here
// needs its cell there.
std::string HandsRecord::Header() {
    std::string h = "frame,time,hand,tracked,confident";
    for (const char* point : kHandPointNames) {
        for (const char* axis : {"_x", "_y", "_z"}) h += std::string(",") + point + axis;
    }
    return h + ",contact,nearest_tip,distance,shape";
}

HandsRecord::HandsRecord(const std::string& path, Scene& scene, OutputWorker* worker)
    : m_scene(&scene), m_worker(worker), m_shapePaths(std::make_shared<const std::vector<std::string>>()) {
    m_file = std::make_unique<OutputFile>(path);
    m_file->Write(Header() + "\n");
    m_batch = std::make_unique<Batch>();
    // The left hand's 19 cells, then the right hand's; each stays invalid until its first number
    // is formatted.
    m_texts.resize(2 * kNumberCells);
}

HandsRecord::~HandsRecord() {
    if (m_closed) return;
    try {
        Close();
    } catch (...) {
        // Close reports failures; a destructor cannot.
    }
}

bool HandsRecord::failed() const { return m_file->failed(); }
const std::string& HandsRecord::error() const { return m_file->error(); }

// Looks first at the last collider asked for, then in the map, and walks the scene's objects only
// for a collider not seen before. An index, once given, stays with its collider.
std::int32_t HandsRecord::ShapeIndex(const Collider* collider) {
    if (collider == nullptr) return -1;
    if (collider == m_lastShape.first) return m_lastShape.second;
    if (const auto it = m_shapeIndex.find(collider); it != m_shapeIndex.end()) {
        m_lastShape = *it;
        return it->second;
    }
    // Named as trace.csv names objects; a collider joins rarely (once per shape part).
    std::string path;
    for (const auto& [object, name] : UniqueObjectPaths(*m_scene)) {
        if (object == &collider->gameObject()) path = name;
    }
    // A batch already submitted may be reading the current table on the worker, so the new path
    // goes into a copy that then replaces it. The path is quoted here once, and Format appends it
    // as it is.
    auto paths = std::make_shared<std::vector<std::string>>(*m_shapePaths);
    paths->push_back(CsvQuote(path));
    m_shapePaths = std::move(paths);
    const auto index = static_cast<std::int32_t>(m_shapePaths->size() - 1);
    m_shapeIndex.emplace(collider, index);
    m_lastShape = {collider, index};
    return index;
}

void HandsRecord::Add(int frame, double time, int hand, const HandSample& sample, bool shapePresent) {
    if (m_closed) throw std::logic_error("HandsRecord::Add(): the record is closed");
    if (hand != 0 && hand != 1) throw std::logic_error("HandsRecord::Add(): hand " + std::to_string(hand));
    Batch& b = *m_batch;
    // Frames are counted, not rows, so both hands of a frame stay in one batch. The first row of a
    // 129th frame finds the batch full.
    if (frame != b.lastFrame) {
        if (b.frames >= Batch::kFrames) {
            // Hand replaces m_batch, which leaves `b` dangling: the row is added by a fresh call,
            // which finds an empty batch and so goes no deeper.
            Hand();
            return Add(frame, time, hand, sample, shapePresent);
        }
        b.lastFrame = frame;
        ++b.frames;
    }
    Row& r = b.rows.emplace_back();
    r.frame = frame;
    r.time = static_cast<float>(time);
    r.hand = static_cast<std::uint8_t>(hand);
    r.flags = static_cast<std::uint8_t>((sample.tracked ? kTracked : 0) | (sample.confident ? kConfident : 0) |
                                        (sample.measured ? kMeasured : 0) | (sample.contact ? kContact : 0) |
                                        (shapePresent ? kShapePresent : 0));
    // Otherwise the row keeps its defaults, and Format leaves the tip, distance and shape cells
    // empty.
    if (sample.measured) {
        r.tip = static_cast<std::int8_t>(sample.nearestTip);
        r.numbers[kCoordinates] = sample.distance;
        r.shape = ShapeIndex(sample.nearestCollider);
    }
    for (int p = 0; p < kHandPoints; ++p) {
        for (int a = 0; a < 3; ++a) r.numbers[3 * p + a] = sample.points[static_cast<std::size_t>(p)][a];
    }
}

void HandsRecord::Format(const Batch& b) {
    std::string& out = m_rowsText;
    out.clear();
    m_rowEnds.clear();
    auto number = [&](const Row& r, int i) {
        CellText& cache = m_texts[static_cast<std::size_t>(r.hand * kNumberCells + i)];
        // Bits are compared, not floats: 0 and -0 then count as different values, and a NaN with
        // the same bits reuses its text.
        const std::uint32_t bits = BitCast<std::uint32_t>(r.numbers[i]);
        if (!cache.valid || cache.bits != bits) {
            cache.text.clear();
            AppendNineDigits(cache.text, r.numbers[i]);
            cache.bits = bits;
            cache.valid = true;
        }
        out += cache.text;
    };
    for (const Row& r : b.rows) {
        AppendInt(out, r.frame);
        out += ',';
        AppendNineDigits(out, r.time);
        out += ',';
        out += kHandNames[r.hand];
        out += (r.flags & kTracked) ? ",1" : ",0";
        out += (r.flags & kConfident) ? ",1" : ",0";
        for (int i = 0; i < kCoordinates; ++i) {
            out += ',';
            if (r.flags & kTracked) number(r, i);
        }
        out += ',';
        if (r.flags & kShapePresent) out += (r.flags & kContact) ? '1' : '0';
        out += ',';
        if (r.flags & kMeasured) {
            out += kTipNames[r.tip];
            out += ',';
            number(r, kCoordinates);
            out += ',';
            if (r.shape >= 0) out += (*b.shapePaths)[static_cast<std::size_t>(r.shape)];
        } else {
            // With the comma written above, this makes three empty cells: tip, distance and shape.
            out += ",,";
        }
        out += '\n';
        m_rowEnds.push_back(out.size());
    }
    m_file->WritePieces(out, m_rowEnds);
}

// Ends the current batch and starts the next one, with room for as many rows as the last one had.
void HandsRecord::Hand() {
    std::unique_ptr<Batch> full = std::move(m_batch);
    // The table only grows: as it stands now it names every shape of the batch.
    full->shapePaths = m_shapePaths;
    m_batch = std::make_unique<Batch>();
    m_batch->rows.reserve(full->rows.size());
    if (m_worker == nullptr) {
        Format(*full);
        return;
    }
    // std::function needs a copyable task: the batch rides in a shared_ptr.
    auto shared = std::make_shared<std::unique_ptr<Batch>>(std::move(full));
    // The task uses this record's file and buffers, so the record must outlive it; Close waits for
    // that.
    m_worker->Submit([this, shared] { Format(**shared); });
}

void HandsRecord::Close() {
    if (m_closed) return;
    // Set first, so that a second call, such as the destructor's after Close threw, does nothing.
    m_closed = true;
    if (m_batch && !m_batch->rows.empty()) Hand();
    if (m_worker != nullptr) m_worker->Wait();
    m_file->Close();
}

} // namespace sonotouch
