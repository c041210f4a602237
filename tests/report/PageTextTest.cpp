/*
 * Checks that CspHashSource turns a text into a quoted sha256- source holding the padded base64
 * digest of exactly that text, with the empty text as the edge case.
 */
#include "report/PageText.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

TEST(PageText, CspHashSourceIsTheBase64Digest) {
    struct Case {
        const char* text;
        const char* source;
    };
    // SHA-256 test vectors, in base64.
    const Case cases[] = {
        {"", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
        {"abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CspHashSource(c.text), c.source);
    }
}

} // namespace
} // namespace sonotouch
