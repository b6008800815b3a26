#pragma once
// File operations every store of the data folder shares: a whole-file
// replacement that never leaves a half-written file, and the creation time
// of an entry as the file system keeps it.

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace velkor::foundation {

// Why a replacement did not happen: the system's error number (0 when the
// reason is not the system's, e.g. a source that gave out) and its text.
struct FileReplaceError {
    int code = 0;
    QString text;
};

// The next chunk of a replacement's content; an empty one ends it, a reason
// abandons the replacement.
using NextFileChunk = std::function<std::expected<QByteArray, QString>()>;

// The one way the interface replaces a file: the content goes to a temporary
// file in the target's folder, which is synced, renamed over the target, and
// the folder synced, so after a crash or a power loss the target is either
// the old file or the whole new one. An existing target keeps its permission
// bits; a link is followed and the file it names replaced. On any failure the
// temporary file is removed and the old file stays as it was.
std::expected<void, FileReplaceError> replaceFile(const QString& path, const NextFileChunk& next);

// Replaces `path` whole with `bytes` as replaceFile() does; the reason when it could not.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

// Replaces `to` whole with a copy of `from` as replaceFile() does.
std::expected<void, FileReplaceError> copyFileReplacing(const QString& from, const QString& to);

// Seconds since 1970 at which the entry was made: its birth time where the
// file system keeps one (and `birthTime` asks for it), else its modification
// time; nullopt when it has neither. Links are not followed. The reason when
// the entry's attributes cannot be read at all.
std::expected<std::optional<double>, QString> entryCreationSeconds(const QString& path,
                                                                   bool birthTime = true);

}  // namespace velkor::foundation
