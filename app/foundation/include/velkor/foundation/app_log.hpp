#pragma once
// The interface's level-tagged lines: "[INFO] " or "[ERROR] ", the message,
// a line break, in one write to the standard error.

#include <string>
#include <type_traits>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::foundation::AppLog {

// The message may be given as text or as a callable that makes it, run once.
template <class M>
std::string text_of(M&& message) {
    if constexpr (std::is_invocable_v<M>)
        return std::string(message());
    else
        return std::string(std::forward<M>(message));
}

template <class M>
void info(M&& message) {
    log_line("[INFO] " + text_of(std::forward<M>(message)));
}

template <class M>
void error(M&& message) {
    log_line("[ERROR] " + text_of(std::forward<M>(message)));
}

}  // namespace velkor::foundation::AppLog
