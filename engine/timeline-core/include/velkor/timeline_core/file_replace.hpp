#pragma once
// The one way the engine replaces a file: the new bytes go to a temporary file
// in the same folder, which is synced, closed and renamed over the target, and
// then the folder is synced so the rename survives a crash. A reader sees the
// old file or the whole new one, never a part.

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace velkor::timeline_core {

struct ReplaceFailure {
    enum class Step { Create, Write, Rename };
    Step step = Step::Create;
    std::error_code error;  // what the system said
};

enum class TempMode {
    Truncate,   // a fixed temporary name: a leftover is overwritten
    Exclusive,  // a unique temporary name: fails with EEXIST when it exists
};

// Writes `bytes` to `tmp` (mode 0666 before the umask), syncs and closes it,
// renames it over `target`, then sync_dir of the target's folder. The target
// is unchanged unless the rename happened. A failed write removes `tmp`.
std::expected<void, ReplaceFailure> replace_file_via(const std::filesystem::path& target,
                                                     const std::filesystem::path& tmp,
                                                     std::string_view bytes, TempMode mode);

// The same with the bytes given chunk by chunk, so that a large file need not
// be held whole: `next` is called until it returns an empty chunk; each chunk
// is written before `next` is called again.
using NextChunk = std::function<std::string_view()>;
std::expected<void, ReplaceFailure> replace_file_via(const std::filesystem::path& target,
                                                     const std::filesystem::path& tmp,
                                                     const NextChunk& next, TempMode mode);

// Opens the folder, syncs it and closes it; every failure is ignored.
void sync_dir(const std::filesystem::path& dir);

}  // namespace velkor::timeline_core
