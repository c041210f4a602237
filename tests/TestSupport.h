#pragma once

// Helpers the test suites share.

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace sonotouch::test {

/// The whole file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// In a forked child: becomes `exe` with `args` after its name; exits 127 when it cannot.
[[noreturn]] inline void ExecProgram(std::string exe, std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.push_back(exe.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

/// The message of the `Error` that `f` throws; a test failure when it throws none.
template <class Error, class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "expected a throw";
    return {};
}

/// Writes a file in the test temp folder and returns its path. Per process: the same tests
/// may run at once from several build folders.
inline std::string WriteTempFile(const std::string& name, const std::string& content) {
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

inline void ExpectVecNear(glm::vec3 actual, glm::vec3 expected, float tol = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

} // namespace sonotouch::test
