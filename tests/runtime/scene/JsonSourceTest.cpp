/*
 * Checks how a JSON file is read and how typed values are taken from it, mostly by the exact text
 * of the errors. The file tests write a temporary file, read it and compare the whole message,
 * which starts with the path. The node tests share one parsed document wrapped in a root node
 * named f.json, pick a key and run one read on it. Every refusal of bad input is expected as an
 * InputError that names the place as a JSON pointer.
 */
#include "runtime/scene/JsonSource.h"

#include "TestSupport.h"

#include "platform/base/Errors.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace sonotouch {
namespace {

using Json = nlohmann::ordered_json;

// Expects the read to fail with an InputError and hands back its text; the second argument is the
// wording used in messages such as "expected a scene file".
std::string ReadError(const std::string& path) {
    return test::MessageOf<InputError>([&] { ReadJsonFile(path, "a scene file"); });
}

TEST(ReadJsonFile, RefusesWhatTheParserWouldTakeSilently) {
    struct Case {
        const char* name;
        std::string text;
        std::string message; // after "<path>"
    };
    const Case cases[] = {
        {"duplicate key deep inside", R"({"a": [1, {"b": {"c": 1, "c": 2}}]})",
         ": /a/1/b/c: expected each key once in an object (duplicate key \"c\")"},
        {"duplicate key needing escapes", R"({"x": {"~/": 1, "~/": 2}})",
         ": /x/~0~1: expected each key once in an object (duplicate key \"~/\")"},
        {"nesting one beyond the limit", std::string(201, '[') + std::string(201, ']'),
         ": " + [] {
             // The 201st list is the one refused, and it sits inside 200 others, so its pointer
             // has 200 steps.
             std::string p;
             for (int i = 0; i < 200; ++i) p += "/0";
             return p;
         }() + ": expected lists and objects nested at most 200 deep"},
        {"syntax error with line and column", "{\n  \"a\": tru\n}", ":2:11: syntax error while parsing value - invalid literal; last read: '\"a\": tru<U+000A>'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::WriteTempFile("reader.json", c.text);
        EXPECT_EQ(ReadError(path), path + c.message);
    }
    // Exactly at the limit is fine; the same key in sibling objects is too.
    EXPECT_NO_THROW(ReadJsonFile(test::WriteTempFile("deep.json", std::string(200, '[') + std::string(200, ']'))));
    // Keys are compared within one object, not across the file.
    EXPECT_NO_THROW(ReadJsonFile(test::WriteTempFile("siblings.json", R"([{"a": 1}, {"a": 2}])")));
    const std::string dir = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(ReadError(dir), dir + ": is a directory, expected a scene file");
    // /dev/zero would be read until memory runs out.
    EXPECT_EQ(ReadError("/dev/zero"), "/dev/zero: is a device, expected a scene file");
}

TEST(ReadJsonFile, KeepsTheFileKeyOrder) {
    const Json j = ReadJsonFile(test::WriteTempFile("order.json", R"({"zeta": 1, "alpha": 2, "mid": 3})"));
    std::string keys;
    for (const auto& [key, value] : j.items()) keys += key + " ";
    // A sorted map would give "alpha mid zeta" here.
    EXPECT_EQ(keys, "zeta alpha mid ");
}

// Gives each test a fresh document with one value per kind of read.
class JsonNodeTest : public ::testing::Test {
protected:
    // The key is looked up inside the guarded call as well; it has to exist, since a missing one
    // raises a logic_error and not an InputError.
    std::string Error(const char* key, const std::function<void(const JsonNode&)>& read) const {
        return test::MessageOf<InputError>([&] { read(root[key]); });
    }
    // 1e39 is a valid double but above the largest float, and 18446744073709551615 fits only an
    // unsigned 64-bit integer. The key a/b shows whether pointers are escaped.
    Json doc = Json::parse(R"({"n": 1.5, "big": 1e39, "i": 3, "u": 18446744073709551615, "b": true, "s": "Right", "side": "right",
                             "v": [1, 2, 3], "c": [0.5, 0.5, 0.5], "a/b": {"x": 1}})");
    // Has to be declared after doc: members are built in declaration order, and this one is built
    // from doc.
    JsonNode root{doc, "f.json"};
};

TEST_F(JsonNodeTest, TypedReadsNameThePlaceAndWhatWasExpected) {
    // Static, so that the lambdas below can use it without a capture.
    static constexpr std::string_view kSides[] = {"left", "right"};
    struct Case {
        const char* name;
        const char* key;
        std::function<void(const JsonNode&)> read;
        const char* message;
    };
    const Case cases[] = {
        {"number out of range", "n", [](const JsonNode& j) { j.Number(0, 1); }, "f.json: /n: expected a number from 0 to 1"},
        {"beyond single precision", "big", [](const JsonNode& j) { j.Float(); },
         "f.json: /big: expected a number within single precision"},
        {"whole number from a fraction", "n", [](const JsonNode& j) { j.Whole(0, 9); },
         "f.json: /n: expected a whole number from 0 to 9"},
        {"whole number above the range", "u", [](const JsonNode& j) { j.Whole(0, 9); },
         "f.json: /u: expected a whole number from 0 to 9"},
        {"bool from a number", "i", [](const JsonNode& j) { j.Bool(); }, "f.json: /i: expected true or false"},
        {"word of the wrong case", "s", [](const JsonNode& j) { j.OneOf(kSides); },
         "f.json: /s: expected one of \"left\" or \"right\", spelt exactly, not \"Right\""},
        {"named word list", "i", [](const JsonNode& j) { j.OneOf(kSides, "a side"); },
         "f.json: /i: expected a side (\"left\" or \"right\"), spelt exactly"},
        {"vector out of range", "v", [](const JsonNode& j) { j.Vec3(2); }, "f.json: /v: expected 3 numbers from -2 to 2"},
        {"colour from a vector", "v", [](const JsonNode& j) { j.Colour(); },
         "f.json: /v: expected a colour of 3 or 4 numbers from 0 to 1"},
        {"unknown key lists the allowed", "a/b", [](const JsonNode& j) { j.OnlyKeys({"y", "z"}); },
         "f.json: /a~1b/x: expected one of y, z (unknown key)"},
        {"missing member", "a/b", [](const JsonNode& j) { j.FailMember("t", "a time (missing)"); },
         "f.json: /a~1b/t: expected a time (missing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Error(c.key, c.read), c.message);
    }
    // The result is the position of the word in the list, not the word.
    EXPECT_EQ(root["side"].OneOf(kSides), 1u);
    // The argument bounds the size of each number: [1, 2, 3] passes with 3 and was refused above
    // with 2.
    test::ExpectVecNear(root["v"].Vec3(3), {1, 2, 3});
    // A colour of three numbers gets an alpha of 1.
    EXPECT_EQ(root["c"].Colour().w, 1.0f);
    EXPECT_EQ(root["a/b"]["x"].Where(), "f.json: /a~1b/x");
    EXPECT_EQ(root.Where(), "f.json: /");
    // Asking for a key that is not there is treated as a mistake of the calling code, not of the
    // file.
    EXPECT_THROW(root["nope"], std::logic_error);
}

TEST(QuotedWords, JoinsWithCommasAndOr) {
    static constexpr std::string_view kOne[] = {"a"};
    static constexpr std::string_view kThree[] = {"a", "b", "c"};
    EXPECT_EQ(QuotedWords(kOne), "\"a\"");
    EXPECT_EQ(QuotedWords(kThree), "\"a\", \"b\" or \"c\"");
}

} // namespace
} // namespace sonotouch
