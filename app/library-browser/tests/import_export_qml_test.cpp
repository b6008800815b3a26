// The tab's import panel, drop and export dialog offscreen, every QML
// warning a failure: Import Audio opens the desktop's dialog for several
// files with the panel's title, filters and button; the chosen files become
// rows with the notice; the header's Export opens the export dialog for the
// ticked tracks, whose Export runs through the back end and closes it for the
// result alert.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

#include "browser_rig.hpp"

using namespace browser_rig;

namespace {

// An item below `from` in the visual tree by its name (delegates are not
// QObject children), or null.
QQuickItem* transfer_find(QQuickItem* from, const QString& name) {
    // The walk is depth first: a child is compared before its own subtree, and `from` itself is
    // never compared. Where a name occurs twice, the first match on this walk wins.
    for (QQuickItem* c : from->childItems()) {
        if (c->objectName() == name) return c;
        if (QQuickItem* i = transfer_find(c, name)) return i;
    }
    return nullptr;
}

// Members are destroyed in reverse order of declaration, so the window goes before the engine that
// made its items, and the engine before the rig whose objects the QML was handed. Keep that order
// when adding members.
class TransferQml : public ::testing::Test {
  protected:
    // The trap is in place before any QML loads, so warnings raised while the component is created
    // count too. The handler it replaces is kept for TearDown to put back.
    void SetUp() override { previous = qInstallMessageHandler(qml_warning_trap); }
    void TearDown() override {
        // The window is destroyed here, not left to the fixture's destructor, so a warning raised
        // while bindings are torn down still meets the trap.
        window.reset();
        // Objects passed to deleteLater() wait for an event loop, and none runs here. Sending the
        // deferred deletes by hand destroys them before the old handler returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }
    // Builds the tab inside a real window from inline QML, with the rig's objects as its required
    // properties, and returns the presenter read from the tab's `p` property. Returns null when
    // the window, the tab or the presenter is absent, so a caller has to assert on the result
    // before using it.
    LibraryViewPresenter* show() {
        BrowserRig& rig = *bridge.rig;
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.View\n"
                  "import Velkor.LibraryBrowser\n"
                  "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
                  " required property QtObject library\n required property AudioPlayer player\n"
                  " required property PlaybackQueue queue\n required property QtObject coordinator\n"
                  " required property QtObject publisher\n required property QtObject backend\n"
                  " LibraryView { objectName: \"tab\"; anchors.fill: parent; focus: true\n"
                  "  library: win.library; player: win.player; playbackQueue: win.queue\n"
                  "  backend: win.backend; studioCoordinator: win.coordinator;"
                  " publisherStore: win.publisher }\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/library_transfer_test.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        // Required properties have to be present at creation, so they go in with the call and not
        // through setProperty afterwards. Those declared as QtObject in the QML are wrapped as
        // plain QObject pointers to match.
        QObject* made = c.createWithInitialProperties(
            {{"library", QVariant::fromValue<QObject*>(&rig.store)},
             {"player", QVariant::fromValue(&rig.audio.player)},
             {"queue", QVariant::fromValue(&rig.queue)},
             {"coordinator", QVariant::fromValue<QObject*>(&rig.coordinator)},
             {"publisher", QVariant::fromValue<QObject*>(&rig.publisher)},
             {"backend", QVariant::fromValue<QObject*>(bridge.vm.get())}});
        // The object was created without a parent, so the fixture owns it from here on. A failed
        // creation gives null, which the cast passes through.
        window.reset(qobject_cast<QQuickWindow*>(made));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        auto* tab = window->findChild<QQuickItem*>("tab");
        auto* p = tab ? qobject_cast<LibraryViewPresenter*>(tab->property("p").value<QObject*>())
                      : nullptr;
        // The toast manager is not one of the initial properties. It is set here so that notices
        // end up in the rig's toast log, where the tests read them.
        if (p) p->setToastManager(&rig.audio.toasts);
        return p;
    }
    QQuickItem* item(const char* name) const { return window->findChild<QQuickItem*>(name); }
    void click(QQuickItem* i) { foundation_testing::click_where_shown(window.get(), i); }
    // A popup (not an item) of the tab by its name.
    QObject* popup(const char* name) const { return window->findChild<QObject*>(name); }

    // The scenario tells the double how to answer both methods the tab can call: an export is
    // carried out, and a described track gets the key "D", which the import test looks for on its
    // rows.
    BridgeRig bridge{"on export_track exported\non understand_music result {\"key\":\"D\"}\n"};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

}  // namespace

// Goes through the dialog twice from the empty library's button, first cancelled and then
// answered, so the second round also shows that a cancel leaves the button usable.
TEST_F(TransferQml, ImportAudioOpensTheDialogForSeveralFilesAndTheChosenBecomeRows) {
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    BrowserRig& rig = *bridge.rig;
    ASSERT_TRUE(item("emptyLibraryView")->isVisible());
    QQuickItem* button = nullptr;
    // The button is picked by its text among the empty view's QObject children; null afterwards
    // means that no child carries that text.
    for (QQuickItem* i : item("emptyLibraryView")->findChildren<QQuickItem*>())
        if (i->property("text").toString() == "Import Audio") button = i;
    ASSERT_TRUE(button);
    click(button);
    ASSERT_TRUE(p->dialogs()->importChooser()->asking());
    // The object named importDialog is a holder. The dialog whose title, filters and visibility
    // matter is in its `dialog` property.
    QObject* dialog = window->findChild<QObject*>("importDialog")->property("dialog").value<QObject*>();
    ASSERT_TRUE(dialog);
    // The chooser is already asking when the click returns, while the dialog's visibility is
    // polled with the event loop running.
    ASSERT_TRUE(spin_until([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), "Choose audio files to import to your library");
    EXPECT_EQ(dialog->property("acceptLabel").toString(), "Import");
    EXPECT_EQ(dialog->property("nameFilters").toStringList(),
              LibraryViewPresenter::importNameFilters());
    // FileDialog.OpenFiles
    EXPECT_EQ(dialog->property("fileMode").toInt(), 1);
    // Rejecting the dialog itself, not the chooser, tests the way back: the chooser has to learn
    // of the cancel and stop asking.
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(spin_until([&] { return !p->dialogs()->importChooser()->asking(); }));
    EXPECT_TRUE(rig.store.tracks().empty());

    const QString outside = rig.audio.tmp.path() + "/chosen";
    QDir().mkpath(outside);
    // The tones lie outside the audio folder, so the import has to copy them. One WAV and one FLAC
    // show that a single answer may mix types.
    ASSERT_TRUE(player::player_testing::sox_tone(outside + "/One.wav", 8000, 1, 0.5));
    ASSERT_TRUE(player::player_testing::sox_tone(outside + "/Two.flac", 8000, 1, 0.5));
    click(button);
    ASSERT_TRUE(spin_until([&] { return dialog->property("visible").toBool(); }));
    // The answer is given to the chooser in place of picking files by hand. The dialog then has to
    // close of its own accord because the chooser has stopped asking.
    p->dialogs()->importChooser()->acceptFiles(
        {QUrl::fromLocalFile(outside + "/One.wav"), QUrl::fromLocalFile(outside + "/Two.flac")});
    ASSERT_TRUE(spin_until([&] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(spin_until([&] { return !rig.audio.toastLog.shown.empty(); }));
    EXPECT_EQ(rig.store.tracks().size(), 2u);
    EXPECT_EQ(rig.audio.toastLog.shown.back().message, "Imported 2 track(s)");
    // Each new track is described by the back end.
    ASSERT_TRUE(spin_until([&] {
        // The two descriptions arrive separately, after the notice, so both rows are polled
        // together and no order between them is assumed.
        return rig.store.tracks()[0].key == "D" && rig.store.tracks()[1].key == "D";
    }));
    EXPECT_NE(p->trackArea(), LibraryViewPresenter::EmptyLibrary);
}

// Follows one export that succeeds and one that fails through the same dialog and alert, without
// building the window again.
TEST_F(TransferQml, TheHeadersExportOpensTheDialogWhoseExportEndsInTheAlert) {
    BrowserRig& rig = *bridge.rig;
    std::vector<Track> ts;
    for (const char* t : {"Alpha", "Beta", "Gamma"}) {
        Track s = song(t, "Nova");
        s.audioFileName = std::string(t) + ".wav";
        rig.makeAudio(s.audioFileName);
        ts.push_back(s);
    }
    // The library is filled before the tab is shown, so the window starts on rows and not on the
    // empty view.
    rig.setTracks(ts);
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    p->setViewModeValue(LibraryViewPresenter::Flat);
    p->header()->beginSelecting();
    for (const Track& t : ts)
        p->trackList()->toggleSelection(rig.idOf(t));
    p->header()->exportFromHeader();
    QObject* sheet = popup("exportSheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(spin_until([&] { return sheet->property("opened").toBool(); }));
    // The count shows that the three ticks in the list reached the dialog.
    EXPECT_EQ(item("exportTrackCount")->property("text").toString(), "3 track(s) selected");
    // This presenter outlives a closing of the dialog; the same pointer is used again for the
    // second opening below.
    library::dialogs::ExportViewPresenter* dialog = p->exportSheets()->exportDialog();
    QTemporaryDir out;
    // chooseFolder() only makes the folder chooser ask; the accept below plays the desktop's part.
    // Without a chosen folder the files would not go to the temporary one.
    dialog->chooseFolder();
    ASSERT_TRUE(dialog->folderChooser()->asking());
    dialog->folderChooser()->accept({QUrl::fromLocalFile(out.path())});
    QQuickItem* flac =
        transfer_find(qvariant_cast<QQuickItem*>(sheet->property("contentItem")), "formatFLAC");
    ASSERT_TRUE(flac);
    click(flac);
    ASSERT_EQ(dialog->format(), library::dialogs::ExportFormat::flac);
    // The dialog's own Export (the header has one of that name too).
    QQuickItem* exportButton =
        transfer_find(qvariant_cast<QQuickItem*>(sheet->property("contentItem")), "exportButton");
    ASSERT_TRUE(exportButton);
    click(exportButton);
    // Checked straight after the click, before events run again, while the run is still waiting
    // for its first answer.
    EXPECT_TRUE(dialog->isExporting());
    QObject* alert = popup("exportAlert");
    // The presenter's flag is awaited before the popup's `opened`, so a timeout can say whether
    // the run never ended or the alert merely failed to appear.
    ASSERT_TRUE(spin_until([&] { return p->exportSheets()->showExportAlert(); }))
        << p->exportSheets()->exportAlertMessage().toStdString();
    ASSERT_TRUE(spin_until([&] { return alert->property("opened").toBool(); }));
    EXPECT_FALSE(sheet->property("visible").toBool());
    EXPECT_FALSE(p->exportSheets()->showExportSheet());
    EXPECT_EQ(p->exportSheets()->exportAlertMessage(), "Successfully exported 3 track(s) to " + out.path());
    EXPECT_EQ(alert->property("title").toString(), "Export");
    for (const char* t : {"Alpha", "Beta", "Gamma"})
        EXPECT_TRUE(QFileInfo::exists(out.path() + "/" + t + ".flac")) << t;
    // OK closes the alert and clears its state.
    QQuickItem* ok =
        transfer_find(qvariant_cast<QQuickItem*>(alert->property("footer")), "exportAlertOK");
    ASSERT_TRUE(ok);
    click(ok);
    ASSERT_TRUE(spin_until([&] { return !p->exportSheets()->showExportAlert(); }));

    // A failure ends the same way: the dialog closes and the alert tells why.
    QFile::remove(rig.audio.audio("Beta.wav"));
    p->header()->exportFromHeader();
    ASSERT_TRUE(spin_until([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(dialog->format(), library::dialogs::ExportFormat::wav) << "opened afresh";
    // The item found during the first opening is still the dialog's button, since the popup is
    // hidden and shown again and not rebuilt.
    click(exportButton);
    ASSERT_TRUE(spin_until([&] { return alert->property("opened").toBool(); }));
    EXPECT_FALSE(sheet->property("visible").toBool());
    EXPECT_EQ(p->exportSheets()->exportAlertMessage(),
              "Export failed: Audio file not found for 'Beta'. The source file may have been "
              "moved or deleted.");
}
