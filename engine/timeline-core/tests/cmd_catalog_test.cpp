// The command set against the catalogue: the same names, each list in its own
// order, every schema describing exactly its record's members, and every
// written sample passing its own schema.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "catalog_names.hpp"
#include "cmd_samples.hpp"
#include "velkor/timeline_core/catalog.hpp"
#include "velkor/timeline_core/catalog_document.hpp"
#include "velkor/timeline_core/cmd.hpp"

namespace velkor::timeline_core {
namespace {

// Members the export schemas document for the host, which the records lack.
const std::map<std::string, std::vector<std::string>>& catalogue_only_members() {
    // Built once, on the first call. The order inside each list matters, because the list is
    // appended to an ordered key list and compared element by element: swapping loudnessTarget and
    // includeManifest would fail the export.master case.
    static const std::map<std::string, std::vector<std::string>> extra = {
        {"export.master", {"loudnessTarget", "includeManifest"}},
        {"export.stems", {"includeManifest"}},
        {"export.region", {"loudnessTarget", "includeManifest"}},
    };
    return extra;
}

// R cannot be deduced from arguments, so callers name it, as in declared_keys<NoteSpec>(). The
// keys come out in field-table order.
template <class R>
std::vector<std::string> declared_keys() {
    std::vector<std::string> keys;
    for_each_field_info<R>([&](const auto& field) { keys.emplace_back(field.key); });
    return keys;
}

// A set, because a schema's required list is compared for membership alone, not for order.
template <class R>
std::set<std::string> required_keys() {
    std::set<std::string> keys;
    for_each_field_info<R>([&](const auto& field) {
        if (field.required) keys.emplace(field.key);
    });
    return keys;
}

// The document with its members in written order, so property order is visible.
const nlohmann::ordered_json& ordered_document() {
    // Static because ordered_schema hands out pointers into this document; a local copy would
    // leave them dangling. Plain nlohmann::json would sort the keys and hide the property order.
    static const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(catalog_document());
    return doc;
}

// Scans the commands array linearly and returns a pointer into the static document, or nullptr
// when no entry has the name.
const nlohmann::ordered_json* ordered_schema(std::string_view name) {
    for (const auto& entry : ordered_document().at("commands")) {
        if (entry.at("name").get<std::string>() == name) return &entry.at("paramsSchema");
    }
    return nullptr;
}

TEST(CmdCatalog, SameNamesEachInItsOwnOrder) {
    const std::vector<std::string> catalogue_order(testing::catalog_command_names.begin(),
                                                   testing::catalog_command_names.end());
    ASSERT_EQ(catalogue_order.size(), 119u);
    const Catalog& catalog = Catalog::get();
    EXPECT_EQ(catalog.names(), catalogue_order);

    const std::set<std::string> from_catalogue(catalog.names().begin(), catalog.names().end());
    const std::set<std::string> from_cmd(cmd_names.begin(), cmd_names.end());
    // Sets compare the names without regard to order. The size check after it catches duplicates:
    // a repeated name would shrink the set below cmd_count.
    EXPECT_EQ(from_catalogue, from_cmd);
    EXPECT_EQ(from_catalogue.size(), cmd_count);
    // The two orders are independent: they part at project.setPhaseAnchor.
    EXPECT_NE(std::vector<std::string>(cmd_names.begin(), cmd_names.end()), catalog.names());
}

TEST(CmdCatalog, SchemaPropertiesAreTheRecordMembersInDeclaredOrder) {
    for (std::size_t i = 0; i < cmd_count; ++i) {
        const std::string name(cmd_names[i]);
        SCOPED_TRACE(name);
        const nlohmann::ordered_json* schema = ordered_schema(name);
        // Fatal, because the schema is dereferenced right below.
        ASSERT_NE(schema, nullptr);
        std::vector<std::string> properties;
        for (const auto& [key, value] : schema->at("properties").items())
            properties.push_back(key);

        // Turns the runtime index into the record type R, which the field-table helpers need as a
        // template argument.
        visit_cmd_type(i, [&]<class R>(std::type_identity<R>) {
            std::vector<std::string> expected = declared_keys<R>();
            if (auto it = catalogue_only_members().find(name);
                it != catalogue_only_members().end()) {
                // The host-only members follow the record's own.
                expected.insert(expected.end(), it->second.begin(), it->second.end());
            }
            EXPECT_EQ(properties, expected);

            std::set<std::string> required;
            // A schema may have no required list; the set then stays empty and matches only a
            // record without required members.
            if (schema->contains("required")) {
                for (const auto& key : schema->at("required"))
                    required.insert(key.get<std::string>());
            }
            EXPECT_EQ(required, required_keys<R>());
        });
    }
}

// Both sides are vectors, so the item schema of a notes list must give the nested record's keys in
// declared order, not just the same keys.
TEST(CmdCatalog, NoteItemSchemasAreTheNestedRecords) {
    const auto item_keys = [](std::string_view command) {
        std::vector<std::string> keys;
        const auto* schema = ordered_schema(command);
        for (const auto& [key, value] :
             schema->at("properties").at("notes").at("items").at("properties").items()) {
            keys.push_back(key);
        }
        return keys;
    };
    EXPECT_EQ(item_keys("note.add"), declared_keys<NoteSpec>());
    EXPECT_EQ(item_keys("note.timing.set"), declared_keys<NoteTiming>());
}

TEST(CmdCatalog, WrittenSamplesPassTheirOwnSchemas) {
    const Catalog& catalog = Catalog::get();
    for (const Cmd& cmd : testing::sample_commands()) {
        const auto params = cmd.params_value();
        const auto checked = catalog.validate_params(cmd.name(), params);
        // The error is read only on failure; a passing result has none, so the conditional
        // supplies an empty string instead.
        EXPECT_TRUE(checked.has_value()) << cmd.name() << " " << params.dump() << ": "
                                         << (checked ? std::string() : checked.error().message());
    }
}

// stretch_ratio is unset in both commands, so the mode alone decides the outcome: Ratio without it
// is rejected, Conform without it passes.
TEST(CmdCatalog, RatioWarpNeedsItsRatioConformDoesNot) {
    const Catalog& catalog = Catalog::get();
    EXPECT_FALSE(catalog
                     .validate_params(
                         "clip.warp.set",
                         Cmd{ClipWarpSet{.clip_id = "c", .mode = WarpMode::Ratio}}.params_value())
                     .has_value());
    EXPECT_TRUE(catalog
                    .validate_params(
                        "clip.warp.set",
                        Cmd{ClipWarpSet{.clip_id = "c", .mode = WarpMode::Conform}}.params_value())
                    .has_value());
}

}  // namespace
}  // namespace velkor::timeline_core
