#pragma once
// Small helpers shared by the package sources: system failures as command errors.

#include <cerrno>
#include <expected>
#include <system_error>

#include "velkor/timeline_core/error.hpp"

namespace velkor::timeline_core::package_detail {

inline std::unexpected<CommandError> io(const std::error_code& ec) {
    return command_failure(CommandErrorKind::Io, ec.message());
}

// The error of the last failed system call.
inline std::error_code last_error() {
    return std::error_code(errno, std::generic_category());
}

}  // namespace velkor::timeline_core::package_detail
