/*
 * Turns requests into JSON text for the engine and reads its JSON replies leniently. A call
 * serialises its arguments with write_json, passes the text to the engine and gives the reply to
 * EngineJSON::parse; if serialising or the engine call fails, the caller gets that error. Parsing
 * reports no error of its own: text that is not a JSON object becomes an empty object, so later
 * lookups on it find nothing. Views made by dict and array point into the same parsed tree and
 * carry its owner along, and the numeric readers rest on the free json_ conversions.
 */
#include "velkor/engine_client/engine_json.hpp"

#include <cmath>

#include "velkor/foundation/json_read.hpp"

namespace velkor::engine_client {

namespace {

// A default-built EngineJSON points here instead of holding null, so its lookups need no null
// check and no allocation is made per empty view.
const Json& empty_object() {
    static const Json kEmpty = Json::object();
    return kEmpty;
}

// Both powers of two are exact as doubles, while INT64_MAX and UINT64_MAX would round up to them.
// The range checks therefore refuse a value equal to its upper bound.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

}  // namespace

std::optional<int64_t> json_int64(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer:
            return v.get<int64_t>();
        case Json::value_t::number_unsigned: {
            const auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<int64_t>(u);
        }
        case Json::value_t::number_float: {
            // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The range test must
            // come before the cast, because converting an out-of-range double to an integer is
            // undefined; -2^63 itself is INT64_MIN and is accepted.
            const double d = std::trunc(v.get<double>());
            if (!std::isfinite(d) || d < -kTwo63 || d >= kTwo63) return std::nullopt;
            return static_cast<int64_t>(d);
        }
        case Json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        default:
            return std::nullopt;
    }
}

std::optional<uint64_t> json_uint64(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_unsigned:
            return v.get<uint64_t>();
        case Json::value_t::number_integer: {
            const auto i = v.get<int64_t>();
            if (i < 0) return std::nullopt;
            return static_cast<uint64_t>(i);
        }
        case Json::value_t::number_float: {
            // Truncating first lets -0.5 through as 0, while -1.5 becomes -1 and is refused.
            const double d = std::trunc(v.get<double>());
            if (!std::isfinite(d) || d < 0 || d >= kTwo64) return std::nullopt;
            return static_cast<uint64_t>(d);
        }
        case Json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        default:
            return std::nullopt;
    }
}

std::optional<double> json_double(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return v.get<double>();
        case Json::value_t::boolean:
            return v.get<bool>() ? 1.0 : 0.0;
        default:
            return std::nullopt;
    }
}

// Accepts a float only when it has no fraction: 3.0 gives 3, 3.5 gives nothing. NaN fails the
// comparison with itself, and infinity passes it but is refused by json_int64. Booleans are
// refused here, unlike in json_int64.
std::optional<int64_t> json_whole(const Json& v) {
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::trunc(d) != d) return std::nullopt;
    } else if (!v.is_number()) {
        return std::nullopt;
    }
    return json_int64(v);
}

EngineJSON::EngineJSON() : obj_(&empty_object()) {}

EngineJSON::EngineJSON(Json object) {
    if (!object.is_object()) object = Json::object();
    // The tree lives on the heap under shared ownership, so obj_ stays valid when the view is
    // moved or copied. owner_ must be set before obj_ is taken from it.
    owner_ = std::make_shared<const Json>(std::move(object));
    obj_ = owner_.get();
}

EngineJSON EngineJSON::parse(std::string_view text) {
    // The interface's one nesting limit applies while the reply is read.
    auto parsed = foundation::read_json(text);
    if (!parsed || !parsed->is_object()) return EngineJSON();
    return EngineJSON(std::move(*parsed));
}

const Json* EngineJSON::member(std::string_view key) const {
    auto it = obj_->find(key);
    return it == obj_->end() ? nullptr : &*it;
}

std::optional<EngineJSON> EngineJSON::dict(std::string_view key) const {
    const Json* m = member(key);
    if (m == nullptr || !m->is_object()) return std::nullopt;
    return EngineJSON(owner_, m);
}

