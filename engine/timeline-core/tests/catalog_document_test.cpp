// Structure of the embedded command catalogue document: what the loader needs, the
// invariants between the undo flags, and schemas that stay inside the validator's subset.
#include "velkor/timeline_core/catalog_document.hpp"
#include "velkor/timeline_core/catalog.hpp"
#include "velkor/timeline_core/error.hpp"
#include "velkor/timeline_core/schema.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog_names.hpp"

namespace velkor::timeline_core {
namespace {

// Keeps member order as written, so the order of members can be checked too.
using OJson = nlohmann::ordered_json;

// Parsed once and kept for the whole run, so the references and pointers the other helpers hand
// out into it stay valid.
const OJson& document() {
    static const OJson doc = OJson::parse(catalog_document());
    return doc;
}

const OJson& commands() {
    return document().at("commands");
}

// Linear search by name. A missing name throws, which gtest reports as a failure of the calling
// test, so callers can use the reference without a check.
const OJson& command(std::string_view name) {
    for (const auto& e : commands()) {
        if (e.at("name").get<std::string>() == name) return e;
    }
    throw std::runtime_error("no catalogue entry " + std::string(name));
}

// The catalogue's own order (which is not the order of the command type), from the
// generator's table.
constexpr const auto& kCatalogueOrder = testing::catalog_command_names;
// Checked at compile time, so a generator table of another length stops the build before a test
// can run.
static_assert(kCatalogueOrder.size() == 119);

// The commands whose params schema lists no properties. The test compares in both directions: a
// command here that gains a parameter fails, and so does a command outside the list that has none.
constexpr std::array<std::string_view, 9> kWithoutParams{
    "project.save", "transport.play", "transport.stop",  "transport.loop.clear", "record.rotate",
    "record.stop",  "record.cancel",  "midi.learn.stop", "midi.reload"};

// Members of a command entry in the order they must appear; the optional ones are
// checked separately.
constexpr std::array<std::string_view, 12> kEntryMembers{
    "name",        "category",     "journaled",      "undoable",
    "async",       "flag",         "systemAuthored", "nonUndoableReason",
    "inverseRule", "inverseShape", "paramsSchema",   "description"};

// The keywords a schema node may use. A new keyword whose value is itself a schema also needs a
// branch in for_each_schema_node, or the nodes below it go unchecked.
const std::set<std::string> kSupportedKeywords{"type",
                                               "enum",
                                               "const",
                                               "oneOf",
                                               "if",
                                               "then",
                                               "properties",
                                               "required",
                                               "additionalProperties",
                                               "propertyNames",
                                               "minProperties",
                                               "items",
                                               "minItems",
                                               "maxItems",
                                               "uniqueItems",
                                               "minLength",
                                               "pattern",
                                               "minimum",
                                               "maximum",
                                               "exclusiveMinimum",
                                               "description",
                                               "default"};

// Must equal the set of patterns the document uses: a new pattern has to be added here, and one no
// schema uses any more has to be removed.
const std::set<std::string> kNamedPatterns{"^[A-Za-z0-9_-]+$",
                                           "^#[0-9A-Fa-f]{6}$",
                                           "^[A-G](#|b)? (major|minor)$",
                                           "^[0-9a-f]{64}$",
                                           R"(^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*$)",
                                           R"(^(master|(track|bus)\.[A-Za-z0-9_-]+)$)",
                                           "^[0-7][0-9A-HJKMNP-TV-Z]{25}$",
                                           R"(^[a-z][a-zA-Z0-9]*(\.[a-z][a-zA-Z0-9]*)+$)"};

// Being a set, it collapses repeated names, so its size doubles as a uniqueness check.
std::set<std::string> command_names() {
    std::set<std::string> out;
    for (const auto& e : commands())
        out.insert(e.at("name").get<std::string>());
    return out;
}

bool is_transport(const OJson& e) {
    return e.at("category") == "transport";
}

// Calls `visit(node, where)` for every schema node below and including `schema`.
void for_each_schema_node(const OJson& schema, const std::string& where,
                          const std::function<void(const OJson&, const std::string&)>& visit) {
    // The visitor runs before the object check, so it also receives nodes that are not objects.
    // That lets one test assert on them, and means every visitor has to cope with them.
    visit(schema, where);
    if (!schema.is_object()) return;
    // Property names are added to the path with "/" and keywords with ".", so the first
    // alternative for the scope of gen.revise is reported as gen.revise/scope.oneOf[0].
    if (auto it = schema.find("properties"); it != schema.end() && it->is_object()) {
        for (const auto& [key, sub] : it->items())
            for_each_schema_node(sub, where + "/" + key, visit);
    }
    // Each of these keywords holds a single schema, so one recursive call per keyword is enough.
    for (const char* k : {"items", "if", "then", "propertyNames"}) {
        if (auto it = schema.find(k); it != schema.end())
            for_each_schema_node(*it, where + "." + k, visit);
    }
    // This keyword may also be a plain true or false, which is no schema to walk into.
    if (auto it = schema.find("additionalProperties"); it != schema.end() && it->is_object()) {
        for_each_schema_node(*it, where + ".additionalProperties", visit);
    }
    if (auto it = schema.find("oneOf"); it != schema.end() && it->is_array()) {
        for (std::size_t i = 0; i < it->size(); ++i) {
            for_each_schema_node((*it)[i], where + ".oneOf[" + std::to_string(i) + "]", visit);
        }
    }
}

// Every schema of the document: command params and read-operation responses.
std::vector<std::pair<std::string, const OJson*>> all_schemas() {
    // Pairs a label for failure messages with a pointer into the static document; nothing is
    // copied, and the pointers remain usable after the function returns.
    std::vector<std::pair<std::string, const OJson*>> out;
    for (const auto& e : commands())
        out.emplace_back(e.at("name").get<std::string>(), &e.at("paramsSchema"));
    for (const auto& r : document().at("readSurface")) {
        out.emplace_back(r.at("name").get<std::string>() + " response", &r.at("responseSchema"));
    }
    return out;
}

// An unknown type name gives false, so a misspelt type in a schema shows up as a mismatch for its
// enum or default values.
bool value_has_type(const OJson& value, const std::string& type) {
    if (type == "string") return value.is_string();
    if (type == "boolean") return value.is_boolean();
    // Goes by how the number is stored, so 3.0 is not an integer here. The validator is more
    // lenient: it takes 3.0 for startTicks in the clip.move case further down.
    if (type == "integer") return value.is_number_integer();
    // Integers count as numbers too, so a default of 0 fits type "number".
    if (type == "number") return value.is_number();
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "null") return value.is_null();
    return false;
}

TEST(CatalogDocument, TopLevelHoldsVersionLineageCommandsAndReadSurfaceInOrder) {
    const std::string_view text = catalog_document();
    // Has to stop the test on failure, because back() and front() on an empty view are undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.front(), '{');

    // The ordered document type yields keys as they stand in the text; a plain json object would
    // give them sorted and hide a change of order.
    std::vector<std::string> keys;
    for (const auto& [k, v] : document().items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"catalogVersion", "generatedFrom", "commands",
                                              "readSurface"}));
    EXPECT_EQ(document().at("catalogVersion"), "2.0");
    ASSERT_TRUE(document().at("generatedFrom").is_string());
    EXPECT_FALSE(document().at("generatedFrom").get<std::string>().empty());
    ASSERT_TRUE(document().at("commands").is_array());
    ASSERT_TRUE(document().at("readSurface").is_array());
}

