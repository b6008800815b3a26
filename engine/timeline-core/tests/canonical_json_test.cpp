/*
 * Pins the exact text the canonical JSON writer produces for floats, integers, strings and
 * containers. Float and container cases go through a loop of write, compare with the literal, then
 * parse the literal again, so writer and reader are held to each other. String cases call the
 * string writer directly, since malformed UTF-8 is built in memory. Changing a literal here means
 * changing the canonical form itself.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkor/timeline_core/canonical_json.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace {

using nlohmann::json;
using velkor::timeline_core::parse_json;
using velkor::timeline_core::to_canonical;
using velkor::timeline_core::write_canonical_string;

// A failed write is reported here and turned into "<failed>", so the caller's comparison still
// runs and prints instead of reading an empty result.
std::string canon(const json& v) {
    auto text = to_canonical(v);
    EXPECT_TRUE(text.has_value());
    return text.value_or("<failed>");
}

// The text serves twice: as the expected output and as the input for the read back.
struct FloatCase {
    double value;
    const char* text;
};

// The cases sit on both sides of each switch in notation: 1e15 is written out in full but 1e16
// takes an exponent, and 0.00001 is written out but 0.000001 becomes 1e-6.
TEST(CanonicalJson, FloatSpelling) {
    const std::vector<FloatCase> cases = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e-7, "1.5e-7"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {100.0, "100.0"},
        {123.45, "123.45"},
        {0.0123, "0.0123"},
        {-2.5, "-2.5"},
        {1.2345678901234568e+20, "1.2345678901234568e+20"},
        {1234567890123456.0, "1234567890123456.0"},
        {0.000012345, "0.000012345"},
        {-1e-300, "-1e-300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {1e100, "1e+100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canon(json(c.value)), c.text) << c.text;
        // What is written reads back as the same float.
        auto back = parse_json(c.text);
        ASSERT_TRUE(back.has_value()) << c.text;
        // The ".0" or exponent is what keeps a whole value such as 100.0 from coming back as an
        // integer.
        ASSERT_TRUE(back->is_number_float()) << c.text;
        EXPECT_EQ(back->get<double>(), c.value) << c.text;
        // -0.0 == 0.0 holds, so the comparison above cannot see a lost sign.
        EXPECT_EQ(std::signbit(back->get<double>()), std::signbit(c.value)) << c.text;
    }
}

TEST(CanonicalJson, IntegersStayIntegers) {
    EXPECT_EQ(canon(json(5)), "5");
    // The largest unsigned 64-bit value; passing through a double would round it to
    // 18446744073709551616.
    EXPECT_EQ(canon(json(std::uint64_t{18446744073709551615ULL})), "18446744073709551615");
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal
    // before the minus is applied.
    EXPECT_EQ(canon(json(std::int64_t{-9223372036854775807LL - 1})), "-9223372036854775808");
    EXPECT_EQ(canon(json(-1)), "-1");
}

TEST(CanonicalJson, NonFiniteFloatIsAnError) {
    EXPECT_FALSE(to_canonical(json(std::nan(""))).has_value());
    // The infinity is the second element, so an error deep in a container must fail the whole
    // write.
    EXPECT_FALSE(
        to_canonical(json::array({1, std::numeric_limits<double>::infinity()})).has_value());
}

struct StringCase {
    std::string in;
    const char* out;
};

TEST(CanonicalJson, StringEscapes) {
    const std::vector<StringCase> cases = {
        {"\xc3\xa9", R"("\u00e9")"},
        {"\x7f", R"("\u007f")"},
        {"\v", R"("\u000b")"},
        {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
        {"a/b", R"("a/b")"},
        {"\"\\", R"("\"\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x1f", R"("\u001f")"},
        {" ~", R"(" ~")"},
        {"\xe2\x82\xac", R"("\u20ac")"},
        {"\xef\xbf\xbf", R"("\uffff")"},
        {"\xf4\x8f\xbf\xbf", R"("\udbff\udfff")"},
        // Malformed UTF-8 (built in memory) is written as the replacement character.
        {"a\xff"
         "b",
         R"("a\ufffdb")"},
        {"\xc0\xaf", R"("\ufffd\ufffd")"},            // overlong "/"
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // encoded surrogate
        {"\xe2\x82", R"("\ufffd\ufffd")"},            // cut short
    };
    for (const auto& c : cases) {
        std::string out;
        write_canonical_string(c.in, out);
        EXPECT_EQ(out, c.out) << c.out;
        // The cast matters where char is signed: a byte of 0x80 or more would be negative and
        // pass. The bound of 127 also excludes a raw DEL.
        for (const char ch : out)
            EXPECT_LT(static_cast<unsigned char>(ch), 127) << c.out;
    }
}

TEST(CanonicalJson, ContainersAndKeyOrder) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
        {R"({"ab":1,"a":2})", R"({"a":2,"ab":1})"},
        {R"({})", R"({})"},
        {R"([])", R"([])"},
        {R"( { "z" : [ 3 , 1.0 , null , true , false ] , "A" : { } } )",
         R"({"A":{},"z":[3,1.0,null,true,false]})"},
        // Keys compare by their UTF-8 bytes: "\u00e9" (c3 a9) after "z", "Z" before "a".
        {R"({"\u00e9":1,"z":2,"Z":3,"a":4})", R"({"Z":3,"a":4,"z":2,"\u00e9":1})"},
        {R"({"x":-0,"y":5.0,"w":1e2})", R"({"w":100.0,"x":-0.0,"y":5.0})"},
    };
    for (const auto& [in, out] : cases) {
        auto parsed = parse_json(in);
        ASSERT_TRUE(parsed.has_value()) << in;
        EXPECT_EQ(canon(*parsed), out) << in;
        // The canonical text is a fixed point.
        auto again = parse_json(out);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(canon(*again), out);
    }
}

}  // namespace
