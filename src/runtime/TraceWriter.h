#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sonotouch {

class GameObject;
class Scene;

/// trace.csv: one row per frame after that frame's components ran. The columns are fixed
/// when the writer is made (after scene start): audio sources, renderers and text labels in
/// scene order, then the shared values. Rows stream to the file.
class TraceWriter {
public:
    /// InputError when the file cannot be written.
    TraceWriter(const std::string& path, Scene& scene);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    /// Writes frame `frame` at `time` and clears the sources' start counts.
    void WriteRow(int frame, double time);
    void Close();

    const std::vector<std::string>& columns() const { return m_names; }

private:
    std::FILE* m_file = nullptr;
    std::vector<std::string> m_names;
    std::vector<std::function<void(std::string&)>> m_cells;
    std::vector<std::function<void()>> m_afterRow;
    std::string m_line;
};

/// Object paths for trace columns: "/"-separated from the root; later objects sharing a
/// path get "#2", "#3", ... in creation order.
std::vector<std::pair<const GameObject*, std::string>> UniqueObjectPaths(const Scene& scene);

/// Quotes a CSV field when it holds a comma, quote or line break.
std::string CsvQuote(const std::string& text);

} // namespace sonotouch