// Compares position by position with the generator's table, so moving a command fails even when
// the set of names is unchanged.
TEST(CatalogDocument, CommandsAreThe119NamesInCatalogueOrderEachOnce) {
    // The sizes must agree before the loop, which indexes both sequences with the same counter.
    ASSERT_EQ(commands().size(), kCatalogueOrder.size());
    for (std::size_t i = 0; i < kCatalogueOrder.size(); ++i) {
        EXPECT_EQ(commands()[i].at("name").get<std::string>(), kCatalogueOrder[i])
            << "position " << i;
    }
    // 119 entries with 119 distinct names leave no room for a duplicate.
    EXPECT_EQ(command_names().size(), 119u);
}

TEST(CatalogDocument, EveryEntryCarriesTheLoaderMembersInOrderWithTheirTypes) {
    // The closed list of categories. They are not the same as the first part of a command's name:
    // areas such as "note" or "device" have no category of that name.
    const std::set<std::string> categories{"project", "transport",  "midi",    "track",
                                           "clip",    "automation", "mixer",   "gen",
                                           "io",      "txn",        "routing", "session"};
    const std::set<std::string> shapes{"none", "self", "explicit", "multi"};
    for (const auto& e : commands()) {
        const std::string name = e.at("name").get<std::string>();
        SCOPED_TRACE(name);
        // Members appear only from the known list and in its order.
        std::size_t next = 0;
        // Each search starts just after the previous match. With no optional members, "undoable"
        // is found at index 3 and sets next to 4; "inverseRule" is then found at 8 and sets it to
        // 9. A member that is repeated or comes too early lies before next and is not found.
        for (const auto& [key, value] : e.items()) {
            auto pos = std::find(kEntryMembers.begin() + next, kEntryMembers.end(), key);
            // Fatal because the next line turns the position into an index; going on from the end
            // would push next past the array.
            ASSERT_NE(pos, kEntryMembers.end()) << "unexpected or out-of-order member " << key;
            next = static_cast<std::size_t>(pos - kEntryMembers.begin()) + 1;
        }
        // The members read with at() from here on are the mandatory ones, since at() throws when
        // one is absent. The optional async, flag, systemAuthored and nonUndoableReason are
        // covered by a later test.
        ASSERT_TRUE(e.at("category").is_string());
        EXPECT_TRUE(categories.count(e.at("category").get<std::string>()));
        ASSERT_TRUE(e.at("journaled").is_boolean());
        ASSERT_TRUE(e.at("undoable").is_boolean());
        ASSERT_TRUE(e.at("inverseRule").is_object());
        ASSERT_TRUE(e.at("inverseShape").is_string());
        EXPECT_TRUE(shapes.count(e.at("inverseShape").get<std::string>()));
        ASSERT_TRUE(e.at("paramsSchema").is_object());
        ASSERT_TRUE(e.at("description").is_string());
        EXPECT_GE(e.at("description").get<std::string>().size(), 20u);
    }
}

