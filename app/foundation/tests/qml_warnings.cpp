/*
 * Turns each Qt message other than debug and info into a failure of the running test, and keeps
 * its text in one process-wide list.
 */
#include "qml_warnings.hpp"

#include <gtest/gtest.h>

#include <QtGlobal>

namespace velkor::foundation::testing {

QStringList& warnings() {
    static QStringList list;
    return list;
}

namespace {
void trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    warnings().append(text);
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}
}  // namespace

void install_warning_trap() {
    qInstallMessageHandler(trap);
}

}  // namespace velkor::foundation::testing
