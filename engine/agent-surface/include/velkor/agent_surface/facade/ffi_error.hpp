#pragma once
// The error as the engine boundary hands it out: the same nine cases as
// `StudioError`, identified on the wire by their position counted from 1.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/agent_surface/error.hpp"

namespace velkor::agent_surface {

class FfiError {
  public:
    using Kind = StudioErrorKind;

    // Case for case, message unchanged; a Command error keeps its code.
    FfiError(StudioError error)  // NOLINT: the boundary converts implicitly
        : kind_(error.kind()),
          code_(error.kind() == Kind::Command ? std::string(error.code()) : std::string()),
          message_(error.message()) {}

    Kind kind() const noexcept { return kind_; }
    // 1 (NotInitialized) to 9 (Unsupported).
    std::int32_t tag() const noexcept { return static_cast<std::int32_t>(kind_) + 1; }
    std::string_view code() const noexcept {
        return kind_ == Kind::Command ? std::string_view(code_) : studio_error_code(kind_);
    }
    const std::string& message() const noexcept { return message_; }
    // "[{code}] {message}", as the host error's text.
    std::string text() const;

    friend bool operator==(const FfiError&, const FfiError&) = default;

  private:
    Kind kind_;
    std::string code_;  // Command only
    std::string message_;
};

// The wire form: a 4-byte big-endian signed tag, then the case's strings
// (Command: code, then message; every other case: message), each a 4-byte
// big-endian signed byte length followed by the UTF-8 bytes. Throws
// std::length_error for a string too long for its length field.
std::vector<std::uint8_t> lower_ffi_error(const FfiError& error);

}  // namespace velkor::agent_surface
