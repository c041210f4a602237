/*
 * Checks names that turn into folder names and participant ids, and throws an InputError that
 * quotes the refused text with its control characters made visible.
 */
#include "study/StudyNames.h"

#include "platform/base/Errors.h"

namespace sonotouch {

namespace {

/// The name as a message quotes it: control characters and NUL as \xNN.
std::string Shown(const std::string& name) {
    // A newline comes out as \x0a: the high four bits pick the first digit, the low four the
    // second.
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

void CheckFolderName(const std::string& name, const std::string& where, std::string_view what) {
    bool bad = name.empty() || name == "." || name == "..";
    for (const char c : name) {
        // Bytes from 0x80 up, as in UTF-8 names, must compare as unsigned; where char is signed
        // they would count as below 0x20 and be refused.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) bad = true;
    }
    if (bad) {
        throw InputError(where + ": expected " + std::string(what) +
                         " usable as a folder name (not empty, \".\" or \"..\", without \"/\", \"\\\" or control characters), got \"" +
                         Shown(name) + "\"");
    }
}

void CheckParticipantId(const std::string& id, const std::string& where) {
    bool bad = id.empty();
    for (const char c : id) {
        // Plain ASCII ranges, so the locale cannot let other letters in.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) bad = true;
    }
    if (bad) throw InputError(where + ": expected a participant id of letters and digits, got \"" + Shown(id) + "\"");
}

} // namespace sonotouch
