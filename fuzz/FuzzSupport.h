#pragma once

// What the harnesses share: a private temp folder per process, and writing an input there.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace sonotouch::fuzz {

/// The repository the harness was built from (shipped scenes, motions and assets).
inline std::filesystem::path SourceDir() { return SONOTOUCH_SOURCE_DIR; }

/// A folder of this process's own under the system temp folder, removed at exit. Several
/// fuzzers (and -jobs workers) run at once, so the process id is part of the name; folders
/// left by processes that ended without cleaning up (a crash, libFuzzer's _Exit) go first.
inline const std::filesystem::path& TempDir(const char* harness) {
    namespace fs = std::filesystem;
    // Never destroyed: the exit handler still needs it after static destructors have run.
    static const fs::path* const dir = [harness] {
        const std::string prefix = "sonotouch-fuzz-" + std::string(harness) + "-";
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
        }
        auto* d = new fs::path(fs::temp_directory_path() / (prefix + std::to_string(getpid())));
        fs::remove_all(*d);
        fs::create_directories(*d);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(TempDir(nullptr), ignored);
        });
        return d;
    }();
    return *dir;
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
