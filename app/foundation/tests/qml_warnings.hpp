#pragma once
#include <QString>
#include <QStringList>

namespace velkor::foundation::testing {
// Every warning Qt or QML reports fails the running test.
void install_warning_trap();
QStringList& warnings();
}  // namespace velkor::foundation::testing
