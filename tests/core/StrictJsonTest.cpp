// The strict JSON parser the tests check written files with: what RFC 8259 takes, and
// none of what lenient parsers let through.
#include "support/StrictJson.h"

#include <gtest/gtest.h>

namespace {

TEST(StrictJson, TakesWhatTheGrammarHas) {
    for (const char* text :
         {"0", "-0.5", "1.0e+3", "12.025", "\"a\\u00e9\\ud83d\\ude00\\n\"", "[]", " [1, \"x\"] ",
          "{\"a\": {\"b\": [true, false, null]}}", "{\"v\": 2}   \n", "\"\xE6\xBC\xA2\""}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(ParseStrictJson(text));
    }
}

TEST(StrictJson, RefusesWhatLenientParsersTake) {
    for (const char* text : {"1.",          ".5",           "01",
                             "+1",          "1e",           "[1,]",
                             "{\"a\": 1,}", "{a: 1}",       "'a'",
                             "\"\x01\"",    "\"\\x41\"",    "\"\\ud800\"",
                             "\"\xFF\"",    "\"\xC0\x80\"", "\"\xED\xA0\x80\"",
                             "[1] [2]",     "NaN",          "",
                             "[",           "\"a"}) {
        // All texts share one expectation, so the trace is what tells which of them failed.
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseStrictJson(text));
    }
}

TEST(StrictJson, KeepsNumbersAsWrittenAndMembersInOrder) {
    const std::optional<TJson> value = ParseStrictJson("{\"t\": 3.10, \"s\": \"\\u0041\"}");
    ASSERT_TRUE(value);
    // Stops the test here on a wrong count, since indexing Members[0] below needs an element.
    ASSERT_EQ(value->Members.size(), 2u);
    EXPECT_EQ(value->Members[0].first, "t");
    EXPECT_EQ(value->Member("t")->Text, "3.10");
    EXPECT_EQ(value->Member("s")->Text, "A");
    EXPECT_EQ(value->Member("x"), nullptr);
}

} // namespace
