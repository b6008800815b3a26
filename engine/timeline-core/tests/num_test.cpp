/*
 * Checks that Num carries a JSON number through reading, comparing and writing while remembering
 * whether it was unsigned, negative or a float. Values come in from json or from the typed from_
 * functions and go out as json, text or a conversion that reports or clamps what does not fit. The
 * ReadError tests then fix the exact wording used for mismatched types and unknown names.
 */
#include "velkor/timeline_core/num.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {
namespace {

using nlohmann::json;

Num parse_num(const char* text) {
    // json::parse is the library's own reader. It gives -0 as an integer, where parse_json gives a
    // float, so the table below expects the Unsigned shape for it.
    auto n = Num::from_json(json::parse(text));
    EXPECT_TRUE(n) << text;
    return n.value_or(Num());
}

TEST(Num, KeepsTheShapeOfEveryJsonNumber) {
    struct Case {
        const char* text;
        Num::Shape shape;
        const char* written;
    } cases[] = {
        {"120", Num::Shape::Unsigned, "120"},
        {"120.0", Num::Shape::Float, "120.0"},
        {"-5", Num::Shape::Negative, "-5"},
        {"0", Num::Shape::Unsigned, "0"},
        {"-0", Num::Shape::Unsigned, "0"},  // an integer zero has no sign
        {"-0.0", Num::Shape::Float, "-0.0"},
        {"1e2", Num::Shape::Float, "100.0"},
        {"0.5", Num::Shape::Float, "0.5"},
        {"18446744073709551615", Num::Shape::Unsigned, "18446744073709551615"},
        {"-9223372036854775808", Num::Shape::Negative, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Num n = parse_num(c.text);
        EXPECT_EQ(n.shape(), c.shape);
        EXPECT_EQ(n.to_json().dump(), c.written);
        EXPECT_EQ(n.to_string(), c.written);
        // Writing then reading gives the same shape and value back.
        EXPECT_EQ(parse_num(n.to_json().dump().c_str()), n);
    }
}

TEST(Num, NonNegativeSignedValueBuiltInMemoryTakesTheUnsignedShape) {
    // A signed 7 built in code has another json type than a parsed 7. Without folding both into
    // the Unsigned shape, equal numbers would compare as different depending on their origin.
    auto n = Num::from_json(json(std::int64_t{7}));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->shape(), Num::Shape::Unsigned);
    EXPECT_EQ(*n, Num::from_u64(7));
}

TEST(Num, EqualityTable) {
    // Numbers of different shape are unequal even at the same value, as with 2 and 2.0. Within
    // floats the value decides, so -0.0 equals 0.0. In the last row both sides have the same 64
    // bits, so comparing raw bits without the shape would wrongly match them.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"120", "120.0", false}, {"120", "120", true}, {"-0.0", "0.0", true},
        {"0", "0.0", false},     {"2", "2.0", false},  {"-5", "-5", true},
        {"-5", "5", false},      {"0.1", "0.1", true}, {"-1", "18446744073709551615", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(parse_num(c.a) == parse_num(c.b), c.equal);
        EXPECT_EQ(parse_num(c.b) == parse_num(c.a), c.equal);
    }
}

TEST(Num, RefusesWhatIsNotANumber) {
    struct Case {
        json value;
        const char* text;
    } cases[] = {
        {json("x"), "invalid type: string \"x\", expected a JSON number"},
        {json(nullptr), "invalid type: unit value, expected a JSON number"},
        {json(true), "invalid type: boolean `true`, expected a JSON number"},
        {json::array(), "invalid type: sequence, expected a JSON number"},
        {json::object(), "invalid type: map, expected a JSON number"},
        {json(std::numeric_limits<double>::quiet_NaN()), "not a JSON number"},
        {json(std::numeric_limits<double>::infinity()), "not a JSON number"},
    };
    // NaN and infinity have a numeric json type but no JSON spelling, which is why their message
    // differs from the type mismatches.
    for (const auto& c : cases) {
        auto n = Num::from_json(c.value);
        ASSERT_FALSE(n);
        EXPECT_EQ(n.error().text, c.text);
    }
    EXPECT_FALSE(Num::from_f64(-std::numeric_limits<double>::infinity()));
}

TEST(Num, ConversionsAtTheEdges) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(Num::from_i64(kMin).as_i64(), kMin);
    // A value outside the target range gives nullopt and does not wrap: -2^63 has no unsigned
    // form, and 2^64 - 1 is above the signed maximum.
    EXPECT_EQ(Num::from_i64(kMin).as_u64(), std::nullopt);
    EXPECT_EQ(Num::from_u64(std::numeric_limits<std::uint64_t>::max()).as_i64(), std::nullopt);
    EXPECT_EQ(Num::from_i64(kMin).as_f64(), -9223372036854775808.0);

