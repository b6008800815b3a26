#pragma once
// The interface's check of catalogue command parameters against its copy of
// the engine catalogue's parameter schemas, worded as the engine words them.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor::engine_client {

// The embedded schemas document (written by tools/catalog/gen_catalog.py).
std::string_view catalog_schemas_document();

namespace StudioCatalogSchema {
// Command name to parameter schema; empty when the document cannot be read.
const nlohmann::json& schemas();
// The schema keywords the check understands.
const std::set<std::string>& knownKeywords();
// Every problem found, in the order found; empty when the parameters pass.
std::vector<std::string> violations(std::string_view name, const nlohmann::json& params);
// None when the parameters pass, else "name: " and the problems joined by "; ".
std::optional<std::string> refusal(std::string_view name, const nlohmann::json& params);
}  // namespace StudioCatalogSchema

}  // namespace velkor::engine_client
