// The move sheets, the rename-album sheet and the batch toolbar with its
// confirmation, each in a real main window filling the screen under Xvfb
// (run_live.sh: 1280 × 800 and 1920 × 1080). Every control the accessibility
// tree reports must lie inside the window and under no other; the pictures
// are kept for review.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

#include "library_files_rig.hpp"
#include "library_window_fit.hpp"
#include "velkor/foundation/text_binding.hpp"
#include "velkor/foundation_testing/qml_click.hpp"

namespace velkor::library::dialogs {
namespace {

// Drops debug and info messages and fails the running test for anything graver. SetUp installs it
// and TearDown removes it last, so it covers loading, use and destruction of the window.
void live_sheets_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Where the check starts is up to the caller: a sheet's own popup item judges that sheet, the
// window's content item takes in the whole page.
void live_sheets_expect_fit(QQuickWindow* w, QQuickItem* root, const char* what) {
    library_window_fit::expectFit(w, what, 4, root);
}

void live_sheets_shot(QQuickWindow* w, const QString& name) {
    library_window_fit::keepPicture(w, QStringLiteral(VELKOR_DIALOGS_SHOT_DIR), name,
                                    qEnvironmentVariable("VELKOR_DIALOGS_SCREEN", "screen"));
}

// A main window filling the screen: a heading, and the batch toolbar along
// its foot as the library shows it; `body` adds the sheet.
class LiveSheets : public ::testing::Test {
  protected:
    void SetUp() override {
        // TearDown runs even after a skip here; `previous` is still null then, which tells it that
        // no handler was installed.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        previous = qInstallMessageHandler(live_sheets_warning_trap);
        // One track matches the artist and album chosen below, and one has neither, so the sheets
        // work on a library with unfiled music in it.
        std::vector<Track> ts{library_files_rig::filedRecord("Night Drive", "Nova", "Live"),
                              library_files_rig::filedRecord("Two", "Echo", "Dawn"),
                              library_files_rig::filedRecord("Loose", std::nullopt, std::nullopt)};
        // Spreads 14 songs over 7 artists and 3 albums without repeating a pair: song 0 is Artist
        // 0 with Album 0, song 7 is Artist 0 with Album 1. Each of these artists gets two songs,
        // which gives the pickers several entries to lay out.
        for (int i = 0; i < 14; ++i)
            ts.push_back(library_files_rig::filedRecord("Song " + std::to_string(i),
                                                        "Artist " + std::to_string(i % 7),
                                                        "Album " + std::to_string(i % 3)));
        rig.start(ts);
        artist.setText("Nova");
        album.setText("Live");
    }
    void TearDown() override {
        // The window goes first, while the store and bindings it points to are alive. Deferred
        // deletions are then delivered by hand, as no event loop runs between tests, and the old
        // handler returns last so that warnings from both steps are caught.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (previous) qInstallMessageHandler(previous);
    }
    // Builds the window from QML text with `body` placed just before the closing brace, so a body
    // can use win.library, win.artist, win.album and win.edited, and its Component.onCompleted
    // belongs to the window. It returns a bool, which rules out ASSERT here; callers assert the
    // result instead.
    bool show(const QByteArray& body) {
        QQmlComponent c(&engine);
        // The source is the string itself. The URL serves as the base for relative references and
        // as the name shown in error messages.
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Foundation\n"
            "import Velkor.Library.Dialogs\n"
            "ApplicationWindow {\n id: win; visible: true\n"
            " required property LibraryStore library\n"
            " required property TextBinding artist\n required property TextBinding album\n"
            " required property TextBinding edited\n"
            " Label { x: 20; y: 20; text: \"Library\"; font.bold: true }\n"
            " BatchOperationsToolbar { id: bar; anchors.left: parent.left;"
            " anchors.right: parent.right; anchors.bottom: parent.bottom; selectedCount: 3 }\n" +
                body + "\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/live_sheets.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The required properties must be supplied at creation, or creation fails. The cast gives
        // null for a failed creation or a root that is no window; otherwise the unique_ptr owns
        // the window, which outlives the local component.
        window.reset(qobject_cast<QQuickWindow*>(
            c.createWithInitialProperties({{"library", QVariant::fromValue(&rig.store)},
                                           {"artist", QVariant::fromValue(&artist)},
                                           {"album", QVariant::fromValue(&album)},
                                           {"edited", QVariant::fromValue(&edited)}})));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return false;
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        return QTest::qWaitForWindowExposed(window.get(), 30000);
    }
    QQuickItem* popupItem(const char* name) {
        return library_window_fit::openedPopup(window.get(), name);
    }

