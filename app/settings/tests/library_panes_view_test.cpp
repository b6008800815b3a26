// Both panes offscreen in each of their states; any Qt warning fails.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <condition_variable>
#include <mutex>

#include "library_panes_rig.hpp"
#include "velkor/theme/studio_palette.hpp"
#include "velkor/settings/library_backup_presenter.hpp"
#include "velkor/settings/library_location_presenter.hpp"

using namespace settings_test;
using velkor::settings::LibraryBackupPresenter;
using velkor::settings::LibraryLocationPresenter;

namespace {

// Through the visual tree: a repeater's rows are not the pane's QObject children.
QQuickItem* find_item(QQuickItem* root, const QString& name) {
    // Depth first, and the first match wins. A null root gives null, so a lookup on a pane that
    // failed to load ends here instead of crashing.
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = find_item(child, name)) return found;
    return nullptr;
}

// The pane is held by the unique_ptr alone, since setParentItem gives it a visual parent but no
// QObject owner. Being declared last, it would go before the window and engine even without the
// explicit reset.
struct PaneRig : LibraryRig {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> pane;

    explicit PaneRig(const char* type, QSize size = {900, 700}) {
        // The base rig has already loaded an empty home, so the library file and one 1200-byte
        // audio file are written now and the store is loaded a second time to read them.
        put(files->libraryURL(), "[]");
        put(files->audioDirectory() + "/a.wav", QByteArray(1200, 'a'));
        store->load();
        window.resize(size);
        QQmlComponent c(&engine);
        // The URL is only the base for relative lookups and the name in error messages; no
        // resource has to exist under it.
        c.setData(QByteArray("import Velkor.Settings\n") + type + " {}\n", QUrl("qrc:/pane.qml"));
        // Initial properties are set before the component completes, so the pane never finishes
        // loading without its library.
        QObject* made = c.createWithInitialProperties(
            {{"library", QVariant::fromValue(static_cast<QObject*>(store.get()))}});
        EXPECT_TRUE(made) << c.errorString().toStdString();
        pane.reset(qobject_cast<QQuickItem*>(made));
        if (!pane) return;
        // The application's colours, as its windows have them.
        window.setColor(velkor::theme::studio_palette().color(QPalette::Window));
        velkor::theme::apply_studio_palette(pane.get());
        // Popups are not items in the pane's visual tree, so each one found among its QObject
        // descendants gets the palette separately.
        for (QObject* o : pane->findChildren<QObject*>())
            if (o->inherits("QQuickPopup")) velkor::theme::apply_studio_palette(o);
        pane->setParentItem(window.contentItem());
        pane->setSize(window.size());
        window.show();
        window.requestActivate();
        QCoreApplication::processEvents();
    }
    ~PaneRig() {
        // The pane goes first, while the library store it was given still exists; settle() then
        // drains what its workers had under way.
        pane.reset();
        settle();
    }
    template <class T>
    T* presenter() {
        // Gives null when the property holds another type. The pane itself must exist, so tests
        // assert rig.pane before calling this.
        return pane->property("presenter").value<T*>();
    }
    QQuickItem* item(const char* name) { return find_item(pane.get(), name); }
    QString text(const char* name) {
        QQuickItem* i = item(name);
        // A missing item yields a marker with its name, so a failed comparison says which lookup
        // went wrong.
        return i ? i->property("text").toString() : "<none: " + QString(name) + ">";
    }
    bool shown(const char* name) {
        QQuickItem* i = item(name);
        // isVisible is the effective state: an item under a hidden parent counts as not shown, and
        // so does a missing one.
        return i && i->isVisible();
    }
    QObject* popup(const char* name) { return pane->findChild<QObject*>(name); }
    // Shots for the closing note, under Xvfb: VELKOR_SHOT_DIR names the folder.
    // Both sizes of the closing note; the window keeps the last.
    void shots(const QString& name) {
        const QString dir = qEnvironmentVariable("VELKOR_SHOT_DIR");
        if (dir.isEmpty()) return;
        for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            window.resize(size);
            pane->setSize(size);
            QTest::qWait(100);
            // With the folder /tmp/s and the name library-backup, the first size is saved as
            // /tmp/s/library-backup-1280x800.png.
            window.grabWindow().save(QString("%1/%2-%3x%4.png")
                                         .arg(dir, name)
                                         .arg(size.width())
                                         .arg(size.height()));
        }
    }
};

}  // namespace

