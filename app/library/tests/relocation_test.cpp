/*
 * Moves a library folder built from a fixed set of small files to various destinations with
 * FileStore::relocateLibrary, then compares both folders byte for byte with what should have
 * moved, stayed or been put back. RelocationRig supplies a temporary folder, settings and log
 * lines, and put, bytes_of and tree_of write and read the real files. The usual order is to make
 * the store, fill its base folder, prepare the destination, relocate, and then check the files,
 * the custom path setting and the log. The threaded tests steer the move with held writes and the
 * setBeforeSwitch hook instead of sleeping. The last tests cover copyAudioFile, which works inside
 * one audio folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_json.hpp"

using velkor::foundation::SettingsDefaults;
using velkor::library::FileStore;
using velkor::library::FileStoreError;

namespace {

// Makes the parent folders first, so tests can name deep paths directly, and replaces a file that
// is already there. The file closes when f goes out of scope, so the bytes are on hand for the
// next reader. A failed ASSERT returns from this helper only, not from the calling test.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A path that cannot be opened gives "<missing>" instead of empty bytes, so a lost file cannot
// pass for one that is there but empty.
QByteArray bytes_of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// Every file under `root`, relative path to content.
std::map<QString, QByteArray> tree_of(const QString& root) {
    std::map<QString, QByteArray> out;
    // Hidden is needed for Audio/.hidden.wav to be listed. Only files are listed, so an empty
    // folder leaves no trace in the result and has to be checked with isDir or exists.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // Keys are relative to root, which lets trees under two different roots be compared
        // directly.
        out[QDir(root).relativeFilePath(p)] = bytes_of(p);
    }
    return out;
}

// A data folder with something in every place relocation looks at, and
// things it must leave behind.
const std::map<QString, QByteArray> kCurrentContent = {
    {"library.json", "[current library]"},
    {"sessions.json", "[current sessions]"},
    {"stem_sessions.json", "[current stems]"},
    {"artist_metadata.json", "{artists}"},
    {"album_metadata.json", "{albums}"},
    {"track_modified_dates.json", "{dates}"},
    {"conversations.json", "[chats]"},
    {"Backups/library_2025-03-01_120000.json", "[old]"},
    {"Audio/a.wav", "RIFFa"},
    {"Audio/.hidden.wav", "RIFFh"},
    {"Audio/same.wav", "RIFF current"},
    {"Audio/Rock/Album/song.wav", "RIFFsong"},
    {"Artwork/cover.png", "PNGcurrent"},
    {"StemSessions/doc/stem.wav", "RIFFstem"},
};

// Member order matters: defaults takes its path from tmp, so tmp has to be built first and
// destroyed last. The store's log callback keeps a pointer to the rig, so the rig must stay in
// place and outlive the store; the tests declare it before the store for that reason.
struct RelocationRig {
    QTemporaryDir tmp;
    SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    std::vector<std::string> lines;
    QString defaultDir() const { return tmp.path() + "/Default"; }
    // Returned as a temporary, so the store is built straight in the caller's variable. It starts
    // from whatever defaults holds at the time of the call, which is why a custom path is set
    // before calling this.
    FileStore make() {
        return FileStore(defaults, defaultDir(),
                         [this](const std::string& l) { lines.push_back(l); });
    }
    void fill(const QString& base) {
        for (const auto& [rel, content] : kCurrentContent)
            put(base + "/" + rel, content);
    }
};

// The effective user decides file permission checks, and root passes them whatever the mode bits
// say.
bool is_root() {
    return ::geteuid() == 0;
}

}  // namespace

// Runs a table of destinations through one shared body. For each row, destination builds the
// target once the current folder is filled, the library is relocated, and check looks at the
// outcome. All rows but the unwritable one must return without an exception, including those where
// the target turns out to be the current folder.
TEST(Relocation, EdgeCasesOverRealFolders) {
    struct Case {
        const char* name;
        // Prepares the destination under `root`, returns its path.
        std::function<QString(const QString& root, const QString& current)> destination;
        bool startCustom;  // the current folder is a custom one
        std::function<void(RelocationRig&, FileStore&, const QString& current, const QString& dest)>
            check;
    };
    const QString notWritable = "Destination is not writable: ";
    // Checks that the old folder is still in force and that each sample file has its bytes. Extra
    // files would go unnoticed here, so rows that care about them add their own check.
    auto expectUnchanged = [](RelocationRig& rig, FileStore& store, const QString& current) {
        EXPECT_EQ(store.baseDirectory(), current);
        for (const auto& [rel, content] : kCurrentContent)
            EXPECT_EQ(bytes_of(current + "/" + rel), content) << rel.toStdString();
        (void)rig;
    };
    const Case cases[] = {
        {"the current folder, written with a trailing separator",
         [](const QString&, const QString& current) { return current + "/"; }, false,
         [&](RelocationRig& rig, FileStore& store, const QString& current, const QString&) {
             expectUnchanged(rig, store, current);
             // The skip is reported through the log and not by an exception, so the last line is
             // what tells a skipped move from one that did its work.
             EXPECT_EQ(rig.lines.back(),
                       "[FileStore] Relocation skipped: destination is same as current location");
             // A skipped move must not store the default folder as if it were a custom one.
             EXPECT_FALSE(rig.defaults.contains(FileStore::customPathKey));
         }},
        {"the current folder through a link to its parent",
         [](const QString& root, const QString& current) {
             // With current at root/Default the link points to root, so
             // root/link-to-parent/Default is the same folder under another text. Comparing the
             // two strings, even after cleaning them, would take it for a new place; the link has
             // to be resolved.
             QFile::link(QFileInfo(current).path(), root + "/link-to-parent");
             return root + "/link-to-parent/" + QFileInfo(current).fileName();
         },
         false,
         [&](RelocationRig& rig, FileStore& store, const QString& current, const QString&) {
             // Nothing set aside, nothing lost: the library file stays in place.
             expectUnchanged(rig, store, current);
             // The one file is the backup from the sample content. A second would mean that the
             // library had been set aside as if it belonged to someone else.
             EXPECT_EQ(QDir(current + "/Backups").entryList(QDir::Files).size(), 1);
             EXPECT_EQ(rig.lines.back(),
                       "[FileStore] Relocation skipped: destination is same as current location");
         }},
        {"the current folder spelled with \"..\" and a trailing separator",
         [](const QString&, const QString& current) {
             // Names the current folder by going into Audio and out again; cleaned,
             // root/Default/Audio/../ is root/Default.
             return current + "/Audio/../";
         },
         false,
         [&](RelocationRig& rig, FileStore& store, const QString& current, const QString&) {
             expectUnchanged(rig, store, current);
             EXPECT_EQ(rig.lines.back(),
                       "[FileStore] Relocation skipped: destination is same as current location");
         }},
        {"an empty folder that does not exist yet",
         [](const QString& root, const QString&) { return root + "/New/Library"; }, false,
         [&](RelocationRig& rig, FileStore& store, const QString& current, const QString& dest) {
             // Neither New nor New/Library exists beforehand, so the move has to create both
             // levels.
             EXPECT_EQ(store.baseDirectory(), dest);
             EXPECT_EQ(store.audioDirectory(), dest + "/Audio");
             EXPECT_EQ(rig.defaults.stringValue(FileStore::customPathKey), dest);
             for (const auto& [rel, content] : kCurrentContent) {
                 // Modified dates, conversations and old backups are not carried along. They must
                 // keep their bytes in the old folder and not appear in the new one; the other
                 // sample files must do the opposite.
                 const bool staysBehind = rel == "track_modified_dates.json" ||
                                          rel == "conversations.json" || rel.startsWith("Backups/");
                 SCOPED_TRACE(rel.toStdString());
                 if (staysBehind) {
                     EXPECT_EQ(bytes_of(current + "/" + rel), content);
                     EXPECT_FALSE(QFile::exists(dest + "/" + rel));
                 } else {
                     EXPECT_EQ(bytes_of(dest + "/" + rel), content);
                     EXPECT_FALSE(QFile::exists(current + "/" + rel));
                 }
             }
             // The sample content has no staging folder, so this one is there because the store
             // sets up its folders at the new place, not because a file brought it along.
             EXPECT_TRUE(QFileInfo(dest + "/Audio/staging").isDir());
             EXPECT_TRUE(QFileInfo(dest + "/StemSessions").isDir());
             // The writability probe has to clean up after itself. It is the same name that the
             // last row blocks.
             EXPECT_FALSE(QFile::exists(dest + "/.velkor_write_test"));
             EXPECT_EQ(rig.lines.back(), "[FileStore] Library relocated to: " + dest.toStdString());
         }},
        {"a folder that holds another library",
         [](const QString& root, const QString&) {
             const QString d = root + "/Other";
             // The clash is laid out on purpose: library.json, sessions.json and Audio/same.wav
             // exist on both sides with different bytes, while the Artwork folders share no file
             // name, so the folder's presence alone decides that artwork is not merged.
             put(d + "/library.json", "[their library]");
             put(d + "/sessions.json", "[their sessions]");
             put(d + "/Audio/same.wav", "RIFF theirs");
             put(d + "/Artwork/theirs.png", "PNGtheirs");
             return d;
         },
         false,
         [&](RelocationRig& rig, FileStore& store, const QString& current, const QString& dest) {
             EXPECT_EQ(store.baseDirectory(), dest);
             // The current library is in force there.
             EXPECT_EQ(bytes_of(dest + "/library.json"), "[current library]");
             EXPECT_EQ(bytes_of(dest + "/sessions.json"), "[current sessions]");
             // Gone from the old folder, so the library exists in one place only once the move is
             // done.
             EXPECT_FALSE(QFile::exists(current + "/library.json"));
             // Merge: the destination's same-named file wins, the current one stays behind.
             EXPECT_EQ(bytes_of(dest + "/Audio/same.wav"), "RIFF theirs");
             // The losing copy is kept in the old folder, so a name clash costs neither side its
             // audio.
             EXPECT_EQ(bytes_of(current + "/Audio/same.wav"), "RIFF current");
             EXPECT_EQ(bytes_of(dest + "/Audio/a.wav"), "RIFFa");
             EXPECT_EQ(bytes_of(dest + "/Audio/.hidden.wav"), "RIFFh");
             EXPECT_EQ(bytes_of(dest + "/Audio/Rock/Album/song.wav"), "RIFFsong");
             EXPECT_FALSE(QFile::exists(current + "/Audio/a.wav"));
             // Artwork is not merged: both stay where they were.
             EXPECT_EQ(bytes_of(current + "/Artwork/cover.png"), "PNGcurrent");
             EXPECT_FALSE(QFile::exists(dest + "/Artwork/cover.png"));
             EXPECT_EQ(bytes_of(dest + "/Artwork/theirs.png"), "PNGtheirs");
             // Their library and sessions are kept aside, byte for byte.
             const QStringList aside = QDir(dest + "/Backups").entryList(QDir::Files, QDir::Name);
             // The count must hold before aside[0] and aside[1] are read below. It is 2 because
             // the current folder's own backup is not carried over. Sorting by name puts library
             // before sessions, which the two indexes rely on.
             ASSERT_EQ(aside.size(), 2);
             // The name keeps the original stem and adds a time to the second, for instance
             // library.replaced-2025-03-01_120000.json.
             const QRegularExpression form(
                 R"(^(library|sessions)\.replaced-\d{4}-\d\d-\d\d_\d{6}\.json$)");
             for (const QString& name : aside)
                 EXPECT_TRUE(form.match(name).hasMatch()) << name.toStdString();
             EXPECT_EQ(bytes_of(dest + "/Backups/" + aside[0]), "[their library]");
             EXPECT_EQ(bytes_of(dest + "/Backups/" + aside[1]), "[their sessions]");
             int setAsideLines = 0;
             // rfind with position 0 can match only at the start of the line, so this is a prefix
             // test. One line is expected for the library and one for the sessions.
             for (const auto& l : rig.lines)
                 if (l.rfind("[FileStore] Set aside " + dest.toStdString(), 0) == 0)
                     ++setAsideLines;
             EXPECT_EQ(setAsideLines, 2);
             EXPECT_EQ(rig.lines.back(), "[FileStore] Library relocated to: " + dest.toStdString());
         }},
        {"back to the default folder",
         [](const QString& root, const QString&) { return root + "/Default"; }, true,
         [&](RelocationRig& rig, FileStore& store, const QString&, const QString& dest) {
             EXPECT_EQ(store.baseDirectory(), rig.defaultDir());
             EXPECT_EQ(dest, rig.defaultDir());
             // The default folder is expressed by the absence of the key, so coming back has to
             // remove it instead of storing the default path.
             EXPECT_FALSE(rig.defaults.contains(FileStore::customPathKey));
             EXPECT_EQ(bytes_of(dest + "/library.json"), "[current library]");
         }},
        {"a folder whose probe file cannot be written",
         [](const QString& root, const QString&) {
             const QString d = root + "/Blocked";
             // A non-empty folder in the probe's place refuses the write even to root.
             put(d + "/.velkor_write_test/keep", "x");
             return d;
         },
         false,
         [&](RelocationRig& rig, FileStore& store, const QString& current, const QString& dest) {
             // The probe comes before anything is moved, so a refusal leaves the old folder as it
             // was, and the destination gets no library file.
             expectUnchanged(rig, store, current);
             EXPECT_FALSE(QFile::exists(dest + "/library.json"));
             EXPECT_FALSE(rig.defaults.contains(FileStore::customPathKey));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so files, settings and log lines from one row cannot reach the
        // next.
        RelocationRig rig;
        QString current = rig.defaultDir();
        if (c.startCustom) {
            current = rig.tmp.path() + "/Custom";
            QDir().mkpath(current);
            // Has to be stored before make, since the store is expected to start in this folder,
            // as the assertion after it checks.
            rig.defaults.setValue(FileStore::customPathKey, current);
        }
        FileStore store = rig.make();
        ASSERT_EQ(store.baseDirectory(), current);
        rig.fill(current);
        const QString dest = c.destination(rig.tmp.path(), current);
        // The row is recognised by words in its name. Rewording that name would send it down the
        // branch that expects no exception.
        const bool blocked = QString(c.name).contains("cannot be written");
        if (blocked) {
            // Caught by hand, not with EXPECT_THROW, because the domain, code and message are
            // checked too. ADD_FAILURE covers a call that returns normally.
            try {
                store.relocateLibrary(dest);
                ADD_FAILURE() << "no error";
            } catch (const FileStoreError& e) {
                EXPECT_EQ(e.domain(), "FileStore");
                EXPECT_EQ(e.code(), 1);
                EXPECT_EQ(std::string(e.what()), (notWritable + dest).toStdString());
            }
        } else {
            store.relocateLibrary(dest);
        }
        // The check gets the cleaned path, because the store reports its base without a trailing
        // separator or "..", while relocateLibrary was given the raw spelling.
        c.check(rig, store, current, QDir::cleanPath(dest));
    }
}

// Uses real permission bits, where the table above blocks the probe by putting a folder in its
// place. Both ways must give the same error.
TEST(Relocation, AReadOnlyDestinationFailsAndMovesNothing) {
    if (is_root()) GTEST_SKIP() << "run as root: mode 0500 does not stop writes";
    RelocationRig rig;
    FileStore store = rig.make();
    rig.fill(store.baseDirectory());
    const QString dest = rig.tmp.path() + "/ReadOnly";
    QDir().mkpath(dest);
    // Mode 0500 lets the owner list and enter the folder but not create anything in it. The folder
    // exists, so the error comes from the refused write and not from a missing path.
    ASSERT_EQ(::chmod(dest.toLocal8Bit().constData(), 0500), 0);
    try {
        store.relocateLibrary(dest);
        ADD_FAILURE() << "no error";
    } catch (const FileStoreError& e) {
        EXPECT_EQ(e.domain(), "FileStore");
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(std::string(e.what()), "Destination is not writable: " + dest.toStdString());
    }
    ::chmod(dest.toLocal8Bit().constData(), 0700);
    EXPECT_EQ(store.baseDirectory(), rig.defaultDir());
    // No probe file may be left at the destination, and the old folder must still have the 14
    // sample files.
    EXPECT_EQ(tree_of(dest).size(), 0u);
    EXPECT_EQ(tree_of(store.baseDirectory()).size(), kCurrentContent.size());
}

// Rewrites the library 12 times after a move and checks that the files set aside in Backups keep
// both their names and their bytes. A clean-up of backups tied to library writes would show up
// here.
TEST(Relocation, TheSetAsideLibrarySurvivesLaterLibraryWrites) {
    RelocationRig rig;
    FileStore store = rig.make();
    rig.fill(store.baseDirectory());
    const QString dest = rig.tmp.path() + "/Other";
    put(dest + "/library.json", "[their library]");
    put(dest + "/sessions.json", "[their sessions]");
    store.relocateLibrary(dest);
    // A full snapshot of names and contents. It holds two files, since the destination had both a
    // library and a sessions file of its own.
    const auto backupsBefore = tree_of(dest + "/Backups");
    ASSERT_EQ(backupsBefore.size(), 2u);
    velkor::library::Track t;
    t.id = QUuid::createUuid();
    t.title = "after the move";
    t.audioFileName = "a.wav";
    for (int i = 0; i < 12; ++i) {
        // Ratings run 0 to 5 twice, so neighbouring writes differ. The last has i = 11 and leaves
        // 5, which is what the decoded library must show at the end.
        t.rating = i % 6;
        // QSaveFile writes to a temporary file and puts it in place at commit, so libraryURL names
        // the old content until then and the new content afterwards.
        QSaveFile f(store.libraryURL());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(velkor::library::encodeLibrary({t})));
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(tree_of(dest + "/Backups"), backupsBefore);
    auto read = velkor::library::decodeLibrary(bytes_of(store.libraryURL()).toStdString());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->values.at(0).rating, 11 % 6);
}

// A regular file stands where a parent folder is needed, so creating the destination fails in the
// system call itself. That error keeps the domain POSIX, unlike the store's own refusal, which has
// the domain FileStore and code 1.
TEST(Relocation, ADestinationThatCannotBeMadeThrowsTheFileSystemsError) {
    RelocationRig rig;
    FileStore store = rig.make();
    rig.fill(store.baseDirectory());
    put(rig.tmp.path() + "/plain-file", "x");
    try {
        store.relocateLibrary(rig.tmp.path() + "/plain-file/Library");
        ADD_FAILURE() << "no error";
    } catch (const FileStoreError& e) {
        EXPECT_EQ(e.domain(), "POSIX");
        // Only a non-zero code is asked for, which leaves open which system error is reported.
        EXPECT_NE(e.code(), 0);
    }
    EXPECT_EQ(store.baseDirectory(), rig.defaultDir());
    EXPECT_EQ(tree_of(store.baseDirectory()).size(), kCurrentContent.size());
}

// Each row breaks one thing after both folders are filled. The shared body checks that the current
// folder is complete and still in force, and the row's check then looks at the destination's own
// files.
TEST(Relocation, AFailedSetAsideOrCopyThrowsAndDeletesNothing) {
    struct Case {
        const char* name;
        std::function<void(const QString& current, const QString& dest)> spoil;
        std::function<void(const QString& current, const QString& dest)> check;
    };
    const Case cases[] = {
        {"the destination's Backups is a file, so nothing can be set aside",
         [](const QString&, const QString& dest) { put(dest + "/Backups", "not a folder"); },
         [](const QString&, const QString& dest) {
             // If the old library cannot be set aside, it must not be overwritten either.
             EXPECT_EQ(bytes_of(dest + "/library.json"), "[their library]");
             EXPECT_EQ(bytes_of(dest + "/Backups"), "not a folder");
         }},
        {"the current sessions file cannot be copied",
         [](const QString& current, const QString&) {
             // The file has to go first, because put cannot create a folder named sessions.json
             // while a file has that name.
             QFile::remove(current + "/sessions.json");
             put(current + "/sessions.json/inside", "a folder in the file's place");
         },
         [](const QString&, const QString& dest) {
             // What was set aside and copied before the failure is put back.
             EXPECT_EQ(bytes_of(dest + "/library.json"), "[their library]");
             EXPECT_EQ(bytes_of(dest + "/sessions.json"), "[their sessions]");
             // The files set aside must return to their places and not stay in Backups as second
             // copies.
             EXPECT_TRUE(QDir(dest + "/Backups").entryList(QDir::Files).isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelocationRig rig;
        FileStore store = rig.make();
        const QString current = store.baseDirectory();
        rig.fill(current);
        const QString dest = rig.tmp.path() + "/Other";
        put(dest + "/library.json", "[their library]");
        put(dest + "/sessions.json", "[their sessions]");
        c.spoil(current, dest);
        // Only the type is checked, as the two rows fail in different steps.
        EXPECT_THROW(store.relocateLibrary(dest), FileStoreError);
        // The old folder keeps every file it had and stays in force.
        EXPECT_EQ(store.baseDirectory(), current);
        // The setting must still point to the old folder, or the next start would open the
        // half-made destination.
        EXPECT_FALSE(rig.defaults.contains(FileStore::customPathKey));
        EXPECT_EQ(bytes_of(current + "/library.json"), "[current library]");
        EXPECT_EQ(bytes_of(current + "/artist_metadata.json"), "{artists}");
        // All or nothing: the folders moved before the failure are back.
        auto expected = kCurrentContent;
        // In that row the current folder was altered before the move, so the expected tree has the
        // file inside the sessions.json folder instead of the file itself. The row is again picked
        // by words in its name.
        if (QString(c.name).contains("sessions file")) {
            expected.erase("sessions.json");
            expected["sessions.json/inside"] = "a folder in the file's place";
        }
        // Comparing whole trees catches a file left out and also one added, such as a leftover
        // from undoing the move.
        EXPECT_EQ(tree_of(current), expected);
        EXPECT_FALSE(QFileInfo::exists(dest + "/Audio"));
        EXPECT_FALSE(QFileInfo::exists(dest + "/Artwork"));
        EXPECT_FALSE(QFileInfo::exists(dest + "/StemSessions"));
        // Looks through the whole log and not just the last line, so a success reported before the
        // failure is caught too.
        for (const auto& l : rig.lines)
            EXPECT_NE(l.rfind("[FileStore] Library relocated to: ", 0), 0u) << l;
        c.check(current, dest);
    }
}

// The failure comes late, after other folders have already moved, so it tests that the steps done
// so far are undone. The first row fails on a rename, the second on a copy between file systems.
TEST(Relocation, AFolderThatCannotBeMovedMidwayPutsBackWhatWentAndKeepsTheOldFolder) {
    // Audio and Artwork go first; StemSessions then cannot follow.
    struct Case {
        const char* name;
        // The destination, or none when this machine cannot set the case up.
        std::function<QString(const QString& current)> spoil;
    };
    // Sits on shared memory, normally a file system of its own, and is removed at the end of the
    // test. The system may lack it, so the second row checks isValid before use.
    QTemporaryDir remote("/dev/shm/velkor-relocation-XXXXXX");
    const Case cases[] = {
        {"the destination lies inside the stem sessions folder (a folder cannot enter itself)",
         [](const QString& current) {
             return current + "/StemSessions/Inside";
         }},
        {"across file systems, the stem sessions folder holds a pipe no copy can take",
         [&](const QString& current) {
             struct stat here {
             }, there{};
             // Equal device numbers mean a plain rename would do and the pipe would simply move
             // along. Without a copy there is no failure to provoke, so the row gives back an
             // empty path.
             if (!remote.isValid() || ::stat(current.toLocal8Bit().constData(), &here) != 0 ||
                 ::stat(remote.path().toLocal8Bit().constData(), &there) != 0 ||
                 here.st_dev == there.st_dev)
                 return QString();
             // The pipe lies beside stem.wav inside StemSessions, so the failure comes while that
             // folder is being copied and not before.
             const QString pipe = current + "/StemSessions/doc/cue.fifo";
             if (::mkfifo(pipe.toLocal8Bit().constData(), 0600) != 0)
                 return QString();
             return remote.path() + "/Library";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelocationRig rig;
        FileStore store = rig.make();
        const QString current = store.baseDirectory();
        rig.fill(current);
        const QString dest = c.spoil(current);
        // Goes on to the next row. GTEST_SKIP would leave the whole test and report it as skipped
        // even though other rows could run.
        if (dest.isEmpty()) {
            std::printf("skipped: %s (not possible on this machine)\n", c.name);
            continue;
        }
        EXPECT_THROW(store.relocateLibrary(dest), FileStoreError);
        EXPECT_EQ(store.baseDirectory(), current);
        EXPECT_FALSE(rig.defaults.contains(FileStore::customPathKey));
        // Every file is back where it was, nothing of it left at the destination.
        auto tree = tree_of(current);
        // The pipe is the test's own addition and not part of kCurrentContent. erase gives the
        // next position, so the loop must not step forward as well when it removes an entry.
        for (auto it = tree.begin(); it != tree.end();)
            it = it->first.endsWith(".fifo") ? tree.erase(it) : std::next(it);
        // In the first row the destination lies inside the current folder, so files left there
        // would also appear in this tree and make it differ.
        EXPECT_EQ(tree, kCurrentContent);
        EXPECT_FALSE(QFileInfo::exists(dest + "/Audio"));
        EXPECT_FALSE(QFileInfo::exists(dest + "/Artwork"));
        EXPECT_FALSE(QFileInfo::exists(dest + "/library.json"));
        for (const auto& l : rig.lines)
            EXPECT_NE(l.rfind("[FileStore] Library relocated to: ", 0), 0u) << l;
    }
}

// Names of set-aside files carry a time in whole seconds, so two of them made quickly can ask for
// the same name. The second must get another name and not replace the first.
TEST(Relocation, TwoSetAsidesWithinOneSecondKeepBoth) {
    RelocationRig rig;
    FileStore store = rig.make();
    const QString a = rig.tmp.path() + "/A";
    const QString b = rig.tmp.path() + "/B";
    put(store.libraryURL(), "[first]");
    put(b + "/library.json", "[b's own]");
    store.relocateLibrary(b);  // sets b's own aside
    // Takes the library out of b again but leaves b's Backups behind, which is how both set-aside
    // files come to be in the same folder.
    store.relocateLibrary(a);
    // libraryURL now lies in a, so this changes the library that the next move brings to b.
    put(store.libraryURL(), "[second]");
    put(b + "/library.json", "[b again]");
    store.relocateLibrary(b);  // sets "[b again]" aside, maybe in the same second
    std::vector<QByteArray> kept;
    for (const auto& [name, content] : tree_of(b + "/Backups"))
        kept.push_back(content);
    // The order by file name depends on the times, so contents are sorted instead. "[b again]"
    // comes first because a space sorts before an apostrophe.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<QByteArray>{"[b again]", "[b's own]"}));
    EXPECT_EQ(bytes_of(b + "/library.json"), "[second]");
}

// A rename cannot cross file systems, so the move has to copy and then delete. The result must be
// the same as within one file system: carried files arrive complete and leave the old folder.
TEST(Relocation, AcrossFileSystemsEveryFileArrivesAndTheOldFolderLosesWhatMoved) {
    // The build folder's disk against a tmpfs folder.
    const QString shm = "/dev/shm";
    struct stat here {
    }, there{};
    // Made under the working folder, whereas the rig's folder lies in the system's temporary
    // place, which may share a file system with shared memory. That is why the store is put
    // together by hand below.
    QTemporaryDir local(QDir::currentPath() + "/relocation-XXXXXX");
    if (!local.isValid() || ::stat(local.path().toLocal8Bit().constData(), &here) != 0 ||
        ::stat(shm.toLocal8Bit().constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system here: the move across file systems is not tried";
    QTemporaryDir remote(shm + "/velkor-relocation-XXXXXX");
    ASSERT_TRUE(remote.isValid());
    SettingsDefaults defaults(local.path() + "/settings.ini");
    std::vector<std::string> lines;
    FileStore store(defaults, local.path() + "/Default",
                    [&](const std::string& l) { lines.push_back(l); });
    const QString current = store.baseDirectory();
    for (const auto& [rel, content] : kCurrentContent)
        put(current + "/" + rel, content);
    const QString dest = remote.path() + "/Library";
    store.relocateLibrary(dest);
    EXPECT_EQ(store.baseDirectory(), dest);
    const auto arrived = tree_of(dest);
    for (const auto& [rel, content] : kCurrentContent) {
        SCOPED_TRACE(rel.toStdString());
        const bool staysBehind = rel == "track_modified_dates.json" ||
                                 rel == "conversations.json" || rel.startsWith("Backups/");
        if (staysBehind) {
            EXPECT_EQ(bytes_of(current + "/" + rel), content);
        } else {
            // Must stop the test if the file is missing, because at() on the next line would
            // throw.
            ASSERT_TRUE(arrived.contains(rel));
            EXPECT_EQ(arrived.at(rel), content);
            EXPECT_FALSE(QFile::exists(current + "/" + rel));
        }
    }
    // The destination had no audio or artwork of its own, so nothing is held back and the folders
    // themselves must go, not only their files.
    EXPECT_FALSE(QFileInfo::exists(current + "/Audio"));
    EXPECT_FALSE(QFileInfo::exists(current + "/Artwork"));
    EXPECT_EQ(lines.back(), "[FileStore] Library relocated to: " + dest.toStdString());
}

// One thread moves the library while this one keeps asking for the library path. Each answer must
// be the old path or the new one, not a mixture. How many answers come before the move ends is
// left to timing, so the final check does not depend on them.
TEST(Relocation, ReadersOnAnotherThreadSeeTheOldOrTheNewLocationWhole) {
    RelocationRig rig;
    FileStore store = rig.make();
    rig.fill(store.baseDirectory());
    const QString oldBase = store.baseDirectory();
    const QString dest = rig.tmp.path() + "/Elsewhere";
    std::atomic<bool> done{false};
    std::thread worker([&] {
        store.relocateLibrary(dest);
        done = true;
    });
    std::vector<QString> seen;
    while (!done) {
        const QString lib = store.libraryURL();
        // Records changes only, so the list stays short however often the loop turns.
        if (seen.empty() || seen.back() != lib) seen.push_back(lib);
    }
    worker.join();
    for (const QString& s : seen)
        EXPECT_TRUE(s == oldBase + "/library.json" || s == dest + "/library.json")
            << s.toStdString();
    EXPECT_EQ(store.libraryURL(), dest + "/library.json");
}

// This thread holds a write while another starts the move. The move has to wait for it, so text
// written during the wait must be what arrives at the destination.
TEST(Relocation, AWriteUnderWayWhenTheMoveReachesItsFilesEndsBeforeTheyAreCopied) {
    RelocationRig rig;
    FileStore store = rig.make();
    rig.fill(store.baseDirectory());
    const QString oldLibrary = store.libraryURL();
    const QString dest = rig.tmp.path() + "/Elsewhere";
    // An optional lets the hold be released in the middle of the test with reset.
    std::optional<FileStore::CarriedWrite> writing(store.holdCarriedWrite());
    // Needs a thread of its own, since the move waits for the hold that this thread keeps.
    std::thread move([&] { store.relocateLibrary(dest); });
    // A later write waits only once the move holds the files back; until then it goes through.
    std::atomic<bool> moved{false};
    // Takes and drops a hold over and over. Once the move keeps writes back, this thread gets
    // stuck in holdCarriedWrite and is counted as waiting, which tells the test that the move has
    // arrived. It ends when it sees the new base folder.
    std::thread later([&] {
        while (!moved) {
            const auto held = store.holdCarriedWrite();
            if (store.baseDirectory() == dest) moved = true;
        }
    });
    // A count above zero stands for the move having reached its files, so no sleep of guessed
    // length is needed.
    while (store.waitingCarriedWrites() == 0)
        std::this_thread::yield();
    // The move waits for the write under way: nothing copied yet, the old folder in force.
    EXPECT_FALSE(QFileInfo::exists(dest + "/library.json"));
    EXPECT_EQ(store.libraryURL(), oldLibrary);
    put(oldLibrary, "[written while the move waited]");
    // Has to come before move.join, or the join would wait for a move that itself waits for this
    // hold. The later thread is joined last, because it ends only after the switch.
    writing.reset();
    move.join();
    later.join();
    EXPECT_EQ(bytes_of(dest + "/library.json").toStdString(), "[written while the move waited]");
    EXPECT_EQ(store.waitingCarriedWrites(), 0);
}

// The hook set with setBeforeSwitch writes into the old audio folder after its files were first
// moved and before the new base takes effect. The four rows pair a whole-folder move and a merge
// with one and two file systems, as each takes another road to the same result.
TEST(Relocation, AFileWrittenIntoTheOldAudioFolderDuringTheMoveArrivesAndNothingStaysBehind) {
    // Written at the hold before the switch straight into the old folder, as
    // another process (the local generation engine) or a write already past
    // its location would: each must arrive with what was written last.
    const std::map<QString, QByteArray> written = {
        {"Audio/staging/S1/v1/take.wav", "RIFF finished version"},
        {"Audio/K1/v1.wav", "RIFF kept version"},
        {"Audio/a.wav", "RIFF a, written again"},
        {"Audio/Rock/Album/late.wav", "RIFF late"},
    };
    struct Move {
        const char* name;
        bool acrossFileSystems;
        // What the destination holds already (its Audio entries win).
        std::map<QString, QByteArray> there;
    };
    const Move moves[] = {
        {"one file system, the audio folder renamed", false, {}},
        {"one file system, merged into the destination's audio folder", false,
         {{"Audio/same.wav", "RIFF destination's own"}, {"Audio/Other/o.wav", "RIFF o"}}},
        {"across file systems, the audio folder copied", true, {}},
        {"across file systems, merged into the destination's audio folder", true,
         {{"Audio/same.wav", "RIFF destination's own"}}},
    };
    QTemporaryDir local(QDir::currentPath() + "/relocation-XXXXXX");
    ASSERT_TRUE(local.isValid());
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        QTemporaryDir remote("/dev/shm/velkor-relocation-XXXXXX");
        struct stat here {
        }, there{};
        // Only rows that need two file systems are passed over when there is one; the others still
        // run.
        if (m.acrossFileSystems &&
            (!remote.isValid() || ::stat(local.path().toLocal8Bit().constData(), &here) != 0 ||
             ::stat(remote.path().toLocal8Bit().constData(), &there) != 0 ||
             here.st_dev == there.st_dev)) {
            std::printf("skipped: %s (no second file system here)\n", m.name);
            continue;
        }
        // Each row gets its own folder inside local, so the four moves share no settings or files.
        QTemporaryDir root(local.path() + "/move-XXXXXX");
        SettingsDefaults defaults(root.path() + "/settings.ini");
        FileStore store(defaults, root.path() + "/Default", [](const std::string&) {});
        const QString current = store.baseDirectory();
        for (const auto& [rel, content] : kCurrentContent)
            put(current + "/" + rel, content);
        const QString dest = (m.acrossFileSystems ? remote.path() : root.path()) + "/Library";
        for (const auto& [rel, content] : m.there)
            put(dest + "/" + rel, content);
        // Must be set before relocateLibrary, which calls it. It writes by the path saved in
        // current, not through the store, and takes no hold, as a process that knows nothing of
        // the move would.
        store.setBeforeSwitch([&] {
            for (const auto& [rel, content] : written)
                put(current + "/" + rel, content);
            // An empty folder has to be carried over as well. tree_of cannot see it, hence the
            // separate isDir check below.
            QDir().mkpath(current + "/Audio/staging/S2");
        });
        store.relocateLibrary(dest);
        ASSERT_EQ(store.baseDirectory(), dest);

        std::map<QString, QByteArray> expected;
        // The expected tree is laid down in three layers, and the later one wins. In the merged
        // rows same.wav goes from "RIFF current" to "RIFF destination's own"; a.wav goes from
        // "RIFFa" to "RIFF a, written again".
        for (const auto& [rel, content] : kCurrentContent)
            if (rel.startsWith("Audio/")) expected[rel] = content;
        for (const auto& [rel, content] : m.there)
            expected[rel] = content;
        for (const auto& [rel, content] : written)
            expected[rel] = content;
        // As text, so that a failure reads.
        auto text = [](const std::map<QString, QByteArray>& tree, const QString& prefix) {
            std::map<std::string, std::string> out;
            for (const auto& [rel, content] : tree)
                out[(prefix + rel).toStdString()] = content.toStdString();
            return out;
        };
        EXPECT_EQ(text(tree_of(dest + "/Audio"), "Audio/"), text(expected, ""));
        EXPECT_TRUE(QFileInfo(dest + "/Audio/staging/S2").isDir());
        // Only what the destination's own entries kept back stays in the old folder.
        std::map<QString, QByteArray> behind;
        // Where the destination has its own same.wav, the current one must remain in the old
        // folder. Otherwise the map stays empty, which also matches an old audio folder that is
        // gone.
        if (m.there.contains("Audio/same.wav")) behind["same.wav"] = "RIFF current";
        EXPECT_EQ(text(tree_of(current + "/Audio"), ""), text(behind, ""));
        EXPECT_FALSE(QFileInfo::exists(current + "/Audio/staging/S2"));
    }
}

// A write that asks for its hold during the move must be kept waiting until the switch. It reads
// audioDirectory only after getting the hold, so the path it then uses is the new one.
TEST(Relocation, AnAudioWriteAtTheHoldWaitsAndLandsInTheNewFolder) {
    RelocationRig rig;
    FileStore store = rig.make();
    rig.fill(store.baseDirectory());
    const QString oldAudio = store.audioDirectory();
    const QString dest = rig.tmp.path() + "/Elsewhere";
    // Lives outside the hook so that it can be joined after the move. A join inside the hook would
    // not return, as the writer waits for the switch that follows the hook.
    std::thread writer;
    store.setBeforeSwitch([&] {
        writer = std::thread([&] {
            const auto held = store.holdAudioWrite();
            put(store.audioDirectory() + "/K2/v1.wav", "RIFF kept while moving");
        });
        // Keeps the move at this point until the writer is really waiting, so the test does not
        // pass merely because the writer started late. Audio writes are counted by
        // waitingCarriedWrites too.
        while (store.waitingCarriedWrites() == 0)
            std::this_thread::yield();
        EXPECT_FALSE(QFileInfo::exists(oldAudio + "/K2"));
    });
    store.relocateLibrary(dest);
    writer.join();
    EXPECT_EQ(bytes_of(dest + "/Audio/K2/v1.wav"), "RIFF kept while moving");
    // The old audio folder must be gone, which also shows that the delayed write did not create it
    // again.
    EXPECT_FALSE(QFileInfo::exists(oldAudio));
    EXPECT_EQ(store.waitingCarriedWrites(), 0);
}

// A session's staging folder asked for at the hold: made in the new folder,
// and the path handed back names it.
TEST(Relocation, AStagingFolderMadeAtTheHoldIsMadeInTheNewFolder) {
    RelocationRig rig;
    FileStore store = rig.make();
    rig.fill(store.baseDirectory());
    const QString oldAudio = store.audioDirectory();
    const QString dest = rig.tmp.path() + "/Elsewhere";
    const QUuid id = QUuid::createUuid();
    // Staging folders are named by the id in upper case without braces, while toString gives lower
    // case, so the expected name is converted here.
    const QString name = id.toString(QUuid::WithoutBraces).toUpper();
    std::thread maker;
    // Gives the hook's loop a second way out. If the folder were made without waiting, the test
    // would go on to fail at its checks and not hang.
    std::atomic<bool> made{false};
    QString handed;
    store.setBeforeSwitch([&] {
        maker = std::thread([&] {
            // Writes handed on the maker's thread; the test reads it only after maker.join, so the
            // two accesses cannot overlap.
            handed = store.createStagingSessionDirectory(id);
            made = true;
        });
        // Until it waits for the switch (or, were it not held, has made its folder).
        while (store.waitingCarriedWrites() == 0 && !made)
            std::this_thread::yield();
    });
    store.relocateLibrary(dest);
    maker.join();
    EXPECT_EQ(handed, dest + "/Audio/staging/" + name);
    EXPECT_TRUE(QFileInfo(dest + "/Audio/staging/" + name).isDir());
    EXPECT_FALSE(QFileInfo::exists(oldAudio));
}

// The copy drops the source's subfolders and puts _copy_ and eight upper-case hex digits before
// the extension. Rock/Album/song.wav becomes song_copy_, the digits and .wav at the top. The split
// is at the last dot, so take.two.flac keeps take.two, and a name without extension still gets a
// trailing dot.
TEST(CopyAudioFile, CopiesToTheTopOfTheAudioFolderUnderANewName) {
    struct Case {
        const char* source;
        const char* pattern;
    };
    const Case cases[] = {
        {"Rock/Album/song.wav", R"(^song_copy_[0-9A-F]{8}\.wav$)"},
        {"noext", R"(^noext_copy_[0-9A-F]{8}\.$)"},
        {"take.two.flac", R"(^take\.two_copy_[0-9A-F]{8}\.flac$)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        RelocationRig rig;
        FileStore store = rig.make();
        // The length 6 is given because the text contains a zero byte and would otherwise end
        // after RIFF. Adding the source name makes the content differ from row to row.
        const QByteArray content = QByteArray("RIFF\0\x01", 6) + c.source;
        put(store.audioDirectory() + "/" + c.source, content);
        const QString name = store.copyAudioFile(c.source);
        EXPECT_TRUE(QRegularExpression(c.pattern).match(name).hasMatch()) << name.toStdString();
        EXPECT_EQ(bytes_of(store.audioDirectory() + "/" + name), content);
        // The source must remain, since this is a copy and not a move.
        EXPECT_EQ(bytes_of(store.audioDirectory() + "/" + c.source), content);
    }
}

TEST(CopyAudioFile, AMissingSourceThrowsAndCreatesNothing) {
    RelocationRig rig;
    FileStore store = rig.make();
    // Listed beforehand because the store may already have put folders of its own there. The
    // comparison covers the top level, where a copy would land.
    const auto before =
        QDir(store.audioDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_THROW(store.copyAudioFile("Rock/Album/missing.wav"), FileStoreError);
    EXPECT_EQ(QDir(store.audioDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              before);
}
