#pragma once

// This process's stderr into a file for a while: what a session or a library prints.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace sonotouch::test {

/// Redirects stderr (the descriptor: std::cerr, stdio and C libraries alike) to `file` while
/// it lives.
class StderrToFile {
public:
    explicit StderrToFile(const std::filesystem::path& file) : m_saved(::dup(STDERR_FILENO)) {
        std::cerr.flush();
        std::fflush(stderr);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrToFile() {
        std::cerr.flush();
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

private:
    int m_saved;
};

} // namespace sonotouch::test