    // Flooring goes down and not towards zero, so -0.5 becomes -1. 9223372036854775808.0 is 2^63,
    // one more than kMax. kMax itself rounds to that same double, so a bounds check made in
    // doubles must clamp on equality too.
    struct Floor {
        Num n;
        std::int64_t want;
    } floors[] = {
        {*Num::from_f64(35.9), 35},
        {*Num::from_f64(-0.5), -1},
        {Num::from_u64(36), 36},
        {Num::from_u64(std::numeric_limits<std::uint64_t>::max()), kMax},
        {*Num::from_f64(1e30), kMax},
        {*Num::from_f64(9223372036854775808.0), kMax},
        {*Num::from_f64(-1e30), kMin},
        {Num::from_i64(kMin), kMin},
    };
    for (const auto& f : floors)
        EXPECT_EQ(f.n.floor_i64_saturating(), f.want) << f.n.to_string();

    // A default Num is the integer zero; a float zero does not count as one.
    EXPECT_TRUE(Num().is_integer_zero());
    EXPECT_FALSE(Num::from_f64(0.0)->is_integer_zero());
}

TEST(ReadError, FoundDescriptionsAndFloatTexts) {
    EXPECT_EQ(describe_found(json::parse("5")), "integer `5`");
    EXPECT_EQ(describe_found(json::parse("-5")), "integer `-5`");
    // This value has no positive counterpart in 64 signed bits, so its text cannot be made by
    // negating it first.
    EXPECT_EQ(describe_found(json::parse("-9223372036854775808")),
              "integer `-9223372036854775808`");
    EXPECT_EQ(describe_found(json::parse("1.5")), "floating point `1.5`");
    EXPECT_EQ(describe_found(json::parse("false")), "boolean `false`");
    EXPECT_EQ(describe_found(json("a\"b\\c\n\x01")), "string \"a\\\"b\\\\c\\n\\u{1}\"");

    // This format avoids exponents and drops the ".0" of whole numbers: 1000.0 gives 1000, whereas
    // Num::to_string writes 120.0 with its fraction.
    struct Case {
        double v;
        const char* text;
    } cases[] = {{1000.0, "1000"}, {-5.0, "-5"}, {0.0000004, "0.0000004"},
                 {999.5, "999.5"}, {0.1, "0.1"}, {1e21, "1000000000000000000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(format_float_plain(c.v), c.text);
}

TEST(ReadError, EnumerationNames) {
    constexpr std::string_view two[] = {"a", "b"};
    constexpr std::string_view three[] = {"x", "y", "z"};
    // The result is the position in the list of names, so b gives 1. A map with a single key and a
    // null value is accepted as another way to write the name.
    EXPECT_EQ(read_enum_name(json("b"), two).value(), 1u);
    EXPECT_EQ(read_enum_name(json::parse(R"({"a": null})"), two).value(), 0u);
    // In the map form a known key is not enough: {"a": 1} fails on its value, because null is
    // expected there. Maps with no key or two keys are refused as a whole.
    struct Case {
        json value;
        std::span<const std::string_view> names;
        const char* text;
    } cases[] = {
        {json("c"), two, "unknown variant `c`, expected `a` or `b`"},
        {json("A"), two, "unknown variant `A`, expected `a` or `b`"},
        {json(""), three, "unknown variant ``, expected one of `x`, `y`, `z`"},
        {json(1), two, "invalid type: integer `1`, expected string or map"},
        {json::parse(R"({"a": 1})"), two, "invalid type: integer `1`, expected unit"},
        {json::parse(R"({})"), two, "invalid value: map, expected map with a single key"},
        {json::parse(R"({"a": null, "b": null})"), two,
         "invalid value: map, expected map with a single key"},
    };
    for (const auto& c : cases) {
        auto r = read_enum_name(c.value, c.names);
        ASSERT_FALSE(r) << c.value.dump();
        EXPECT_EQ(r.error().text, c.text);
    }
    // The wording depends on the number of names: one stands alone, two are joined by "or", and
    // three are listed after "one of".
    constexpr std::string_view one[] = {"only"};
    EXPECT_EQ(read_enum_name(json("no"), one).error().text,
              "unknown variant `no`, expected `only`");
}

}  // namespace
}  // namespace velkor::timeline_core
