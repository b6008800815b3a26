/*
 * Tests a validator for a subset of JSON Schema that returns a list of messages, each led by the
 * path of the value it concerns. A table of schema, instance and expected messages covers the
 * keywords, their order and the exact wording. Separate tests cover the entry points beneath
 * validate: walk, which appends to a caller's list, matches_type, and the shared cache of compiled
 * patterns. The rest put load on it with threads, very deep values, long arrays and invalid text.
 */
#include "velkor/timeline_core/schema.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace velkor::timeline_core::schema {
namespace {

using Json = nlohmann::json;

// Parameter schemas in the shape the command catalogue gives them.
constexpr const char* kTrackRename = R"({
  "type": "object",
  "properties": {"trackId": {"type": "string", "minLength": 1},
                 "name": {"type": "string", "minLength": 1}},
  "required": ["trackId", "name"], "additionalProperties": false})";

constexpr const char* kClipMove = R"({
  "type": "object",
  "properties": {"clipId": {"type": "string", "minLength": 1},
                 "trackId": {"type": "string", "minLength": 1},
                 "startTicks": {"type": "integer", "minimum": 0}},
  "required": ["clipId", "trackId", "startTicks"], "additionalProperties": false})";

// The "required" inside "if" matters. Without it an object that has no mode would pass the
// condition, since "properties" says nothing about absent members, and would then be told to
// supply stretchRatio as well.
constexpr const char* kClipWarpSet = R"({
  "type": "object",
  "properties": {"clipId": {"type": "string", "minLength": 1},
                 "mode": {"type": "string", "enum": ["ratio", "conform"]},
                 "stretchRatio": {"type": "number", "exclusiveMinimum": 0}},
  "required": ["clipId", "mode"], "additionalProperties": false,
  "if": {"properties": {"mode": {"const": "ratio"}}, "required": ["mode"]},
  "then": {"required": ["stretchRatio"]}})";

// An array can break uniqueItems and "items" at once, which lets a case fix the order of the two:
// duplicates are reported before the errors of single elements.
constexpr const char* kNoteRemove = R"({
  "type": "object",
  "properties": {"clipId": {"type": "string", "minLength": 1},
                 "noteIds": {"type": "array", "minItems": 1, "uniqueItems": true,
                             "items": {"type": "string", "minLength": 1}}},
  "required": ["clipId", "noteIds"], "additionalProperties": false})";

constexpr const char* kSetTempo = R"({
  "type": "object",
  "properties": {"bpm": {"type": "number", "exclusiveMinimum": 0, "maximum": 999}},
  "required": ["bpm"], "additionalProperties": false})";

constexpr const char* kMixGain = R"({
  "type": "object",
  "properties": {"trackId": {"type": "string", "minLength": 1},
                 "gainDb": {"type": "number", "minimum": -60, "maximum": 12}},
  "required": ["trackId", "gainDb"], "additionalProperties": false})";

// A pattern is searched for anywhere in the text, so the anchors are what force the whole text to
// be a # and six hex digits.
constexpr const char* kSetColor = R"({
  "type": "object",
  "properties": {"trackId": {"type": "string", "minLength": 1},
                 "color": {"type": "string", "pattern": "^#[0-9A-Fa-f]{6}$"}},
  "required": ["trackId", "color"], "additionalProperties": false})";

// One branch takes a string and the other an array, so at most one can match. The messages of a
// failed branch are not passed on; the caller sees only how many branches matched.
constexpr const char* kReviseScope = R"({
  "type": "object",
  "properties": {"scope": {"oneOf": [
      {"type": "string", "enum": ["all-stems", "vocals", "drums", "bass", "other"]},
      {"type": "array", "minItems": 1, "uniqueItems": true,
       "items": {"type": "string", "enum": ["vocals", "drums", "bass", "other"]}}]}}})";

// Schema and instance are kept as JSON text, because the written form matters: 1 and 1.0 parse to
// different number types.
struct SchemaCase {
    const char* label;
    const char* schema;
    const char* instance;
    // An empty list means the instance is valid. Otherwise the order counts as much as the text.
    std::vector<std::string> expected;
};

