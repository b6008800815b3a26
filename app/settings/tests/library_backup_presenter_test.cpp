/*
 * Tests the backup pane against a real library store and backup files on disk. The cases make
 * backups by saving, by the pane's own command or by planting files under chosen names, then check
 * the pane's rows, messages and error state. Because backup names carry a time in whole seconds,
 * several cases rename or plant files to get a known order instead of relying on the clock.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <vector>

#include "library_panes_rig.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/settings/library_backup_presenter.hpp"

using namespace settings_test;
using velkor::settings::LibraryBackupPresenter;

namespace {

// A library rig with the pane attached and refreshed once, so a test starts from a list already
// read from disk.
struct BackupRig : LibraryRig {
    LibraryBackupPresenter pane;
    BackupRig() {
        pane.setLibrary(store.get());
        pane.refresh();
    }
    QString backups() const { return files->baseDirectory() + "/Backups"; }
    // The name in the first row, or an empty string when there are no rows, which keeps the index
    // from running past an empty list.
    QString firstFile() const {
        return pane.backups().empty() ? QString() : QFileInfo(pane.backups()[0].url).fileName();
    }
};

}  // namespace

TEST(LibraryBackupPane, EmptyThenOneBackupThatIsLatest) {
    BackupRig rig;
    EXPECT_EQ(rig.pane.countText(), "0 backup(s)");
    EXPECT_TRUE(rig.pane.backupRows().isEmpty());
    rig.store->addTrack(track("one"));
    rig.store->saveNow();
    rig.store->waitForSaves();
    // Every save copies the file it replaces; whether the track's save and the forced one ran as
    // one write or two depends on the saver's turn, so only the manual backup's own is counted
    // (a second copy within the clock's one second takes the "_02" name).
    const size_t before = rig.store->listBackups().size();
    // At most one copy can exist here: the first write had no file to replace, so only a second
    // write could have made a backup.
    ASSERT_LE(before, 1u);
    rig.pane.performManualBackup();
    ASSERT_EQ(rig.pane.backups().size(), before + 1);
    EXPECT_EQ(rig.pane.countText(), QString("%1 backup(s)").arg(before + 1));
    // The optional two-digit suffix allows for a backup made in the same second as another.
    EXPECT_TRUE(QRegularExpression(R"(^Backup created: library_\d{4}-\d\d-\d\d_\d{6}(_\d\d)?\.json$)")
                    .match(rig.pane.lastBackupMessage())
                    .hasMatch())
        << rig.pane.lastBackupMessage().toStdString();
    // The message must name the backup in the first row, which ties the text to the list as read
    // again after the copy.
    EXPECT_EQ("Backup created: " + rig.firstFile(), rig.pane.lastBackupMessage());
    const QVariantMap row = rig.pane.backupRows()[0].toMap();
    EXPECT_EQ(row["trackCountText"].toString(), "1 track(s)");
    EXPECT_EQ(row["fileName"].toString(), rig.firstFile());
    EXPECT_FALSE(rig.pane.messageIsError());
}

TEST(LibraryBackupPane, BackupNowWithoutALibraryFile) {
    {
        // No library was saved, so there is nothing to copy: the message carries no file name and
        // the list stays empty.
        BackupRig rig;
        rig.pane.performManualBackup();
        EXPECT_EQ(rig.pane.lastBackupMessage(), "Backup created");
        EXPECT_EQ(rig.pane.countText(), "0 backup(s)");
    }
    {
        // Still nothing to copy, but a planted backup is listed. The message takes its name from
        // the first row, while the count stays at 1.
        BackupRig rig;
        put(rig.backups() + "/library_2025-03-01_120000.json", "[]");
        rig.pane.performManualBackup();
        EXPECT_EQ(rig.pane.lastBackupMessage(), "Backup created: library_2025-03-01_120000.json");
        EXPECT_EQ(rig.pane.countText(), "1 backup(s)");
    }
}

TEST(LibraryBackupPane, RestoreConfirmsThenRestoresWithTheSafetyBackupFirst) {
    BackupRig rig;
    rig.store->addTrack(track("one"));
    rig.store->saveNow();
    rig.store->waitForSaves();
    rig.pane.performManualBackup();
    // The second track makes the current library differ from the backup, so the counts of 1 and 2
    // below tell them apart.
    rig.store->addTrack(track("two"));
    rig.store->saveNow();
    rig.store->waitForSaves();
    // Backups are named by the second: the chosen one is given an older name
    // so the restore's own backup does not land on it.
    const QString chosen = rig.backups() + "/library_2020-01-01_000000.json";
    ASSERT_TRUE(QFile::rename(rig.pane.backups()[0].url, chosen));
    // Removes the copy made by the second save too, leaving exactly one row to choose from.
    for (const QString& name : QDir(rig.backups()).entryList({"library_2*.json"}, QDir::Files))
        if (name != QFileInfo(chosen).fileName()) QFile::remove(rig.backups() + "/" + name);
    rig.pane.refresh();
    ASSERT_EQ(rig.pane.backups().size(), 1u);
    // Asking only records the file and raises the confirmation; the library is replaced in
    // confirmRestore().
    rig.pane.requestRestore(chosen);
    EXPECT_TRUE(rig.pane.showRestoreConfirmation());
    // The entry is looked up by path because the expected message needs its date, which comes from
    // the listing.
    const auto& entry = *std::find_if(rig.pane.backups().begin(), rig.pane.backups().end(),
                                      [&](const auto& b) { return b.url == chosen; });
    EXPECT_EQ(rig.pane.restoreConfirmationMessage(),
              "This will replace your current library with the backup from " +
                  LibraryBackupPresenter::dateText(entry.date) +
                  " containing 1 track(s). A backup of your current library will be created "
                  "first. Continue?");
    rig.pane.confirmRestore();
    EXPECT_FALSE(rig.pane.showRestoreConfirmation());
    EXPECT_TRUE(rig.pane.pendingRestoreURL().isEmpty());
    EXPECT_EQ(rig.pane.lastBackupMessage(), "Library restored successfully");
    EXPECT_EQ(rig.store->trackCount(), 1);
    // The first row is the library just replaced (two tracks).
    EXPECT_EQ(rig.pane.backupRows()[0].toMap()["trackCountText"].toString(), "2 track(s)");
}

TEST(LibraryBackupPane, AFileNoLongerListedGetsTheGenericConfirmation) {
    BackupRig rig;
    // The path was never created, so there is no row to supply a date or track count for the
    // message.
    rig.pane.requestRestore(rig.backups() + "/library_2020-01-01_000000.json");
    EXPECT_EQ(rig.pane.restoreConfirmationMessage(),
              "This will replace your current library with the selected backup. A backup of your "
              "current library will be created first. Continue?");
    rig.pane.cancelRestore();
    EXPECT_TRUE(rig.pane.pendingRestoreURL().isEmpty());
    EXPECT_FALSE(rig.pane.showRestoreConfirmation());
}

TEST(LibraryBackupPane, AFailedRestoreAfterABackupShowsBothRows) {
    BackupRig rig;
    rig.store->addTrack(track("one"));
    rig.store->saveNow();
    rig.store->waitForSaves();
    rig.pane.performManualBackup();
    const QString message = rig.pane.lastBackupMessage();
    const auto before = rig.pane.backups().size();
    // Planted after the list was read, so the row count would rise by one if the failed restore
    // refreshed the list.
    put(rig.backups() + "/library_2020-01-01_000000.json", "not json");
    rig.pane.performRestore(rig.backups() + "/library_2020-01-01_000000.json");
    // The failure goes to restoreError and leaves the earlier backup message in place, so both can
    // be shown.
    EXPECT_EQ(rig.pane.lastBackupMessage(), message);
    EXPECT_TRUE(rig.pane.restoreError().startsWith("Restore failed: "))
        << rig.pane.restoreError().toStdString();
    // Some reason must follow the prefix; its wording is left open.
    EXPECT_GT(rig.pane.restoreError().size(), QString("Restore failed: ").size());
    EXPECT_EQ(rig.pane.backups().size(), before);  // not read again
    // The next manual backup clears the old restore error.
    rig.pane.performManualBackup();
    EXPECT_TRUE(rig.pane.restoreError().isEmpty());
}

TEST(LibraryBackupPane, AMessageWithErrorShowsTheCross) {
    BackupRig rig;
    // The file name brings the word Error into the message, and that is enough to set the flag.
    put(rig.backups() + "/library_Error_2025.json", "[]");
    rig.pane.performManualBackup();
    EXPECT_EQ(rig.pane.lastBackupMessage(), "Backup created: library_Error_2025.json");
    EXPECT_TRUE(rig.pane.messageIsError());
}

TEST(LibraryBackupPane, ShowInFilesMakesAMissingFolderAndOpensIt) {
    BackupRig rig;
    std::vector<QUrl> opened;
    // Records the URL in place of opening a file manager.
    velkor::foundation::install_url_opener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    ASSERT_FALSE(QFileInfo::exists(rig.backups()));
    rig.pane.openBackupFolder();
    // The opener refers to a local vector, so it is taken out before that vector goes away.
    velkor::foundation::install_url_opener({});
    EXPECT_TRUE(QFileInfo(rig.backups()).isDir());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(rig.backups()));
}

TEST(LibraryBackupPane, RestoringTheOldestOfTenRestoresItsContents) {
    BackupRig rig;
    rig.store->addTrack(track("a"));
    rig.store->addTrack(track("b"));
    rig.store->saveNow();
    rig.store->waitForSaves();
    QFile f(rig.files->libraryURL());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Keeps the library file's bytes while it holds two tracks, to plant as the oldest backup.
    const QByteArray two = f.readAll();
    // With a third track in the current library, a count of 2 afterwards can only come from the
    // restore.
    rig.store->addTrack(track("c"));
    rig.store->saveNow();
    rig.store->waitForSaves();
    // Ten backups, the oldest (by name and by creation) holding two tracks:
    // the restore's safety backup would prune it first.
    QDir(rig.backups()).removeRecursively();
    const QString oldest = rig.backups() + "/library_2025-01-10_120000.json";
    put(oldest, two);
    // The loop runs from 1 to 9 and gives days 11 to 19, all later than the oldest on day 10.
    for (int i = 1; i < 10; ++i)
        put(rig.backups() + QString("/library_2025-01-%1_120000.json").arg(i + 10), "[]");
    rig.pane.refresh();
    ASSERT_EQ(rig.pane.backups().size(), 10u);
    rig.pane.performRestore(oldest);
    EXPECT_TRUE(rig.pane.restoreError().isEmpty()) << rig.pane.restoreError().toStdString();
    EXPECT_EQ(rig.store->trackCount(), 2);
    EXPECT_EQ(rig.pane.lastBackupMessage(), "Library restored successfully");
}