// Ties four fields together: journaled, undoable, the mode of the inverse rule and the inverse
// shape. Changing one of them for a command usually means changing the others too.
TEST(CatalogDocument, UndoFlagsAndInverseRulesAgree) {
    const auto names = command_names();
    // Every command falls into exactly one of three groups. Undoable is tested first, then
    // journaled, so a journaled command that can be undone counts only as undoable.
    int undoable = 0, journaled_only = 0, neither = 0;
    for (const auto& e : commands()) {
        SCOPED_TRACE(e.at("name").get<std::string>());
        const bool j = e.at("journaled").get<bool>();
        const bool u = e.at("undoable").get<bool>();
        EXPECT_FALSE(u && !j) << "undoable implies journaled";
        (u ? undoable : j ? journaled_only : neither)++;

        const OJson& rule = e.at("inverseRule");
        const std::string mode = rule.at("mode").get<std::string>();
        const std::string shape = e.at("inverseShape").get<std::string>();
        // Holds in both directions: a command that can be undone must have an inverse rule, and
        // one that cannot must have mode "none".
        EXPECT_EQ(mode == "none", !u);
        EXPECT_EQ(shape == "none", mode == "none");
        // The mode says which command undoes this one, the shape how the inverse is built up.
        // "multi" is therefore allowed with both modes, while "self" and "explicit" must pair with
        // their own mode.
        if (mode == "self") {
            EXPECT_TRUE(shape == "self" || shape == "multi");
        }
        if (mode == "explicit") {
            EXPECT_TRUE(shape == "explicit" || shape == "multi");
        }
        // Only an explicit rule names another command. Together with the size check below, a rule
        // is either just a mode, or a mode and a name.
        EXPECT_EQ(rule.contains("name"), mode == "explicit");
        EXPECT_EQ(rule.size(), mode == "explicit" ? 2u : 1u);
        if (mode == "explicit") {
            ASSERT_TRUE(rule.at("name").is_string());
            // The named inverse must itself be in the catalogue, so renaming a command also means
            // updating the rules that point at it.
            EXPECT_TRUE(names.count(rule.at("name").get<std::string>())) << rule.at("name");
        }
    }
    // The three totals add up to the 119 commands: 76 + 18 + 25. A new command raises one of them,
    // and changing a flag moves a command from one to another.
    EXPECT_EQ(undoable, 76);
    EXPECT_EQ(journaled_only, 18);
    EXPECT_EQ(neither, 25);

    // The double braces matter: a list made only of pairs that start with a string becomes an
    // object, here {"mode":"self"}, and not an array.
    EXPECT_EQ(command("clip.split").at("inverseRule"), OJson({{"mode", "self"}}));
    EXPECT_EQ(command("clip.split").at("inverseShape"), "multi");
    EXPECT_EQ(command("track.remove").at("inverseRule"),
              OJson({{"mode", "explicit"}, {"name", "track.add"}}));
    EXPECT_EQ(command("track.remove").at("inverseShape"), "multi");
    EXPECT_EQ(command("note.quantize").at("inverseRule").at("name"), "note.timing.set");
    EXPECT_EQ(command("import.stems").at("inverseRule").at("name"), "track.remove");
}

// Collects the commands that carry each optional member and compares them with fixed lists. The
// lists follow catalogue order because the loop does.
TEST(CatalogDocument, AsyncFlagSystemAuthoredAndReasonsSitOnTheirCommands) {
    std::vector<std::string> async, flagged, system;
    int reasons = 0;
    for (const auto& e : commands()) {
        const std::string name = e.at("name").get<std::string>();
        SCOPED_TRACE(name);
        // The member is present only when true, so an explicit "async": false fails. Only commands
        // of the gen category may carry it.
        if (e.contains("async")) {
            EXPECT_EQ(e.at("async"), true);
            EXPECT_EQ(e.at("category"), "gen");
            async.push_back(name);
        }
        if (e.contains("flag")) {
            EXPECT_EQ(e.at("flag"), "v1.1");
            flagged.push_back(name);
        }
        if (e.contains("systemAuthored")) {
            EXPECT_EQ(e.at("systemAuthored"), true);
            system.push_back(name);
        }
        // Every command that cannot be undone says why, except the transport ones.
        const bool wants_reason = !e.at("undoable").get<bool>() && !is_transport(e);
        // An equality and not a one-way check: a reason on a command that can be undone, or on a
        // transport command, fails as well.
        ASSERT_EQ(e.contains("nonUndoableReason"), wants_reason);
        if (wants_reason) {
            ASSERT_TRUE(e.at("nonUndoableReason").is_string());
            EXPECT_GE(e.at("nonUndoableReason").get<std::string>().size(), 20u);
            ++reasons;
        }
    }
    EXPECT_EQ(async, (std::vector<std::string>{"gen.song", "gen.revise", "gen.extend", "gen.layer",
                                               "gen.retake", "gen.autocomplete", "gen.cover",
                                               "gen.separate", "gen.finalize"}));
    EXPECT_EQ(flagged, (std::vector<std::string>{"gen.autocomplete", "gen.cover",
                                                 "studio.importStemSession"}));
    EXPECT_EQ(system, (std::vector<std::string>{"gen.landed"}));
    // 18 + 25 = 43 commands cannot be undone. The 32 with a reason leave 11, which are the
    // transport commands that are exempt.
    EXPECT_EQ(reasons, 32);

    // The one system-authored command is journaled but cannot be undone, so it belongs to the 18
    // counted as journaled only.
    const OJson& landed = command("gen.landed");
    EXPECT_EQ(landed.at("journaled"), true);
    EXPECT_EQ(landed.at("undoable"), false);
    EXPECT_EQ(landed.at("inverseShape"), "none");
}