TEST(LibraryPanesView, BackupPaneEmptyThenListedWithMessageAndError) {
    PaneRig rig("LibraryBackupSettingsView");
    ASSERT_TRUE(rig.pane);
    EXPECT_EQ(rig.text("backupCount"), "0 backup(s)");
    EXPECT_TRUE(rig.shown("backupsEmpty"));
    EXPECT_FALSE(rig.shown("backupMessageRow"));
    EXPECT_FALSE(rig.shown("restoreErrorRow"));

    auto* p = rig.presenter<LibraryBackupPresenter>();
    ASSERT_TRUE(p);
    // A planted backup with an old date in its name. The manual backup that follows is newer, so
    // the count becomes 2 and the planted one is expected in the second row, without the badge.
    put(rig.files->baseDirectory() + "/Backups/library_2025-03-01_120000.json", "[]");
    p->performManualBackup();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.text("backupCount"), "2 backup(s)");
    EXPECT_FALSE(rig.shown("backupsEmpty"));
    EXPECT_TRUE(rig.shown("backupMessageRow"));
    EXPECT_EQ(rig.item("backupMessageIcon")->property("symbol").toString(),
              "checkmark.circle.fill");
    QQuickItem* first = rig.item("backupRow0");
    QQuickItem* second = rig.item("backupRow1");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(find_item(first, "latestBadge")->isVisible());
    EXPECT_FALSE(find_item(second, "latestBadge")->isVisible());

    // No such file exists, so the restore fails. The message row must stay beside the error row;
    // one does not replace the other.
    p->performRestore(rig.files->baseDirectory() + "/Backups/missing.json");
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.shown("backupMessageRow"));
    EXPECT_TRUE(rig.shown("restoreErrorRow"));
    EXPECT_TRUE(rig.text("restoreError").startsWith("Restore failed: "));
    rig.shots("library-backup");
}

TEST(LibraryPanesView, BackupPaneRestoreConfirmationEscapeIsCancel) {
    PaneRig rig("LibraryBackupSettingsView");
    ASSERT_TRUE(rig.pane);
    auto* p = rig.presenter<LibraryBackupPresenter>();
    p->performManualBackup();
    QCoreApplication::processEvents();
    // Searched from row 0 rather than from the pane, so the button is certain to belong to that
    // row.
    QQuickItem* restore = find_item(rig.item("backupRow0"), "restore");
    ASSERT_TRUE(restore);
    // Emits the signal directly, so the result does not depend on where the button is laid out.
    QMetaObject::invokeMethod(restore, "clicked");
    QCoreApplication::processEvents();
    QObject* dialog = rig.popup("restoreConfirmation");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("title").toString(), "Restore Backup");
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p->showRestoreConfirmation());
    // Cancelling must drop the chosen backup as well as close the dialog, so that no choice
    // outlives it.
    EXPECT_TRUE(p->pendingRestoreURL().isEmpty());
}

