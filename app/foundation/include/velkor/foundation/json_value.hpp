#pragma once
// A closed JSON value: the untyped parameters and results of the back-end
// calls. Every number is a double; equality is structural (objects by key
// set, arrays in order, numbers as doubles so NaN equals nothing).

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velkor::foundation {

struct JSONValue {
    using Object = std::map<std::string, JSONValue>;
    using Array = std::vector<JSONValue>;
    struct Null {
        bool operator==(const Null&) const = default;
    };
    std::variant<std::string, double, bool, Object, Array, Null> value = Null{};

    JSONValue() = default;
    JSONValue(std::string s) : value(std::move(s)) {}
    JSONValue(const char* s) : value(std::string(s)) {}
    JSONValue(double d) : value(d) {}
    JSONValue(int d) : value(double(d)) {}
    JSONValue(bool b) : value(b) {}
    JSONValue(Object o) : value(std::move(o)) {}
    JSONValue(Array a) : value(std::move(a)) {}
    JSONValue(Null n) : value(n) {}

    bool operator==(const JSONValue&) const = default;

    // One JSON value from its text; the error is the reader's description.
    static std::expected<JSONValue, std::string> decode(std::string_view text);
    std::string encode() const;
};

}  // namespace velkor::foundation
