// Keeps the rule that code which reaches an output takes its transcendental functions from
// PortableMath.h: a call of the C library's (std::sin, atan2f, __builtin_expf) or of a glm
// function built on them (glm::angleAxis, glm::eulerAngles ...) anywhere else in src/, app/ or
// tools/ fails this test.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

/// The text with comments, string and character literals blanked (newlines kept, so line
/// numbers still hold).
std::string CodeOnly(const std::string& text) {
    // Starts as a full copy and is only overwritten in place, so an offset into it is also valid
    // in the original text. Decisions are read from the untouched text.
    std::string out = text;
    enum class In { Code, LineComment, BlockComment, String, Char, Raw } in = In::Code;
    std::string rawEnd;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (in) {
        // A branch that opens a comment or literal falls out of the chain to the blanking at its
        // end; plain code continues and stays as it is.
        case In::Code:
            if (c == '/' && next == '/') {
                in = In::LineComment;
            } else if (c == '/' && next == '*') {
                in = In::BlockComment;
                out[i + 1] = ' ';
                ++i;
            } else if (c == 'R' && next == '"' && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
                const std::size_t open = text.find('(', i + 2);
                // Without a parenthesis this is no raw string. The break leaves the switch in the
                // Code state, and the quote is then read as an ordinary one.
                if (open == std::string::npos) break;
                // ")delimiter\"", built in place: GCC 12 warns wrongly (-Wrestrict) on ")" + substr.
                rawEnd.assign(1, ')');
                // For R"ab(x)ab" with i at 0, the parenthesis is at 4, so two characters are taken
                // from offset 2 and the end mark becomes )ab".
                rawEnd.append(text, i + 2, open - i - 2);
                rawEnd.push_back('"');
                in = In::Raw;
                for (std::size_t k = i + 1; k <= open; ++k) out[k] = ' ';
                i = open;
                continue;
            } else if (c == '"') {
                in = In::String;
            } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {
                // Not a digit separator (1'000).
                in = In::Char;
            } else {
                continue;
            }
            out[i] = ' ';
            break;
        case In::LineComment:
            // The newline ends the comment and is kept, because lines are counted later by
            // newlines.
            if (c == '\n') {
                in = In::Code;
                continue;
            }
            out[i] = ' ';
            break;
        case In::BlockComment:
            if (c == '*' && next == '/') {
                out[i + 1] = ' ';
                ++i;
                in = In::Code;
            }
            if (c != '\n') out[i] = ' ';
            break;
        case In::String:
        case In::Char:
            // An escape is taken as a pair, so \" doesn't end the string. An escaped newline is
            // passed over but not blanked, which keeps the line count right.
            if (c == '\\') {
                out[i] = ' ';
                if (i + 1 < out.size() && next != '\n') out[i + 1] = ' ';
                ++i;
                continue;
            }
            if ((in == In::String && c == '"') || (in == In::Char && c == '\'')) in = In::Code;
            if (c != '\n') out[i] = ' ';
            break;
        case In::Raw:
            if (text.compare(i, rawEnd.size(), rawEnd) == 0) {
                for (std::size_t k = i; k < i + rawEnd.size(); ++k) out[k] = ' ';
                // Stops on the mark's last character; the loop's own step then moves past it.
                i += rawEnd.size() - 1;
                in = In::Code;
                continue;
            }
            if (c != '\n') out[i] = ' ';
            break;
        }
    }
    return out;
}

// The C library's functions whose last bit differs between libraries, with their f and l forms.
// sqrt, fabs, floor, ceil, round, trunc, fmin, fmax, fmod and remainder are exact in IEEE
// arithmetic and may stay.
const std::set<std::string, std::less<>> kLibm = {
    "sin",  "cos",   "tan",   "asin",  "acos", "atan",  "atan2", "sinh",  "cosh", "tanh",  "asinh", "acosh", "atanh",
    "exp",  "exp2",  "exp10", "expm1", "log",  "log2",  "log10", "log1p", "logb", "pow",   "hypot", "cbrt",  "erf",
    "erfc", "tgamma", "lgamma", "sincos"};