class SchemaCases : public ::testing::TestWithParam<SchemaCase> {};

// Some rows show what ends the check of a node early. A wrong type hides the later keywords, oneOf
// replaces the rest of the node, and an unsupported keyword is reported alone, the first one in
// key order: "anyOf" and not "zeta". Other checks add up, so 3 can be below 5, above 1 and not
// above 7 all at once.
TEST_P(SchemaCases, ReportsExactlyTheseMessages) {
    const SchemaCase& c = GetParam();
    const Json schema = Json::parse(c.schema);
    const Json instance = Json::parse(c.instance);
    EXPECT_EQ(validate(schema, instance), c.expected) << c.label;
}

// Numbers are compared exactly and not through double. 9007199254740993 is 2^53 + 1 and would
// round to 2^53, so its maximum and enum rows would wrongly pass. 18446744073709551616.0 is 2^64,
// one more than the const it is held against. Equality depends on the keyword: enum and const
// accept 1.0 for 1, while uniqueItems treats them as different. Length counts code points, so a
// two-byte é has length 1. At the root the path is empty, and the message starts with the colon.
const SchemaCase kCases[] = {
    {"rename_missing_name",
     kTrackRename,
     R"({"trackId":"t1"})",
     {R"(: missing required property "name")"}},
    {"rename_members_before_additional",
     kTrackRename,
     R"({"trackId":"","name":"x","extra":1})",
     {"/trackId: string shorter than minLength 1", R"(: additional property "extra" not allowed)"}},
    {"move_members_in_key_order",
     kClipMove,
     R"({"clipId":5,"trackId":"t","startTicks":-1})",
     {R"(/clipId: expected type "string", got integer)", "/startTicks: -1 below minimum 0"}},
    {"move_wrong_root_type", kClipMove, "[]", {R"(: expected type "object", got array)"}},
    {"move_integral_double_is_integer",
     kClipMove,
     R"({"clipId":"c","trackId":"t","startTicks":3.0})",
     {}},
    {"move_fraction_is_not_integer",
     kClipMove,
     R"({"clipId":"c","trackId":"t","startTicks":3.5})",
     {R"(/startTicks: expected type "integer", got number)"}},
    {"warp_ratio_needs_stretch",
     kClipWarpSet,
     R"({"clipId":"c1","mode":"ratio"})",
     {R"(: missing required property "stretchRatio")"}},
    {"warp_conform_passes", kClipWarpSet, R"({"clipId":"c1","mode":"conform"})", {}},
    {"note_remove_unique_before_items",
     kNoteRemove,
     R"({"clipId":"c","noteIds":["a","b","a",""]})",
     {"/noteIds[2]: duplicate, uniqueItems is true",
      "/noteIds[3]: string shorter than minLength 1"}},
    {"tempo_zero", kSetTempo, R"({"bpm":0})", {"/bpm: 0 not above exclusiveMinimum 0"}},
    {"tempo_above_max", kSetTempo, R"({"bpm":1000.5})", {"/bpm: 1000.5 above maximum 999"}},
    {"gain_below_min",
     kMixGain,
     R"({"trackId":"t","gainDb":-61})",
     {"/gainDb: -61 below minimum -60"}},
    {"colour_pattern",
     kSetColor,
     R"({"trackId":"t","color":"#12345"})",
     {R"(/color: "#12345" does not match pattern "^#[0-9A-Fa-f]{6}$")"}},
    {"colour_pattern_is_a_search_with_own_anchors", R"({"pattern":"[0-9]"})", R"("ab3cd")", {}},
    {"scope_none_match",
     kReviseScope,
     R"({"scope":"all"})",
     {"/scope: oneOf requires exactly one matching schema, got 0"}},
    {"scope_one_match", kReviseScope, R"({"scope":["vocals","bass"]})", {}},
    {"scope_duplicate_list",
     kReviseScope,
     R"({"scope":["vocals","vocals"]})",
     {"/scope: oneOf requires exactly one matching schema, got 0"}},
    {"scope_two_match",
     R"({"oneOf":[{"type":"number"},{"type":"integer"}]})",
     "3",
     {": oneOf requires exactly one matching schema, got 2"}},
    {"oneof_wins_over_rest_of_node",
     R"({"oneOf":[{"type":"string"}],"type":"number"})",
     R"("s")",
     {}},
    {"unsupported_keyword_only",
     R"({"type":"string","maxLength":1})",
     "5",
     {R"(: schema keyword "maxLength" is outside the supported catalog subset)"}},
    {"first_unsupported_keyword_only",
     R"({"zeta":1,"anyOf":[],"properties":{"a":false}})",
     R"({"a":1})",
     {R"(: schema keyword "anyOf" is outside the supported catalog subset)"}},
    {"false_schema", "false", "1", {": schema false permits nothing"}},
    {"true_schema", "true", R"({"any":[1]})", {}},
    {"empty_schema", "{}", "null", {}},
    {"number_schema", "3", "1", {": unsupported schema form"}},
    {"unique_items_int_vs_double", R"({"uniqueItems":true})", "[1,1.0]", {}},
    {"unique_items_nested_equal",
     R"({"uniqueItems":true})",
     R"([{"a":[1,"x"]},{"a":[1,"x"]},{"a":[1.0,"x"]}])",
     {"[1]: duplicate, uniqueItems is true"}},
    {"enum_int_accepts_double", R"({"enum":[1]})", "1.0", {}},
    {"const_int_accepts_double", R"({"const":1})", "1.0", {}},
    {"required_non_text_skipped",
     R"({"required":[5,"a"]})",
     "{}",
     {R"(: missing required property "a")"}},
    {"min_length_double_ignored", R"({"minLength":1.0})", R"("")", {}},
    {"min_length_counts_code_points",
     R"({"minLength":2})",
     "\"\u00e9\"",
     {": string shorter than minLength 2"}},
    {"min_length_four_byte_char", R"({"minLength":1})", "\"\U0001F3B5\"", {}},
    {"type_list_rendered_compact",
     R"({"type":["string","null"]})",
     "1",
     {R"(: expected type ["string","null"], got integer)"}},
    {"type_unknown_name", R"({"type":"float"})", "1.5", {R"(: expected type "float", got number)"}},
    {"const_mismatch_then_enum",
     R"({"const":"ratio","enum":["a"]})",
     R"("x")",
     {R"(: value must equal const "ratio")", R"(: value "x" not in enum)"}},
    {"enum_value_compact",
     R"({"enum":[]})",
     R"({"k":[1,2.5,null]})",
     {R"(: value {"k":[1,2.5,null]} not in enum)"}},
    {"enum_int_not_double_form", R"({"enum":["1"]})", "1", {": value 1 not in enum"}},
    {"number_checks_all_report",
     R"({"minimum":5,"maximum":1,"exclusiveMinimum":7})",
     "3",
     {": 3 below minimum 5", ": 3 above maximum 1", ": 3 not above exclusiveMinimum 7"}},
    {"number_bound_wrong_form_ignored", R"({"minimum":"5"})", "3", {}},
    {"plain_decimal_rendering",
     R"({"maximum":1e21})",
     "1e22",
     {": 10000000000000000000000 above maximum 1000000000000000000000"}},
    {"small_decimal_rendering", R"({"minimum":0.001})", "0.0001", {": 0.0001 below minimum 0.001"}},
    {"exact_integer_above_double_max",
     R"({"maximum":9007199254740992})",
     "9007199254740993",
     {": 9007199254740993 above maximum 9007199254740992"}},
    {"exact_double_vs_large_integer",
     R"({"maximum":9007199254740992.0})",
     "9007199254740993",
     {": 9007199254740993 above maximum 9007199254740992"}},
    {"exact_integer_enum",
     R"({"enum":[9007199254740992]})",
     "9007199254740993",
     {": value 9007199254740993 not in enum"}},
    {"exact_const_mixed_forms",
     R"({"const":18446744073709551615})",
     "18446744073709551616.0",
     {": value must equal const 18446744073709551615"}},
    {"exact_negative_vs_unsigned",
     R"({"minimum":0})",
     "-9223372036854775808",
     {": -9223372036854775808 below minimum 0"}},
    {"array_bounds",
     R"({"minItems":3,"maxItems":1})",
     "[1,2]",
     {": fewer than minItems 3", ": more than maxItems 1"}},
    {"object_check_order",
     R"({"propertyNames":{"pattern":"^[a-z]+$"},"minProperties":5,"required":["q"],
         "properties":{"b":{"type":"string"}},"additionalProperties":{"type":"integer"}})",
     R"({"Ab":1,"b":2,"c":"x"})",
     {R"(/Ab (propertyNames): "Ab" does not match pattern "^[a-z]+$")",
      ": fewer than minProperties 5", R"(: missing required property "q")",
      R"(/b: expected type "string", got integer)", R"(/c: expected type "integer", got string)"}},
    {"additional_without_properties",
     R"({"additionalProperties":false})",
     R"({"b":1,"a":2})",
     {R"(: additional property "a" not allowed)", R"(: additional property "b" not allowed)"}},
    {"quoted_escapes",
     R"({"pattern":"^a\\.b$"})",
     R"("x\"y\\z\n")",
     {R"(: "x\"y\\z\n" does not match pattern "^a\\.b$")"}},
    {"nested_paths",
     R"({"properties":{"a":{"items":{"properties":{"b":{"type":"string"}}}}}})",
     R"({"a":[{},{"b":1}]})",
     {R"(/a[1]/b: expected type "string", got integer)"}},
    {"if_fails_then_skipped", R"({"if":{"type":"string"},"then":false})", "1", {}},
    {"if_passes_then_applied",
     R"({"if":{"type":"integer"},"then":{"minimum":2}})",
     "1",
     {": 1 below minimum 2"}},
    {"then_alone_has_no_effect", R"({"then":false})", "1", {}},
    {"description_and_default_inert",
     R"({"description":"d","default":7,"type":"integer"})",
     "1",
     {}},
    {"wrong_type_stops_node",
     R"({"type":"object","required":["a"],"additionalProperties":false})",
     "[1]",
     {R"(: expected type "object", got array)"}},
};

