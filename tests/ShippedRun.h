#pragma once

// Runs a shipped scene through the runtime and reads its trace: the scene-level tests.

#include "runtime/session/Runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace sonotouch::test {

/// One shipped scene run into a temp folder, its trace by column name.
class ShippedRun {
public:
    /// `scene` below scenes/ without ".json"; `now` the local time the run sees.
    explicit ShippedRun(const std::string& scene, const std::string& now = "2026-01-02T03:04:05.678",
                        const std::string& tag = "") {
        const std::filesystem::path root = SONOTOUCH_SOURCE_DIR;
        std::string folder = "sonotouch-shipped-" + std::to_string(getpid()) + "-" + tag;
        for (char c : scene) folder += c == '/' ? '_' : c;
        m_dir = std::filesystem::temp_directory_path() / folder;
        std::filesystem::remove_all(m_dir);
        RunOptions o;
        o.scenePath = (root / "scenes" / (scene + ".json")).string();
        o.outDir = m_dir.string();
        o.now = LocalDateTime::Parse(now, "test");
        result = RunScene(o);
        std::ifstream in(m_dir / "trace.csv");
        std::string line;
        std::getline(in, line);
        const auto header = Split(line);
        for (std::size_t i = 0; i < header.size(); ++i) m_column[header[i]] = i;
        while (std::getline(in, line)) rows.push_back(Split(line));
    }
    ~ShippedRun() { std::filesystem::remove_all(m_dir); }
    ShippedRun(const ShippedRun&) = delete;
    ShippedRun& operator=(const ShippedRun&) = delete;

    bool Has(const std::string& name) const { return m_column.count(name) != 0; }
    float Cell(std::size_t row, const std::string& name) const {
        const auto it = m_column.find(name);
        EXPECT_NE(it, m_column.end()) << name;
        return it == m_column.end() ? 0.0f : std::stof(rows.at(row).at(it->second));
    }
    float Time(std::size_t row) const { return Cell(row, "time"); }
    std::string File(const std::string& name) const {
        std::stringstream s;
        s << std::ifstream(m_dir / name).rdbuf();
        return s.str();
    }

    RunResult result;
    std::vector<std::vector<std::string>> rows;

private:
    static std::vector<std::string> Split(const std::string& line) {
        std::vector<std::string> out;
        std::stringstream s(line);
        for (std::string cell; std::getline(s, cell, ',');) out.push_back(cell);
        return out;
    }

    std::filesystem::path m_dir;
    std::map<std::string, std::size_t> m_column;
};

/// The condition scenes and the examples (scenes that show a failure on purpose), as paths
/// below scenes/ without ".json", sorted.
inline std::vector<std::string> ShippedScenes() {
    const std::filesystem::path scenes = std::filesystem::path(SONOTOUCH_SOURCE_DIR) / "scenes";
    std::vector<std::string> names;
    for (const char* folder : {"", "examples"}) {
        for (const auto& e : std::filesystem::directory_iterator(scenes / folder)) {
            if (!e.is_regular_file() || e.path().extension() != ".json") continue;
            names.push_back((std::filesystem::path(folder) / e.path().stem()).string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sonotouch::test
