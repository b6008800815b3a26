// The interface's catalogue parameter check and its wording.
#include <gtest/gtest.h>

#include <algorithm>

#include "velkor/engine_client/catalog_schema.hpp"

namespace velkor::engine_client {
namespace {

using nlohmann::json;
using namespace StudioCatalogSchema;

// Pins the shape of the embedded document: a command or keyword added or dropped fails on the
// exact counts, so those numbers have to move together with the document.
TEST(CatalogSchema, DocumentHoldsEveryCommand) {
    EXPECT_EQ(schemas().size(), 119u);
    EXPECT_EQ(knownKeywords().size(), 22u);
    // The bytes are read as unsigned char on purpose. Where plain char is signed, a byte of 0x80
    // or more would be negative and would pass the comparison.
    for (unsigned char c : catalog_schemas_document())
        ASSERT_LT(c, 0x80);
    // A closed object schema is what turns a misspelled parameter into a refusal instead of a
    // silently ignored member.
    for (const auto& [name, schema] : schemas().items()) {
        EXPECT_EQ(schema.at("type"), "object") << name;
        EXPECT_EQ(schema.at("additionalProperties"), false) << name;
    }
}

// A refusal is the command name, then each violation as path, colon and message, joined by "; ".
// The root path is empty, which gives the doubled colon in "clip.rename: : missing". Extra
// properties come out in key order, "a" before "b", because the JSON object sorts its keys
// whatever order they were written in.
TEST(CatalogSchema, RefusalTable) {
    struct Case {
        std::string name;
        json params;
        std::optional<std::string> refusal;
    } cases[] = {
        {"clip.rename", {{"clipId", "c1"}}, "clip.rename: : missing required property \"name\""},
        {"clip.renam", json::object(), "clip.renam: unknown command clip.renam"},
        {"clip.rename", {{"clipId", "c1"}, {"name", "n"}}, std::nullopt},
        {"clip.rename",
         {{"clipId", "c1"}, {"name", "n"}, {"foo", 1}},
         "clip.rename: : additional property \"foo\" not allowed"},
        {"clip.rename",
         {{"clipId", "c1"}, {"name", "n"}, {"b", 1}, {"a", 1}},
         "clip.rename: : additional property \"a\" not allowed; : additional property \"b\" not "
         "allowed"},
        {"project.setTempo",
         {{"bpm", 0}},
         "project.setTempo: /bpm: 0.0 not above exclusiveMinimum 0.0"},
        {"clip.rename",
         {{"clipId", ""}},
         "clip.rename: : missing required property \"name\"; /clipId: string shorter than "
         "minLength 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.name, c.params), c.refusal) << c.name << " " << c.params.dump();
}

TEST(CatalogSchema, Types) {
    // Only gridTicks is wrong here: a boolean is not accepted as 0 or 1 where an integer is asked.
    json q = {{"clipId", "c"},
              {"noteIds", {"a"}},
              {"gridTicks", true},
              {"strengthPercent", 50},
              {"quantizeEnds", false}};
    auto v = violations("note.quantize", q);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], "/gridTicks: expected type integer, got boolean");
    for (const auto& m : v)
        EXPECT_EQ(m.find("/gridTicks:", 1), std::string::npos) << m;
    // An integer where a number is asked passes; 2.5 is not an integer.
    EXPECT_TRUE(violations("project.setTempo", {{"bpm", 3}}).empty());
    q["gridTicks"] = 2.5;
    v = violations("note.quantize", q);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], "/gridTicks: expected type integer, got number");
    q["gridTicks"] = 240.0;  // a whole double is an integer
    EXPECT_TRUE(std::none_of(violations("note.quantize", q).begin(),
                             violations("note.quantize", q).end(),
                             [](const std::string& m) { return m.starts_with("/gridTicks"); }));
}

TEST(CatalogSchema, ConditionalAndOneOf) {
    // The "required" list is read from the live schema, so a newly required member gets filled in
    // below without an edit here.
    const auto& warp = schemas().at("clip.warp.set");
    json p = {{"clipId", "c"}, {"mode", "ratio"}};
    // Fill every other required member the schema names, so only the
    // conditional one is missing.
    for (const auto& r : warp.at("required"))
        if (!p.contains(r)) p[r.get<std::string>()] = "x";
    auto v = violations("clip.warp.set", p);
    // The filler "x" may itself break a member's type, so the test counts this one exact message
    // and doesn't ask for an otherwise clean result.
    EXPECT_EQ(std::count(v.begin(), v.end(), ": missing required property \"stretchRatio\""), 1)
        << json(v).dump();
    // Changing only the mode lifts the requirement, which shows that the condition depends on mode
    // and not on the other members.
    p["mode"] = "conform";
    v = violations("clip.warp.set", p);
    EXPECT_EQ(std::count(v.begin(), v.end(), ": missing required property \"stretchRatio\""), 0);

    // A list naming the same part twice fits none of the alternatives, hence "got 0".
    json r = {{"scope", {"vocals", "vocals"}}};
    v = violations("gen.revise", r);
    EXPECT_NE(
        std::find(v.begin(), v.end(), "/scope: oneOf requires exactly one matching schema, got 0"),
        v.end())
        << json(v).dump();
    r["scope"] = "vocals";
    v = violations("gen.revise", r);
    // Counting only messages under /scope keeps the check valid whatever else the command reports
    // about this small value.
    EXPECT_EQ(std::count_if(v.begin(), v.end(),
                            [](const std::string& m) { return m.starts_with("/scope"); }),
              0)
        << json(v).dump();
}

TEST(CatalogSchema, PatternsCountCodePointsAndSearchUnanchored) {
    // minLength counts characters, not bytes: one "é" is one.
    auto v = violations("clip.rename", {{"clipId", "\u00e9"}, {"name", "n"}});
    EXPECT_TRUE(v.empty()) << json(v).dump();
    // The space fits neither character class, and since the pattern carries its own ^ and $, even
    // an unanchored search must cover the whole string. The message shows the pattern with a
    // single backslash before the dot, as the regex engine sees it.
    v = violations("autolane.clear", {{"trackId", "t"}, {"target", "bad target"}});
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(
        v[0],
        "/target: \"bad target\" does not match pattern \"^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$\"");
    EXPECT_TRUE(
        violations("autolane.clear", {{"trackId", "t"}, {"target", "track.volume"}}).empty());
}

}  // namespace
}  // namespace velkor::engine_client
