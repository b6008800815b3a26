#pragma once
// Field tables of the command parameter records.
//
// Every parameter record (and the nested note records) lists its members once,
// in declared order, as a static constexpr function `fields()` returning a tuple
// of `Field{"wireKey", &Record::member}`. Writers and readers walk that table
// instead of hand-writing 119 copies of the same code:
//
//   for_each_field(record, [](std::string_view key, auto& member) { ... });
//   for_each_field_info<Record>([](const auto& field) { field.key; field.required; ... });
//
// A member is optional exactly when its type is std::optional<T>; every other
// member is required.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/vocab.hpp"

namespace velkor::timeline_core {

// Member forms that are not plain scalars. Each is a distinct type so a reader
// or writer can pick the right form from the member's type alone.
using JsonValue = nlohmann::json;                    // any JSON value, taken as given
using JsonObject = nlohmann::json::object_t;         // a JSON object (ordered by key)
using TextMap = std::map<std::string, std::string>;  // object whose values are strings

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool is_optional_v = is_optional<std::remove_cvref_t<T>>::value;

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
inline constexpr bool is_vector_v = is_vector<std::remove_cvref_t<T>>::value;

// One member of a record: its wire key and where it lives.
template <class R, class T>
struct Field {
    using record_type = R;
    using value_type = T;
    // Optional members are std::optional<...>; they may be absent on the wire.
    static constexpr bool required = !is_optional_v<T>;

    std::string_view key;
    T R::*member;
};
template <class R, class T>
Field(std::string_view, T R::*) -> Field<R, T>;
template <class R, class T, std::size_t N>
Field(const char (&)[N], T R::*) -> Field<R, T>;

// A record is any type with a field table.
template <class R>
concept FieldRecord = requires {
    std::remove_cvref_t<R>::fields();
};

template <FieldRecord R>
inline constexpr std::size_t field_count_v =
    std::tuple_size_v<decltype(std::remove_cvref_t<R>::fields())>;

// Calls f(key, member) for every member of `record`, in declared order. The
// member is passed as a (const when `record` is const) lvalue reference.
template <class Record, class F>
requires FieldRecord<Record>
constexpr void for_each_field(Record& record, F&& f) {
    std::apply([&](const auto&... field) { (f(field.key, record.*(field.member)), ...); },
               std::remove_cvref_t<Record>::fields());
}

// Calls f(field) for every Field descriptor of Record, in declared order,
// without an instance (for readers that need keys and the required flag).
template <FieldRecord Record, class F>
constexpr void for_each_field_info(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, Record::fields());
}

// Closed wire enumerations are those with a VocabNames<E> specialisation
// (vocab.hpp): names in declared order, enumerators 0..N-1 in that order.
template <class E>
concept WireEnum = std::is_enum_v<E> && requires {
    VocabNames<E>::names;
};

}  // namespace velkor::timeline_core
