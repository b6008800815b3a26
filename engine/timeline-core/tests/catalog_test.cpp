/*
 * Checks Catalog from two sides: loading from text supplied by the tests, and the built-in
 * catalogue reached through Catalog::get(). The loading tests feed small JSON documents to
 * Catalog::from_text and compare the refusal text or the parsed CommandSpec fields. The built-in
 * tests pin the size, the version and some entries, then run validate_params over a table with the
 * exact error kind and payload expected. Both tables drive value-parameterised suites, so a new
 * row becomes a new test. The last test races threads for the first Catalog::get() in a separate
 * process, because the catalogue is shared by the whole program.
 */
#include "velkor/timeline_core/catalog.hpp"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velkor::timeline_core {
namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------------------------------
// Documents the loader must refuse, with the text of each refusal.

struct LoadCase {
    const char* label;
    const char* document;
    // Compared in full unless prefix_only is set, so a change of wording in the loader breaks the
    // matching row.
    const char* error;
    bool prefix_only = false;  // the parser's own wording follows
};

class CatalogLoadErrors : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CatalogLoadErrors, RefusesWithTheLoadMessage) {
    const LoadCase& c = GetParam();
    auto loaded = Catalog::from_text(c.document);
    // ASSERT rather than EXPECT, because error() below needs a result that holds an error.
    ASSERT_FALSE(loaded.has_value()) << c.label;
    if (c.prefix_only) {
        // With position 0, rfind can match only at the start, which makes this a starts-with test.
        EXPECT_EQ(loaded.error().rfind(c.error, 0), 0u) << loaded.error();
        // The message must be longer than the prefix, which shows that the parser's detail was
        // really appended.
        EXPECT_GT(loaded.error().size(), std::string(c.error).size());
    } else {
        EXPECT_EQ(loaded.error(), c.error);
    }
}

// The rows also fix which check comes first and how far a refusal reaches. trailing_garbage lacks
// a catalogVersion too, yet the parse error is what gets reported. later_entry_without_name begins
// with a good entry a.b, and the bad one after it still refuses the whole document. A refused
// version is quoted as compact JSON, so {"v": 2} comes back as {"v":2}, while a missing version
// reads (absent) and is thereby told apart from null.
const LoadCase kLoadCases[] = {
    {"not_json", R"({"commands": [)", "embedded catalog must parse: ", true},
    {"trailing_garbage", R"({"commands": []} x)", "embedded catalog must parse: ", true},
    {"no_commands", R"({"catalogVersion": "2.0"})", "catalog has commands array"},
    {"commands_not_array", R"({"catalogVersion": "2.0", "commands": {}})",
     "catalog has commands array"},
    {"top_level_array", R"([{"commands": []}])", "catalog has commands array"},
    {"entry_without_name", R"({"catalogVersion": "2.0", "commands": [{"category": "clip"}]})",
     "command name"},
    {"entry_name_not_string", R"({"catalogVersion": "2.0", "commands": [{"name": 7}]})",
     "command name"},
    {"entry_not_object", R"({"catalogVersion": "2.0", "commands": ["clip.move"]})", "command name"},
    {"later_entry_without_name", R"({"catalogVersion": "2.0", "commands": [{"name": "a.b"}, {}]})",
     "command name"},
    {"unknown_inverse_shape",
     R"({"catalogVersion": "2.0", "commands": [{"name": "track.add", "inverseShape": "both"}]})",
     R"(unknown inverseShape "both" for track.add)"},
    {"version_absent", R"({"commands": []})", "catalog has no usable catalogVersion: (absent)"},
    {"version_true", R"({"catalogVersion": true, "commands": []})",
     "catalog has no usable catalogVersion: true"},
    {"version_null", R"({"catalogVersion": null, "commands": []})",
     "catalog has no usable catalogVersion: null"},
    {"version_array", R"({"catalogVersion": ["2.0"], "commands": []})",
     R"(catalog has no usable catalogVersion: ["2.0"])"},
    {"version_object", R"({"catalogVersion": {"v": 2}, "commands": []})",
     R"(catalog has no usable catalogVersion: {"v":2})"},
};

