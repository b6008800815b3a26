/*
 * Replaces files so that a reader finds either the old content or the complete new one.
 * replaceFile pulls chunks from a callback into a temporary file, flushes it and renames it over
 * the target; writeFileAtomically feeds it bytes from memory and copyFileReplacing feeds it
 * another file. A failure before the rename removes the temporary file and leaves the target as it
 * was. A separate function reads an entry's creation or modification time.
 */
#include "velkor/foundation/file_write.hpp"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace velkor::foundation {
namespace {

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

FileReplaceError failure(int code, const QString& path) {
    return {code, path + ": " + errnoText(code)};
}

// Closes the descriptor on every return path. Code that closes it by hand must set fd back to -1,
// or it would be closed twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The same order as the engine's own replacement: temporary file, write,
// fsync, close, rename, fsync of the folder. The folder's fsync is what makes
// the rename itself survive a power loss.
void syncFolder(const QByteArray& folder) {
    // Best effort: the rename has already happened, so a failure to open or sync the folder is not
    // reported.
    Fd d;
    d.fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0) (void)::fsync(d.fd);
}

// A name beside the target no other writer uses: the process and a counter,
// created exclusively, so a leftover of a crashed run is never reused.
QString temporaryNameFor(const QString& target) {
    static std::atomic<quint64> counter{0};
    const QFileInfo info(target);
    // For /d/a.txt, process 42 and counter 0 this gives /d/.a.txt.42-0.tmp. It has to be in the
    // target's folder because rename cannot cross file systems.
    return info.path() + "/." + info.fileName() + "." + QString::number(::getpid()) + "-" +
           QString::number(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

}  // namespace

std::expected<void, FileReplaceError> replaceFile(const QString& path, const NextFileChunk& next) {
    // A link is kept and the file it names replaced.
    QString target = path;
    if (const QFileInfo info(path); info.isSymLink()) target = info.symLinkTarget();
    const QByteArray nativeTarget = QFile::encodeName(target);

    struct stat existing {};
    const bool exists = ::stat(nativeTarget.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return std::unexpected(failure(EISDIR, target));
    // A rename needs write permission on the folder only, so without this check a read-only file
    // would be replaced.
    if (exists && ::access(nativeTarget.constData(), W_OK) != 0)
        return std::unexpected(failure(errno, target));

    QString tmp;
    QByteArray nativeTmp;
    Fd out;
    for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
        tmp = temporaryNameFor(target);
        nativeTmp = QFile::encodeName(tmp);
        out.fd = ::open(nativeTmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try, since each attempt draws a new counter
        // value; other errors end the call.
        if (out.fd < 0 && errno != EEXIST) return std::unexpected(failure(errno, tmp));
    }
    if (out.fd < 0) return std::unexpected(failure(EEXIST, tmp));

    auto abandon = [&](FileReplaceError e) -> std::expected<void, FileReplaceError> {
        if (out.fd >= 0) ::close(out.fd);
        out.fd = -1;
        ::unlink(nativeTmp.constData());
        return std::unexpected(std::move(e));
    };

    // The replacement is a new file, so the old permission bits are copied over: mode 0100640 &
    // 07777 gives 0640. A target that did not exist keeps 0666 less the umask.
    if (exists && ::fchmod(out.fd, existing.st_mode & 07777) != 0)
        return abandon(failure(errno, tmp));
    for (;;) {
        auto chunk = next();
        // Code 0 marks a failure of the chunk source, as opposed to an errno from the file system.
        if (!chunk) return abandon({0, chunk.error()});
        if (chunk->isEmpty()) break;
        qsizetype done = 0;
        while (done < chunk->size()) {
            // write may take only part of a chunk: if 4 of 10 bytes are taken, the next turn
            // starts at offset 4 with 6 left.
            const ssize_t n = ::write(out.fd, chunk->constData() + done, chunk->size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return abandon(failure(errno, tmp));
            }
            done += n;
        }
    }
    // The data must reach the disk before the rename, or a power loss could leave the new name on
    // incomplete content.
    if (::fsync(out.fd) != 0) return abandon(failure(errno, tmp));
    const int closed = ::close(out.fd);
    // Reset even when close failed, so that neither abandon nor the destructor closes the number
    // again.
    out.fd = -1;
    if (closed != 0) return abandon(failure(errno, tmp));
    if (::rename(nativeTmp.constData(), nativeTarget.constData()) != 0)
        return abandon(failure(errno, target));
    syncFolder(QFile::encodeName(QFileInfo(target).path()));
    return {};
}

// Returns the error text, so an empty optional means success. The source gives the bytes once and
// then an empty chunk, which ends the loop in replaceFile.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
    bool given = false;
    auto done = replaceFile(path, [&]() -> std::expected<QByteArray, QString> {
        if (given) return QByteArray();
        given = true;
        return bytes;
    });
    if (!done) return done.error().text;
    return std::nullopt;
}

std::expected<void, FileReplaceError> copyFileReplacing(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return std::unexpected(FileReplaceError{EIO, from + ": " + source.errorString()});
    return replaceFile(to, [&]() -> std::expected<QByteArray, QString> {
        QByteArray chunk = source.read(1 << 20);
        // An empty read is either the end of the file or an error; taking an error for the end
        // would install a truncated copy.
        if (chunk.isEmpty() && source.error() != QFile::NoError)
            return std::unexpected(from + ": " + source.errorString());
        return chunk;
    });
}

std::expected<std::optional<double>, QString> entryCreationSeconds(const QString& path,
                                                                   bool birthTime) {
    struct statx st {};
    const QByteArray native = QFile::encodeName(path);
    // A symbolic link is not followed: the times are those of the link itself.
    if (statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) !=
        0)
        return std::unexpected(path + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    // The mask tells which times the file system really supplied; without a birth time the
    // modification time stands in, and with neither the result is empty but not an error.
    if (birthTime && (st.stx_mask & STATX_BTIME))
        return double(st.stx_btime.tv_sec) + st.stx_btime.tv_nsec * 1e-9;
    if (st.stx_mask & STATX_MTIME) return double(st.stx_mtime.tv_sec) + st.stx_mtime.tv_nsec * 1e-9;
    return std::optional<double>{};
}

}  // namespace velkor::foundation
