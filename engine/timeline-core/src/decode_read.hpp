#pragma once
// The member readers shared by the command decoders (decode*.cpp). One
// reader serves both parameter forms; `ParamsForm` switches the two texts in
// which they differ. Everything that a record keeps is moved out of the
// given tree.

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "velkor/timeline_core/decode.hpp"
#include "velkor/timeline_core/vocab.hpp"

namespace velkor::timeline_core::decode_detail {

using json = nlohmann::json;
using Status = std::expected<void, ReadError>;
using Unexpected = std::unexpected<ReadError>;

// <found> of a message. JSON null reads "null" in these readers.
inline std::string found(const json& v) {
    return v.is_null() ? std::string("null") : describe_found(v);
}

// Null given for a string reads: invalid type: null, expected a string.
inline Unexpected type_error(const json& v, std::string_view wanted) {
    std::string text = "invalid type: " + found(v) + ", expected ";
    text.append(wanted);
    return Unexpected(ReadError{std::move(text)});
}

// A whole-record refusal: "struct variant Cmd::<Alt>" or "struct NoteSpec".
struct RecordName {
    // Both parts are views; the joined text is built only when an error is reported.
    std::string_view prefix;
    std::string_view name;
    std::string text() const { return std::string(prefix) + std::string(name); }
};

inline Unexpected record_type_error(const json& v, RecordName what) {
    // The temporary string lives until the call returns, long enough for the view that type_error
    // takes.
    return type_error(v, what.text());
}

inline Unexpected missing_field(std::string_view key) {
    return Unexpected(ReadError{"missing field `" + std::string(key) + "`"});
}

// ---- integer widths --------------------------------------------------------

template <class T>
constexpr std::string_view int_word() {
    // The condition of the last branch depends on T, so the build fails only when an unlisted
    // type, such as char16_t, gets this far.
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return "u64";
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return "i8";
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return "i16";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "i32";
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return "i64";
    else
        static_assert(sizeof(T) == 0, "no wire word for this integer type");
}

// bool and char count as integral in C++, but std::in_range does not accept them, and bool has a
// reader of its own.
template <class T>
concept WireInt = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// ---- enumerations ------------------------------------------------------------

// Every closed enumeration lists its wire names in declared order.
template <WireEnum E>
constexpr std::span<const std::string_view> names_of() {
    return VocabNames<E>::names;
}

// ---- member readers ------------------------------------------------------------
//
// Each reader moves what it keeps out of `v`; on failure `out` is left as it
// was and the error is returned.

struct Reader {
    // Consulted in two places: the payload of an enumeration given as a map, and the message for
    // surplus elements in a positional record.
    ParamsForm form;

    Status read(std::string& out, json& v) const {
        auto* s = v.get_ptr<std::string*>();
        if (!s) return type_error(v, "a string");
        out = std::move(*s);
        return {};
    }

    Status read(bool& out, json& v) const {
        if (!v.is_boolean()) return type_error(v, "a boolean");
        out = v.get<bool>();
        return {};
    }

    template <WireInt T>
    Status read(T& out, json& v) const {
        // Goes by the stored number kind, so a float is a type error even when it is whole: 3.0 is
        // refused.
        switch (v.type()) {
            case json::value_t::number_unsigned: {
                const auto u = v.get<std::uint64_t>();
                // The check must precede the cast. For a u8, 300 is refused with its full value in
                // the message, where the cast alone would give 44.
                if (!std::in_range<T>(u)) return int_value_error(u, int_word<T>());
                out = static_cast<T>(u);
                return {};
            }
            case json::value_t::number_integer: {
                const auto i = v.get<std::int64_t>();
                // in_range compares by mathematical value, so -1 is refused for a u32 instead of
                // wrapping to a large number.
                if (!std::in_range<T>(i)) return int_value_error(i, int_word<T>());
                out = static_cast<T>(i);
                return {};
            }
            default:
                return type_error(v, int_word<T>());
        }
    }

    template <class I>
    static Unexpected int_value_error(I n, std::string_view word) {
        return Unexpected(ReadError{"invalid value: integer `" + std::to_string(n) +
                                    "`, expected " + std::string(word)});
    }

    Status read(Num& out, json& v) const {
        // Integers keep their own 64-bit path, because a double cannot hold each one above 2^53:
        // 9007199254740993 would turn into 9007199254740992.
        switch (v.type()) {
            case json::value_t::number_unsigned:
                out = Num::from_u64(v.get<std::uint64_t>());
                return {};
            case json::value_t::number_integer:
                out = Num::from_i64(v.get<std::int64_t>());
                return {};
            case json::value_t::number_float: {
                auto n = Num::from_f64(v.get<double>());
                if (!n) return Unexpected(ReadError{"not a JSON number"});
                out = *n;
                return {};
            }
            default:
                return type_error(v, "a JSON number");
        }
    }

    // Any JSON value, as given.
    Status read(JsonValue& out, json& v) const {
        // Null is accepted here as a value like any other.
        out = std::move(v);
        return {};
    }

