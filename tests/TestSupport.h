#pragma once

// Helpers the test suites share.

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace sonotouch::test {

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
