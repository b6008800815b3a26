#pragma once
// File operations every store of the data folder shares: a whole-file
// replacement that never leaves a half-written file, and the creation time
// of an entry as the file system keeps it.

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace velkor::foundation {

// Replaces `path` whole through a temporary file in the same folder; the
// reason when it could not (the old file then stays as it was).
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

// Seconds since 1970 at which the entry was made: its birth time where the
// file system keeps one (and `birthTime` asks for it), else its modification
// time; nullopt when it has neither. Links are not followed. The reason when
// the entry's attributes cannot be read at all.
std::expected<std::optional<double>, QString> entryCreationSeconds(const QString& path,
                                                                   bool birthTime = true);

}  // namespace velkor::foundation
