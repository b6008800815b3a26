#pragma once
// Keeps a stored file that this version cannot read before anything replaces
// it: otherwise its only copy would be a rolling backup, pruned within minutes.

#include <QDateTime>
#include <QString>

#include <expected>

namespace velkor::foundation {

// Copies `path` to "<path>.unreadable-<yyyyMMdd-HHmmss in UTC at `now`>" in the
// same folder (never pruned by anyone) and returns the copy's path, or the
// reason the copy failed. An existing copy of that name is not replaced.
std::expected<QString, QString> setAsideUnreadable(const QString& path, const QDateTime& now);

}  // namespace velkor::foundation
