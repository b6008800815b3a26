#pragma once
// The library store's whole-file reads and its removal of an audio file,
// shared by its sources (writes go through foundation::writeFileAtomically).

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>
#include <string>

namespace velkor::library::store_files {

// The whole file, or why it could not be read.
std::expected<QByteArray, QString> readWhole(const QString& path);

// What became of a record's audio file asked to go; on any thread.
struct Removal {
    enum Kind {
        removed,
        // Not there, or a name that is not a file of the audio folder (left alone).
        passed,
        // There still: the record stays.
        failed,
    } kind = passed;
    // Why it was passed over or failed.
    std::string why;
};
// Deletes only an entry strictly inside `audioDirectory`, and of those only a
// regular file or a link (the link itself).
Removal removeAudioFile(const QString& audioDirectory, const std::string& fileName);

}  // namespace velkor::library::store_files