// The label becomes part of the test name, so it has to be unique and made of letters, digits and
// underscores; GoogleTest rejects other names.
INSTANTIATE_TEST_SUITE_P(Validator, SchemaCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The caller's list is appended to and never cleared, so "earlier" has to stay in front. The given
// path is put before the member path, which turns /x into /args/x.
TEST(Schema, WalkPrefixesTheGivenPath) {
    std::vector<std::string> errors{"earlier"};
    walk(Json::parse(R"({"properties":{"x":{"type":"string"}}})"), Json::parse(R"({"x":1})"),
         "/args", errors);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "earlier", R"(/args/x: expected type "string", got integer)"}));
}

// Integer is a matter of value and not of storage: 3.0 qualifies and 3.5 doesn't. Type names are
// compared with case, and an unknown name such as "Number" matches nothing.
TEST(Schema, MatchesType) {
    EXPECT_TRUE(matches_type("integer", Json(3.0)));
    EXPECT_FALSE(matches_type("integer", Json(3.5)));
    EXPECT_TRUE(matches_type("integer", Json(-4)));
    EXPECT_TRUE(matches_type("number", Json(7u)));
    EXPECT_FALSE(matches_type("Number", Json(7u)));
    EXPECT_TRUE(matches_type("null", Json(nullptr)));
    EXPECT_FALSE(matches_type("object", Json::array()));
}