    library_files_rig::LibraryRig rig;
    foundation::TextBinding artist, album, edited{"Live"};
    QQmlEngine engine;
    // Declared after the rig, the bindings and the engine, so it would be destroyed before them
    // even without the reset in TearDown.
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

TEST_F(LiveSheets, TheMoveSheetWithItsPickersAndWithTheNewArtistLineFits) {
    // The parentheses around the track make it a JavaScript object; bare braces after the colon
    // would be read as a block of statements.
    ASSERT_TRUE(
        show("MoveTrackSheet { id: s; library: win.library; selectedArtist: win.artist;"
             " selectedAlbum: win.album;"
             " track: ({ title: \"Night Drive\", artist: \"Nova\", album: \"Live\" }) }\n"
             "Component.onCompleted: s.open()\n"));
    QQuickItem* sheet = popupItem("moveTrackSheet");
    ASSERT_TRUE(sheet);
    live_sheets_expect_fit(window.get(), sheet, "the move sheet");
    live_sheets_shot(window.get(), "move_track_sheet");
    // Two handles on the same sheet: popupItem gave the drawn item for measuring, while this is
    // the object whose properties and methods can be reached.
    QObject* s = window->findChild<QObject*>("moveTrackSheet");
    QObject* p = s->property("p").value<QObject*>();
    QMetaObject::invokeMethod(p, "openNewArtist");
    QTest::qWait(300);
    // Keys are sent to the window and land on whichever item has the focus, so the new-artist line
    // has to take the focus itself for "Kai" to show in the picture.
    for (char ch : std::string("Kai"))
        QTest::keyClick(window.get(), ch);
    QTest::qWait(100);
    live_sheets_expect_fit(window.get(), sheet, "the move sheet's new-artist line");
    live_sheets_shot(window.get(), "move_track_sheet_new_artist");
}

TEST_F(LiveSheets, TheBatchMoveSheetFits) {
    ASSERT_TRUE(
        show("BatchMoveTracksSheet { id: s; library: win.library;"
             " selectedArtist: win.artist; selectedAlbum: win.album; trackCount: 3 }\n"
             "Component.onCompleted: s.open()\n"));
    QQuickItem* sheet = popupItem("batchMoveTracksSheet");
    ASSERT_TRUE(sheet);
    live_sheets_expect_fit(window.get(), sheet, "the batch move sheet");
    live_sheets_shot(window.get(), "batch_move_sheet");
}

TEST_F(LiveSheets, TheRenameAlbumSheetFits) {
    ASSERT_TRUE(
        show("EditAlbumSheet { id: s; artistName: \"Nova\"; originalAlbumName: \"Live\";"
             " editedName: win.edited }\nComponent.onCompleted: s.open()\n"));
    QQuickItem* sheet = popupItem("editAlbumSheet");
    ASSERT_TRUE(sheet);
    // Starting from "Live", Backspace leaves "Liv" and two e's make "Livee". The result holds only
    // if the field has the focus with the cursor at the end on opening, and if typing reaches the
    // `edited` binding.
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    QTest::keyClick(window.get(), 'e');
    QTest::keyClick(window.get(), 'e');
    EXPECT_EQ(edited.text(), "Livee");
    live_sheets_expect_fit(window.get(), sheet, "the rename-album sheet");
    live_sheets_shot(window.get(), "edit_album_sheet");
}

TEST_F(LiveSheets, TheToolbarAndItsConfirmationFitTheWindow) {
    // With an empty body the window holds just the heading and the toolbar.
    ASSERT_TRUE(show(""));
    QQuickItem* bar = window->findChild<QQuickItem*>("batchOperationsToolbar");
    ASSERT_TRUE(bar);
    QTest::qWait(300);
    // The bar spans the window's width at its foot.
    const QRectF r = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    EXPECT_EQ(r.width(), window->width());
    EXPECT_EQ(r.bottom(), window->height());
    live_sheets_expect_fit(window.get(), window->contentItem(), "the toolbar");
    live_sheets_shot(window.get(), "batch_toolbar");
    QQuickItem* del = window->findChild<QQuickItem*>("deleteAllButton");
    ASSERT_TRUE(del);
    velkor::foundation_testing::click_where_shown(window.get(), del);
    // This proves that the click opened the confirmation. The fit check after it starts at the
    // window's content item again, not at the dialog.
    QQuickItem* dialog = popupItem("deleteConfirmation");
    ASSERT_TRUE(dialog);
    live_sheets_expect_fit(window.get(), window->contentItem(), "the toolbar's confirmation");
    live_sheets_shot(window.get(), "batch_toolbar_confirmation");
}

}  // namespace
}  // namespace velkor::library::dialogs