// Looks at the top level of each params schema; the nodes below it are checked by the test that
// walks all schemas.
TEST(CatalogDocument, EveryParamsSchemaIsAClosedObjectSchemaWithKnownRequiredMembers) {
    int with_required = 0;
    for (const auto& e : commands()) {
        const std::string name = e.at("name").get<std::string>();
        SCOPED_TRACE(name);
        const OJson& s = e.at("paramsSchema");
        EXPECT_EQ(s.at("type"), "object");
        ASSERT_TRUE(s.at("properties").is_object());
        // Closing the object is what makes an unknown parameter an error instead of something
        // silently ignored.
        EXPECT_EQ(s.at("additionalProperties"), false);
        // Conditional members are allowed for clip.warp.set alone. Another command that needs if
        // and then must be added to this condition.
        for (const auto& [key, value] : s.items()) {
            const bool conditional = key == "if" || key == "then";
            EXPECT_TRUE(key == "type" || key == "properties" || key == "required" ||
                        key == "additionalProperties" || (conditional && name == "clip.warp.set"))
                << "top-level member " << key;
        }
        // The member may be absent, but an empty list is refused: a command with nothing required
        // leaves it out.
        if (s.contains("required")) {
            ++with_required;
            const OJson& req = s.at("required");
            ASSERT_TRUE(req.is_array());
            EXPECT_FALSE(req.empty());
            std::set<std::string> seen;
            for (const auto& r : req) {
                ASSERT_TRUE(r.is_string());
                // A required name missing from properties could not be satisfied, because the
                // closed object would refuse that same member as additional.
                EXPECT_TRUE(s.at("properties").contains(r.get<std::string>())) << r;
                EXPECT_TRUE(seen.insert(r.get<std::string>()).second) << "listed twice: " << r;
            }
        }
        const bool without_params =
            std::find(kWithoutParams.begin(), kWithoutParams.end(), name) != kWithoutParams.end();
        EXPECT_EQ(s.at("properties").empty(), without_params);
    }
    // Ten of the 119 commands require nothing. Nine are those without parameters, which leaves
    // exactly one command whose parameters are all optional.
    EXPECT_EQ(with_required, 109);

    // Mode "ratio" also makes stretchRatio required; other modes do without it. The validator
    // cases below show both: "ratio" without it is refused, "conform" is accepted.
    const OJson& warp = command("clip.warp.set").at("paramsSchema");
    ASSERT_TRUE(warp.contains("if"));
    ASSERT_TRUE(warp.contains("then"));
    EXPECT_EQ(warp.at("if").at("properties").at("mode").at("const"), "ratio");
    EXPECT_EQ(warp.at("then").at("required"), OJson({"clipId", "mode", "stretchRatio"}));
}

TEST(CatalogDocument, SchemasUseOnlyTheValidatorSubsetAndWellFormedKeywords) {
    for (const auto& [owner, schema] : all_schemas()) {
        // The checks run inside a lambda, so a failing ASSERT leaves only the visit of that node
        // and the walk goes on to its children and siblings.
        for_each_schema_node(*schema, owner, [](const OJson& node, const std::string& where) {
            SCOPED_TRACE(where);
            ASSERT_TRUE(node.is_object()) << "schema nodes are objects";
            for (const auto& [key, value] : node.items()) {
                EXPECT_TRUE(kSupportedKeywords.count(key)) << "unsupported keyword " << key;
            }
            // The type may be a single name or a list of names; the enum check below compares
            // values only against a single name.
            if (node.contains("type")) {
                const OJson& t = node.at("type");
                ASSERT_TRUE(t.is_string() || t.is_array());
            }
            if (node.contains("enum")) {
                const OJson& en = node.at("enum");
                ASSERT_TRUE(en.is_array());
                EXPECT_FALSE(en.empty());
                std::set<std::string> seen;
                for (const auto& v : en) {
                    // Values are compared as JSON text, so the number 1 and the string "1" count
                    // as different while a true repeat is caught.
                    EXPECT_TRUE(seen.insert(v.dump()).second) << "enum lists " << v << " twice";
                    if (node.contains("type") && node.at("type").is_string()) {
                        EXPECT_TRUE(value_has_type(v, node.at("type").get<std::string>())) << v;
                    }
                }
            }
            if (node.contains("default")) {
                const OJson& d = node.at("default");
                // A default needs a type to be checked against, and a single one: reading a list
                // of types as a string on the next line would throw.
                ASSERT_TRUE(node.contains("type"));
                EXPECT_TRUE(value_has_type(d, node.at("type").get<std::string>())) << d;
                if (node.contains("enum")) {
                    const OJson& en = node.at("enum");
                    EXPECT_NE(std::find(en.begin(), en.end(), d), en.end())
                        << "default outside enum";
                }
                // Both bounds are inclusive, so a default equal to the minimum or the maximum
                // passes.
                if (node.contains("minimum")) {
                    EXPECT_GE(d.get<double>(), node.at("minimum").get<double>());
                }
                if (node.contains("maximum")) {
                    EXPECT_LE(d.get<double>(), node.at("maximum").get<double>());
                }
            }
            for (const char* bound : {"minimum", "maximum", "exclusiveMinimum"}) {
                if (node.contains(bound)) {
                    EXPECT_TRUE(node.at(bound).is_number()) << bound;
                }
            }
            // Strictly less: a range that admits one value only, such as minimum 4 with maximum 4,
            // is refused.
            if (node.contains("minimum") && node.contains("maximum")) {
                EXPECT_LT(node.at("minimum").get<double>(), node.at("maximum").get<double>());
            }
            // The parser stores a plain non-negative integer as unsigned, so a count written as -1
            // or 1.0 fails here. The bounds above may be any number.
            for (const char* count : {"minLength", "minItems", "maxItems", "minProperties"}) {
                if (node.contains(count)) {
                    EXPECT_TRUE(node.at(count).is_number_unsigned()) << count;
                }
            }
            // Leaving the keyword out is the one accepted way to allow duplicates; false is
            // refused.
            if (node.contains("uniqueItems")) {
                EXPECT_EQ(node.at("uniqueItems"), true);
            }
            if (node.contains("required")) {
                ASSERT_TRUE(node.at("required").is_array());
                for (const auto& r : node.at("required"))
                    EXPECT_TRUE(r.is_string());
            }
            if (node.contains("oneOf")) {
                ASSERT_TRUE(node.at("oneOf").is_array());
            }
            // Either a flag or a schema for the extra members. In the second case the walk visits
            // that schema as a node of its own.
            if (node.contains("additionalProperties")) {
                const OJson& ap = node.at("additionalProperties");
                EXPECT_TRUE(ap.is_boolean() || ap.is_object());
            }
        });
    }
}

