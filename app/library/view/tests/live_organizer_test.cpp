// The "Library Organization" sheet with Nova chosen, and a form whose artist
// field shows its open drop-down, each in a real window filling the screen
// under Xvfb (run_live.sh: 1280 × 800 and 1920 × 1080). Every control the
// accessibility tree reports must lie inside the window and under no other;
// the pictures are kept for review.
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
#include "velkor/library/view/artist_album_manager_presenter.hpp"

namespace velkor::library::view {
namespace {

// No message is exempt here: anything above debug and info level fails the running test, without
// stopping it.
void live_organizer_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

void organizer_expect_fit(QQuickWindow* w, const char* what) {
    library_window_fit::expectFit(w, what, 5);
}

// The directory is fixed at compile time. The screen tag comes from the environment and falls back
// to "screen" when the variable is unset.
QString organizer_shot(QQuickWindow* w, const QString& name) {
    return library_window_fit::keepPicture(w, QStringLiteral(VELKOR_ARTWORK_SHOT_DIR), name,
                                           qEnvironmentVariable("VELKOR_ARTWORK_SCREEN", "screen"));
}

// Wraps the body in an ApplicationWindow with the id win, so the body can declare properties and
// refer to them as win.library or win.artist. The caller owns the window and must keep the engine
// alive longer, which both tests do by declaring the engine first. Returns null if creation fails.
std::unique_ptr<QQuickWindow> organizer_window(QQmlEngine& engine, const QByteArray& body,
                                               const QVariantMap& properties) {
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\n"
              "import Velkor.Foundation\nimport Velkor.Library.View\nimport Velkor.Library.Dialogs\n"
              "ApplicationWindow {\n id: win; visible: true\n" + body + "\n}\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/live_organizer.qml"));
    EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
    // The bodies declare required properties, and creation fails if one has no value. Passing them
    // here also sets them before Component.onCompleted runs, which the sheet's body relies on.
    std::unique_ptr<QQuickWindow> w(
        qobject_cast<QQuickWindow*>(c.createWithInitialProperties(properties)));
    EXPECT_TRUE(w) << c.errorString().toStdString();
    if (!w) return w;
    // The window is made visible by its own QML and then resized to the whole screen, so the fit
    // is judged at the real screen size.
    w->setGeometry(QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get(), 30000));
    return w;
}

// Keeps a missing tag (nullopt) apart from one that is present but empty (""). The title also
// names the file: "One" gives "One.wav".
Track liveOrganizerRecord(const std::string& title, std::optional<std::string> artist,
                          std::optional<std::string> album) {
    Track t = library_files_rig::record(title, title + ".wav");
    t.artist = std::move(artist);
    t.album = std::move(album);
    return t;
}

TEST(LiveOrganizerWindow, TheSheetWithNovaChosenFitsTheScreen) {
    // Skips before the message handler is swapped, so there is nothing to put back on this path.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
    const QtMessageHandler previous = qInstallMessageHandler(live_organizer_warning_trap);
    {
        // Declared first in the block, so it is destroyed last: the window and engine hold a plain
        // pointer to rig.store and must go before it. The block closes before the old handler
        // returns, so warnings from that destruction are caught as well.
        library_files_rig::LibraryRig rig;
        // Nova gets the three album cases: a named album, none, and an empty string. Echo has an
        // artist without an album, and "Five" has neither.
        std::vector<Track> ts{liveOrganizerRecord("One", "Nova", "Live"),
                              liveOrganizerRecord("Two", "Nova", std::nullopt),
                              liveOrganizerRecord("Three", "Nova", ""),
                              liveOrganizerRecord("Four", "Echo", std::nullopt),
                              liveOrganizerRecord("Five", std::nullopt, std::nullopt)};
        // Fills the lists with seven artists of two tracks each. Tracks i and i + 7 share an
        // artist but not an album: 0 and 7 are both "Artist 0", on "Album 0" and "Album 1".
        for (int i = 0; i < 14; ++i)
            ts.push_back(liveOrganizerRecord("Song " + std::to_string(i),
                                             "Artist " + std::to_string(i % 7),
                                             "Album " + std::to_string(i % 3)));
        rig.start(ts);
        QQmlEngine engine;
        auto w = organizer_window(
            engine,
            "required property LibraryStore library\n"
            "ArtistAlbumManagerView { id: sheet; objectName: \"sheet\"; library: win.library }\n"
            "Component.onCompleted: { sheet.open(); sheet.p.selectArtist(\"Nova\") }\n",
            {{"library", QVariant::fromValue(&rig.store)}});
        ASSERT_TRUE(w);
        QObject* sheet = w->findChild<QObject*>("sheet");
        // The sheet is held as a plain QObject, so its state is read by property name. Measuring
        // has to wait for this, since a sheet that is still opening is not yet in its final place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 30000));
        QTest::qWait(300);
        organizer_expect_fit(w.get(), "the sheet");
        organizer_shot(w.get(), "organization_sheet");
    }
    qInstallMessageHandler(previous);
}

