#pragma once
// "Open Microphone Settings": the desktop's sound settings, started detached
// with fixed arguments, behind a seam the tests replace.

#include <QString>
#include <QStringList>

#include <functional>

namespace velkor::studio {

inline constexpr const char* kNoSoundSettings = "No sound settings program was found.";

struct StudioSoundSettingsSeam {
    // The program's path, empty when it is not installed (QStandardPaths).
    std::function<QString(const QString& program)> findExecutable;
    // Starts it detached; false when it did not start (QProcess).
    std::function<bool(const QString& path, const QStringList& arguments)> startDetached;
};
// Installs `seam` (the real one when both members are empty).
void install_sound_settings_seam(StudioSoundSettingsSeam seam);

// Starts the first of "gnome-control-center sound" and "pavucontrol" that is
// installed and starts; with none, the warning toast kNoSoundSettings for
// 3 s. True when a program was started.
bool open_sound_settings();

}  // namespace velkor::studio
