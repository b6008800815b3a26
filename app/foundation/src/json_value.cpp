/*
 * Converts between JSON text and the program's own JSONValue tree, with an nlohmann::json tree as
 * the step in between. Decoding parses the text first and then copies the parsed tree node by
 * node; encoding builds an nlohmann tree and dumps it. Both copies recurse once per nesting level,
 * so their stack use grows with the depth of the data.
 */
#include "velkor/foundation/json_value.hpp"

#include <nlohmann/json.hpp>

#include "velkor/foundation/json_read.hpp"

namespace velkor::foundation {

namespace {

std::expected<JSONValue, std::string> from_json(const nlohmann::json& j) {
    // Null, boolean, number, text, object, array: the first that fits.
    if (j.is_null()) return JSONValue(JSONValue::Null{});
    if (j.is_boolean()) return JSONValue(j.get<bool>());
    // Integers and fractions alike become a double, so a whole number beyond 2^53 can change:
    // 9007199254740993 is kept as 9007199254740992.
    if (j.is_number()) return JSONValue(j.get<double>());
    if (j.is_string()) return JSONValue(j.get<std::string>());
    if (j.is_object()) {
        JSONValue::Object o;
        for (auto it = j.begin(); it != j.end(); ++it) {
            auto v = from_json(it.value());
            // The first member that fails ends the whole conversion, so the caller gets an error
            // and not a partly filled tree.
            if (!v) return v;
            o.emplace(it.key(), std::move(*v));
        }
        return JSONValue(std::move(o));
    }
    if (j.is_array()) {
        JSONValue::Array a;
        for (const auto& e : j) {
            auto v = from_json(e);
            if (!v) return v;
            a.push_back(std::move(*v));
        }
        return JSONValue(std::move(a));
    }
    // Reached for binary and discarded values, the nlohmann kinds that none of the tests above
    // accept.
    return std::unexpected(std::string("Unsupported JSON value"));
}

nlohmann::json to_json(const JSONValue& v) {
    return std::visit(
        [](const auto& x) -> nlohmann::json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, JSONValue::Null>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, JSONValue::Object>) {
                // Made an object explicitly, since a default nlohmann value is null and an empty
                // object would then encode as null instead of {}.
                nlohmann::json o = nlohmann::json::object();
                for (const auto& [k, e] : x)
                    o[k] = to_json(e);
                return o;
            } else if constexpr (std::is_same_v<T, JSONValue::Array>) {
                nlohmann::json a = nlohmann::json::array();
                for (const auto& e : x)
                    a.push_back(to_json(e));
                return a;
            } else {
                return x;
            }
        },
        v.value);
}

}  // namespace

std::expected<JSONValue, std::string> JSONValue::decode(std::string_view text) {
    auto j = read_json(text);
    if (!j) return std::unexpected(std::string("The data is not valid JSON."));
    return from_json(*j);
}

std::string JSONValue::encode() const {
    // Without arguments dump() gives compact text on one line, and it throws when a string is not
    // valid UTF-8.
    return to_json(*this).dump();
}

}  // namespace velkor::foundation
