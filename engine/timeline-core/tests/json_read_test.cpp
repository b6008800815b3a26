/*
 * Feeds texts to parse_json and checks that each gives either the right json value or the right
 * typed error. Texts that should parse mostly go through parsed(), which records a failure but
 * still returns a null value so the test can run on. Texts that should be refused call parse_json
 * directly, and the error's kind, message or byte offset is examined.
 */
#include "velkor/timeline_core/json_read.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace velkor::timeline_core {
namespace {

using json = nlohmann::json;

json parsed(std::string_view text) {
    auto r = parse_json(text);
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message);
    return r ? std::move(*r) : json();
}

TEST(ParseJson, NumberKinds) {
    struct Case {
        const char* text;
        json::value_t kind;
    };
    // Integers stay integers up to the 64-bit edges: 18446744073709551615 is 2^64 - 1 and still
    // unsigned, and one more turns into a float. Below zero the edge is -2^63. -0 is a float
    // because an integer cannot hold its sign.
    const Case cases[] = {
        {"0", json::value_t::number_unsigned},
        {"18446744073709551615", json::value_t::number_unsigned},
        {"-1", json::value_t::number_integer},
        {"-9223372036854775808", json::value_t::number_integer},
        {"-0", json::value_t::number_float},
        {"1e2", json::value_t::number_float},
        {"5.0", json::value_t::number_float},
        {"18446744073709551616", json::value_t::number_float},
        {"-9223372036854775809", json::value_t::number_float},
        {"123456789012345678901234567890", json::value_t::number_float},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.text).type(), c.kind) << c.text;
}

TEST(ParseJson, MinusZeroKeepsItsSign) {
    const json v = parsed(R"({"a":-0,"b":[-0]})");
    // signbit is needed here because -0.0 == 0.0 is true, so a plain comparison would not notice a
    // lost sign.
    EXPECT_TRUE(std::signbit(v["a"].get<double>()));
    EXPECT_TRUE(std::signbit(v["b"][0].get<double>()));
    EXPECT_EQ(parsed("1e2").get<double>(), 100.0);
}

TEST(ParseJson, RepeatedKeyKeepsLastValue) {
    // The two values of a key differ in kind, so the later one must replace the earlier one whole
    // and not merge into it.
    const json v = parsed(R"({"a":1,"b":{"x":[1,2]},"a":{"deep":true},"b":3})");
    EXPECT_EQ(v["a"], json({{"deep", true}}));
    EXPECT_EQ(v["b"].get<unsigned>(), 3u);
    EXPECT_EQ(v.size(), 2u);
}

TEST(ParseJson, MembersComeOutInByteOrder) {
    const json v = parsed(R"({"params":{},"name":"x","Z":0,"a":0})");
    std::string keys;
    for (auto it = v.begin(); it != v.end(); ++it)
        keys += it.key() + ",";
    // Z is byte 0x5A and a is 0x61, so the capital comes first.
    EXPECT_EQ(keys, "Z,a,name,params,");
}

TEST(ParseJson, NestingCap) {
    auto nest = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    EXPECT_TRUE(parse_json(nest(kMaxJsonDepth)).has_value());
    auto deep = parse_json(nest(kMaxJsonDepth + 1));
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().kind, JsonError::Kind::TooDeep);
    EXPECT_EQ(deep.error().message, "JSON nesting is deeper than 128 levels");
    // Mixed objects and arrays count alike; a huge depth is refused, not built.
    std::string mixed;
    // This opens 200000 levels and closes none. The answer must be TooDeep and not Syntax, so the
    // cap has to act before the end of the text is reached.
    for (int i = 0; i < 100000; ++i)
        mixed += R"({"a":[)";
    auto r = parse_json(mixed);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, JsonError::Kind::TooDeep);
    // Object, array, object, array make four levels: a cap of 4 admits them and 3 does not.
    EXPECT_TRUE(parse_json(R"({"a":[{"b":[1]}]})", 4).has_value());
    EXPECT_FALSE(parse_json(R"({"a":[{"b":[1]}]})", 3).has_value());
}

TEST(ParseJson, NonFiniteNumbersAreRefused) {
    // These are well-formed JSON numbers that exceed the largest double, about 1.8e308, hence a
    // kind of their own. The words in the next loop are not JSON at all and count as Syntax.
    for (const char* text : {"1e400", "-1e400", R"({"a":[1,2,1e999]})"}) {
        auto r = parse_json(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error().kind, JsonError::Kind::NotFinite) << text;
        EXPECT_NE(r.error().message.find("finite"), std::string::npos) << r.error().message;
    }
    for (const char* text : {"NaN", "Infinity", "-Infinity", "nan"}) {
        auto r = parse_json(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error().kind, JsonError::Kind::Syntax) << text;
    }
}

TEST(ParseJson, MalformedTextIsATypedError) {
    const char* bad[] = {"",         " ",     "{",  "[1,]",       "{\"a\" 1}",
                         "tru",      "{} {}", "01", "\"\\x\"",    "\"\xff\"",
                         "\"a\nb\"", "1.",    "-",  "{\"a\":1,}", "// c\n1"};
    for (const char* text : bad) {
        auto r = parse_json(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error().kind, JsonError::Kind::Syntax) << text;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(r.error().message.rfind("invalid JSON: ", 0), 0u) << r.error().message;
    }
    auto r = parse_json("[1, 2, x]");
    ASSERT_FALSE(r.has_value());
    // x sits at index 7 counted from zero, so the offset counts it as the eighth byte.
    EXPECT_EQ(r.error().byte_offset, 8u);
}

TEST(ParseJson, SurroundingWhiteSpaceAndEmbeddedNul) {
    EXPECT_EQ(parsed(" \n\t{\"a\" : [ true , null ] }\r\n"), json({{"a", {true, nullptr}}}));
    const std::string with_nul("\"a\\u0000b\"");
    EXPECT_EQ(parsed(with_nul).get<std::string>(), std::string("a\0b", 3));
    // The explicit lengths keep the NUL inside the view; built from a plain C string, the view
    // would stop before it.
    for (std::string_view t : {std::string_view("1\0", 2), std::string_view("{}\0{", 4),
                               std::string_view("\"a\0\"", 4)}) {
        auto r = parse_json(t);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, JsonError::Kind::Syntax);
    }
}

}  // namespace
}  // namespace velkor::timeline_core
