/*
 * Replaces a file's content by writing a temporary file, syncing it to disk and renaming it over
 * the target, so a reader of the target path finds the old content or the new one, not a mix. The
 * overload taking a string wraps it as a one-shot chunk source for the overload that does the
 * work. The order matters: a rename before the fsync could leave a target with missing data after
 * a crash. A failure carries the step it happened in and that step's errno.
 */
#include "velkor/timeline_core/file_replace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velkor::timeline_core {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::error_code replace_last_error() {
    return std::error_code(errno, std::generic_category());
}

}  // namespace

void sync_dir(const std::filesystem::path& dir) {
    Fd d;
    // An empty path means the current directory; open would reject an empty string.
    d.fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0) (void)::fsync(d.fd);
}

std::expected<void, ReplaceFailure> replace_file_via(const std::filesystem::path& target,
                                                     const std::filesystem::path& tmp,
                                                     std::string_view bytes, TempMode mode) {
    bool given = false;
    return replace_file_via(
        target, tmp,
        [&]() -> std::string_view {
            // An empty chunk ends the write loop, so the second call has to return one or the same
            // bytes would be written without end.
            if (given) return {};
            given = true;
            return bytes;
        },
        mode);
}

std::expected<void, ReplaceFailure> replace_file_via(const std::filesystem::path& target,
                                                     const std::filesystem::path& tmp,
                                                     const NextChunk& next, TempMode mode) {
    using Step = ReplaceFailure::Step;
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | (mode == TempMode::Exclusive ? O_EXCL : O_TRUNC);
    Fd out;
    out.fd = ::open(tmp.c_str(), flags, 0666);
    // Nothing is unlinked here: in Exclusive mode the open fails when the name is already taken,
    // and that file is not ours to remove.
    if (out.fd < 0) return std::unexpected(ReplaceFailure{Step::Create, replace_last_error()});

    // Takes the error as an argument so that callers read errno before the close and unlink below
    // can overwrite it.
    auto fail = [&](std::error_code ec) -> std::expected<void, ReplaceFailure> {
        if (out.fd >= 0) ::close(out.fd);
        out.fd = -1;
        ::unlink(tmp.c_str());
        return std::unexpected(ReplaceFailure{Step::Write, ec});
    };

    for (std::string_view bytes = next(); !bytes.empty(); bytes = next()) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(replace_last_error());
            }
            // A write may take only part of the data: if 4 of 10 bytes go out, the next round
            // starts at offset 4 with 6 left.
            done += static_cast<std::size_t>(n);
        }
    }
    if (::fsync(out.fd) != 0) return fail(replace_last_error());
    const int closed = ::close(out.fd);
    // Cleared even when close failed, so that neither fail nor the destructor closes a descriptor
    // number that may by then belong to another file.
    out.fd = -1;
    if (closed != 0) return fail(replace_last_error());
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const auto ec = replace_last_error();
        ::unlink(tmp.c_str());
        return std::unexpected(ReplaceFailure{Step::Rename, ec});
    }
    // The rename changes a directory entry, which the file's own fsync does not cover. This step
    // is best effort: sync_dir reports nothing, and the replacement counts as done either way.
    sync_dir(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
    return {};
}

}  // namespace velkor::timeline_core
