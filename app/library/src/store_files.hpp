#pragma once
// The library store's whole-file reads, shared by its sources (writes go
// through foundation::writeFileAtomically).

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace velkor::library::store_files {

// The whole file, or why it could not be read.
std::expected<QByteArray, QString> readWhole(const QString& path);

}  // namespace velkor::library::store_files