// Both elements meet the same broken pattern, and each must get its own message. A failure that
// was remembered as success, or reported just once, would let the second element through.
TEST(Schema, BadPatternIsReportedEveryTimeAndNeverCached) {
    const Json schema = Json::parse(R"({"items":{"pattern":"(ab"}})");
    const auto errors = validate(schema, Json::parse(R"(["x","y"])"));
    ASSERT_EQ(errors.size(), 2u);
    // Only the start is fixed here. What follows is RE2's own explanation, whose wording this test
    // leaves open.
    const std::string prefix0 = R"([0]: unsupported pattern "(ab": )";
    EXPECT_EQ(errors[0].substr(0, prefix0.size()), prefix0);
    EXPECT_GT(errors[0].size(), prefix0.size()) << "the engine's reason follows";
    // Dropping the three characters of "[0]" leaves the part that both messages must share.
    EXPECT_EQ(errors[1], "[1]" + errors[0].substr(3));
    auto direct = compiled("(ab");
    ASSERT_FALSE(direct.has_value());
    // Dropping five characters, "[0]: ", leaves the text that compiled returns, so validate passes
    // it on unchanged.
    EXPECT_EQ(direct.error(), errors[0].substr(5));
}

TEST(Schema, GoodPatternIsCompiledOnceAndShared) {
    auto a = compiled("^[a-z]+-shared$");
    auto b = compiled("^[a-z]+-shared$");
    ASSERT_TRUE(a && b);
    // Both handles are still held here, so equal addresses mean one shared object and not memory
    // that was used again.
    EXPECT_EQ(a->get(), b->get());
    EXPECT_TRUE(re2::RE2::FullMatch("abc-shared", **a));
}

// Eight threads mix one shared pattern, 1600 patterns of their own and one that never compiles.
// Lookups, insertions and failures therefore overlap in the cache.
TEST(Schema, PatternCacheUnderConcurrentUse) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    const Json schema = Json::parse(R"({"items":{"pattern":"^t[0-9]+$"}})");
    const Json good = Json::parse(R"(["t1","t22","t333"])");
    const Json bad = Json::parse(R"(["t1","x","t3"])");
    // Sized before the threads start, so the vector never reallocates while they run. Each thread
    // writes only its own slot and needs no lock for it.
    std::vector<const re2::RE2*> seen(kThreads, nullptr);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value, because the loop changes t while earlier threads still
        // run. The other variables are taken by reference and stay alive until the joins below.
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                if (!validate(schema, good).empty()) ++failures;
                if (validate(schema, bad) !=
                    std::vector<std::string>{R"([1]: "x" does not match pattern "^t[0-9]+$")"})
                    ++failures;
                // A distinct pattern per round and thread exercises compile-and-insert races.
                auto own = compiled("^p" + std::to_string(t) + "_" + std::to_string(r) + "$");
                if (!own ||
                    !re2::RE2::FullMatch("p" + std::to_string(t) + "_" + std::to_string(r), **own))
                    ++failures;
                // A broken pattern has to keep failing in each round, also while other threads
                // insert good ones.
                if (compiled("[unclosed").has_value()) ++failures;
            }
            // Asked for once more after the rounds, when 200 patterns of this thread have gone
            // through the cache. Just the address is kept, for comparison.
            auto handle = compiled("^t[0-9]+$");
            seen[t] = handle ? handle->get() : nullptr;
        });
    }
    // The joins have to come before seen is read. They make the writes of the threads visible
    // here.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_NE(seen[t], nullptr);
        EXPECT_EQ(seen[t], seen[0]) << "every thread gets the one cached compilation";
    }
}

