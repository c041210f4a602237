/*
 * Loads a JSON file whole, parses it and turns parser failures into InputError messages that name
 * the file. JsonError words the errors callers find later in the parsed content.
 */
#include "runtime/JsonSource.h"

#include "platform/Errors.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace sonotouch {

namespace {

// Line and column (1-based) of a byte offset.
std::pair<int, int> LineColumn(const std::string& text, std::size_t offset) {
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

} // namespace

nlohmann::json ReadJsonFile(const std::string& path) {
    // Binary mode leaves line endings alone, so the parser's byte offset fits the text.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot read file");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // byte is 1-based and points just past the offending character.
        const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        const auto [line, column] = LineColumn(text, offset);
        std::string what = e.what();
        // Drops the parser's own prefix, whose position would repeat the one put in front here.
        const auto cut = what.find("syntax error");
        if (cut != std::string::npos) what = what.substr(cut);
        throw InputError(path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
    } catch (const nlohmann::json::exception& e) {
        // Numbers out of range (1e400) fail here rather than as a syntax error.
        std::string what = e.what();
        if (const auto cut = what.find("] "); cut != std::string::npos) what = what.substr(cut + 2);
        throw InputError(path + ": " + what);
    }
}

std::string JsonError(std::string_view file, std::string_view pointer, std::string_view expected) {
    std::string out(file);
    out += ": ";
    // The root's pointer is empty and would leave a gap in the message.
    out += pointer.empty() ? "/" : pointer;
    out += ": expected ";
    out += expected;
    return out;
}

} // namespace sonotouch