std::vector<EngineJSON> EngineJSON::array(std::string_view key) const {
    const Json* m = member(key);
    std::vector<EngineJSON> out;
    if (m == nullptr || !m->is_array()) return out;
    out.reserve(m->size());
    for (const Json& e : *m) {
        // One element that is not an object discards the whole list, so callers get all the
        // elements or none.
        if (!e.is_object()) return {};
        out.push_back(EngineJSON(owner_, &e));
    }
    return out;
}

std::optional<std::string> EngineJSON::string(Keys keys) const {
    for (auto k : keys)
        if (const Json* m = member(k); m != nullptr && m->is_string()) return m->get<std::string>();
    return std::nullopt;
}

// The first key holding a number or boolean decides. If its value does not fit, the result is
// empty and later keys are not tried; keys that are missing or of another type are passed over.
std::optional<int64_t> EngineJSON::int64(Keys keys) const {
    for (auto k : keys)
        if (const Json* m = member(k); m != nullptr && (m->is_number() || m->is_boolean()))
            return json_int64(*m);
    return std::nullopt;
}

std::optional<uint64_t> EngineJSON::uint64(Keys keys) const {
    for (auto k : keys)
        if (const Json* m = member(k); m != nullptr && (m->is_number() || m->is_boolean()))
            return json_uint64(*m);
    return std::nullopt;
}

std::optional<double> EngineJSON::number(Keys keys) const {
    for (auto k : keys)
        if (const Json* m = member(k); m != nullptr && (m->is_number() || m->is_boolean()))
            return json_double(*m);
    return std::nullopt;
}

std::optional<bool> EngineJSON::boolean(Keys keys) const {
    for (auto k : keys)
        if (const Json* m = member(k); m != nullptr && m->is_boolean()) return m->get<bool>();
    return std::nullopt;
}

std::optional<int64_t> EngineJSON::whole(Keys keys) const {
    for (auto k : keys)
        if (const Json* m = member(k); m != nullptr && m->is_number()) return json_whole(*m);
    return std::nullopt;
}

std::expected<std::string, JsonWriteError> write_json(const Json& value) {
    try {
        // dump throws when a string holds bytes that are not valid UTF-8; the catch turns that
        // into an error value.
        return value.dump();
    } catch (const Json::exception& e) {
        return std::unexpected(JsonWriteError{e.what()});
    }
}

EngineResult<std::unique_ptr<EngineClient>> EngineClient::create(std::string_view dataDir,
                                                                 EngineLibrary& lib) {
    auto engine = VelkorEngine::initialize(dataDir, lib);
    if (!engine) return std::unexpected(std::move(engine.error()));
    return std::make_unique<EngineClient>(std::move(*engine));
}

namespace {

// Only a failed call is an error here. A reply that is not a JSON object still counts as success
// and reads as empty, so callers must supply defaults for its fields.
EngineResult<EngineJSON> parsed(EngineResult<std::string> reply) {
    if (!reply) return std::unexpected(std::move(reply.error()));
    return EngineJSON::parse(*reply);
}

}  // namespace

// Wraps the command as an object with name and params, whereas tool passes the name separately and
// sends the arguments bare.
EngineResult<EngineJSON> EngineClient::submit(std::string_view name, const Json& params) const {
    Json envelope = Json::object();
    envelope["name"] = std::string(name);
    envelope["params"] = params;
    auto text = write_json(envelope);
    if (!text) return std::unexpected(EngineCallError{text.error()});
    return parsed(engine.command(*text));
}

EngineResult<EngineJSON> EngineClient::tool(std::string_view name, const Json& args) const {
    auto text = write_json(args);
    if (!text) return std::unexpected(EngineCallError{text.error()});
    return parsed(engine.tool(name, *text));
}

EngineResult<EngineJSON> EngineClient::bindSamples(const Json& args) const {
    auto text = write_json(args);
    if (!text) return std::unexpected(EngineCallError{text.error()});
    return parsed(engine.bindSamples(*text));
}

}  // namespace velkor::engine_client
