#pragma once

// A study's files in a fresh folder of the test temp folder: the study file, and motions copied
// from the shipped ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace sonotouch::test {

class StudyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("study_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "motions");
    }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(m_dir);
    }

    /// Writes `text` at `name` under the folder and returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path p = m_dir / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    /// Copies the shipped motion `shipped` (motions/<shipped>) to motions/<as>.
    std::string CopyMotion(const std::string& shipped, const std::string& as) const {
        const std::filesystem::path to = m_dir / "motions" / as;
        std::filesystem::copy_file(std::filesystem::path(SONOTOUCH_SOURCE_DIR) / "motions" / shipped, to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to.string();
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

} // namespace sonotouch::test
