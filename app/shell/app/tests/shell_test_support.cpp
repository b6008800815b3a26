#include "shell_test_support.hpp"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"

namespace shell_test {

QStringList& warnings() {
    static QStringList w;
    return w;
}

namespace {
// Noise of the platform, not of this program: no sound card or tray here.
bool platform_noise(const QString& m) {
    return m.contains("ALSA") || m.contains("does not support raise") ||
           m.contains("QStandardPaths") || m.contains("propagateSizeHints") ||
           m.contains("MIDI unavailable");
}

void handler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (platform_noise(msg)) return;
    warnings() << msg;
    ADD_FAILURE() << "Qt warning: " << msg.toStdString();
}
}  // namespace

void install_warning_trap() {
    qInstallMessageHandler(handler);
}

void run_out_shared_toast(velkor::foundation::VirtualScheduler& clock) {
    const auto& toast = velkor::foundation::ToastManager::shared().currentToast();
    // Its timer was set when it was shown, so it falls due within its seconds from now.
    if (toast && std::isfinite(toast->seconds)) clock.advance(std::max(0.0, toast->seconds));
}

}  // namespace shell_test
