#pragma once
// The view model's one way to tell the person something in a toast.

#include <QString>

#include <string>

#include "velkor/foundation/toast_manager.hpp"

namespace velkor::studio::detail {

inline void toast(const std::string& text, foundation::ToastStyle style, double seconds) {
    foundation::ToastManager::shared().show(QString::fromStdString(text), style, seconds);
}

}  // namespace velkor::studio::detail
