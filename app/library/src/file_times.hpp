#pragma once
// When a file of the data folder came to be, as the library dates it: the
// birth time where the file system keeps one, else the last modification (a
// copy carries neither from its source, so both are the copy's own time).
// The entry itself is asked, never what a link names.

#include <QString>

#include <expected>
#include <optional>
#include <string>

namespace velkor::library {

// Seconds since 1970; nothing inside when the file system gives neither time;
// the error's description when the entry cannot be read at all.
std::expected<std::optional<double>, std::string> fileCreationSeconds(const QString& path);
// The same with an unreadable entry counted as one without a time.
std::optional<double> creationSeconds(const QString& path);

}  // namespace velkor::library
