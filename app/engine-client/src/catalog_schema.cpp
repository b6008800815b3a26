/*
 * Checks a command's JSON parameters against a schema from a built-in catalog, using a limited set
 * of JSON Schema keywords. refusal joins into one line what violations collects, and violations
 * looks up the schema by name and lets walk descend through schema and value together. walk
 * appends a message for each broken rule, so an empty list means the value passed. The parsed
 * catalog, the keyword set and the compiled patterns are each built once on demand and kept for
 * the process.
 */
#include "velkor/engine_client/catalog_schema.hpp"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace velkor::engine_client {

namespace {

using Json = nlohmann::json;

bool is_numeric(const Json& v) {
    return v.is_number();  // booleans are their own kind
}

double numeric(const Json& v) {
    return v.get<double>();
}

// Expects a number; the callers test that first. Stored integers return early, so large ones are
// not rounded through double. A float counts when it has no fraction: 5.0 is whole, 5.5 and
// infinity are not.
bool whole(const Json& v) {
    if (v.is_number_integer() || v.is_number_unsigned()) return true;
    const double d = v.get<double>();
    return std::isfinite(d) && std::trunc(d) == d;
}

// "number" accepts integers too, and "integer" accepts a float such as 5.0. An unknown type name
// matches nothing, so it shows up as a type violation rather than being ignored.
bool matches_type(std::string_view type, const Json& v) {
    if (type == "object") return v.is_object();
    if (type == "array") return v.is_array();
    if (type == "string") return v.is_string();
    if (type == "boolean") return v.is_boolean();
    if (type == "null") return v.is_null();
    if (type == "number") return is_numeric(v);
    if (type == "integer") return is_numeric(v) && whole(v);
    return false;
}

// Names the value for the message about a wrong type. It follows the same rule as matches_type, so
// 5.0 is called an integer here as well.
std::string type_name(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "boolean";
    if (v.is_string()) return "string";
    if (v.is_array()) return "array";
    if (v.is_object()) return "object";
    if (v.is_number()) return whole(v) ? "integer" : "number";
    return "unsupported";
}

// Equality for const, enum and uniqueItems. Numbers compare by value across kinds, so 1 equals
// 1.0, while a boolean equals only a boolean, so true is not 1. Arrays and objects are compared
// member by member with the same rules.
bool json_equal(const Json& a, const Json& b) {
    if (a.is_boolean() || b.is_boolean())
        return a.is_boolean() && b.is_boolean() && a.get<bool>() == b.get<bool>();
    if (is_numeric(a) && is_numeric(b)) {
        if (a.is_number_float() || b.is_number_float()) return numeric(a) == numeric(b);
        return a == b;  // exact for two integers
    }
    if (a.is_string() && b.is_string())
        return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    if (a.is_null() && b.is_null()) return true;
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!json_equal(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object() && b.is_object()) {
        // With equal sizes and unique names, finding each name of a in b proves that both have the
        // same names, so one direction is enough.
        if (a.size() != b.size()) return false;
        for (const auto& [k, v] : a.items()) {
            auto it = b.find(k);
            if (it == b.end() || !json_equal(v, *it)) return false;
        }
        return true;
    }
    return false;
}

// The shortest text that reads back to the same double, always with a
// fraction or an exponent: 5.0, 0.25, 1e-05, 1e+16.
std::string double_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    const double a = std::fabs(v);
    // Plain notation is used for zero and from 1e-4 up to, but not including, 9007199254740992,
    // which is 2^53. Testing the absolute value treats negative numbers alike.
    const bool fixed = a == 0 || (a >= 1e-4 && a < 9007199254740992.0);
    auto r = std::to_chars(buf, buf + sizeof buf, v,
                           fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string out(buf, r.ptr);
    // Plain notation writes 5.0 as "5", so the fraction is added here. Scientific text already has
    // its exponent and is left alone.
    if (fixed && out.find('.') == std::string::npos) out += ".0";
    return out;
}

// Renders a value for a message. Strings come out without quotes, while arrays and objects are
// printed as JSON, so a list of types reads like ["string","null"].
std::string plain(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_null()) return "null";
    if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
    if (v.is_number_float()) return double_text(v.get<double>());
    return v.dump();
}

// Counts characters rather than bytes by skipping UTF-8 continuation bytes, which have the form
// 10xxxxxx. "é" is the two bytes C3 A9 and counts as 1. The text is taken to be valid UTF-8.
std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Returns the compiled form of a pattern, or null if RE2 does not accept it. Rejected patterns are
// cached too, so they are not compiled again. Entries are never removed and sit behind unique_ptr,
// so the returned pointer stays valid after the lock is released.
const RE2* compiled(const std::string& pattern) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<RE2>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        RE2::Options o;
        o.set_log_errors(false);
        it = cache.emplace(pattern, std::make_unique<RE2>(pattern, o)).first;
    }
    return it->second->ok() ? it->second.get() : nullptr;
}