// The label becomes part of the test name, so labels must be unique within the table and keep to
// letters, digits and underscores; GoogleTest rejects spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(Loader, CatalogLoadErrors, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Loads a document in which some members have unexpected types and one name appears twice. The
// numeric catalogVersion 2 is accepted and becomes the string "2".
TEST(CatalogLoader, ReadsEntriesLenientlyWhereTheFormatAllows) {
    auto loaded = Catalog::from_text(R"({
    "catalogVersion": 2,
    "commands": [
      {"name": "a.one", "category": 3, "journaled": "yes", "undoable": true,
       "inverseRule": {"mode": "inverse", "name": "a.two"}, "inverseShape": 5, "flag": true},
      {"name": "a.two", "category": "clip", "journaled": true, "undoable": true,
       "inverseRule": {"mode": "explicit", "name": "a.one"}, "inverseShape": "multi",
       "flag": "v1.1", "systemAuthored": true, "paramsSchema": {"type": "object"}},
      {"name": "a.one", "category": "track", "inverseRule": {"mode": "self"}, "inverseShape": "self"}
    ]})");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const Catalog& c = *loaded;
    EXPECT_EQ(c.version(), "2");
    // names() follows the document and keeps the repeat, so its size is 3 although lookup by name
    // can reach just two commands.
    EXPECT_EQ(c.names(), (std::vector<std::string>{"a.one", "a.two", "a.one"}));
    EXPECT_EQ(c.command_count(), 3u);

    // The repeated name replaced the first entry.
    const CommandSpec* one = c.spec("a.one");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->category, "track");
    EXPECT_EQ(one->inverse_mode, InverseMode::Self);
    EXPECT_EQ(one->inverse_shape, InverseShape::Self);
    // The entry that won has no journaled, paramsSchema or flag member, so these three checks see
    // the defaults: false, null and no value.
    EXPECT_FALSE(one->journaled);
    EXPECT_TRUE(one->params_schema.is_null());
    EXPECT_FALSE(one->flag.has_value());

    const CommandSpec* two = c.spec("a.two");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->category, "clip");
    EXPECT_TRUE(two->journaled && two->undoable && two->system_authored);
    EXPECT_EQ(two->inverse_mode, InverseMode::Explicit);
    EXPECT_EQ(two->inverse_name, std::optional<std::string>("a.one"));
    EXPECT_EQ(two->inverse_shape, InverseShape::Multi);
    EXPECT_EQ(two->flag, std::optional<std::string>("v1.1"));
    EXPECT_EQ(two->params_schema, Json::parse(R"({"type": "object"})"));

    // Lookup is exact: neither a different letter case nor a trailing space finds the entry.
    EXPECT_EQ(c.spec("A.two"), nullptr);
    EXPECT_EQ(c.spec("a.two "), nullptr);
}

// Repeats most of the odd members of the first a.one entry above under a name that occurs once,
// since there the later entry hides them.
TEST(CatalogLoader, OddFieldsFallBackToDefaults) {
    auto loaded = Catalog::from_text(R"({"catalogVersion": "9",
    "commands": [{"name": "x.y", "category": 3, "journaled": "yes",
                  "inverseRule": {"mode": "inverse", "name": "x.z"}, "inverseShape": 5}]})");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const CommandSpec* s = loaded->spec("x.y");
    ASSERT_NE(s, nullptr);
    // A category that is not a string, here the number 3, becomes the empty string instead of "3".
    EXPECT_EQ(s->category, "");
    EXPECT_FALSE(s->journaled);
    // An unknown mode string falls back to None, whereas an unknown inverseShape string such as
    // "both" refuses the document.
    EXPECT_EQ(s->inverse_mode, InverseMode::None);
    EXPECT_EQ(s->inverse_name, std::optional<std::string>("x.z")) << "taken whatever the mode";
    // The shape falls back here because 5 is not a string at all; the refusal applies to strings
    // that name no known shape.
    EXPECT_EQ(s->inverse_shape, InverseShape::None);
}

// A command may be loaded without a paramsSchema, but then even an empty object fails validation,
// so leaving the schema out does not mean that anything goes.
TEST(CatalogLoader, MissingSchemaRefusesEveryParamsValue) {
    auto loaded = Catalog::from_text(R"({"catalogVersion": "1", "commands": [{"name": "x.y"}]})");
    ASSERT_TRUE(loaded.has_value());
    auto r = loaded->validate_params("x.y", Json::object());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), CommandErrorKind::SchemaViolation);
    // The payload is the command, the path and the message joined by ": ". The path of the root
    // value is empty, hence the two colons in a row.
    EXPECT_EQ(r.error().payload(), "x.y: : unsupported schema form");
}

// ---------------------------------------------------------------------------------------
// The shipped catalogue.

