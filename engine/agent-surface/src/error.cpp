/*
 * Turns a StudioError into the text a caller sees: a fixed code for its kind, or the command's own
 * code when the error came from timeline_core, followed by the message.
 */
#include "velkor/agent_surface/error.hpp"

#include <fmt/format.h>

namespace velkor::agent_surface {

std::string_view studio_error_code(StudioErrorKind kind) noexcept {
    switch (kind) {
        case StudioErrorKind::NotInitialized:
            return "not_initialized";
        case StudioErrorKind::InvalidArgument:
            return "invalid_argument";
        // A command error has no fixed code here; StudioError::code() answers the one kept in
        // code_ and does not ask this function.
        case StudioErrorKind::Command:
            return "";
        case StudioErrorKind::Io:
            return "io_error";
        case StudioErrorKind::Audio:
            return "audio_error";
        case StudioErrorKind::Gen:
            return "gen_error";
        case StudioErrorKind::RateLimited:
            return "rate_limited";
        case StudioErrorKind::ConfirmationRequired:
            return "confirmation_required";
        case StudioErrorKind::Unsupported:
            return "unsupported";
    }
    return "";
}

StudioError::StudioError(const timeline_core::CommandError& error)
    : kind_(Kind::Command), code_(error.code()), message_(error.message()) {}

std::string_view StudioError::code() const noexcept {
    return kind_ == Kind::Command ? std::string_view(code_) : studio_error_code(kind_);
}

// An Io error with the message "disk full" reads "[io_error] disk full".
std::string StudioError::text() const {
    return fmt::format("[{}] {}", code(), message_);
}

}  // namespace velkor::agent_surface