// Reads a limit such as minLength. A float without a fraction is accepted, so 3.0 gives 3; a
// missing, non-numeric or fractional limit gives nullopt and the rule is skipped.
std::optional<int64_t> int_keyword(const Json& schema, const char* key) {
    auto it = schema.find(key);
    if (it == schema.end() || !it->is_number() || !whole(*it)) return std::nullopt;
    return it->get<int64_t>();
}

// Appends a message to out for each rule the value breaks. path names the place inside the
// parameters and grows with each step down, as in /clips[0]/id. Rules that do not fit the value's
// kind are skipped, so minLength has no effect on a number.
void walk(const Json& schema, const Json& value, const std::string& path,
          std::vector<std::string>& out) {
    if (schema.is_boolean()) {
        if (!schema.get<bool>()) out.push_back(path + ": schema false permits nothing");
        return;
    }
    if (!schema.is_object()) {
        out.push_back(path + ": unsupported schema form");
        return;
    }
    const auto& known = StudioCatalogSchema::knownKeywords();
    // All keywords of this schema are checked before one is applied. An unknown keyword is
    // reported and ends the walk here, so a rule that cannot be enforced does not pass unnoticed.
    for (const auto& [k, v] : schema.items()) {
        if (!known.contains(k)) {
            out.push_back(path + ": schema keyword \"" + k +
                          "\" is outside the supported catalog subset");
            return;
        }
    }
    if (auto one = schema.find("oneOf"); one != schema.end() && one->is_array()) {
        int passing = 0;
        for (const auto& alt : *one) {
            // Each alternative writes to its own list, because failing some of them is normal.
            // Only the number that passed matters, and both 0 and 2 are violations.
            std::vector<std::string> scratch;
            walk(alt, value, path, scratch);
            if (scratch.empty()) ++passing;
        }
        if (passing != 1)
            out.push_back(path + ": oneOf requires exactly one matching schema, got " +
                          std::to_string(passing));
        return;
    }
    if (auto type = schema.find("type"); type != schema.end()) {
        bool ok = false;
        if (type->is_string()) {
            ok = matches_type(type->get<std::string>(), value);
        } else if (type->is_array()) {
            for (const auto& t : *type)
                if (t.is_string() && matches_type(t.get<std::string>(), value)) ok = true;
        }
        if (!ok) {
            out.push_back(path + ": expected type " + plain(*type) + ", got " + type_name(value));
            // Stops after a wrong type, since the remaining rules would only add messages that
            // follow from it.
            return;
        }
    }
    if (auto c = schema.find("const"); c != schema.end() && !json_equal(value, *c))
        out.push_back(path + ": value must equal const " + plain(*c));
    if (auto e = schema.find("enum"); e != schema.end() && e->is_array()) {
        bool found = false;
        for (const auto& x : *e)
            if (json_equal(value, x)) found = true;
        if (!found) out.push_back(path + ": value " + plain(value) + " not in enum");
    }

    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (auto m = int_keyword(schema, "minLength");
            m && static_cast<int64_t>(code_points(s)) < *m)
            out.push_back(path + ": string shorter than minLength " + std::to_string(*m));
        if (auto p = schema.find("pattern"); p != schema.end() && p->is_string()) {
            const std::string& pattern = p->get_ref<const std::string&>();
            const RE2* re = compiled(pattern);
            if (re == nullptr) {
                out.push_back(path + ": unsupported pattern \"" + pattern + "\"");
            } else if (!RE2::PartialMatch(s, *re)) {
                out.push_back(path + ": \"" + s + "\" does not match pattern \"" + pattern + "\"");
            }
        }
    } else if (value.is_array()) {
        const auto n = static_cast<int64_t>(value.size());
        if (auto m = int_keyword(schema, "minItems"); m && n < *m)
            out.push_back(path + ": fewer than minItems " + std::to_string(*m));
        if (auto m = int_keyword(schema, "maxItems"); m && n > *m)
            out.push_back(path + ": more than maxItems " + std::to_string(*m));
        if (auto u = schema.find("uniqueItems");
            u != schema.end() && u->is_boolean() && u->get<bool>()) {
            for (std::size_t i = 1; i < value.size(); ++i) {
                // Compares each item with those before it and stops at the first equal one, so a
                // repeated item is reported once at its own index. For [1,2,1,1] the messages name
                // [2] and [3]. The work grows with the square of the array's length.
                for (std::size_t j = 0; j < i; ++j) {
                    if (!json_equal(value[i], value[j])) continue;
                    out.push_back(path + "[" + std::to_string(i) +
                                  "]: duplicate, uniqueItems is true");
                    break;
                }
            }
        }
        if (auto items = schema.find("items"); items != schema.end()) {
            for (std::size_t i = 0; i < value.size(); ++i)
                walk(*items, value[i], path + "[" + std::to_string(i) + "]", out);
        }
    } else if (value.is_object()) {
        // Members are visited in ascending order of name (the map's own order).
        if (auto names = schema.find("propertyNames"); names != schema.end()) {
            for (const auto& [k, v] : value.items())
                walk(*names, Json(k), path + "/" + k + " (propertyNames)", out);
        }
        if (auto m = int_keyword(schema, "minProperties");
            m && static_cast<int64_t>(value.size()) < *m)
            out.push_back(path + ": fewer than minProperties " + std::to_string(*m));
        if (auto req = schema.find("required"); req != schema.end() && req->is_array()) {
            for (const auto& r : *req)
                if (r.is_string() && !value.contains(r.get<std::string>()))
                    out.push_back(path + ": missing required property \"" + r.get<std::string>() +
                                  "\"");
        }
        // Kept outside the block below because additionalProperties also needs to know which names
        // are declared. It stays null when there is no usable properties object.
        const Json* props = nullptr;
        if (auto p = schema.find("properties"); p != schema.end() && p->is_object()) props = &*p;
        if (props != nullptr) {
            for (const auto& [k, sub] : props->items())
                if (auto member = value.find(k); member != value.end())
                    walk(sub, *member, path + "/" + k, out);
        }
        if (auto add = schema.find("additionalProperties"); add != schema.end()) {
            for (const auto& [k, v] : value.items()) {
                // Declared names were handled above. Without a properties object every member
                // counts as additional.
                if (props != nullptr && props->contains(k)) continue;
                if (add->is_boolean() && !add->get<bool>()) {
                    out.push_back(path + ": additional property \"" + k + "\" not allowed");
                } else if (add->is_object()) {
                    walk(*add, v, path + "/" + k, out);
                }
            }
        }
    } else if (is_numeric(value)) {
        // Bounds are compared and printed as doubles, so an integer 3 under a minimum of 5 reads
        // "3.0 below minimum 5.0".
        const double v = numeric(value);
        if (auto b = schema.find("minimum"); b != schema.end() && is_numeric(*b) && v < numeric(*b))
            out.push_back(path + ": " + double_text(v) + " below minimum " +
                          double_text(numeric(*b)));
        if (auto b = schema.find("maximum"); b != schema.end() && is_numeric(*b) && v > numeric(*b))
            out.push_back(path + ": " + double_text(v) + " above maximum " +
                          double_text(numeric(*b)));
        if (auto b = schema.find("exclusiveMinimum");
            b != schema.end() && is_numeric(*b) && !(v > numeric(*b)))
            out.push_back(path + ": " + double_text(v) + " not above exclusiveMinimum " +
                          double_text(numeric(*b)));
    }

    if (auto cond = schema.find("if"); cond != schema.end()) {
        // The condition only decides whether then applies. Its own messages go to a scratch list
        // and are dropped, because not meeting it is no violation.
        std::vector<std::string> scratch;
        walk(*cond, value, path, scratch);
        if (auto then = schema.find("then"); scratch.empty() && then != schema.end())
            walk(*then, value, path, out);
    }
}

}  // namespace

