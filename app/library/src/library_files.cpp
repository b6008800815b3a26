/*
 * Gives the import and the file organisation their shared rules for files and names: which files
 * below a folder count as audio, what a title may bring into a file name, how a file moves without
 * replacing another, and when two names are equal. The functions keep no state between calls.
 * Failures come back as values: an absent result means success from the move, but a refusal from
 * childFolder.
 */
#include "velkor/library/library_files.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace velkor::library {

namespace {

// Only the text after the last dot counts: "a.b.FLAC" is audio, "a.wav.part" is not.
bool isAudioSuffix(QStringView fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return false;
    const QStringView ext = fileName.mid(dot + 1);
    return ext.compare(u"wav", Qt::CaseInsensitive) == 0 ||
           ext.compare(u"mp3", Qt::CaseInsensitive) == 0 ||
           ext.compare(u"flac", Qt::CaseInsensitive) == 0;
}

std::string moveFailure(const QString& from, const QString& to, int err) {
    return from.toStdString() + " to " + to.toStdString() + ": " +
           std::error_code(err, std::generic_category()).message();
}

}  // namespace

QStringList collectAudioFiles(const QString& audioDirectory, const QString& stagingDirectory) {
    QStringList out;
    const QString audio = QDir::cleanPath(audioDirectory);
    // A folder that is missing gives an empty list, not an error.
    if (!QFileInfo(audio).isDir()) return out;
    QString staging = stagingDirectory;
    while (staging.endsWith(u'/'))
        staging.chop(1);
    // No FollowSymlinks: a link to a folder is an entry, never a way in.
    QDirIterator it(audio, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(staging)) continue;
        if (isAudioSuffix(QStringView(path).mid(path.lastIndexOf(u'/') + 1))) out.push_back(path);
    }
    return out;
}

std::string cleanTrackTitle(std::string title) {
    // Separators become dashes so that words stay apart, while the characters below are dropped:
    // "Day/Night: Why?" becomes "Day-Night- Why". Going byte by byte is fine for UTF-8, whose
    // multi-byte characters contain no ASCII bytes.
    for (char& c : title)
        if (c == '/' || c == ':') c = '-';
    std::erase_if(title, [](char c) {
        return c == '?' || c == '*' || c == '"' || c == '<' || c == '>' || c == '|';
    });
    return title;
}

std::optional<std::string> moveFileWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    const int refused = errno;
    // Only these codes say that the flag or call is unsupported. Others, such as EEXIST for a name
    // already taken, are real refusals and must not reach the fallback.
    if (refused != EINVAL && refused != ENOSYS && refused != ENOTSUP)
        return moveFailure(from, to, refused);
    // A file system without the exclusive rename: a second name fails on an
    // existing one just the same, then the first name goes.
    if (::link(a.constData(), b.constData()) != 0) return moveFailure(from, to, errno);
    // If the old name cannot be removed, the new one is taken back, so the file does not stay
    // under two names. errno is saved first because the second unlink may overwrite it.
    if (::unlink(a.constData()) != 0) {
        const int err = errno;
        ::unlink(b.constData());
        return moveFailure(from, to, err);
    }
    return std::nullopt;
}

std::optional<QString> childFolder(const QString& parent, const QString& name) {
    const QString base = QDir::cleanPath(parent);
    const QString joined = QDir::cleanPath(base + "/" + name);
    // Compared after cleaning: below "/m/Audio", the name "../x" gives "/m/x" and "." gives the
    // parent itself, and both are refused. This looks at text only; links are not resolved.
    if (joined == base || !joined.startsWith(base + "/")) return std::nullopt;
    return joined;
}

bool sameName(const QString& a, const QString& b) {
    // An accented letter may be stored as one code point or as a letter plus a combining mark;
    // form C makes both equal. Case still counts.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameStoredName(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // An ASCII text is its own canonical form.
    const auto ascii = [](const std::string& x) {
        return std::all_of(x.begin(), x.end(), [](char c) { return (unsigned char)(c) < 0x80; });
    };
    // Settles most unequal pairs of plain names without converting them, which matters because the
    // renames compare every record that has an artist.
    if (ascii(a) && ascii(b)) return false;
    return sameName(QString::fromStdString(a), QString::fromStdString(b));
}

}  // namespace velkor::library
