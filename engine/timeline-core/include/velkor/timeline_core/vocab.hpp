/*
 * Maps each enumerator to its JSON spelling through one name table per enum, indexed by the
 * enumerator's numeric value. Writing goes from value to index to name, in vocab_name and the
 * to_json overloads. Reading goes the other way, through parse_vocab for plain text and read_vocab
 * for a JSON value that needs a ReadError. Both directions share the same array, so a spelling is
 * changed in one place. The array order has to follow the enum order by hand: an enumerator
 * inserted in the middle needs its name inserted at the same position.
 */
#pragma once
// The closed vocabularies of the project model. Their names are their JSON
// form; declared order is the enumerators' order.
//
//   vocab_name(FxKind::Reverb)          -> "reverb"
//   parse_vocab<FxKind>("reverb")       -> FxKind::Reverb (exact, case-sensitive)
//   read_vocab<FxKind>(json)            -> the decoder's reader (see read_enum_name)

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {

// The values start at 0 without gaps, which is what lets them index the name table: Reverb is 4
// and names[4] is "reverb".
enum class FxKind : std::uint8_t {
    Eq,
    Compressor,
    Gate,
    Delay,
    Reverb,
    Saturator,
    Chorus,
    Utility,
    Limiter
};
enum class DeviceKind : std::uint8_t { Synth, Sampler, Drum };
enum class FadeCurve : std::uint8_t { Linear, EqualPower, Exponential, Logarithmic };
enum class WarpMode : std::uint8_t { Ratio, Conform };
enum class TakeStatus : std::uint8_t { Candidate, Promoted, Discarded, Offline };
enum class ClipKind : std::uint8_t { Audio, Midi };
// The two-valued shape the renderer applies (note "equal_power", unlike FadeCurve).
enum class FadeShape : std::uint8_t { Linear, EqualPower };
// Routing vocabularies.
enum class NodeKind : std::uint8_t { Bus, Group };
enum class Tap : std::uint8_t { Pre, Post };

// Declared but not defined, so using an enum that has no specialisation is a compile error.
template <class E>
struct VocabNames;

template <>
struct VocabNames<FxKind> {
    // With the size written out, a surplus name does not compile, but a missing one leaves an
    // empty string_view at the end of the table.
    static constexpr std::array<std::string_view, 9> names{
        "eq", "compressor", "gate", "delay", "reverb", "saturator", "chorus", "utility", "limiter"};
};
template <>
struct VocabNames<DeviceKind> {
    static constexpr std::array<std::string_view, 3> names{"synth", "sampler", "drum"};
};
template <>
struct VocabNames<FadeCurve> {
    static constexpr std::array<std::string_view, 4> names{"linear", "equalPower", "exponential",
                                                           "logarithmic"};
};
template <>
struct VocabNames<WarpMode> {
    static constexpr std::array<std::string_view, 2> names{"ratio", "conform"};
};
template <>
struct VocabNames<TakeStatus> {
    static constexpr std::array<std::string_view, 4> names{"candidate", "promoted", "discarded",
                                                           "offline"};
};
template <>
struct VocabNames<ClipKind> {
    static constexpr std::array<std::string_view, 2> names{"audio", "midi"};
};
template <>
struct VocabNames<FadeShape> {
    // Text does not cross between the two fade vocabularies: parse_vocab<FadeShape>("equalPower")
    // gives nullopt.
    static constexpr std::array<std::string_view, 2> names{"linear", "equal_power"};
};
template <>
struct VocabNames<NodeKind> {
    static constexpr std::array<std::string_view, 2> names{"bus", "group"};
};
template <>
struct VocabNames<Tap> {
    static constexpr std::array<std::string_view, 2> names{"pre", "post"};
};

template <class E>
constexpr std::span<const std::string_view> vocab_names() noexcept {
    return VocabNames<E>::names;
}

// There is no bounds check, so the value must be a declared enumerator; an integer cast to E
// beyond the last one would read past the array.
template <class E>
constexpr std::string_view vocab_name(E value) noexcept {
    return VocabNames<E>::names[static_cast<std::size_t>(value)];
}

template <class E>
constexpr std::optional<E> parse_vocab(std::string_view text) noexcept {
    const auto& names = VocabNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

// read_enum_name yields a position in the table, which is cast back to the enumerator; its error
// is passed on unchanged.
template <class E>
std::expected<E, ReadError> read_vocab(const nlohmann::json& value) {
    auto index = read_enum_name(value, VocabNames<E>::names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
}

// `FxKind::parse` of the model.
constexpr std::optional<FxKind> parse_fx_kind(std::string_view text) noexcept {
    return parse_vocab<FxKind>(text);
}

// nlohmann::json finds these overloads by argument-dependent lookup. Without one, it would by
// default write the enum as its integer value.
inline void to_json(nlohmann::json& j, FxKind v) {
    j = vocab_name(v);
}
inline void to_json(nlohmann::json& j, DeviceKind v) {
    j = vocab_name(v);
}
inline void to_json(nlohmann::json& j, FadeCurve v) {
    j = vocab_name(v);
}
inline void to_json(nlohmann::json& j, WarpMode v) {
    j = vocab_name(v);
}
inline void to_json(nlohmann::json& j, TakeStatus v) {
    j = vocab_name(v);
}
inline void to_json(nlohmann::json& j, ClipKind v) {
    j = vocab_name(v);
}
inline void to_json(nlohmann::json& j, FadeShape v) {
    j = vocab_name(v);
}
inline void to_json(nlohmann::json& j, NodeKind v) {
    j = vocab_name(v);
}
inline void to_json(nlohmann::json& j, Tap v) {
    j = vocab_name(v);
}

}  // namespace velkor::timeline_core