// glm's functions that call them.
const std::set<std::string, std::less<>> kGlm = {
    "angleAxis", "rotation", "eulerAngles", "pitch", "yaw", "roll", "slerp", "rotate", "orientedAngle", "angle", "axis",
    "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "exp", "exp2", "log",
    "log2", "pow", "fastSin", "fastCos", "fastExp", "fastLog", "fastPow", "quatLookAt", "lookAt", "perspective",
    "yawPitchRoll", "orientate3", "orientate4", "eulerAngleXYZ", "eulerAngleYXZ", "eulerAngleZXY", "polar", "euclidean"};

bool IsLibm(std::string_view name) {
    // The full name goes first because some names end in f themselves: erf is found here, while
    // sinf is found only after its last letter is dropped.
    if (kLibm.contains(name)) return true;
    return name.size() > 1 && (name.back() == 'f' || name.back() == 'l') && kLibm.contains(name.substr(0, name.size() - 1));
}

// The cast matters because isalnum is undefined for negative values, which bytes outside ASCII can
// be where char is signed.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

/// Whether the identifier at [begin, end) of `code`, a line without comments or strings, is a
/// call of the C library's maths or of a glm function built on it.
bool IsForbidden(std::string_view code, std::size_t begin, std::size_t end) {
    const std::string_view name = code.substr(begin, end - begin);
    const std::string_view before = code.substr(0, begin);
    // Spaces may stand between a name and its parenthesis, as in std::pow (2.0f, k).
    std::size_t next = end;
    while (next < code.size() && code[next] == ' ') ++next;
    const bool opens = next < code.size() && code[next] == '(';
    // The first character inside the parenthesis once spaces are skipped. It means something only
    // when opens is true, so it is used only together with that.
    std::size_t arg = next + 1;
    while (arg < code.size() && code[arg] == ' ') ++arg;
    // A call with arguments: a function of ours without any may share a name (DebugLog& log()).
    const bool call = opens && arg < code.size() && code[arg] != ')';
    // A method of some object that shares the name, as in m_log->exp(1), is not the library's
    // function.
    const bool member = before.ends_with(".") || before.ends_with("->");
    const bool qualified = before.ends_with("::");
    // The prefix is five characters long, so begin - 6 is the character before it. A word
    // character there means a longer name that merely ends in std, such as mystd::sin.
    const bool inStd = before.ends_with("std::") && (begin == 5 || !IsWordChar(code[begin - 6]));
    const bool inGlm = before.ends_with("glm::") && (begin == 5 || !IsWordChar(code[begin - 6]));
    // True for ::expf(x), where no name stands before the colons, and false for other::sin(x).
    const bool global = qualified && (begin == 2 || !IsWordChar(code[begin - 3]));
    // Must come before the test for two underscores, which also matches this prefix and would
    // leave builtin_sinf, a name not in the set. Cutting ten characters leaves sinf.
    if (name.starts_with("__builtin_")) return IsLibm(name.substr(10));
    if (name.starts_with("__") && call) return IsLibm(name.substr(2));
    if (inGlm) {
        // A quaternion built from Euler angles needs sines and cosines, one built from four
        // numbers doesn't. The two are told apart by how the first argument is written.
        if (name == "quat" && opens) {
            const std::string_view args = code.substr(arg);
            return args.starts_with("glm::vec3") || args.starts_with("glm::radians");
        }
        return opens && kGlm.contains(name);
    }
    // From here on the name is not glm's. Names outside the set and methods are let through.
    if (!IsLibm(name) || member) return false;
    if (inStd) return true; // called, or named as a function pointer
    // Without std:: the name has to be called with arguments, so a variable named exp passes, as
    // does a function in another namespace.
    return call && (!qualified || global);
}

/// "line: text" of each line of `text` that calls a forbidden function.
std::vector<std::string> ForbiddenCalls(const std::string& text) {
    std::vector<std::string> found;
    // The search runs on the blanked text and the report quotes the original, which works because
    // both have the same length.
    const std::string code = CodeOnly(text);
    std::size_t begin = 0;
    // The <= lets a last line without a newline be handled like the others; begin then becomes
    // size + 1 and the loop ends.
    for (int line = 1; begin <= code.size(); ++line) {
        std::size_t end = code.find('\n', begin);
        if (end == std::string::npos) end = code.size();
        const std::string_view l = std::string_view(code).substr(begin, end - begin);
        bool forbidden = false;
        // Stops at the first hit, so a line is reported once however many calls it holds.
        for (std::size_t i = 0; i < l.size() && !forbidden;) {
            // An identifier can't start with a digit. In 2.5e3f the digits are passed one by one
            // and e3f is looked up as a word, which matches nothing.
            if (!IsWordChar(l[i]) || std::isdigit(static_cast<unsigned char>(l[i]))) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < l.size() && IsWordChar(l[j])) ++j;
            forbidden = IsForbidden(l, i, j);
            // Goes on after the whole word, so a name inside a longer one, such as the Sin in
            // DoubleSin, is not looked at by itself.
            i = j;
        }
        if (forbidden) found.push_back(std::to_string(line) + ": " + text.substr(begin, end - begin));
        begin = end + 1;
    }
    return found;
}