// Works in three steps: collect the patterns the schemas use, compare them with the named list and
// compile them, then try them on sample texts.
TEST(CatalogDocument, PatternsAreTheNamedOnesAndCompile) {
    std::set<std::string> used;
    for (const auto& [owner, schema] : all_schemas()) {
        for_each_schema_node(*schema, owner, [&used](const OJson& node, const std::string& where) {
            // Nodes that are not objects are passed over here; the keyword test is the one that
            // reports them.
            if (!node.is_object() || !node.contains("pattern")) return;
            SCOPED_TRACE(where);
            ASSERT_TRUE(node.at("pattern").is_string());
            const std::string p = node.at("pattern").get<std::string>();
            EXPECT_TRUE(kNamedPatterns.count(p)) << "pattern " << p;
            EXPECT_EQ(node.at("type"), "string");
            used.insert(p);
        });
    }
    // Set equality catches both an unlisted pattern and a listed one that is no longer used.
    EXPECT_EQ(used, kNamedPatterns);
    for (const auto& p : kNamedPatterns) {
        // The Quiet option keeps RE2 from logging a bad pattern itself; the check below reports it
        // with the error text.
        RE2 re(p, RE2::Quiet);
        EXPECT_TRUE(re.ok()) << p << ": " << re.error();
    }
    // The spelled-out shapes accept what they name and refuse near misses.
    struct Case {
        std::string_view pattern, text;
        bool match;
    };
    // Each refused text breaks one rule. "81ARZ…" starts above 7, "…FAI" holds the excluded letter
    // I, "track.a.b" has a second dot where one is allowed, "track..pan" has an empty part,
    // "#12345" is a digit short and "gen" has no dot.
    const std::array<Case, 12> cases{{
        {"^[0-7][0-9A-HJKMNP-TV-Z]{25}$", "01ARZ3NDEKTSV4RRFFQ69G5FAV", true},
        {"^[0-7][0-9A-HJKMNP-TV-Z]{25}$", "81ARZ3NDEKTSV4RRFFQ69G5FAV", false},
        {"^[0-7][0-9A-HJKMNP-TV-Z]{25}$", "01ARZ3NDEKTSV4RRFFQ69G5FAI", false},
        {R"(^(master|(track|bus)\.[A-Za-z0-9_-]+)$)", "bus.reverb_1", true},
        {R"(^(master|(track|bus)\.[A-Za-z0-9_-]+)$)", "track.a.b", false},
        {R"(^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*$)", "track.device.d1.cutoff", true},
        {R"(^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*$)", "track..pan", false},
        {"^[A-G](#|b)? (major|minor)$", "F# minor", true},
        {"^[A-G](#|b)? (major|minor)$", "H major", false},
        {"^#[0-9A-Fa-f]{6}$", "#12345", false},
        {R"(^[a-z][a-zA-Z0-9]*(\.[a-z][a-zA-Z0-9]*)+$)", "record.commit", true},
        {R"(^[a-z][a-zA-Z0-9]*(\.[a-z][a-zA-Z0-9]*)+$)", "gen", false},
    }};
    for (const auto& c : cases) {
        RE2 re(std::string(c.pattern));
        // PartialMatch is enough to test the whole text because every pattern carries its own ^
        // and $.
        EXPECT_EQ(RE2::PartialMatch(std::string(c.text), re), c.match)
            << c.pattern << " on " << c.text;
    }
}

TEST(CatalogDocument, DescriptionsNameOnlyCommandsThatExist) {
    // A dotted word that starts like a command name must be one (or a read operation);
    // catches a renamed or misspelt command in the prose that agents read.
    const std::set<std::string> areas{
        "project", "section", "marker",   "transport", "record", "midi",  "track", "device",
        "clip",    "note",    "autolane", "autopoint", "mix",    "gen",   "take",  "import",
        "export",  "publish", "txn",      "route",     "fx",     "studio"};
    // A file name, the two reserved parameter paths and the source name a recording lands under.
    const std::set<std::string> not_commands{"project.json", "track.volume", "track.pan",
                                             "record.commit"};
    // Commands and read operations together, since the prose may refer to either.
    std::set<std::string> known = command_names();
    for (const auto& r : document().at("readSurface"))
        known.insert(r.at("name").get<std::string>());

    // The first group takes a dotted word and the second an optional ".{" after it. In
    // "track.fx.{fxId}" the word is "track.fx" and the brace group is filled. A full stop that
    // ends a sentence is left out, as a letter must follow each dot.
    const RE2 dotted(R"(([a-z][a-zA-Z]*(?:\.[a-zA-Z]+)+)(\.\{)?)");
    for (const auto& e : commands()) {
        for (const char* member : {"description", "nonUndoableReason"}) {
            // The description is mandatory, but the reason exists only on some commands.
            if (!e.contains(member)) continue;
            const std::string text = e.at(member).get<std::string>();
            // Only a view into text, which therefore has to outlive the loop below.
            re2::StringPiece input(text);
            std::string word, brace;
            // Each call moves input past the match it found, which is what brings the loop to an
            // end.
            while (RE2::FindAndConsume(&input, dotted, &word, &brace)) {
                if (!brace.empty()) continue;  // a parameter path template such as track.fx.{fxId}
                const std::string area = word.substr(0, word.find('.'));
                // Ordinary prose is let through here: "e.g" also matches as a dotted word, but "e"
                // is not an area.
                if (!areas.count(area) || not_commands.count(word)) continue;
                EXPECT_TRUE(known.count(word))
                    << e.at("name") << " " << member << " names " << word;
            }
        }
    }
}