namespace StudioCatalogSchema {

// Parses the catalog on first use; initialisation of the local static is thread-safe. Exceptions
// are switched off, so text that does not parse gives a discarded value, which is not an object.
// An empty object takes its place, and each lookup then reports an unknown command.
const nlohmann::json& schemas() {
    static const Json kSchemas = [] {
        const std::string_view text = catalog_schemas_document();
        Json j = Json::parse(text.begin(), text.end(), nullptr, false);
        return j.is_object() ? j : Json::object();
    }();
    return kSchemas;
}

// The keywords walk accepts. default and description are listed but impose no rule. A new rule
// needs its name here as well as its code in walk: a name alone would be silently ignored, and
// code alone would never be reached.
const std::set<std::string>& knownKeywords() {
    static const std::set<std::string> kKnown{"type",
                                              "required",
                                              "properties",
                                              "additionalProperties",
                                              "enum",
                                              "const",
                                              "pattern",
                                              "minLength",
                                              "minimum",
                                              "maximum",
                                              "exclusiveMinimum",
                                              "minItems",
                                              "items",
                                              "minProperties",
                                              "if",
                                              "then",
                                              "default",
                                              "description",
                                              "oneOf",
                                              "uniqueItems",
                                              "maxItems",
                                              "propertyNames"};
    return kKnown;
}

// An empty result means the parameters are accepted. An unknown name is returned as a violation
// itself, so a caller cannot mistake it for success.
std::vector<std::string> violations(std::string_view name, const nlohmann::json& params) {
    const Json& all = schemas();
    auto it = all.find(name);
    if (it == all.end()) return {"unknown command " + std::string(name)};
    std::vector<std::string> out;
    walk(*it, params, "", out);
    return out;
}

// Returns nullopt when nothing is wrong. Otherwise the command's name is followed by all
// violations in the order walk found them, separated by semicolons.
std::optional<std::string> refusal(std::string_view name, const nlohmann::json& params) {
    const auto found = violations(name, params);
    if (found.empty()) return std::nullopt;
    std::string out(name);
    out += ": ";
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0) out += "; ";
        out += found[i];
    }
    return out;
}

}  // namespace StudioCatalogSchema

}  // namespace velkor::engine_client
