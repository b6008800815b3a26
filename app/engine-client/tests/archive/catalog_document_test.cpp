// The interface's schemas document is exactly the engine catalogue's
// parameter schemas, written compactly with sorted keys in ASCII.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "velkor/engine_client/catalog_schema.hpp"
#include "velkor/timeline_core/catalog_document.hpp"

namespace velkor::engine_client {
namespace {

TEST(CatalogSchemasDocument, RebuiltFromTheCatalogueByteForByte) {
    const auto text = timeline_core::catalog_document();
    const auto catalogue = nlohmann::json::parse(text.begin(), text.end());
    nlohmann::json schemas = nlohmann::json::object();
    for (const auto& c : catalogue.at("commands"))
        schemas[c.at("name").get<std::string>()] = c.at("paramsSchema");
    ASSERT_EQ(schemas.size(), 119u);
    const std::string rebuilt = schemas.dump(-1, ' ', true);
    EXPECT_EQ(rebuilt, std::string(catalog_schemas_document()))
        << "rerun tools/catalog/gen_catalog.py";
}

}  // namespace
}  // namespace velkor::engine_client