// Read operations have their own, smaller set of members: the parameters are described in free
// text, and only the response has a schema.
TEST(CatalogDocument, ReadSurfaceListsTheEightReadOperations) {
    const OJson& ops = document().at("readSurface");
    std::vector<std::string> names;
    for (const auto& op : ops) {
        const std::string name = op.at("name").get<std::string>();
        SCOPED_TRACE(name);
        names.push_back(name);
        for (const auto& [key, value] : op.items()) {
            EXPECT_TRUE(key == "name" || key == "description" || key == "params" ||
                        key == "responseSchema")
                << key;
        }
        ASSERT_TRUE(op.at("description").is_string());
        EXPECT_FALSE(op.at("description").get<std::string>().empty());
        // Each parameter maps to a sentence such as "integer, optional, default 100", so there is
        // nothing here for the validator to run on.
        if (op.contains("params")) {
            ASSERT_TRUE(op.at("params").is_object());
            for (const auto& [param, text] : op.at("params").items())
                EXPECT_TRUE(text.is_string()) << param;
        }
        const OJson& response = op.at("responseSchema");
        EXPECT_EQ(response.at("type"), "object");
        // Only the snapshot admits members beyond those it lists.
        EXPECT_EQ(response.contains("additionalProperties"), name != "project.snapshot");
        // With the check above, this makes every response but the snapshot's a closed object. The
        // snapshot's schema leaves the member out altogether.
        if (name != "project.snapshot") {
            EXPECT_EQ(response.at("additionalProperties"), false);
        }
        // The two name sets must stay apart, because the loader is expected to treat a read
        // operation's name as an unknown command.
        EXPECT_FALSE(command_names().count(name)) << "a read operation is not a command";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"project.snapshot", "track.meters",
                                               "transport.state", "takes.list", "lineage.get",
                                               "journal.page", "waveform.tiles", "engine.stats"}));
    // Indexes follow the order of the list just compared: 5 is journal.page and 2 is
    // transport.state.
    EXPECT_EQ(ops[5].at("params").at("limit"), "integer, optional, default 100");
    EXPECT_EQ(ops[2].at("responseSchema").at("required"), OJson({"playing", "positionTicks"}));
}

// --- the schemas under the validator --------------------------------------------------

const nlohmann::json& params_schema(std::string_view name) {
    // A second parse into plain json, the type used for the validator calls below, in which object
    // members are sorted by key. It is static as well, so the returned reference outlives the
    // call.
    static const nlohmann::json doc = nlohmann::json::parse(catalog_document());
    for (const auto& e : doc.at("commands")) {
        if (e.at("name").get<std::string>() == name) return e.at("paramsSchema");
    }
    throw std::runtime_error("no catalogue entry " + std::string(name));
}

// Feeds {} to every params schema, so the required list of each command is run through the
// validator and not just inspected.
TEST(CatalogDocumentSchemas, AnEmptyObjectMissesExactlyTheRequiredMembersInOrder) {
    for (const auto& e : commands()) {
        const std::string name = e.at("name").get<std::string>();
        SCOPED_TRACE(name);
        // Stays empty for the ten commands that require nothing, which must therefore accept {}.
        // For clip.warp.set it lists clipId and mode only, so the conditional part must not apply
        // while mode is absent.
        std::vector<std::string> expected;
        if (e.at("paramsSchema").contains("required")) {
            for (const auto& r : e.at("paramsSchema").at("required")) {
                // The text before the colon is the path of the failing value, which is empty at
                // the root.
                expected.push_back(": missing required property \"" + r.get<std::string>() + "\"");
            }
        }
        // The messages must come in the order of the required list, not sorted.
        EXPECT_EQ(schema::validate(params_schema(name), nlohmann::json::object()), expected);
    }
}

