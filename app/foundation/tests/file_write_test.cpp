/*
 * Exercises the three ways of replacing a file: whole bytes, chunks from a source, and a copy of
 * another file. Each test works in its own temporary folder, puts known content there, runs a
 * replacement, then reads back both the target and the folder's listing. The listing matters as
 * much as the content, since a leftover temporary file shows only there. A source is a callable
 * asked again and again for the next part: an empty array ends it, and an unexpected value aborts
 * the replacement.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "velkor/foundation/file_write.hpp"

// What a replacement promises and a test can see: the content exact, the old
// file whole after any failure, nothing of the attempt left in the folder.
// That the file and the folder are handed to the disk in the right order
// (the two fsyncs) is file_sync_test.cpp's.

namespace file_write_test {

using velkor::foundation::copyFileReplacing;
using velkor::foundation::replaceFile;
using velkor::foundation::writeFileAtomically;

// A file that can't be opened reads as empty, so an empty result alone does not prove the file
// exists. Tests of empty content check existence and size separately.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertions return from this helper only. A failed put marks the test as failed, but the
// caller carries on. The bytes are flushed when `f` goes out of scope.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Hidden and system entries are included so that a temporary file with a leading dot is listed
// too. QDir sorts by name by default, so expected lists are written in alphabetical order.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

TEST(FileReplace, WritesTheBytesExactlyAndLeavesOnlyTheTarget) {
    QTemporaryDir dir;
    const QString path = dir.filePath("library.json");
    put(path, "old and longer than the new content");
    // The explicit length keeps the bytes after the embedded zero. The escapes make 11 bytes, and
    // the twelfth is the literal's own terminator, so the content also ends in a zero.
    const QByteArray bytes("{\"a\":1}\n\0\x01\xff", 12);
    EXPECT_EQ(writeFileAtomically(path, bytes), std::nullopt);
    EXPECT_EQ(contentOf(path), bytes);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"library.json"});

    // Many chunks, the first file of its name, and an empty file.
    QByteArray big;
    // The values repeat every 256 bytes, and 100000 is no multiple of 256, so neighbouring chunks
    // begin at different values and one that is dropped or doubled shows in the comparison.
    for (int i = 0; i < 3 * 1024 * 1024; ++i) big.append(char(i * 7));
    int at = 0;
    auto done = replaceFile(dir.filePath("big.bin"), [&]() -> std::expected<QByteArray, QString> {
        // 3145728 bytes come out as 31 parts of 100000 and one of 45728. The next call starts at
        // the end, where mid() gives an empty array, and that ends the content.
        const QByteArray part = big.mid(at, 100000);
        at += int(part.size());
        return part;
    });
    ASSERT_TRUE(done) << done.error().text.toStdString();
    EXPECT_EQ(contentOf(dir.filePath("big.bin")), big);
    EXPECT_EQ(writeFileAtomically(path, QByteArray()), std::nullopt);
    EXPECT_TRUE(QFileInfo(path).exists());
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"big.bin", "library.json"}));
}

TEST(FileReplace, KeepsTheTargetsPermissionsAndFollowsALink) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    put(path, "old");
    // 0640 differs from both the 0600 of a private temporary file and the 0644 a new file gets
    // under the common umask, so a mode that was not carried over is noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_EQ(writeFileAtomically(path, "new"), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A rename onto the link's own name would turn the link into a plain file and leave the real
    // file old. The two checks below catch each half of that.
    const QString link = dir.filePath("current.json");
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_EQ(writeFileAtomically(link, "through the link"), std::nullopt);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(path), "through the link");
}

// Each failure keeps the old file whole and removes the temporary file.
TEST(FileReplace, AFailureKeepsTheOldFileWholeAndLeavesNoTemporaryFile) {
    // `target` prepares the folder and returns the path to replace. `sourceGivesOut` separates a
    // failure of the content's source from the cases where the target itself can't be written.
    struct Case {
        const char* what;
        std::function<QString(const QString& dir)> target;  // made ready in `dir`
        bool sourceGivesOut;
    };
    const std::vector<Case> cases{
        {"the content's source gives out half way",
         [](const QString& d) { return d + "/library.json"; }, true},
        {"the target is a folder",
         [](const QString& d) {
             QDir(d).mkdir("library.json");
             return d + "/library.json";
         },
         false},
        {"the folder does not exist", [](const QString& d) { return d + "/gone/library.json"; },
         false},
        {"the folder is a file",
         [](const QString& d) {
             QFile f(d + "/plain");
             (void)f.open(QIODevice::WriteOnly);
             return d + "/plain/library.json";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        put(dir.filePath("kept.json"), "the old library");
        const QString target = c.target(dir.path());
        // Old content is put only where a file can stand. That holds for the first case alone: in
        // the others the target is a folder, or its parent is missing or is a plain file.
        if (!QFileInfo(target).isDir() && QFileInfo(target).dir().exists() &&
            QFileInfo(QFileInfo(target).path()).isDir())
            put(target, "the old library");
        // Taken after the preparation, so the comparison below sees only what the attempt added or
        // removed, the old file's disappearance included.
        const QStringList before = entriesOf(dir.path());
        int calls = 0;
        auto done = replaceFile(target, [&]() -> std::expected<QByteArray, QString> {
            // The first part is good, so when the source fails on the second call, some new
            // content has already been handed over.
            if (++calls == 1) return QByteArray("half of the new");
            if (c.sourceGivesOut) return std::unexpected(QString("the source gave out"));
            return QByteArray();
        });
        ASSERT_FALSE(done);
        EXPECT_FALSE(done.error().text.isEmpty());
        if (c.sourceGivesOut) EXPECT_EQ(done.error().text, "the source gave out");
        EXPECT_EQ(entriesOf(dir.path()), before);
        if (QFileInfo(target).isFile()) EXPECT_EQ(contentOf(target), "the old library");
    }
}

// Permission bits do not stop the superuser the tests may run as, so these
// cases only run for an ordinary user.
TEST(FileReplace, AReadOnlyFolderOrTargetIsRefusedAndTheOldFileKept) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind the superuser";
    QTemporaryDir dir;
    const QString path = dir.filePath("library.json");
    put(path, "old");
    // A rename asks for write permission on the folder, not on the file it replaces. The file's
    // own mode has to be honoured separately, and this half checks that.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    auto refused = writeFileAtomically(path, "new");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(contentOf(path), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    refused = writeFileAtomically(path, "new");
    // Restored before the assertion, which may leave the test early: QTemporaryDir can't remove
    // the entries of a folder it may not write to.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(contentOf(path), "old");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"library.json"});
}

TEST(FileReplace, CopyReplacesTheTargetWithTheSourcesBytesOrLeavesIt) {
    QTemporaryDir dir;
    const QString from = dir.filePath("picture.png");
    const QString to = dir.filePath("cover.png");
    put(from, QByteArray("\x89PNG\r\n\x1a\n\0\0", 10));
    put(to, "an earlier picture");
    auto done = copyFileReplacing(from, to);
    ASSERT_TRUE(done) << done.error().text.toStdString();
    EXPECT_EQ(contentOf(to), contentOf(from));

    // The first copy overwrote the target, so known content is put back before the failing copy.
    put(to, "an earlier picture");
    auto missing = copyFileReplacing(dir.filePath("missing.png"), to);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.contains("missing.png")) << missing.error().text.toStdString();
    EXPECT_EQ(contentOf(to), "an earlier picture");
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"cover.png", "picture.png"}));
}

}  // namespace file_write_test