TEST(LiveOrganizerWindow, AFormWithTheArtistFieldsDropDownOpenFitsTheScreen) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
    const QtMessageHandler previous = qInstallMessageHandler(live_organizer_warning_trap);
    {
        // Both bindings are passed to QML by pointer, so they are declared ahead of the engine and
        // window and outlive them.
        foundation::TextBinding artist;
        foundation::TextBinding album;
        QStringList names;
        // Ten of these twelve names contain "nov" when case is ignored, at the start, in the
        // middle or at the end; "Kai" and "Echo" do not. That leaves plenty of candidates for the
        // text typed below.
        for (const char* n : {"Nova", "Novalis", "Nova Lumen", "Echo Nova", "Supernova",
                              "Nova Collective", "Bossa Nova Trio", "Nova Quartet", "Nova Lane",
                              "Casanova", "Kai", "Echo"})
            names << n;
        QQmlEngine engine;
        auto w = organizer_window(
            engine,
            "required property TextBinding artist\nrequired property TextBinding album\n"
            "required property list<string> names\n"
            "ColumnLayout { x: 40; y: 40; width: 320; spacing: 8\n"
            " Label { text: \"Artist\" }\n"
            " AutocompleteTextField { objectName: \"artistField\"; Layout.fillWidth: true;"
            " placeholder: \"Artist\"; text: win.artist; suggestions: win.names }\n"
            " Label { text: \"Album\" }\n"
            " AutocompleteTextField { Layout.fillWidth: true; placeholder: \"Album\";"
            " text: win.album; suggestions: [\"Live\", \"Night Drive\"] }\n"
            " Button { text: \"Generate\" } }\n",
            {{"artist", QVariant::fromValue(&artist)},
             {"album", QVariant::fromValue(&album)},
             {"names", names}});
        ASSERT_TRUE(w);
        QQuickItem* field = nullptr;
        // The form has two autocomplete fields whose inner items go by the same object name, so
        // the artist's one is picked by the name of its parent.
        for (auto* f : w->findChildren<QQuickItem*>("autocompleteField"))
            if (f->parentItem() && f->parentItem()->objectName() == "artistField") field = f;
        ASSERT_TRUE(field);
        // The click gives the field keyboard focus. Key events are sent to the window, which
        // passes them to the focused item, so without it the letters would not reach the field.
        QTest::mouseClick(w.get(), Qt::LeftButton, {},
                          field->mapToScene({20, field->height() / 2}).toPoint());
        for (char ch : std::string("nov"))
            QTest::keyClick(w.get(), ch);
        QQuickItem* dropdown = nullptr;
        // Picks the drop-down that shares a visual parent with the chosen field, which rules out
        // the one belonging to the album field.
        for (auto* d : w->findChildren<QQuickItem*>("autocompleteDropdown"))
            if (d->parentItem() == field->parentItem()) dropdown = d;
        ASSERT_TRUE(dropdown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dropdown->isVisible(); }, 30000));
        QTest::qWait(300);
        // Checks the height with the list open and many names on offer, where a list without a
        // limit would keep growing.
        EXPECT_LE(dropdown->height(), 200);
        organizer_expect_fit(w.get(), "the form");
        organizer_shot(w.get(), "autocomplete_dropdown");
    }
    qInstallMessageHandler(previous);
}

}  // namespace
}  // namespace velkor::library::view
