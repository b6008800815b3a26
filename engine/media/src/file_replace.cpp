#include "velkor/media/file_replace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace velkor::media {
namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
    static std::atomic<std::uint64_t> counter{0};
    const auto n = counter.fetch_add(1, std::memory_order_relaxed);
    auto name = path.filename().string() + "." + std::to_string(::getpid()) + "-" +
                std::to_string(n) + ".tmp";
    return path.parent_path() / name;
}

std::expected<void, MediaError> replace_file(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes) {
    std::filesystem::path tmp;
    Fd out;
    // O_EXCL: a name that happens to exist (a leftover of a crashed process) is never reused.
    for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
        tmp = temporary_path_for(path);
        out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd < 0 && errno != EEXIST)
            return std::unexpected(MediaError::create(tmp.string(), errno_text(errno)));
    }
    if (out.fd < 0) return std::unexpected(MediaError::create(tmp.string(), errno_text(EEXIST)));

    auto fail = [&](MediaError err) -> std::expected<void, MediaError> {
        ::close(out.fd);
        out.fd = -1;
        ::unlink(tmp.c_str());
        return std::unexpected(std::move(err));
    };

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(MediaError::write(tmp.string(), errno_text(errno)));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(out.fd) != 0) return fail(MediaError::write(tmp.string(), errno_text(errno)));
    if (::close(out.fd) != 0) {
        out.fd = -1;
        const int err = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(MediaError::write(tmp.string(), errno_text(err)));
    }
    out.fd = -1;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(MediaError::rename(tmp.string(), path.string(), errno_text(err)));
    }
    // The rename itself lives in the folder; sync it so the new name survives a crash.
    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    Fd d;
    d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0) ::fsync(d.fd);
    return {};
}

}  // namespace velkor::media
