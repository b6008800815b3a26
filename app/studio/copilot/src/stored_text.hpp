#pragma once

#include <string>

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::studio_copilot::detail {

// The dock's and the form's settings are plain strings in the app defaults.
inline std::string stored_text(const char* key, std::string fallback = {}) {
    auto v = foundation::app_defaults().stringValue(QString::fromLatin1(key));
    return v ? v->toStdString() : fallback;
}

}  // namespace velkor::studio_copilot::detail
