/*
 * Looks up a path's creation time, with or without the error text of a failure.
 */
#include "file_times.hpp"

#include "velkor/foundation/file_write.hpp"

namespace velkor::library {

std::expected<std::optional<double>, std::string> fileCreationSeconds(const QString& path) {
    auto seconds = foundation::entryCreationSeconds(path);
    if (!seconds) return std::unexpected(seconds.error().toStdString());
    return *seconds;
}

std::optional<double> creationSeconds(const QString& path) {
    auto seconds = foundation::entryCreationSeconds(path);
    // A failed read and an absent time look the same to the caller.
    return seconds ? *seconds : std::nullopt;
}

}  // namespace velkor::library
