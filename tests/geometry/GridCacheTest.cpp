/*
 * Checks that loading a distance grid uses a stored copy when the text's bytes match one, and
 * parses the text otherwise. The tests store a copy with StoreGrid, then ask LoadSDF_asset for the
 * grid of a text held in memory or still in its file. Most copies hold Marker instead of the
 * parsed values, so the result alone shows which path was taken. Short texts, changed texts and
 * damaged copies must all end in the parser.
 */
#include "geometry/DistanceGrid.h"

#include "platform/assets/AssetCache.h"
#include "platform/assets/Text.h"
#include "platform/base/Errors.h"

#include "CacheFolderTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

using GridCacheTest = test::CacheFolderTest;

// A grid text of `lines` numbers, long enough to be looked up, spanning several key pieces
// when `lines` is large.
std::string GridText(int lines, int salt = 0) {
    // With salt 0 the lines start -500.25, -493.25 and wrap after 499; salt 3 starts at -497.25,
    // which gives a different text.
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::to_string((i * 7 + salt) % 1000 - 500) + ".25\n";
    return text + "0\n0\n0\n";
}

// Values no text parses to: a lookup that returns them found the copy.
DistanceGrid Marker() { return {42.0f, 43.0f, 0.0f, 0.0f, 0.0f}; }

TEST_F(GridCacheTest, ACopyIsFoundByTheTextsBytesHeldOrStillInItsFile) {
    struct Case {
        const char* name;
        int lines;
    };
    // One key piece, and several (the pieces are keyed on threads and joined in order).
    for (const Case c : {Case{"one piece", 20000}, Case{"five pieces", 600000}}) {
        const std::string text = GridText(c.lines);
        ASSERT_GE(text.size(), asset_cache::kMinGridBytes) << c.name;
        asset_cache::StoreGrid(Cache(), text, Marker());
        const TextAsset held("held.txt", text);
        EXPECT_EQ(LoadSDF_asset(&held), Marker()) << c.name;

        const std::string path = Write("grid.txt", text);
        const TextAsset later("grid.txt", path, TextAsset::ReadLater{});
        EXPECT_EQ(LoadSDF_asset(&later), Marker()) << c.name;
        EXPECT_FALSE(later.loaded()) << c.name << ": a hit needs only the key, not the text";

        // One byte changed: no copy, and the text itself is read and parsed.
        std::string changed = text;
        // The new digit is picked to differ from the byte it replaces, so the length stays the
        // same and only the content tells the texts apart.
        changed[changed.size() / 2 + 3] = changed[changed.size() / 2 + 3] == '1' ? '2' : '1';
        const std::string otherPath = Write("other.txt", changed);
        const TextAsset other("other.txt", otherPath, TextAsset::ReadLater{});
        // The expected grid comes from a second asset, so parsing it cannot be what sets loaded()
        // on `other`.
        EXPECT_EQ(LoadSDF_asset(&other), ParseDistanceGrid(TextAsset("other.txt", changed))) << c.name;
        EXPECT_TRUE(other.loaded()) << c.name;
    }
}

TEST_F(GridCacheTest, TheCopyOfAParseLoadsTheSameValues) {
    const std::string text = GridText(30000, 3);
    const TextAsset held("grid.txt", text);
    const DistanceGrid parsed = ParseDistanceGrid(held);
    asset_cache::StoreGrid(Cache(), text, parsed);
    // FindGrid is asked directly because LoadSDF_asset would return equal values even if it missed
    // the copy and parsed again.
    EXPECT_EQ(asset_cache::FindGrid(held), parsed);
    EXPECT_EQ(LoadSDF_asset(&held), parsed);
}

TEST_F(GridCacheTest, ShortTextsAreNotLookedUpAndDamagedCopiesArePassedOver) {
    const std::string shortText = "1\n0\n0\n0\n";
    asset_cache::StoreGrid(Cache(), shortText, Marker());
    const TextAsset small("small.txt", shortText);
    EXPECT_EQ(LoadSDF_asset(&small), (DistanceGrid{1, 0, 0, 0}));

    const std::string text = GridText(20000);
    const std::string copy = asset_cache::StoreGrid(Cache(), text, Marker());
    const TextAsset held("held.txt", text);
    const DistanceGrid parsed = ParseDistanceGrid(held);
    std::string good;
    {
        // The block closes the reader before the same file is overwritten below.
        std::ifstream in(copy, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Every variant starts from the intact bytes, so damage does not add up. The copy holds
    // Marker, so getting the parsed values proves it was passed over.
    for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"cut short", good.substr(0, good.size() - 2)},
                                      {"a byte too many", good + "x"},
                                      {"made by another parser", std::string(good).replace(80, 1, "X")},
                                      {"a mesh copy's kind", std::string(good).replace(8, 1, "\x02")}}) {
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(LoadSDF_asset(&held), parsed) << name;
    }
    fs::remove(copy);
    EXPECT_EQ(LoadSDF_asset(&held), parsed);
}

TEST_F(GridCacheTest, AMalformedTextStillFailsOnItsLine) {
    std::string text = GridText(20000);
    text.insert(text.find('\n') + 1, "oops\n");
    const std::string path = Write("bad_sdf.txt", text);
    const TextAsset later("bad_sdf.txt", path, TextAsset::ReadLater{});
    EXPECT_EQ(test::MessageOf<FormatError>([&] { LoadSDF_asset(&later); }),
              "format error: bad_sdf.txt:2: expected a number (digits, '.' as decimal point, optional sign and exponent), "
              "got \"oops\"");
}

} // namespace
} // namespace sonotouch
