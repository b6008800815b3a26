/*
 * Writes a file so that its destination changes in one step. Data passes through a memory buffer
 * into a temporary file beside the destination, and commit() flushes, syncs, closes and renames
 * it, in that order. The other methods need a successful open() first. Every failing system call
 * is turned into the system's text, and an object destroyed before its commit succeeded takes its
 * temporary file with it. The free functions at the end do the rename and folder work and need no
 * StagedFile.
 */
#include "staged_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "velkor/media/file_replace.hpp"

namespace velkor::render::detail {
namespace {
constexpr std::size_t kBufferBytes = 1 << 16;
}

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::filesystem::path staging_path_for(const std::filesystem::path& dest) {
    return media::temporary_path_for(dest);
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tmp_.empty()) ::unlink(tmp_.c_str());
}

std::expected<void, std::string> StagedFile::open(const std::filesystem::path& dest) {
    dest_ = dest;
    // O_EXCL: a leftover of a crashed process is never reused.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Each attempt asks for a new name, so an EEXIST on one name leads to another try; any
        // other error ends the loop at once.
        tmp_ = staging_path_for(dest);
        fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        if (errno != EEXIST) {
            const int err = errno;
            // With tmp_ empty the destructor unlinks nothing, so a file that this object did not
            // create is left alone.
            tmp_.clear();
            return std::unexpected(errno_text(err));
        }
    }
    if (fd_ < 0) {
        tmp_.clear();
        return std::unexpected(errno_text(EEXIST));
    }
    buf_.reserve(kBufferBytes);
    return {};
}

std::expected<void, std::string> StagedFile::flush() {
    std::size_t done = 0;
    // write() may take fewer bytes than offered, so the loop goes on from `done`; EINTR just
    // repeats the call.
    while (done < buf_.size()) {
        const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    buf_.clear();
    return {};
}

void StagedFile::sync_data() noexcept {
    if (fd_ >= 0 && ::fdatasync(fd_) != 0) {
        int none = 0;
        // The exchange succeeds only while the stored value is 0, so the first failure is kept and
        // later ones do not replace it.
        sync_error_.compare_exchange_strong(none, errno);
    }
}

std::expected<void, std::string> StagedFile::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (n >= kBufferBytes) {
        // A large piece goes to the file as it is, after what is buffered, without a copy.
        if (auto r = flush(); !r) return r;
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(errno_text(errno));
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return {};
    }
    while (n > 0) {
        // Room is never 0 here, because a buffer that becomes full is flushed below. With 65,000
        // bytes buffered, a write of 1,000 puts in 536, flushes, then buffers the other 464.
        const std::size_t room = kBufferBytes - buf_.size();
        const std::size_t take = n < room ? n : room;
        buf_.insert(buf_.end(), p, p + take);
        p += take;
        n -= take;
        if (buf_.size() == kBufferBytes) {
            if (auto r = flush(); !r) return r;
        }
    }
    return {};
}

std::expected<void, std::string> StagedFile::write_at(std::uint64_t offset, const void* data,
                                                      std::size_t n) {
    // Buffered bytes belong at the current file position, so they go out first; pwrite() then
    // leaves that position alone and later writes still append.
    if (auto r = flush(); !r) return r;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_text(errno));
        }
        done += static_cast<std::size_t>(w);
    }
    return {};
}

std::expected<void, std::string> StagedFile::commit_as(const std::filesystem::path& dest) {
    dest_ = dest;
    return commit();
}

std::expected<void, std::string> StagedFile::commit() {
    if (const int err = sync_error_.load(); err != 0) return std::unexpected(errno_text(err));
    if (auto r = flush(); !r) return r;
    if (::fsync(fd_) != 0) return std::unexpected(errno_text(errno));
    const int fd = fd_;
    // Cleared before close() so that the destructor cannot close the same descriptor number again,
    // even when close() reports an error.
    fd_ = -1;
    if (::close(fd) != 0) return std::unexpected(errno_text(errno));
    if (auto r = rename_into_place(tmp_, dest_); !r) return r;
    // Set only after the rename; on each earlier return the destructor still removes the temporary
    // file.
    committed_ = true;
    return {};
}

std::expected<void, std::string> sync_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno_text(errno));
    const int rc = ::fsync(fd);
    // Saved before close(), which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (rc != 0) return std::unexpected(errno_text(err));
    return {};
}

// The result depends on the rename alone: once it has succeeded, a folder that cannot be opened or
// synced does not turn it into an error.
std::expected<void, std::string> rename_into_place(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno_text(errno));
    // The new name lives in the folder; sync it so it survives a crash.
    const auto dir = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return {};
}

std::expected<void, std::string> make_parent_dirs(const std::filesystem::path& path,
                                                  std::filesystem::path& failed) {
    const auto parent = path.parent_path();
    // A bare file name has no parent to create. Folders that already exist are no error either,
    // and `failed` is touched only on failure.
    if (parent.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
        failed = parent;
        return std::unexpected(ec.message());
    }
    return {};
}

}  // namespace velkor::render::detail