TEST(ShippedCatalog, CountVersionAndEntries) {
    const Catalog& c = Catalog::get();
    // The same 119 stands in the concurrent test below, so a change in the number of commands
    // touches both places.
    EXPECT_EQ(c.command_count(), 119u);
    EXPECT_EQ(c.version(), "2.0");
    EXPECT_EQ(c.names().front(), "project.new");

    const CommandSpec* landed = c.spec("gen.landed");
    ASSERT_NE(landed, nullptr);
    EXPECT_TRUE(landed->system_authored);
    // Journaled and undoable are independent flags: this entry has the first without the second,
    // and accordingly no inverse.
    EXPECT_TRUE(landed->journaled);
    EXPECT_FALSE(landed->undoable);
    EXPECT_EQ(landed->inverse_mode, InverseMode::None);
    EXPECT_EQ(landed->inverse_shape, InverseShape::None);

    const CommandSpec* split = c.spec("clip.split");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->inverse_mode, InverseMode::Self);
    EXPECT_EQ(split->inverse_shape, InverseShape::Multi);

    const CommandSpec* remove = c.spec("track.remove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->inverse_mode, InverseMode::Explicit);
    // An explicit inverse gives the command to run by name, while the Self entry above is checked
    // for its mode and shape alone.
    EXPECT_EQ(remove->inverse_name, std::optional<std::string>("track.add"));
    EXPECT_EQ(remove->inverse_shape, InverseShape::Multi);
    EXPECT_EQ(remove->category, "track");

    const CommandSpec* cover = c.spec("gen.cover");
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->flag, std::optional<std::string>("v1.1"));

    // These names look like commands but must stay out of the catalogue, so lookup gives null for
    // them.
    for (const char* read_op : {"project.snapshot", "track.meters", "engine.stats"}) {
        EXPECT_EQ(c.spec(read_op), nullptr) << read_op;
    }
    EXPECT_EQ(c.spec("Clip.move"), nullptr);
    // Compares addresses, not contents: a second call must return the same object, since callers
    // may hold pointers into it.
    EXPECT_EQ(&Catalog::get(), &c);
}

struct ParamsCase {
    const char* label;
    const char* command;
    const char* params;
    std::optional<CommandErrorKind> kind;  // nullopt: accepted
    // Ignored for accepted rows, which is why it can be left out there.
    const char* payload = "";
};

class ShippedCatalogParams : public ::testing::TestWithParam<ParamsCase> {};

// Runs one row against the built-in catalogue. An accepted row ends early, so kind is dereferenced
// below only when it holds a value.
TEST_P(ShippedCatalogParams, ValidatesAgainstTheCommandSchema) {
    const ParamsCase& c = GetParam();
    auto r = Catalog::get().validate_params(c.command, Json::parse(c.params));
    if (!c.kind) {
        // The streamed text is evaluated only if the check fails, so error() is not called on an
        // accepted result.
        EXPECT_TRUE(r.has_value()) << c.label << ": " << r.error().message();
        return;
    }
    ASSERT_FALSE(r.has_value()) << c.label;
    EXPECT_EQ(r.error().kind(), *c.kind) << c.label;
    EXPECT_EQ(r.error().payload(), c.payload) << c.label;
}

constexpr auto kUnknown = CommandErrorKind::UnknownCommand;
constexpr auto kSchema = CommandErrorKind::SchemaViolation;