// Builds from the inside out with a loop, so the depth is not limited by the stack. Depth 0 gives
// 1 and depth 2 gives [[1]]. The moves matter: copying v at each level would make the work grow
// with the square of the depth.
Json nested_array(std::size_t depth) {
    Json v = 1;
    for (std::size_t i = 0; i < depth; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(v));
        v = std::move(outer);
    }
    return v;
}

// The value is nested 300 deep and the schema 200, so neither runs out before the limit of 64 is
// reached.
TEST(Schema, DeepSchemaIsCutOffWithAClearMessage) {
    Json schema = Json::object();
    // Each round wraps the schema so far in a new object whose only key is "items". The nested
    // braces are read as a key and its value, not as an array.
    for (int i = 0; i < 200; ++i)
        schema = Json{{"items", std::move(schema)}};
    const auto errors = validate(schema, nested_array(300));
    ASSERT_EQ(errors.size(), 1u);
    std::string path;
    // One "[0]" is added per level, so the message carries the path of the node where the walk
    // stopped, kMaxDepth elements down. Nothing below it is reported.
    for (std::size_t i = 0; i < kMaxDepth; ++i)
        path += "[0]";
    EXPECT_EQ(errors[0], path + ": schema nesting deeper than 64 levels is not supported");
}

TEST(Schema, DeepValuesDoNotExhaustTheStack) {
    // Built in place: copying a value this deep would itself recurse.
    Json pair = Json::array();
    // The two elements are built separately and are equal down to the innermost 1, so the
    // duplicate check has to go through all 200000 levels before it can say so.
    pair.push_back(nested_array(200000));
    pair.push_back(nested_array(200000));
    // A reference and not a copy, for the same reason.
    const Json& deep = pair[0];
    EXPECT_EQ(validate(Json::parse(R"({"uniqueItems":true})"), pair),
              std::vector<std::string>{"[1]: duplicate, uniqueItems is true"});
    const auto errors = validate(Json::parse(R"({"enum":[[1]]})"), deep);
    ASSERT_EQ(errors.size(), 1u);
    // The value is printed in full: 200000 opening brackets, the digit 1 and 200000 closing
    // brackets, 400001 characters between the two fixed parts. The size is compared so that a
    // failure doesn't print the whole text.
    EXPECT_EQ(errors[0].size(),
              std::string(": value ").size() + 2 * 200000 + 1 + std::string(" not in enum").size());
    // Here the difference from [1] lies at the second level, and the value still has to be printed
    // or dropped without recursion; only the number of messages is checked.
    EXPECT_TRUE(validate(Json::parse(R"({"const":[1]})"), deep).size() == 1u);
}

