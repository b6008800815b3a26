#include "file_times.hpp"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace velkor::library {

std::expected<std::optional<double>, std::string> fileCreationSeconds(const QString& path) {
    struct statx st {};
    const QByteArray native = QFile::encodeName(path);
    if (statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) !=
        0)
        return std::unexpected(path.toStdString() + ": " +
                               std::error_code(errno, std::generic_category()).message());
    if (st.stx_mask & STATX_BTIME) return double(st.stx_btime.tv_sec) + st.stx_btime.tv_nsec * 1e-9;
    if (st.stx_mask & STATX_MTIME) return double(st.stx_mtime.tv_sec) + st.stx_mtime.tv_nsec * 1e-9;
    return std::optional<double>();
}

std::optional<double> creationSeconds(const QString& path) {
    auto seconds = fileCreationSeconds(path);
    return seconds ? *seconds : std::nullopt;
}

}  // namespace velkor::library
