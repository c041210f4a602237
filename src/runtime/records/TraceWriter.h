#pragma once

#include "runtime/scene/SceneLoader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sonotouch {

class AudioSource;
class GameObject;
class OutputFile;
class OutputWorker;
class Renderer;
class Scene;

/// trace.csv: one row per frame after that frame's components ran. The columns are fixed
/// when the writer is made (after scene start): audio sources, renderers and text labels in
/// scene order, then the shared values, then the component fields the scene asks for.
/// Columns are a flat table of typed cells (what to read and where); a row copies their
/// values into a batch, and the batch is formatted, reusing the text of unchanged values, and
/// written as whole rows: on the output thread when there is a worker.
/// Main thread: every call.
class TraceWriter {
public:
    /// Requested columns: "<object path>.<Component type>.<field>", "<...>.<field>[i]" for a
    /// list element, ".x"/".y"/".z" after a vec3 (a vec3 named whole gives all three). An
    /// InputError with the request's origin when it names no object, component, state or
    /// element at scene start. OutputError when the file cannot be created.
    TraceWriter(const std::string& path, Scene& scene, const std::vector<LoadedScene::TraceRequest>& requests = {},
                OutputWorker* worker = nullptr);
    /// Closes the file if Close was not called; failures are dropped here.
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    /// Takes frame `frame` at `time` and clears the sources' start counts. A failed write
    /// does not throw here (see `failed`).
    void WriteRow(int frame, double time);
    /// Writes the rows still held and closes; OutputError naming the file and the cause.
    void Close();

    bool failed() const;
    const std::string& error() const;
    const std::vector<std::string>& columns() const { return m_names; }

    enum class CellKind : std::uint8_t;
    struct Cell;
    struct Batch;

private:
    void Hand();
    void Format(const Batch& batch);

    std::vector<std::string> m_names;
    std::vector<Cell> m_cells;
    // The cells whose value is a plain float, int or bool, by kind, with their column index:
    // read in tight loops, the rest through the general switch.
    template <class T>
    struct Plain {
        const T* source;
        std::size_t index;
    };
    std::vector<Plain<float>> m_floats;
    std::vector<Plain<int>> m_ints;
    std::vector<Plain<bool>> m_bools;
    std::vector<Plain<AudioSource>> m_playing; // then volume and pitch in the next two columns
    struct Colour {
        const Renderer* source;
        std::size_t index; // the red column; green, blue and alpha follow
    };
    std::vector<Colour> m_colours;
    std::vector<std::size_t> m_others;
    std::vector<AudioSource*> m_startCounts;
    // Main thread: the last text of each text cell, so unchanged texts are not copied.
    std::vector<std::string> m_lastText;
    bool m_textPrimed = false;
    OutputWorker* m_worker;
    std::unique_ptr<OutputFile> m_file;
    std::unique_ptr<Batch> m_batch;
    std::mutex m_spareMutex;
    std::vector<std::unique_ptr<Batch>> m_spare;
    bool m_closed = false;
    // The formatter's side (the output thread, or the main thread without a worker).
    struct CellText;
    std::vector<CellText> m_texts;
    std::string m_rowsText; // the batch's rows, in its first bytes
    std::string m_numberText;
    std::vector<std::size_t> m_rowEnds;
};

/// Quotes a CSV field when it holds a comma, quote or line break.
std::string CsvQuote(const std::string& text);

} // namespace sonotouch
