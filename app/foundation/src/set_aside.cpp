/*
 * Copies a file to a neighbour named after the given time in UTC, leaving the original in place,
 * and returns the new path or an error text.
 */
#include "velkor/foundation/set_aside.hpp"

#include <QFile>
#include <QTimeZone>

namespace velkor::foundation {

std::expected<QString, QString> setAsideUnreadable(const QString& path, const QDateTime& now) {
    const QString target =
        path + ".unreadable-" + now.toTimeZone(QTimeZone::utc()).toString("yyyyMMdd-HHmmss");
    QFile source(path);
    // QFile::copy does not overwrite, so a second call for the same second fails and keeps the
    // first copy.
    if (!source.copy(target))
        return std::unexpected("could not copy " + path + " to " + target + ": " +
                               source.errorString());
    return target;
}

}  // namespace velkor::foundation
