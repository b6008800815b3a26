#pragma once
// The command catalogue: the embedded catalogue document loaded once per process into a
// read-only table keyed by command name. It answers whether a name is a command of this
// build, what its properties are, and whether given parameters satisfy its schema.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/error.hpp"

namespace velkor::timeline_core {

// How a command is undone: not at all, by itself with the prior values, or by a named
// other command.
enum class InverseMode : std::uint8_t { None, Self, Explicit };

// The form of the inverse actually produced; Multi may be more than one command.
enum class InverseShape : std::uint8_t { None, Self, Explicit, Multi };

// One command's catalogue entry.
struct CommandSpec {
    std::string name;
    std::string category;  // empty when the entry has none
    bool journaled = false;
    bool undoable = false;
    InverseMode inverse_mode = InverseMode::None;
    std::optional<std::string> inverse_name;  // "inverseRule"."name", whatever the mode
    InverseShape inverse_shape = InverseShape::None;
    nlohmann::json params_schema;  // null when the entry has none
    bool system_authored = false;
    std::optional<std::string> flag;
};

class Catalog {
  public:
    // The process-wide catalogue, built from the embedded document on the first call from
    // any thread; concurrent first callers wait for the one build. The embedded document
    // failing to load is a defect of the build: it is reported on stderr and the process
    // aborts.
    static const Catalog& get();

    // Builds a catalogue from document text. The error is the load failure's message.
    static std::expected<Catalog, std::string> from_text(std::string_view document);

    // The entry for exactly this name (byte for byte), or nullptr.
    const CommandSpec* spec(std::string_view name) const;

    // Success; UnknownCommand carrying the name when the catalogue lacks it (params are not
    // looked at); or SchemaViolation carrying "<name>: <messages joined by "; ">".
    std::expected<void, CommandError> validate_params(std::string_view name,
                                                      const nlohmann::json& params) const;

    // Command names in document order; its length is the command count.
    const std::vector<std::string>& names() const { return names_; }
    std::size_t command_count() const { return names_.size(); }
    // The document's "catalogVersion" text ("2.0" for the shipped catalogue).
    const std::string& version() const { return version_; }

  private:
    // Fills an empty catalogue from document text; the error is the load failure's message.
    std::expected<void, std::string> load(std::string_view document);

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, CommandSpec, NameHash, std::equal_to<>> specs_;
    std::vector<std::string> names_;
    std::string version_;
};

// The "catalogVersion" of a parsed catalogue document: a string unchanged, a number as its
// JSON text. Anything else fails with "catalog has no usable catalogVersion: <found>".
std::expected<std::string, std::string> catalog_version_string(const nlohmann::json& document);

}  // namespace velkor::timeline_core