    Status read(JsonObject& out, json& v) const {
        auto* obj = v.get_ptr<json::object_t*>();
        if (!obj) return type_error(v, "a map");
        out = std::move(*obj);
        return {};
    }

    Status read(TextMap& out, json& v) const {
        auto* obj = v.get_ptr<json::object_t*>();
        if (!obj) return type_error(v, "a map");
        // Filled apart from `out`, so a non-string value halfway through leaves `out` unchanged,
        // although `v` has already lost its earlier members.
        TextMap result;
        // Both maps order their keys by bytes; node handles let the keys move too.
        while (!obj->empty()) {
            auto node = obj->extract(obj->begin());
            auto* s = node.mapped().get_ptr<std::string*>();
            if (!s) return type_error(node.mapped(), "a string");
            // Keys arrive in ascending order, so the end is the right hint and no search is
            // needed.
            result.emplace_hint(result.end(), std::move(node.key()), std::move(*s));
        }
        out = std::move(result);
        return {};
    }

    Status read(ParamRef& out, json& v) const {
        auto* s = v.get_ptr<std::string*>();
        if (!s) return type_error(v, "a dot-separated parameter path of [A-Za-z0-9_-] segments");
        // The string is passed without a move because a refusal still has to quote it.
        auto parsed = ParamRef::parse(*s);
        if (!parsed) {
            return Unexpected(ReadError{"malformed parameter path " + quote_debug(*s) +
                                        ": expected dot-separated [A-Za-z0-9_-] segments"});
        }
        out = std::move(*parsed);
        return {};
    }

    Status read(NodeRef& out, json& v) const {
        auto* s = v.get_ptr<std::string*>();
        if (!s) return type_error(v, "a string");
        auto parsed = NodeRef::parse(*s);
        if (!parsed) return Unexpected(ReadError{"malformed node ref " + quote_debug(*s)});
        out = std::move(*parsed);
        return {};
    }

    template <WireEnum E>
    Status read(E& out, json& v) const {
        constexpr auto names = names_of<E>();
        auto pick = [&](std::string_view name) -> std::expected<E, ReadError> {
            for (std::size_t i = 0; i < names.size(); ++i) {
                // The position becomes the enumerator's value, so the names must follow the
                // enumerators from 0 without gaps.
                if (names[i] == name) return static_cast<E>(i);
            }
            return std::unexpected(unknown_variant(name, names));
        };
        if (auto* s = v.get_ptr<std::string*>()) {
            auto e = pick(*s);
            if (!e) return Unexpected(std::move(e.error()));
            out = *e;
            return {};
        }
        if (auto* obj = v.get_ptr<json::object_t*>()) {
            // An enumerator may also come as a map holding its name as the only key, with null as
            // the payload. An empty map is refused here, which also makes the begin() below valid.
            if (obj->size() != 1)
                return Unexpected(ReadError{"invalid value: map, expected map with a single key"});
            auto& [key, inner] = *obj->begin();
            // The key is resolved before its payload is looked at, so an unknown name is reported
            // ahead of a bad payload.
            auto e = pick(key);
            if (!e) return Unexpected(std::move(e.error()));
            // Null passes in both forms. An empty object passes only as Buffered; as Structured it
            // is a type error.
            const bool unit = inner.is_null() ||
                              (form == ParamsForm::Buffered && inner.is_object() && inner.empty());
            if (!unit) return type_error(inner, "unit");
            out = *e;
            return {};
        }
        return type_error(v, "string or map");
    }

    template <class T>
    Status read(std::optional<T>& out, json& v) const {
        // Null is handled before the inner reader sees it, so an optional JsonValue becomes empty
        // rather than holding a JSON null.
        if (v.is_null()) {
            out.reset();
            return {};
        }
        T value{};
        if (auto st = read(value, v); !st) return st;
        out = std::move(value);
        return {};
    }

