#pragma once
// The one error type of the project core: a kind plus a payload text.
// Codes and message texts live in error.cpp and nowhere else.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velkor::timeline_core {

// Declared order is part of the contract (the index is the kind's position).
enum class CommandErrorKind : std::uint8_t {
    UnknownTrack,
    UnknownClip,
    UnknownSource,
    DuplicateId,
    InvalidParams,
    OutOfRange,
    TrackNotEmpty,
    UnknownCommand,
    SchemaViolation,
    UnknownSection,
    UnknownMarker,
    UnknownAutoPoint,
    UnknownNote,
    UnknownDevice,
    UnknownTake,
    Overlap,
    NotAdjacent,
    Txn,
    Envelope,
    TakeState,
    Io,
    DuplicateCommandId,
    UnknownParameter,
    Routing,
};

inline constexpr std::size_t kCommandErrorKindCount = 24;

// Snake-case code as the tool surface reports it ("unknown_autopoint").
std::string_view command_error_code(CommandErrorKind kind) noexcept;
// The kind's name as it appears in diagnostics ("UnknownAutoPoint").
std::string_view command_error_kind_name(CommandErrorKind kind) noexcept;

class CommandError {
  public:
    using Kind = CommandErrorKind;

    CommandError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind() const noexcept { return kind_; }
    // What the raising code put there: the offending id for the Unknown* kinds,
    // a sentence for the others.
    const std::string& payload() const noexcept { return payload_; }
    std::string_view code() const noexcept { return command_error_code(kind_); }
    std::string_view kind_name() const noexcept { return command_error_kind_name(kind_); }
    // The message template of the kind with the payload filled in; never fails.
    std::string message() const;

    friend bool operator==(const CommandError&, const CommandError&) = default;

  private:
    Kind kind_;
    std::string payload_;
};

// Shorthand for the failing branch of a std::expected<T, CommandError>.
inline std::unexpected<CommandError> command_failure(CommandErrorKind kind, std::string payload) {
    return std::unexpected(CommandError(kind, std::move(payload)));
}

}  // namespace velkor::timeline_core
