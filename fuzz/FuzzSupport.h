#pragma once

// What the harnesses share: a private temp folder per process, and writing an input there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

namespace sonotouch::fuzz {

/// The repository the harness was built from (shipped scenes, motions and assets).
inline std::filesystem::path SourceDir() { return SONOTOUCH_SOURCE_DIR; }

/// A folder of this process's own under the system temp folder, removed at exit. Several
/// fuzzers (and -jobs workers) run at once, so the process id is part of the name.
inline const std::filesystem::path& TempDir(const char* harness) {
    static const std::filesystem::path dir = [harness] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() /
                                        ("sonotouch-fuzz-" + std::string(harness) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        std::atexit([] { std::filesystem::remove_all(TempDir(nullptr)); });
        return d;
    }();
    return dir;
}

/// Writes bytes to `path`, replacing what was there.
inline void WriteBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write fuzz input " + path.string());
}

/// The input as text.
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace sonotouch::fuzz
