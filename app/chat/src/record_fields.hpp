#pragma once
// Reading the members of a stored chat record: a missing or null member keeps
// the default the caller set; a member of the wrong type fails the record
// with a message naming it.

#include <QString>
#include <QUuid>

#include <cmath>
#include <cstdint>
#include <expected>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/json_read.hpp"

namespace velkor::chat::fields {

using Json = nlohmann::json;

// 36 characters, hyphenated, either letter case.
inline std::optional<QUuid> parseUuid(const std::string& s) {
    if (s.size() != 36) return std::nullopt;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return QUuid::fromString(QLatin1StringView(s.data(), qsizetype(s.size())));
}

// Trimmed of white space and line breaks as Unicode has them.
inline std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

inline std::string uuidText(const QUuid& id) {
    return foundation::idText(id).toStdString();
}

class Reader {
  public:
    Reader(const Json& object, std::string record) : object_(object), record_(std::move(record)) {
        if (!object.is_object()) error_ = record_ + ": expected an object";
    }
    const std::optional<std::string>& error() const { return error_; }

    // The member, or null when it is missing, null or the record already failed.
    const Json* present(const char* key) const {
        if (error_) return nullptr;
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return nullptr;
        return &*it;
    }
    void fail(const char* key, const char* what) {
        if (!error_) error_ = record_ + "." + key + ": " + what;
    }

    void read(const char* key, std::string& out) {
        if (const Json* v = present(key)) {
            if (v->is_string()) out = v->get<std::string>();
            else fail(key, "expected a string");
        }
    }
    void read(const char* key, bool& out) {
        if (const Json* v = present(key)) {
            if (v->is_boolean()) out = v->get<bool>();
            else fail(key, "expected a boolean");
        }
    }
    void read(const char* key, double& out) {
        if (const Json* v = present(key)) {
            if (v->is_number()) out = v->get<double>();
            else fail(key, "expected a number");
        }
    }
    // A number without fraction within the signed 64-bit range.
    void read(const char* key, std::int64_t& out) {
        const Json* v = present(key);
        if (!v) return;
        if (v->is_number_integer() && !v->is_number_unsigned()) {
            out = v->get<std::int64_t>();
        } else if (v->is_number_unsigned() &&
                   v->get<std::uint64_t>() <= std::uint64_t(INT64_MAX)) {
            out = std::int64_t(v->get<std::uint64_t>());
        } else if (v->is_number_float()) {
            const double d = v->get<double>();
            // 2^63 itself is out of range; every double below it converts exactly.
            if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 &&
                d < 9223372036854775808.0)
                out = std::int64_t(d);
            else fail(key, "expected an integer");
        } else {
            fail(key, "expected an integer");
        }
    }
    void read(const char* key, QUuid& out) {
        if (const Json* v = present(key)) {
            const auto id = v->is_string() ? parseUuid(v->get<std::string>()) : std::nullopt;
            if (id) out = *id;
            else fail(key, "expected a UUID");
        }
    }
    void read(const char* key, std::vector<std::string>& out) {
        const Json* v = present(key);
        if (!v) return;
        if (!v->is_array()) return fail(key, "expected an array of strings");
        std::vector<std::string> items;
        for (const Json& e : *v) {
            if (!e.is_string()) return fail(key, "expected an array of strings");
            items.push_back(e.get<std::string>());
        }
        out = std::move(items);
    }
    // An optional takes a value only when the member is there.
    template <class T>
    void read(const char* key, std::optional<T>& out) {
        if (!present(key)) return;
        T value{};
        read(key, value);
        if (!error_) out = std::move(value);
    }

  private:
    const Json& object_;
    std::string record_;
    std::optional<std::string> error_;
};

// A stored list as compact text; a text that is none fails whole.
template <class T, class Encode>
std::string encodeList(const std::vector<T>& items, Encode encode) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& item : items) list.push_back(encode(item));
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

template <class T, class Decode>
std::expected<std::vector<T>, std::string> decodeList(std::string_view text, const char* what,
                                                      Decode decode) {
    auto json = foundation::read_json(text);
    if (!json) return std::unexpected(json.error().message);
    if (!json->is_array()) return std::unexpected(std::string(what) + ": expected an array");
    std::vector<T> out;
    for (const auto& element : *json) {
        auto item = decode(element);
        if (!item) return std::unexpected(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

}  // namespace velkor::chat::fields