// Violations are joined by "; ", and those inside members come before an additional property of
// the enclosing object. The name is checked before the parameters: clip.moves with null reports
// the unknown command. An integer may be written 3.0 but not 3.5. For noteIds ["a","b","a",""] the
// duplicate is reported at index 2, the second "a", and the empty string at index 3. The scope
// "all" fits none of the oneOf alternatives, hence "got 0".
const ParamsCase kParamsCases[] = {
    {"unknown_case_differs", "Clip.move", R"({"clipId":"c","trackId":"t","startTicks":0})",
     kUnknown, "Clip.move"},
    {"unknown_suffix", "clip.moves", "null", kUnknown, "clip.moves"},
    {"read_operation_is_no_command", "project.snapshot", "{}", kUnknown, "project.snapshot"},
    {"move_ok", "clip.move", R"({"clipId":"c","trackId":"t","startTicks":0})", std::nullopt},
    {"move_two_violations", "clip.move", R"({"clipId":5,"trackId":"t","startTicks":-1})", kSchema,
     R"(clip.move: /clipId: expected type "string", got integer; /startTicks: -1 below minimum 0)"},
    {"move_array", "clip.move", "[]", kSchema, R"(clip.move: : expected type "object", got array)"},
    {"move_integral_double", "clip.move", R"({"clipId":"c","trackId":"t","startTicks":3.0})",
     std::nullopt},
    {"move_fraction", "clip.move", R"({"clipId":"c","trackId":"t","startTicks":3.5})", kSchema,
     R"(clip.move: /startTicks: expected type "integer", got number)"},
    {"rename_missing_name", "track.rename", R"({"trackId":"t1"})", kSchema,
     R"(track.rename: : missing required property "name")"},
    {"rename_members_then_additional", "track.rename", R"({"trackId":"","name":"x","extra":1})",
     kSchema,
     R"(track.rename: /trackId: string shorter than minLength 1; : additional property "extra" not allowed)"},
    {"warp_ratio_without_stretch", "clip.warp.set", R"({"clipId":"c1","mode":"ratio"})", kSchema,
     R"(clip.warp.set: : missing required property "stretchRatio")"},
    {"warp_conform", "clip.warp.set", R"({"clipId":"c1","mode":"conform"})", std::nullopt},
    {"note_remove_duplicate_then_empty", "note.remove",
     R"({"clipId":"c","noteIds":["a","b","a",""]})", kSchema,
     "note.remove: /noteIds[2]: duplicate, uniqueItems is true; /noteIds[3]: string shorter than "
     "minLength 1"},
    {"tempo_zero", "project.setTempo", R"({"bpm":0})", kSchema,
     "project.setTempo: /bpm: 0 not above exclusiveMinimum 0"},
    {"tempo_too_fast", "project.setTempo", R"({"bpm":1000.5})", kSchema,
     "project.setTempo: /bpm: 1000.5 above maximum 999"},
    {"gain_too_low", "mix.gain", R"({"trackId":"t","gainDb":-61})", kSchema,
     "mix.gain: /gainDb: -61 below minimum -60"},
    {"colour_five_digits", "track.setColor", R"({"trackId":"t","color":"#12345"})", kSchema,
     R"(track.setColor: /color: "#12345" does not match pattern "^#[0-9A-Fa-f]{6}$")"},
    {"revise_scope_unknown", "gen.revise",
     R"({"requestId":"01ARZ3NDEKTSV4RRFFQ69G5FAV","clipId":"c","regionStartTicks":0,
         "regionEndTicks":960,"scope":"all","request":{"instruction":"brighter"}})",
     kSchema, "gen.revise: /scope: oneOf requires exactly one matching schema, got 0"},
    {"revise_scope_list", "gen.revise",
     R"({"requestId":"01ARZ3NDEKTSV4RRFFQ69G5FAV","clipId":"c","regionStartTicks":0,
         "regionEndTicks":960,"scope":["vocals","drums"],"request":{"instruction":"brighter"}})",
     std::nullopt},
    {"play_empty", "transport.play", "{}", std::nullopt},
    {"play_member", "transport.play", R"({"x":1})", kSchema,
     R"(transport.play: : additional property "x" not allowed)"},
    {"note_add_ok", "note.add",
     R"({"clipId":"c","notes":[{"noteId":"n1","startTicks":0,"lengthTicks":240,"pitch":60,"velocity":100}]})",
     std::nullopt},
    {"note_add_empty", "note.add", R"({"clipId":"c","notes":[]})", kSchema,
     "note.add: /notes: fewer than minItems 1"},
};

INSTANTIATE_TEST_SUITE_P(Catalog, ShippedCatalogParams, ::testing::ValuesIn(kParamsCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The first use must build exactly one catalogue even when many threads race for it. The
// check runs in a freshly started copy of this test program, where nothing has touched the
// catalogue yet.
TEST(ShippedCatalogDeathTest, ConcurrentFirstUseBuildsOneCatalog) {
    // The threadsafe style runs the program again for the child. The fast style would fork this
    // process, where an earlier test may already have built the catalogue, and the race would be
    // lost.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child hands its verdict back through the exit code: 0 if the threads saw one complete
    // catalogue, 1 otherwise.
    EXPECT_EXIT(
        {
            constexpr int kThreads = 8;
            std::atomic<int> ready{0};
            std::vector<const Catalog*> seen(kThreads, nullptr);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                // The index is captured by value because the loop goes on changing it; the rest is
                // captured by reference and outlives the threads, which are joined below.
                threads.emplace_back([&, i] {
                    // Counting in and then spinning until the count reaches 8 lines the threads
                    // up, so that they call get() as close together as possible.
                    ready.fetch_add(1);
                    while (ready.load() < kThreads)
                        std::this_thread::yield();
                    // Each thread writes its own element of a vector that is already full size, so
                    // no lock is needed; the joins make the writes visible to the checks.
                    seen[i] = &Catalog::get();
                });
            }
            for (auto& t : threads)
                t.join();
            bool same = true;
            for (const Catalog* c : seen)
                same = same && c == seen[0];
            const bool whole =
                seen[0]->command_count() == 119 && seen[0]->spec("note.add") != nullptr &&
                seen[0]->validate_params("transport.play", Json::object()).has_value();
            std::exit(same && whole ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velkor::timeline_core
