#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "velkor/foundation/file_write.hpp"

// A replacement survives a power loss only when the new content is on the
// disk before the rename and the folder (which holds the rename) after it.
// Neither is visible in the files, so this program puts its own fsync in
// front of the system's (the executable's symbol wins over the C library's):
// it notes what each call synced and what the target held at that moment,
// then hands the call on.

namespace file_sync_test {

struct SyncSeen {
    std::string path;  // what the descriptor names, as the kernel has it
    bool folder = false;
    std::string targetHeld;  // the target's content at the time; "<none>" when absent
};

struct SyncWatch {
    std::mutex m;
    std::atomic<bool> armed{false};
    std::string folder;  // only calls inside this folder are noted
    std::string target;
    std::vector<SyncSeen> seen;
};

SyncWatch& syncWatch() {
    static SyncWatch w;
    return w;
}

std::string plainContentOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<none>";
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    ::close(fd);
    return out;
}

void noteSync(int fd) {
    SyncWatch& w = syncWatch();
    char link[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    if (n <= 0) return;
    const std::string path(link, std::size_t(n));
    if (path != w.folder && path.rfind(w.folder + "/", 0) != 0) return;
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::lock_guard lock(w.m);
    w.seen.push_back({path, folder, plainContentOf(w.target)});
}

// Arms the watch over one folder and target for the life of the object.
struct WatchSyncs {
    WatchSyncs(const QString& folder, const QString& target) {
        SyncWatch& w = syncWatch();
        std::lock_guard lock(w.m);
        w.folder = QFileInfo(folder).canonicalFilePath().toStdString();
        w.target = target.toStdString();
        w.seen.clear();
        w.armed = true;
    }
    ~WatchSyncs() { syncWatch().armed = false; }
    std::vector<SyncSeen> seen() {
        std::lock_guard lock(syncWatch().m);
        return syncWatch().seen;
    }
};

}  // namespace file_sync_test

extern "C" int fsync(int fd) {
    if (file_sync_test::syncWatch().armed) file_sync_test::noteSync(fd);
    return int(::syscall(SYS_fsync, fd));
}

namespace file_sync_test {

using velkor::foundation::copyFileReplacing;
using velkor::foundation::replaceFile;
using velkor::foundation::writeFileAtomically;

void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(FileReplaceSync, TheNewFileIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
    struct Case {
        const char* what;
        bool targetExists;
        std::function<bool(const QString& folder, const QString& target)> replace;
    };
    const std::vector<Case> cases = {
        {"whole bytes over an old file", true,
         [](const QString&, const QString& target) {
             return !writeFileAtomically(target, "new content").has_value();
         }},
        {"whole bytes as a first file", false,
         [](const QString&, const QString& target) {
             return !writeFileAtomically(target, "new content").has_value();
         }},
        {"chunks", true,
         [](const QString&, const QString& target) {
             int part = 0;
             return bool(replaceFile(target, [&]() -> std::expected<QByteArray, QString> {
                 return QByteArray(++part == 1 ? "new " : part == 2 ? "content" : "");
             }));
         }},
        {"a copy", true,
         [](const QString& folder, const QString& target) {
             const QString source = folder + "/source.bin";
             QFile f(source);
             if (!f.open(QIODevice::WriteOnly) || f.write("new content") != 11) return false;
             f.close();
             return bool(copyFileReplacing(source, target));
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        const QString target = folder + "/settings.json";
        if (c.targetExists) putFile(target, "old content");
        const std::string before = c.targetExists ? "old content" : "<none>";

        WatchSyncs watch(folder, target);
        ASSERT_TRUE(c.replace(folder, target)) << c.what;
        const auto seen = watch.seen();

        // One sync of a file beside the target, while the target is still the old one.
        std::size_t fileAt = seen.size();
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (!seen[i].folder && QFileInfo(QString::fromStdString(seen[i].path)).path() == folder &&
                seen[i].path != target.toStdString()) {
                fileAt = i;
                break;
            }
        ASSERT_LT(fileAt, seen.size()) << c.what << ": the new content was never synced";
        EXPECT_EQ(seen[fileAt].targetHeld, before) << c.what << ": synced after the rename";

        // Then the folder, once the target holds the new content.
        std::size_t folderAt = seen.size();
        for (std::size_t i = fileAt + 1; i < seen.size(); ++i)
            if (seen[i].folder && seen[i].path == folder.toStdString()) {
                folderAt = i;
                break;
            }
        ASSERT_LT(folderAt, seen.size()) << c.what << ": the folder was never synced after the file";
        EXPECT_EQ(seen[folderAt].targetHeld, "new content") << c.what << ": synced before the rename";
    }
}

}  // namespace file_sync_test