    template <class T>
    Status read(std::vector<T>& out, json& v) const {
        auto* arr = v.get_ptr<json::array_t*>();
        if (!arr) return type_error(v, "a sequence");
        std::vector<T> items;
        items.reserve(arr->size());
        for (auto& element : *arr) {
            T item{};
            // One bad element refuses the whole sequence. `out` keeps its old contents, but
            // elements already read have been moved out of the tree.
            if (auto st = read(item, element); !st) return st;
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return {};
    }

    // The nested note records: an object like a parameter record, or their
    // members in declared order as an array.
    Status read(NoteSpec& out, json& v) const { return read_nested(out, v, "NoteSpec"); }
    Status read(NoteTiming& out, json& v) const { return read_nested(out, v, "NoteTiming"); }

    template <FieldRecord R>
    Status read_nested(R& out, json& v, std::string_view name) const {
        // Anything that is not an array goes to read_record, which also reports values that are
        // not objects.
        if (auto* arr = v.get_ptr<json::array_t*>()) return read_positional(out, *arr, name);
        return read_record(out, v, RecordName{"struct ", name});
    }

    template <FieldRecord R>
    Status read_positional(R& out, json::array_t& arr, std::string_view name) const {
        constexpr std::size_t n = field_count_v<R>;
        R record{};
        Status st;
        std::size_t i = 0;
        for_each_field(record, [&](std::string_view, auto& member) {
            // The visit cannot be left early, so after an error the remaining fields are passed
            // over by this test. The bound on i lets a short array be read as far as it goes: with
            // two elements for three fields, a bad element is reported ahead of the length.
            if (st && i < arr.size()) st = read(member, arr[i]);
            ++i;
        });
        if (!st) return st;
        // Optional fields need an element too, unlike in the object form, where they may be left
        // out.
        if (arr.size() < n) {
            return Unexpected(ReadError{"invalid length " + std::to_string(arr.size()) +
                                        ", expected struct " + std::string(name) + " with " +
                                        std::to_string(n) + " elements"});
        }
        // Surplus elements are refused in both forms; only the message differs.
        if (arr.size() > n) {
            if (form == ParamsForm::Buffered) {
                return Unexpected(ReadError{"invalid length " + std::to_string(arr.size()) +
                                            ", expected " + std::to_string(n) +
                                            " elements in sequence"});
            }
            return Unexpected(ReadError{"invalid length " + std::to_string(arr.size()) +
                                        ", expected fewer elements in array"});
        }
        out = std::move(record);
        return {};
    }

    // A parameter record (or nested record given as an object): members in the
    // object's order, unknown keys released unread, then the first absent
    // required member in declared order.
    template <FieldRecord R>
    Status read_record(R& out, json& v, RecordName what) const {
        auto* obj = v.get_ptr<json::object_t*>();
        if (!obj) return record_type_error(v, what);
        constexpr std::size_t n = field_count_v<R>;
        R record{};
        // A record without fields accepts an object with whatever keys it has and does not visit
        // them.
        if constexpr (n > 0) {
            // Indexed by field position. Both visits below count i the same way, so for_each_field
            // has to keep one fixed order.
            std::array<bool, n> seen{};
            for (auto& [key, value] : *obj) {
                Status st;
                bool matched = false;
                std::size_t i = 0;
                // Compares the key with each field until one matches; i still advances afterwards,
                // which does no harm because seen is already set.
                for_each_field(record, [&](std::string_view field_key, auto& member) {
                    if (!matched && field_key == key) {
                        matched = true;
                        seen[i] = true;
                        st = read(member, value);
                    }
                    ++i;
                });
                if (!st) return st;
                // Assigning null frees the unread subtree now rather than when the whole tree is
                // released.
                if (!matched) value = nullptr;  // skipped: let it go now
            }
            std::optional<std::string_view> absent;
            std::size_t i = 0;
            for_each_field(record, [&](std::string_view field_key, auto& member) {
                using M = std::remove_cvref_t<decltype(member)>;
                // An absent optional keeps what record{} gave it. A required member given as null
                // counts as seen, so its own reader decides on it and it is not reported as
                // missing.
                if constexpr (!is_optional_v<M>) {
                    if (!absent && !seen[i]) absent = field_key;
                }
                ++i;
            });
            if (absent) return missing_field(*absent);
        }
        // Reached only after all checks, so a failed read leaves `out` as it was.
        out = std::move(record);
        return {};
    }
};

// Reads the parameters of command I: its record from a JSON object.
template <std::size_t I>
std::expected<Cmd, ReadError> read_cmd(json& params, ParamsForm form) {
    cmd_record_t<I> record{};
    const Reader reader{form};
    // Calls read_record directly, so command parameters must be an object; the positional array
    // form is open to nested records only.
    if (auto st = reader.read_record(record, params,
                                     RecordName{"struct variant Cmd::", cmd_alt_names[I]});
        !st) {
        return std::unexpected(std::move(st.error()));
    }
    return Cmd(std::move(record));
}

using ReadCmdFn = std::expected<Cmd, ReadError> (*)(json&, ParamsForm);

// The readers of commands B..E-1, indexed from B. The commands are split over
// several sources so that no single compile instantiates all 119 records.
template <std::size_t B, std::size_t E>
constexpr auto read_cmd_table() {
    // Expands 0 to E-B-1 into read_cmd<B> to read_cmd<E-1>, so callers must subtract B. For the
    // range 60 to 90 there are 30 entries, and command 75 is entry 15.
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<ReadCmdFn, E - B>{&read_cmd<B + I>...};
    }
    (std::make_index_sequence<E - B>{});
}

// Defined in decode_cmds_<n>.cpp, one per range of command indices.
inline constexpr std::size_t kCmdRangeEnds[] = {30, 60, 90, cmd_count};
// Takes the index counted over all commands and does not check it; the caller must already have
// chosen the matching range, as read_params does.
ReadCmdFn read_cmd_fn_0(std::size_t index);
ReadCmdFn read_cmd_fn_1(std::size_t index);
ReadCmdFn read_cmd_fn_2(std::size_t index);
ReadCmdFn read_cmd_fn_3(std::size_t index);

}  // namespace velkor::timeline_core::decode_detail
