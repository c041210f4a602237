#pragma once

#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// Arrays and objects in one input file nest at most this deep. Deeper files are refused at
/// parse time: nothing that reads them afterwards can recurse without bound.
inline constexpr int kMaxJsonDepth = 200;

/// Reads and parses a JSON file of kind `what` ("a scene file", "a motion file"). InputError
/// "path:line:column: ..." on a syntax error, "path: cannot read file" when missing, "path: is
/// a directory, expected <what>", "path: /pointer: expected each key once (duplicate key)" when
/// an object names a key twice, and "path: /pointer: expected ... nested at most 200 deep".
nlohmann::ordered_json ReadJsonFile(const std::string& path, std::string_view what = "a JSON file");
/// The same; `sha256` becomes the SHA-256 of the bytes read (64 lowercase hex digits), so that
/// what is recorded of a file is what was parsed, whatever happens to the file later.
nlohmann::ordered_json ReadJsonFile(const std::string& path, std::string_view what, std::string* sha256);

/// Builds the message of a semantic error: "path: /json/pointer: expected …".
std::string JsonError(std::string_view file, std::string_view pointer, std::string_view expected);

/// The part of a JSON parser's message a user needs: from "syntax error" on, or what follows the
/// parser's "[json.exception…] " tag (number overflow and the like).
std::string JsonParseErrorText(const std::exception& error);

/// Puts `value` into `container` as a SAX builder does: appended to an array, or set under
/// `key` in an object (the parser refuses a key given twice before this). The slot it took.
nlohmann::ordered_json* InsertInto(nlohmann::ordered_json& container, const std::string& key, nlohmann::ordered_json&& value);

/// One reference token of a JSON pointer (RFC 6901): "~" becomes "~0", "/" becomes "~1".
std::string PointerToken(std::string_view key);

/// Words for a message: "\"left\" or \"right\"", "\"a\", \"b\" or \"c\"".
std::string QuotedWords(std::span<const std::string_view> words);

/// A value of an input file with where it sits: the file and its JSON pointer. The typed reads
/// check the value and throw InputError "file: /pointer: expected …" when it does not fit.
/// Holds a reference: the parsed document must outlive the node.
class JsonNode {
public:
    JsonNode(const nlohmann::ordered_json& value, std::string file, std::string pointer = {});

    const nlohmann::ordered_json& value() const { return *m_value; }
    const std::string& file() const { return m_file; }
    /// "" for the document root.
    const std::string& pointer() const { return m_pointer; }
    /// "file: /pointer" for messages that point here.
    std::string Where() const;

    bool IsObject() const;
    bool IsArray() const;
    bool IsString() const;
    bool IsNull() const;
    /// Whether this is an object holding `key`.
    bool Has(std::string_view key) const;
    /// The member `key` of an object (std::logic_error when absent: test with Has first).
    JsonNode operator[](std::string_view key) const;
    /// Element `index` of an array (std::logic_error outside it).
    JsonNode operator[](std::size_t index) const;
    /// Elements of an array or members of an object.
    std::size_t size() const;
    /// Members of an object in key order, each as a node.
    std::vector<std::pair<std::string, JsonNode>> Members() const;

    [[noreturn]] void Fail(std::string_view expected) const;
    /// Fails at the member `key`, present or not (a required key that is missing).
    [[noreturn]] void FailMember(std::string_view key, std::string_view expected) const;

    /// Fails unless this is an object; every key must be one of `allowed` (the message lists them).
    void ExpectObject(std::string_view expected, std::initializer_list<std::string_view> allowed) const;
    /// Fails with "one of <allowed> (unknown key)" at the first key not in `allowed`.
    void OnlyKeys(std::span<const std::string_view> allowed) const;
    void OnlyKeys(std::initializer_list<std::string_view> allowed) const;
    /// Fails unless this is an array.
    void ExpectArray(std::string_view expected) const;

    /// A number in [min, max]; `expected` replaces the message "a number from min to max".
    double Number(double min, double max, std::string_view expected = {}) const;
    /// Any number a float holds (finite, within single precision).
    float Float() const;
    /// A whole number in [min, max].
    int Whole(int min, int max, std::string_view expected = {}) const;
    bool Bool() const;
    std::string String(std::string_view expected = "a string") const;
    /// 3 numbers, each within ±limit.
    glm::vec3 Vec3(double limit) const;
    /// 3 or 4 numbers in [0, 1]; alpha 1 when 3 are given.
    glm::vec4 Colour() const;
    /// The index in `words` of this string, spelt exactly; the message names `what` ("a finger
    /// name"; "one of" when empty) and lists the words.
    std::size_t OneOf(std::span<const std::string_view> words, std::string_view what = {}) const;

private:
    const nlohmann::ordered_json* m_value;
    std::string m_file;
    std::string m_pointer;
};

} // namespace sonotouch
