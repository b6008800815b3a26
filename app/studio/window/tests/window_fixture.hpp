#pragma once
// Settings in a folder of their own, so nothing a test writes reaches the user's.
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace velkor::studio::testing {

struct ScratchSettings {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("settings.ini"); }
    std::unique_ptr<QSettings> open() const {
        return std::make_unique<QSettings>(path(), QSettings::IniFormat);
    }
};

}  // namespace velkor::studio::testing