TEST(PortableMathRuleTest, FindsTheCallsItMustAndNoOthers) {
    struct Case {
        const char* text;
        bool forbidden;
    };
    const Case cases[] = {
        {"const float s = std::sin(x);", true},
        {"y = sinf(x) + 1;", true},
        {"return atan2(a, b);", true},
        {"v = std::pow (2.0f, k);", true},
        {"q = ::expf(x);", true},
        {"auto f = &std::cos;", true},
        {"std::transform(a, b, c, std::exp);", true},
        {"x = __builtin_sinf(a);", true},
        {"x = __sinf(a);", true},
        {"const glm::quat r = glm::angleAxis(a, axis);", true},
        {"r = glm::rotation(up, dir);", true},
        {"e = glm::eulerAngles(q);", true},
        {"q = glm::quat(glm::vec3(1, 2, 3));", true},
        {"x = (std::log10(v));", true},
        {"const float s = pmath::Sin(x);", false},
        {"scene().log().Log(\"x\");", false},
        {"m_log->exp(1);", false},
        {"const double r = std::sqrt(x) + std::fabs(y) + std::floor(z) + std::fmod(a, b);", false},
        {"v = glm::normalize(glm::cross(a, b));", false},
        {"Log(\"sin(x) is \" + s);", false},
        {"x = 1; // std::sin(x) would differ", false},
        {"/* atan2f(y, x) */ x = 1;", false},
        {"const char* s = R\"(cos(a))\";", false},
        {"const int n = 1'000; y = DoubleSin(n);", false},
        {"const auto logger = MakeLog(1);", false},
        {"float sinPhase(0.0f);", false},
        {"const float s = other::sin(x);", false},
        {"const float e = 2.5e3f * exp;", false},
        {"DebugLog& log() { return m_log; }", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The table asks only whether something was found; the next test checks the reported text.
        EXPECT_EQ(!ForbiddenCalls(c.text).empty(), c.forbidden);
    }
}

TEST(PortableMathRuleTest, KeepsLineNumbersAcrossCommentsAndStrings) {
    const std::string text = "/* one\n two */ int a;\nconst char* s = \"x\\\n y\";\nb = std::cos(a);\n";
    EXPECT_EQ(ForbiddenCalls(text), std::vector<std::string>{"5: b = std::cos(a);"});
}

TEST(PortableMathRuleTest, OnlyThePortableMathsCallsTheCLibrary) {
    const fs::path root = SONOTOUCH_SOURCE_DIR;
    const fs::path allowed = root / "src/platform/math/PortableMath.h";
    // Exempts files directly in this folder only, because the parent path is compared as a whole;
    // a file in a subfolder would be scanned.
    const fs::path library = root / "src/platform/math/portable";
    std::vector<std::string> found;
    std::size_t scanned = 0;
    // The tests folder is left out, so tests may use the C library and glm for their reference
    // values.
    for (const char* dir : {"src", "app", "tools"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const fs::path& p = entry.path();
            const std::string ext = p.extension().string();
            if (!entry.is_regular_file() || !(ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".c" || ext == ".inl")) continue;
            if (p == allowed || p.parent_path() == library) continue;
            // Counted so that a wrong root or an empty tree can't pass as a tree without forbidden
            // calls.
            ++scanned;
            for (const std::string& call : ForbiddenCalls(test::ReadAll(p))) {
                // Gives entries of the form path:line: text, with the path relative to the root.
                found.push_back(fs::relative(p, root).string() + ":" + call);
            }
        }
    }
    EXPECT_GT(scanned, 0u) << "no sources under " << root;
    EXPECT_EQ(found, std::vector<std::string>{}) << "call these through platform/math/PortableMath.h";
}

} // namespace
} // namespace sonotouch
