#pragma once
// The JSON layer over the engine object: command envelopes, tools and sample
// binding go out as text; replies come back as `EngineJSON` views.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/engine_client/binding.hpp"

namespace velkor::engine_client {

using Json = nlohmann::json;
using Keys = std::initializer_list<std::string_view>;

// Number reads shared by every decoder: a boolean counts as 1 or 0, a fraction
// is cut toward zero, and a value out of range or not finite is missing.
std::optional<int64_t> json_int64(const Json& v);
std::optional<uint64_t> json_uint64(const Json& v);
std::optional<double> json_double(const Json& v);
// Whole JSON numbers only (2.0 is 2, 2.5 and booleans are missing).
std::optional<int64_t> json_whole(const Json& v);

// One parsed reply object (empty when the reply was not an object), shared
// cheaply: members read as objects are views into the same document.
class EngineJSON {
  public:
    EngineJSON();
    explicit EngineJSON(Json object);
    // Parses reply text; anything that is not a JSON object reads as empty.
    static EngineJSON parse(std::string_view text);

    const Json& raw() const { return *obj_; }
    bool empty() const { return obj_->empty(); }
    const Json* member(std::string_view key) const;

    std::optional<EngineJSON> dict(std::string_view key) const;
    // The member if it is an array of objects only, else empty.
    std::vector<EngineJSON> array(std::string_view key) const;
    std::optional<std::string> string(Keys keys) const;
    std::optional<int64_t> int64(Keys keys) const;
    std::optional<uint64_t> uint64(Keys keys) const;
    std::optional<double> number(Keys keys) const;
    std::optional<bool> boolean(Keys keys) const;
    std::optional<int64_t> whole(Keys keys) const;

  private:
    EngineJSON(std::shared_ptr<const Json> owner, const Json* obj)
        : owner_(std::move(owner)), obj_(obj) {}
    std::shared_ptr<const Json> owner_;
    const Json* obj_;
};

// Writes a parameter map as compact JSON text; invalid UTF-8 is refused.
std::expected<std::string, JsonWriteError> write_json(const Json& value);

class EngineClient {
  public:
    static EngineResult<std::unique_ptr<EngineClient>> create(
        std::string_view dataDir, EngineLibrary& lib = EngineLibrary::linked());
    explicit EngineClient(VelkorEngine engine) : engine(std::move(engine)) {}

    EngineResult<EngineJSON> submit(std::string_view name, const Json& params) const;
    EngineResult<EngineJSON> tool(std::string_view name, const Json& args) const;
    EngineResult<EngineJSON> bindSamples(const Json& args) const;

    VelkorEngine engine;
};

}  // namespace velkor::engine_client