TEST(LibraryPanesView, LocationPaneCalculatingThenSizedDefault) {
    // The walk waits behind a gate until the first look.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // Posted before the rig exists, so it is ahead of the pane's own size work in the queue. The
    // mutex, condition and flag are declared before the rig too, and so outlive the wait in its
    // destructor.
    velkor::settings::postLibraryWork(velkor::settings::LibraryWorker::size, [&] {
        std::unique_lock l(m);
        cv.wait(l, [&] { return open; });
    });
    PaneRig rig("LibraryLocationSettingsView");
    // Only an EXPECT may stand here. An early return before the gate opens would leave the rig's
    // destructor waiting for a worker that is still blocked.
    EXPECT_EQ(rig.text("librarySize"), "Calculating...");
    {
        std::lock_guard l(m);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(rig.pane);
    EXPECT_EQ(rig.text("locationBadge"), "Default");
    EXPECT_EQ(rig.text("currentPath"), rig.defaultDir());
    EXPECT_FALSE(rig.shown("resetToDefault"));
    EXPECT_EQ(rig.item("driveIcon")->property("symbol").toString(), "internaldrive");
    rig.settle();
    EXPECT_NE(rig.text("librarySize"), "Calculating...");
    EXPECT_FALSE(rig.shown("moveProgressRow"));
    EXPECT_FALSE(rig.shown("moveErrorRow"));
    EXPECT_FALSE(rig.shown("moveSuccessRow"));
}

TEST(LibraryPanesView, LocationPaneWhileMovingThenMovedThenFailed) {
    PaneRig rig("LibraryLocationSettingsView");
    ASSERT_TRUE(rig.pane);
    auto* p = rig.presenter<LibraryLocationPresenter>();
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // Holds the real move on the worker until release is set, which gives the test a steady moment
    // to look at the moving state.
    p->setRelocate([&](library::FileStore& files, const QString& destination) {
        std::unique_lock l(m);
        cv.wait(l, [&] { return release; });
        files.relocateLibrary(destination);
    });
    rig.settle();
    const QString dest = rig.home.path() + "/Drive/VelkorMusicStudio";
    p->performMove(dest);
    // Not settle(): that would wait for the relocate worker, which is held until release is set
    // further down, and the test would hang.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.shown("moveProgressRow"));
    EXPECT_FALSE(rig.item("chooseNewLocation")->isEnabled());
    EXPECT_TRUE(rig.item("showLibraryFolder")->isEnabled());
    rig.shots("library-location-moving");
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    rig.settle();
    EXPECT_FALSE(rig.shown("moveProgressRow"));
    EXPECT_TRUE(rig.shown("moveSuccessRow"));
    EXPECT_EQ(rig.text("locationBadge"), "Custom Location");
    EXPECT_TRUE(rig.shown("resetToDefault"));
    EXPECT_TRUE(rig.item("resetToDefault")->isEnabled());
    EXPECT_EQ(rig.item("driveIcon")->property("symbol").toString(), "externaldrive");
    EXPECT_EQ(rig.text("currentPath"), dest);

    const QString blocked = rig.home.path() + "/Blocked/VelkorMusicStudio";
    // This makes .velkor_write_test a non-empty directory, so no file can be opened for writing at
    // that path, whatever rights the user has.
    put(blocked + "/.velkor_write_test/keep", "x");
    // The replaced relocate function is still in place, but release stays true, so this move
    // passes the gate without waiting.
    p->performMove(blocked);
    rig.settle();
    EXPECT_TRUE(rig.shown("moveErrorRow"));
    EXPECT_FALSE(rig.shown("moveSuccessRow"));
}

TEST(LibraryPanesView, LocationPaneConfirmationsOpenAndCancel) {
    PaneRig rig("LibraryLocationSettingsView");
    ASSERT_TRUE(rig.pane);
    auto* p = rig.presenter<LibraryLocationPresenter>();
    p->chooseNewLocation();
    QDir().mkpath(rig.home.path() + "/Drive");
    // Answers the chooser as if the user had picked the folder. That only makes the move pending;
    // the dialog still has to confirm it.
    p->chooser()->accept({QUrl::fromLocalFile(rig.home.path() + "/Drive")});
    QCoreApplication::processEvents();
    QObject* move = rig.popup("moveConfirmation");
    ASSERT_TRUE(move);
    EXPECT_TRUE(move->property("visible").toBool());
    EXPECT_EQ(move->property("title").toString(), "Move Library");
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p->showMoveConfirmation());
    EXPECT_TRUE(p->pendingNewURL().isEmpty());
    EXPECT_FALSE(p->isMoving());

    // Asked of the presenter directly, because the pane hides its reset button while the library
    // is in the default location.
    p->requestReset();
    QCoreApplication::processEvents();
    QObject* reset = rig.popup("resetConfirmation");
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->property("visible").toBool());
    EXPECT_EQ(reset->property("title").toString(), "Reset to Default Location");
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p->showResetConfirmation());
    EXPECT_FALSE(p->isMoving());
}
