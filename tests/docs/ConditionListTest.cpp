// The README's list of conditions against the scenes that ship: every condition scene named in
// the list, every name in the list a scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Set at build time to the source tree, so the test reads the README and scenes as they are there
// when it runs.
const fs::path kRoot = SONOTOUCH_SOURCE_DIR;

/// The lines of the bullet list of the README's "## Conditions" section: items begin with
/// "- ", their continuations are indented.
std::vector<std::string> ConditionList() {
    // If the README cannot be opened, the loop does not run and the empty result fails the ASSERT
    // in the test.
    std::ifstream in(kRoot / "README.md");
    std::vector<std::string> lines;
    bool inSection = false;
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        // The space in the prefix keeps "### " headings from ending the section. The title must
        // match exactly, without trailing blanks.
        if (line.rfind("## ", 0) == 0) {
            if (inSection) break;
            inSection = line == "## Conditions";
            continue;
        }
        if (!inSection) continue;
        // Indented lines count only once an item has been seen. After that, the first other line,
        // even a blank one, ends the list, so a second list in the section is not read.
        if (line.rfind("- ", 0) == 0 || (inList && line.rfind("  ", 0) == 0)) {
            inList = true;
            lines.push_back(line);
        } else if (inList) {
            break;
        }
    }
    return lines;
}

/// The names in backquotes of `lines` that are no paths or file patterns.
std::set<std::string> NamesIn(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    std::set<std::string> names;
    // Backquotes are taken in pairs, and the scan goes on after the closing one. From "`a` and
    // `b/c`" only a is kept; an unpaired quote ends the scan.
    for (std::size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
        const std::size_t close = text.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::string word = text.substr(open + 1, close - open - 1);
        if (word.find_first_of("/.*") == std::string::npos) names.insert(word);
        open = close + 1;
    }
    return names;
}

std::set<std::string> ConditionScenes() {
    std::set<std::string> names;
    // Subdirectories are not entered. The stem drops the extension, so "x.json" is listed as x.
    for (const auto& e : fs::directory_iterator(kRoot / "scenes")) {
        if (e.is_regular_file() && e.path().extension() == ".json") names.insert(e.path().stem().string());
    }
    return names;
}

std::string Join(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

TEST(ConditionList, TheReadmeNamesEveryConditionSceneAndNothingElse) {
    const std::vector<std::string> list = ConditionList();
    // Stops here so that a missing list is not reported as every scene being unlisted.
    ASSERT_FALSE(list.empty()) << "README.md has no list under \"## Conditions\"";
    const std::set<std::string> listed = NamesIn(list);
    const std::set<std::string> scenes = ConditionScenes();
    std::set<std::string> unlisted;
    std::set<std::string> unknown;
    // set_difference needs sorted ranges, which std::set provides. Running it both ways separates
    // scenes the list lacks from names without a scene.
    std::set_difference(scenes.begin(), scenes.end(), listed.begin(), listed.end(), std::inserter(unlisted, unlisted.end()));
    std::set_difference(listed.begin(), listed.end(), scenes.begin(), scenes.end(), std::inserter(unknown, unknown.end()));
    EXPECT_TRUE(unlisted.empty()) << "scenes/ holds conditions the README's list of conditions does not name: "
                                  << Join(unlisted);
    EXPECT_TRUE(unknown.empty()) << "the README's list of conditions names what is no scene in scenes/: " << Join(unknown);
}

} // namespace
