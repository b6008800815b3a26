#pragma once
// Every Qt warning a test failure, except the offscreen platform's note that
// it cannot pass a window's size limits on: the widget file panel sets them,
// and the platform under test has no window manager to give them to.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

namespace velkor::studio {

inline void picker_tests_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

}  // namespace velkor::studio
