/*
 * Turns a command error kind into its machine code, its kind name and a readable message. The
 * texts sit in one table indexed by the numeric value of the kind, and a single lookup helper
 * serves both free functions and CommandError::message. The message is put together on demand from
 * the table's prefix, the error's own payload and the table's suffix, so an error needs to hold no
 * finished text.
 */
#include "velkor/timeline_core/error.hpp"

#include <array>

namespace velkor::timeline_core {
namespace {

// One table row. Rows carry no kind of their own, so their order must follow the enumerators of
// CommandErrorKind: a row put in the middle would shift the text of each later kind. The views
// refer to string literals, which live for the whole run, so they can be handed out without a
// copy.
struct KindText {
    std::string_view name;
    std::string_view code;
    std::string_view prefix;  // message up to the payload
    std::string_view suffix;  // message after the payload
};

// Starts with a space because it is appended straight after the payload: a payload of "foo" reads
// "unknown command: foo", then the dash and the explanation.
constexpr std::string_view kUnknownCommandSuffix =
    " \u2014 this build's catalog does not define it. If the project was written by a newer build, "
    "it uses "
    "catalog features this one does not have; opening it is refused rather than replayed "
    "incorrectly. (A newer "
    "build always opens an older project: catalog versions are supersets.)";

// Index = kind. The one place that owns the codes and texts.
constexpr std::array<KindText, kCommandErrorKindCount> kTexts{{
    {"UnknownTrack", "unknown_track", "unknown track: ", ""},
    {"UnknownClip", "unknown_clip", "unknown clip: ", ""},
    {"UnknownSource", "unknown_source", "unknown source: ", ""},
    {"DuplicateId", "duplicate_id", "duplicate id: ", ""},
    {"InvalidParams", "invalid_params", "invalid params: ", ""},
    {"OutOfRange", "out_of_range", "out of range: ", ""},
    {"TrackNotEmpty", "track_not_empty", "track not empty: ", ""},
    {"UnknownCommand", "unknown_command", "unknown command: ", kUnknownCommandSuffix},
    {"SchemaViolation", "schema_violation", "schema violation: ", ""},
    {"UnknownSection", "unknown_section", "unknown section: ", ""},
    {"UnknownMarker", "unknown_marker", "unknown marker: ", ""},
    {"UnknownAutoPoint", "unknown_autopoint", "unknown automation point: ", ""},
    {"UnknownNote", "unknown_note", "unknown note: ", ""},
    {"UnknownDevice", "unknown_device", "unknown device: ", ""},
    {"UnknownTake", "unknown_take", "unknown take: ", ""},
    {"Overlap", "overlap", "clips overlap: ", ""},
    {"NotAdjacent", "not_adjacent", "clips not adjacent: ", ""},
    {"Txn", "txn", "transaction error: ", ""},
    {"Envelope", "envelope", "envelope error: ", ""},
    {"TakeState", "take_state", "take state: ", ""},
    {"Io", "io", "io: ", ""},
    {"DuplicateCommandId", "duplicate_command_id",
     "duplicate command id (already journaled): ", ""},
    {"UnknownParameter", "unknown_parameter", "unknown parameter: ", ""},
    {"Routing", "routing", "routing: ", ""},
}};

const KindText& text_of(CommandErrorKind kind) noexcept {
    auto i = static_cast<std::size_t>(kind);
    // An out-of-range value can only come from a bad cast; render it as the last kind
    // rather than read past the table.
    return kTexts[i < kTexts.size() ? i : kTexts.size() - 1];
}

}  // namespace

std::string_view command_error_code(CommandErrorKind kind) noexcept {
    return text_of(kind).code;
}

std::string_view command_error_kind_name(CommandErrorKind kind) noexcept {
    return text_of(kind).name;
}

std::string CommandError::message() const {
    const auto& t = text_of(kind_);
    std::string out;
    // The final length is known here, so the three appends need no regrowth.
    out.reserve(t.prefix.size() + payload_.size() + t.suffix.size());
    out.append(t.prefix).append(payload_).append(t.suffix);
    return out;
}

}  // namespace velkor::timeline_core