// Comparing each pair of 200000 elements would take about 20 billion comparisons, so the
// duplicates have to be found another way.
TEST(Schema, LongArraysFindDuplicatesWithoutQuadraticCost) {
    Json ids = Json::array();
    for (int i = 0; i < 200000; ++i)
        ids.push_back("n" + std::to_string(i));
    // This repeats index 7. The later position is the one reported, hence [150000].
    ids[150000] = "n7";
    ids.push_back("n150000");  // index 200000 is new again: its first copy was overwritten
    ids.push_back("n0");
    const auto errors = validate(Json::parse(R"({"uniqueItems":true})"), ids);
    EXPECT_EQ(errors, (std::vector<std::string>{"[150000]: duplicate, uniqueItems is true",
                                                "[200001]: duplicate, uniqueItems is true"}));
    // Mixed numeric forms in a long array keep 1 and 1.0 apart, and 0.0 equal to -0.0.
    Json nums = Json::array();
    for (int i = 0; i < 100; ++i)
        nums.push_back(i + 1000);
    // The fillers take indexes 0 to 99 and hold 1000 to 1099, so they match none of the values
    // added here. 1 and 1.0 get 100 and 101, 0.0 gets 102, and -0.0 at 103 is the only duplicate.
    nums.push_back(1);
    nums.push_back(1.0);
    nums.push_back(0.0);
    nums.push_back(-0.0);
    EXPECT_EQ(validate(Json::parse(R"({"uniqueItems":true})"), nums),
              std::vector<std::string>{"[103]: duplicate, uniqueItems is true"});
}

TEST(Schema, InvalidUtf8NeverThrows) {
    // The bytes 0xFF and 0xFE never occur in UTF-8. The JSON library stores them without complaint
    // but by default throws when dumping such a string, so messages have to be rendered in another
    // way.
    const Json value = std::string("a\xff\xfe");
    EXPECT_EQ(validate(Json::parse(R"({"enum":["b"]})"), value),
              std::vector<std::string>{": value \"a\xff\xfe\" not in enum"});
    // The text has three bytes, so it stays below 4 however the two invalid bytes are counted.
    EXPECT_EQ(validate(Json::parse(R"({"minLength":4})"), value),
              std::vector<std::string>{": string shorter than minLength 4"});
    EXPECT_EQ(validate(Json::parse(R"({"pattern":"^a"})"), value), std::vector<std::string>{});
}

}  // namespace
}  // namespace velkor::timeline_core::schema
