/*
 * Checks that splitUpper breaks text at any byte of the delimiter string, drops empty tokens,
 * upper-cases letters and leaves other bytes as they are, with every case run in several time
 * zones and the caller's buffer left unchanged.
 */
#include "util/splitUpper.h"

#include "tests/util/timeZones.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Tokens = std::vector<std::string>;

// The caller owns the vector that splitUpper returns, so unique_ptr frees it. A null result shows
// as the single token "<null>", so it never equals an expected list, not even an empty one.
Tokens split(const char* text, const char* delimiters) {
    std::unique_ptr<Tokens> tokens(splitUpper(text, delimiters));
    return tokens ? *tokens : Tokens{"<null>"};
}

TEST(splitUpper, Cases) {
    struct Case { const char* text; const char* delimiters; Tokens expected; } cases[] = {
        {"/C=DE/O=Org/CN=Alice", "/", {"C=DE", "O=ORG", "CN=ALICE"}},
        {nullptr, "/", {}},
        {"", "/", {}},
        {"a,,b,", ",", {"A", "B"}},
        {",,,", ",", {}},
        {"cn=Tai\xe5\x8f\xb0pei ca, o=x", ", ", {"CN=TAI\xe5\x8f\xb0PEI", "CA", "O=X"}},  // other bytes stay
        {"abc", "", {"ABC"}},
    };
    inEachTimeZone([&](const char* zone) {
        for (const Case& c : cases) EXPECT_EQ(split(c.text, c.delimiters), c.expected) << zone;
    });
}

TEST(splitUpper, LeavesTheCallersTextAlone) {
    char text[] = "a/b";
    EXPECT_EQ(split(text, "/"), (Tokens{"A", "B"}));
    EXPECT_STREQ(text, "a/b");
}

}  // namespace