TEST(CatalogDocumentSchemas, ParamsAreAcceptedOrRefusedWithTheValidatorsMessages) {
    // A sample that fits the request id pattern: 26 characters, the first between 0 and 7. The
    // lower-case copy used in one case is refused, so the pattern is case-sensitive.
    const std::string ulid = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
    // The count comes first and the character second: 64 times "e", which fits the pattern for
    // asset hashes.
    const std::string hash(64, 'e');
    // An empty message list means the params are accepted.
    struct Case {
        std::string command;
        std::string params;
        std::vector<std::string> messages;
    };
    // Besides plain refusals, the cases pin some finer points. 3.0 passes as an integer but 3.5
    // does not. 4294967296 passes as an index, so values are not cut to 32 bits. A duplicate is
    // reported at its later position. Patterns and strings are quoted as JSON, which is why "\\."
    // appears with two backslashes in the messages.
    const std::vector<Case> cases{
        {"track.rename", R"({"trackId":"t1"})", {R"(: missing required property "name")"}},
        {"track.rename",
         R"({"trackId":"","name":"x","extra":1})",
         {"/trackId: string shorter than minLength 1",
          R"(: additional property "extra" not allowed)"}},
        {"clip.move",
         R"({"clipId":5,"trackId":"t","startTicks":-1})",
         {R"(/clipId: expected type "string", got integer)", "/startTicks: -1 below minimum 0"}},
        {"clip.move", "[]", {R"(: expected type "object", got array)"}},
        {"clip.move", R"({"clipId":"c","trackId":"t","startTicks":3.0})", {}},
        {"clip.move",
         R"({"clipId":"c","trackId":"t","startTicks":3.5})",
         {R"(/startTicks: expected type "integer", got number)"}},
        {"clip.warp.set",
         R"({"clipId":"c1","mode":"ratio"})",
         {R"(: missing required property "stretchRatio")"}},
        {"clip.warp.set", R"({"clipId":"c1","mode":"conform"})", {}},
        {"clip.warp.set",
         R"({"clipId":"c1","mode":"ratio","stretchRatio":0})",
         {"/stretchRatio: 0 not above exclusiveMinimum 0"}},
        {"clip.warp.set", R"({"clipId":"c1"})", {R"(: missing required property "mode")"}},
        {"note.remove",
         R"({"clipId":"c","noteIds":["a","b","a",""]})",
         {"/noteIds[2]: duplicate, uniqueItems is true",
          "/noteIds[3]: string shorter than minLength 1"}},
        {"project.setTempo", R"({"bpm":0})", {"/bpm: 0 not above exclusiveMinimum 0"}},
        {"project.setTempo", R"({"bpm":1000.5})", {"/bpm: 1000.5 above maximum 999"}},
        {"project.setTempo", R"({"bpm":120.0})", {}},
        {"project.setTimeSig",
         R"({"numerator":7,"denominator":12})",
         {"/denominator: value 12 not in enum"}},
        {"project.setKey", R"({"key":"Bb minor"})", {}},
        {"mix.gain", R"({"trackId":"t","gainDb":-61})", {"/gainDb: -61 below minimum -60"}},
        {"track.setColor",
         R"({"trackId":"t","color":"#12345"})",
         {R"(/color: "#12345" does not match pattern "^#[0-9A-Fa-f]{6}$")"}},
        {"track.setHeight",
         R"({"trackId":"t","heightPx":401})",
         {"/heightPx: 401 above maximum 400"}},
        {"track.reorder", R"({"trackId":"t","newIndex":4294967296})", {}},
        {"transport.play", R"({})", {}},
        {"transport.play", R"({"x":1})", {R"(: additional property "x" not allowed)"}},
        {"transport.seek", R"({"positionTicks":960.0})", {}},
        {"device.zone.add",
         R"({"trackId":"t","deviceId":"d1","zoneId":"z","sourceId":"s","rootPitch":60.0,"loPitch":0,"hiPitch":127})",
         {}},
        {"device.add",
         R"({"trackId":"t","deviceId":"d.1","kind":"organ"})",
         {R"(/deviceId: "d.1" does not match pattern "^[A-Za-z0-9_-]+$")",
          R"(/kind: value "organ" not in enum)"}},
        {"note.add",
         R"({"clipId":"c","notes":[{"noteId":"n","startTicks":0,"lengthTicks":0,"pitch":128,"velocity":90,"x":1}]})",
         {"/notes[0]/lengthTicks: 0 not above exclusiveMinimum 0",
          "/notes[0]/pitch: 128 above maximum 127",
          R"(/notes[0]: additional property "x" not allowed)"}},
        {"note.add", R"({"clipId":"c","notes":[]})", {"/notes: fewer than minItems 1"}},
        {"note.move",
         R"({"clipId":"c","noteIds":["a"],"deltaTicks":-960,"deltaPitch":-128})",
         {"/deltaPitch: -128 below minimum -127"}},
        {"autopoint.add",
         R"({"trackId":"t","target":"track..pan","pointId":"p","positionTicks":0,"value":0.5})",
         {R"(/target: "track..pan" does not match pattern "^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$")"}},
        {"fx.sidechain.set", R"({"target":"master","fxId":"comp","source":"bus.drums"})", {}},
        {"fx.add",
         R"({"target":"group.g1","fxId":"f","kind":"eq"})",
         {R"(/target: "group.g1" does not match pattern "^(master|(track|bus)\\.[A-Za-z0-9_-]+)$")"}},
        {"mix.limiter.set",
         R"({"enabled":true,"ceilingDb":0.5})",
         {"/ceilingDb: 0.5 above maximum 0"}},
        {"mix.eq",
         R"({"trackId":"t","band":4,"freqHz":19,"gainDb":0,"q":0})",
         {"/band: 4 above maximum 3", "/freqHz: 19 below minimum 20",
          "/q: 0 not above exclusiveMinimum 0"}},
        {"midi.binding.set",
         R"({"target":{"kind":"command","name":"mix.gain","params":{"gainDb":"$value"}},"control":{"type":"pitchBend","channel":16}})",
         {"/control/channel: 16 above maximum 15"}},
        {"midi.binding.set",
         R"({"target":{"kind":"vantorel","instruction":"louder","extra":true}})",
         {R"(/target: additional property "extra" not allowed)"}},
        {"gen.song",
         R"({"requestId":")" + ulid +
             R"(","trackId":"t","insertAtTicks":0,"request":{"caption":"lofi","bpm":80}})",
         {}},
        {"gen.song",
         R"({"requestId":"01arz3ndektsv4rrffq69g5fav","trackId":"t","insertAtTicks":0,"request":{}})",
         {R"(/request: missing required property "caption")",
          R"(/requestId: "01arz3ndektsv4rrffq69g5fav" does not match pattern "^[0-7][0-9A-HJKMNP-TV-Z]{25}$")"}},
        {"gen.revise",
         R"({"requestId":")" + ulid +
             R"(","clipId":"c","regionStartTicks":0,"regionEndTicks":960,"scope":"all","request":{"instruction":"x"}})",
         {"/scope: oneOf requires exactly one matching schema, got 0"}},
        {"gen.revise",
         R"({"requestId":")" + ulid +
             R"(","clipId":"c","regionStartTicks":0,"regionEndTicks":960,"scope":["drums","bass"],"request":{"instruction":"x","variants":6}})",
         {"/request/variants: 6 above maximum 5"}},
        {"gen.revise",
         R"({"requestId":")" + ulid +
             R"(","clipId":"c","regionStartTicks":0,"regionEndTicks":960,"scope":["all-stems"],"request":{"instruction":"x"}})",
         {"/scope: oneOf requires exactly one matching schema, got 0"}},
        {"gen.landed",
         R"({"requestId":")" + ulid +
             R"(","sourceCommand":"record.commit","takeId":"k","assetHashes":{"mix":")" + hash +
             R"("},"engineIdentity":{"model":"m","device":"cpu","seed":-3}})",
         {}},
        {"gen.landed",
         R"({"requestId":")" + ulid +
             R"(","sourceCommand":"gen","takeId":"k","assetHashes":{},"engineIdentity":{"model":"m","device":"tpu"},"latencySeconds":-1})",
         {R"(/assetHashes: fewer than minProperties 1)",
          R"(/engineIdentity/device: value "tpu" not in enum)",
          "/latencySeconds: -1 below minimum 0",
          R"(/sourceCommand: "gen" does not match pattern "^[a-z][a-zA-Z0-9]*(\\.[a-z][a-zA-Z0-9]*)+$")"}},
        {"take.auditionMix",
         R"({"takeId":"k","stems":["mix","piano"]})",
         {R"(/stems[1]: value "piano" not in enum)"}},
        {"export.master",
         R"({"outputPath":"/x.wav","format":"wav","loudnessTarget":"club","includeManifest":true})",
         {}},
        {"export.master",
         R"({"outputPath":"/x.wav","format":"mp3","sampleRateHz":96000})",
         {R"(/format: value "mp3" not in enum)", "/sampleRateHz: value 96000 not in enum"}},
        {"export.stems",
         R"({"outputDir":"/stems","format":"wav","stems":[],"includeManifest":false})",
         {}},
        {"txn.begin", R"({"txnId":"x","reason":""})", {}},
        {"route.connect",
         R"({"edgeId":"e1","from":"master","to":"bus.fx","level":4.5,"tap":"pre"})",
         {"/level: 4.5 above maximum 4"}},
        {"publish.track",
         R"({"assetHash":")" + hash + R"(","title":"T","metadata":{"genre":"house"}})",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.params);
        // Compares the whole list, so a missing, extra or reordered message fails. Where several
        // properties fail, as in mix.eq, they are reported in key order: band, freqHz, q.
        EXPECT_EQ(schema::validate(params_schema(c.command), nlohmann::json::parse(c.params)),
                  c.messages);
    }
}

