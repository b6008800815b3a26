#pragma once
// The one error of every studio host and engine operation: nine cases with
// stable snake-case codes, shown as "[code] message". Codes and texts live in
// error.cpp and nowhere else.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/error.hpp"

namespace velkor::agent_surface {

// Declared order is part of the contract (the boundary tags count from 1).
enum class StudioErrorKind : std::uint8_t {
    NotInitialized,
    InvalidArgument,
    Command,
    Io,
    Audio,
    Gen,
    RateLimited,
    ConfirmationRequired,
    Unsupported,
};

inline constexpr std::size_t kStudioErrorKindCount = 9;

class StudioError {
  public:
    using Kind = StudioErrorKind;

    static StudioError not_initialized(std::string message) {
        return {Kind::NotInitialized, {}, std::move(message)};
    }
    static StudioError invalid_argument(std::string message) {
        return {Kind::InvalidArgument, {}, std::move(message)};
    }
    // A command refused by the project model or the session, keeping its code.
    static StudioError command(std::string code, std::string message) {
        return {Kind::Command, std::move(code), std::move(message)};
    }
    static StudioError io(std::string message) { return {Kind::Io, {}, std::move(message)}; }
    static StudioError io(const std::error_code& cause) { return io(cause.message()); }
    static StudioError io(const nlohmann::json::exception& cause) { return io(cause.what()); }
    static StudioError audio(std::string message) { return {Kind::Audio, {}, std::move(message)}; }
    static StudioError gen(std::string message) { return {Kind::Gen, {}, std::move(message)}; }
    static StudioError rate_limited(std::string message) {
        return {Kind::RateLimited, {}, std::move(message)};
    }
    static StudioError confirmation_required(std::string message) {
        return {Kind::ConfirmationRequired, {}, std::move(message)};
    }
    static StudioError unsupported(std::string message) {
        return {Kind::Unsupported, {}, std::move(message)};
    }

    // Command with the command error's code and its display text.
    StudioError(
        const timeline_core::CommandError& error);  // NOLINT: converts like the boundary does

    Kind kind() const noexcept { return kind_; }
    // The code carried by a Command error, the case's fixed code otherwise.
    std::string_view code() const noexcept;
    const std::string& message() const noexcept { return message_; }
    // "[{code}] {message}".
    std::string text() const;

    friend bool operator==(const StudioError&, const StudioError&) = default;

  private:
    StudioError(Kind kind, std::string code, std::string message)
        : kind_(kind), code_(std::move(code)), message_(std::move(message)) {}

    Kind kind_;
    std::string code_;  // Command only
    std::string message_;
};

// The fixed code of a case ("not_initialized", ...); empty for Command, whose
// code travels with each error.
std::string_view studio_error_code(StudioErrorKind kind) noexcept;

}  // namespace velkor::agent_surface
