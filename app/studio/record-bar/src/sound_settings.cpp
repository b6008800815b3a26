/*
 * Opens the desktop's sound settings by trying known programs in order of preference. Lookup and
 * launch go through a replaceable pair of functions, so a test can stand in for both. When no
 * candidate starts, a warning toast is shown and the caller gets false.
 */
#include "velkor/studio/record_bar/sound_settings.hpp"

#include <QProcess>
#include <QStandardPaths>

#include <utility>

#include "velkor/foundation/toast_manager.hpp"

namespace velkor::studio {

namespace {

StudioSoundSettingsSeam real_seam() {
    return {[](const QString& program) { return QStandardPaths::findExecutable(program); },
            [](const QString& path, const QStringList& args) {
                return QProcess::startDetached(path, args);
            }};
}

StudioSoundSettingsSeam& seam() {
    static StudioSoundSettingsSeam s = real_seam();
    return s;
}

}  // namespace

void install_sound_settings_seam(StudioSoundSettingsSeam s) {
    // A seam with both functions empty restores the real one. With just one missing it is kept,
    // and open_sound_settings() then counts that step as failed.
    if (!s.findExecutable && !s.startDetached) s = real_seam();
    seam() = std::move(s);
}

bool open_sound_settings() {
    struct Candidate {
        const char* program;
        QStringList arguments;
    };
    const Candidate candidates[] = {{"gnome-control-center", {QStringLiteral("sound")}},
                                    {"pavucontrol", {}}};
    auto& s = seam();
    for (const auto& c : candidates) {
        const QString path =
            s.findExecutable ? s.findExecutable(QString::fromLatin1(c.program)) : QString();
        if (path.isEmpty()) continue;
        // A program that is found but fails to start does not end the search; the next candidate
        // is tried.
        if (s.startDetached && s.startDetached(path, c.arguments)) return true;
    }
    foundation::ToastManager::shared().show(QString::fromLatin1(kNoSoundSettings),
                                            foundation::ToastStyle::Warning, 3);
    return false;
}

}  // namespace velkor::studio
