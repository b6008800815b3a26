#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>

#include "velkor/media/error.hpp"

namespace velkor::media {

// Replaces (or creates) a file so that a reader sees either the old or the whole new content:
// the bytes go to a temporary file of a name of its own in the same folder, which is synced,
// renamed onto the path, and the folder synced. On failure the temporary file is removed and the
// old file is left as it was. Errors are of the Io case.
std::expected<void, MediaError> replace_file(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes);

// The same with the bytes given chunk by chunk, so that a large file need not be held whole:
// `next` is called until it returns an empty chunk, and only once the temporary file is open.
std::expected<void, MediaError> replace_file(
    const std::filesystem::path& path, const std::function<std::span<const std::uint8_t>()>& next);

// A temporary name beside `path`, unique within this process and across processes:
// "<file name>.<pid>-<counter>.tmp".
std::filesystem::path temporary_path_for(const std::filesystem::path& path);

}  // namespace velkor::media
