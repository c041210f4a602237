#pragma once

#include "runtime/records/HandSample.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

class Collider;
class OutputFile;
class OutputWorker;
class Scene;

/// hands.csv: one row per frame and hand (left before right), tidy, for every condition alike
/// (columns: docs/analysis.md). Rows are kept as typed values and formatted, reusing the text
/// of values that did not change, and written in whole rows: on the output thread when there
/// is a worker.
/// Main thread: every call.
class HandsRecord {
public:
    /// OutputError when the file cannot be created.
    HandsRecord(const std::string& path, Scene& scene, OutputWorker* worker);
    ~HandsRecord();
    HandsRecord(const HandsRecord&) = delete;
    HandsRecord& operator=(const HandsRecord&) = delete;

    /// One hand's row of frame `frame` at `time`; `shapePresent`: the shape had a collider to
    /// measure this frame (otherwise contact is unknown: an empty cell).
    void Add(int frame, double time, int hand, const HandSample& sample, bool shapePresent);
    /// Writes the rows still held and closes; OutputError naming the file and the cause.
    void Close();

    bool failed() const;
    const std::string& error() const;

    /// The header line, without its line break.
    static std::string Header();

    struct Row;
    struct Batch;

private:
    void Hand();
    void Format(const Batch& batch);
    std::int32_t ShapeIndex(const Collider* collider);

    Scene* m_scene;
    OutputWorker* m_worker;
    std::unique_ptr<OutputFile> m_file;
    std::unique_ptr<Batch> m_batch;
    // Main thread: the object path of each collider named so far; the formatter reads the
    // table a batch was made with, replaced (never changed) when a collider joins.
    std::map<const Collider*, std::int32_t> m_shapeIndex;
    std::pair<const Collider*, std::int32_t> m_lastShape{nullptr, -1}; // mostly the next row's too
    std::shared_ptr<const std::vector<std::string>> m_shapePaths;
    bool m_closed = false;
    // The formatter's side: the last value and text of each number cell of each hand.
    struct CellText {
        std::uint32_t bits = 0;
        bool valid = false;
        std::string text;
    };
    std::vector<CellText> m_texts;
    std::string m_rowsText;
    std::vector<std::size_t> m_rowEnds;
};

} // namespace sonotouch
