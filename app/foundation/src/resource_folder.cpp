/*
 * Finds the installed data folder relative to the program: a program in /usr/bin gets
 * /usr/share/velkor, if that is a folder.
 */
#include "velkor/foundation/resource_folder.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velkor::foundation {

std::optional<QString> installedResourceFolder() {
    // applicationDirPath() needs an application object.
    if (!QCoreApplication::instance()) return std::nullopt;
    const QString share =
        QDir(QCoreApplication::applicationDirPath() + "/../share/velkor").absolutePath();
    if (!QFileInfo(share).isDir()) return std::nullopt;
    return share;
}

}  // namespace velkor::foundation
