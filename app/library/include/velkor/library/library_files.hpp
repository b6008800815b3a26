#pragma once
// The file work under the library's import and organisation, without the
// store: the walk of the audio folder, the cleaning of a title into a file
// name and the move that never replaces a file.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace velkor::library {

// The WAV, MP3 and FLAC entries (by extension, any letter case) at any depth
// under `audioDirectory`, hidden ones included, in walk order. Links to
// folders are not followed, so a link loop ends the walk like any file; every
// path beginning with `stagingDirectory` (plain text, no separator added) is
// left out. Nothing when the folder cannot be listed.
QStringList collectAudioFiles(const QString& audioDirectory, const QString& stagingDirectory);

// A title as a file name: "/" and ":" become "-"; "?", "*", '"', "<", ">" and
// "|" are dropped; nothing else changes.
std::string cleanTrackTitle(std::string title);

// Renames `from` to `to`, failing when anything stands at `to` (a dangling
// link too). Where the file system refuses an exclusive rename, a hard link
// then the removal of the old name. Never copies. The failure's description.
std::optional<std::string> moveFileWithoutReplacing(const QString& from, const QString& to);

// The folder a typed artist or album name addresses: `parent/name` only when
// that path, cleaned of "." and "..", lies strictly inside `parent` ("", ".",
// ".." and "../x" address none; "a/b" names nested folders).
std::optional<QString> childFolder(const QString& parent, const QString& name);

// Whole-string equality under canonical equivalence (NFC forms compared).
bool sameName(const QString& a, const QString& b);
// The same for stored names, without a conversion for most (a walk of every
// record compares one per record).
bool sameStoredName(const std::string& a, const std::string& b);

}  // namespace velkor::library
