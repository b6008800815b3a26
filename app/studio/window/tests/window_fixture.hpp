#pragma once
// Defaults in a folder of their own, so nothing a test writes reaches the user's.
#include <QTemporaryDir>

#include <memory>

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::studio::testing {

struct ScratchSettings {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("settings.ini"); }
    std::unique_ptr<foundation::SettingsDefaults> open() const {
        return std::make_unique<foundation::SettingsDefaults>(path());
    }
};

}  // namespace velkor::studio::testing
