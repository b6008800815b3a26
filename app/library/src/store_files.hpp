#pragma once
// The library store's whole-file reads and atomic writes, shared by its
// sources.

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace velkor::library::store_files {

// The whole file, or why it could not be read.
std::expected<QByteArray, QString> readWhole(const QString& path);
// Replaces `path` whole through a temporary file in the same folder; the
// reason on failure.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);

}  // namespace velkor::library::store_files
