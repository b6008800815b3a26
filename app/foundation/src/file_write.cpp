#include "velkor/foundation/file_write.hpp"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace velkor::foundation {

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return f.errorString();
    if (f.write(bytes) != bytes.size()) {
        QString e = f.errorString();
        f.cancelWriting();
        return e;
    }
    if (!f.commit()) return f.errorString();
    return std::nullopt;
}

std::expected<std::optional<double>, QString> entryCreationSeconds(const QString& path,
                                                                   bool birthTime) {
    struct statx st {};
    const QByteArray native = QFile::encodeName(path);
    if (statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) !=
        0)
        return std::unexpected(path + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    if (birthTime && (st.stx_mask & STATX_BTIME))
        return double(st.stx_btime.tv_sec) + st.stx_btime.tv_nsec * 1e-9;
    if (st.stx_mask & STATX_MTIME) return double(st.stx_mtime.tv_sec) + st.stx_mtime.tv_nsec * 1e-9;
    return std::optional<double>{};
}

}  // namespace velkor::foundation
