#pragma once

// A test fixture with a folder of its own and the asset cache pointed at its "cache" folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace sonotouch::test {

/// Sets an environment variable for its lifetime, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class CacheFolderTest : public ::testing::Test {
protected:
    std::filesystem::path m_dir = std::filesystem::temp_directory_path() /
                                  ("sonotouch_cache_" + std::to_string(getpid()) + "_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::optional<ScopedEnv> m_env;

    void SetUp() override {
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "cache");
        m_env.emplace("SONOTOUCH_ASSET_CACHE", Cache());
    }
    void TearDown() override {
        m_env.reset();
        std::filesystem::remove_all(m_dir);
    }
    std::string Cache() const { return (m_dir / "cache").string(); }
    /// Writes `bytes` to `name` in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

} // namespace sonotouch::test