// --- the document through the loader ----------------------------------------------------

TEST(CatalogDocumentLoad, TheLoaderTakesEveryEntryAsWritten) {
    // From here on the catalogue is seen through the loader, and the raw document serves as the
    // reference for each loaded field.
    const Catalog& catalog = Catalog::get();
    EXPECT_EQ(catalog.version(), "2.0");
    // Checked first and fatally, because the std::equal call below is given no end for its second
    // range.
    ASSERT_EQ(catalog.command_count(), 119u);
    EXPECT_TRUE(
        std::equal(catalog.names().begin(), catalog.names().end(), kCatalogueOrder.begin()));

    // Parsed as plain json and not in the ordered type, so the schema comparison below does not
    // hang on member order.
    const nlohmann::json doc = nlohmann::json::parse(catalog_document());
    // Spells out how each word in the document maps to its enum value. A word missing from either
    // table makes at() throw, so a new mode or shape has to be added here too.
    const std::map<std::string, InverseMode> modes{{"none", InverseMode::None},
                                                   {"self", InverseMode::Self},
                                                   {"explicit", InverseMode::Explicit}};
    const std::map<std::string, InverseShape> shapes{{"none", InverseShape::None},
                                                     {"self", InverseShape::Self},
                                                     {"explicit", InverseShape::Explicit},
                                                     {"multi", InverseShape::Multi}};
    for (const auto& e : doc.at("commands")) {
        const std::string name = e.at("name").get<std::string>();
        SCOPED_TRACE(name);
        const CommandSpec* spec = catalog.spec(name);
        // Fatal because every line below reads through the pointer.
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->name, name);
        EXPECT_EQ(spec->category, e.at("category").get<std::string>());
        EXPECT_EQ(spec->journaled, e.at("journaled").get<bool>());
        EXPECT_EQ(spec->undoable, e.at("undoable").get<bool>());
        EXPECT_EQ(spec->inverse_mode, modes.at(e.at("inverseRule").at("mode").get<std::string>()));
        const auto& rule = e.at("inverseRule");
        // A rule without a name must load as an absent value, not as an empty string.
        EXPECT_EQ(spec->inverse_name,
                  rule.contains("name")
                      ? std::optional<std::string>(rule.at("name").get<std::string>())
                      : std::nullopt);
        EXPECT_EQ(spec->inverse_shape, shapes.at(e.at("inverseShape").get<std::string>()));
        EXPECT_EQ(spec->params_schema, e.at("paramsSchema"));
        // The document leaves the member out when it is false, so absent and false must load
        // alike.
        EXPECT_EQ(spec->system_authored, e.value("systemAuthored", false));
        EXPECT_EQ(spec->flag, e.contains("flag")
                                  ? std::optional<std::string>(e.at("flag").get<std::string>())
                                  : std::nullopt);
    }
}

// Checks the errors the catalogue returns: first for names that are no commands, then for params
// that break a schema.
TEST(CatalogDocumentLoad, ReadOperationsAreNoCommands) {
    const Catalog& catalog = Catalog::get();
    for (const auto& op : document().at("readSurface")) {
        const std::string name = op.at("name").get<std::string>();
        SCOPED_TRACE(name);
        // Looking up an unknown name gives a null pointer, so callers of spec() have to check
        // before using it.
        EXPECT_EQ(catalog.spec(name), nullptr);
        const auto result = catalog.validate_params(name, nlohmann::json::object());
        // Fatal, because error() may only be read when the result holds no value.
        ASSERT_FALSE(result.has_value());
        // For an unknown command the error detail is the bare name that was asked for.
        EXPECT_EQ(result.error(), CommandError(CommandErrorKind::UnknownCommand, name));
    }
    // The same params as a clip.move case above, where the validator gives two separate messages.
    // Here they arrive as one text, joined with "; " and preceded by the command name.
    const auto moved = catalog.validate_params(
        "clip.move", nlohmann::json::parse(R"({"clipId":5,"trackId":"t","startTicks":-1})"));
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(
        moved.error(),
        CommandError(
            CommandErrorKind::SchemaViolation,
            R"(clip.move: /clipId: expected type "string", got integer; /startTicks: -1 below minimum 0)"));
}

}  // namespace
}  // namespace velkor::timeline_core
