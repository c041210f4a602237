#pragma once

#include <string>
#include <string_view>

namespace sonotouch {

/// A file written whole or not at all: the bytes go to a temporary file beside it (its path
/// and `suffix`), which Commit renames over the path, so a reader finds the file that was
/// there before or the whole new one, never a part. A writer dropped before Commit, or whose
/// write failed, removes its temporary. A regular file under the temporary's name is
/// replaced; a symlink there is written through, as the run's outputs are.
/// Every failure is an OutputError with the system's cause: "<temporary>: cannot create:
/// <cause>" when the temporary cannot be made (a folder in its place, no permission), else
/// "<path>: cannot write: <cause>", naming the file to be written. One thread at a time.
class WholeFileWriter {
public:
    explicit WholeFileWriter(std::string path, std::string_view suffix = ".part");
    /// Removes the temporary when Commit did not rename it.
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    /// Buffered: the temporary takes the bytes in pieces of kFlushAt.
    void Write(std::string_view bytes);
    /// Writes what is buffered, closes the temporary and renames it over the path.
    void Commit();

    const std::string& path() const { return m_path; }
    const std::string& temporary() const { return m_temporary; }

    static constexpr std::size_t kFlushAt = 1u << 16;

private:
    void WriteOut(std::string_view bytes);
    [[noreturn]] void Fail(const std::string& cause);

    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    std::string m_buffer;
};

/// `bytes` as the whole file at `path`, through a WholeFileWriter.
void WriteWholeFile(const std::string& path, std::string_view bytes, std::string_view suffix = ".part");

} // namespace sonotouch
