// Library track rows in a real window filling the screen under Xvfb
// (run_live.sh: 1280 × 800 and 1920 × 1080, on a private session bus): six
// rows (plain, selected, playing, analysing, published with its popover
// open, ticked in selection mode) as the Library tab's list places them, and
// the open "more" menu. Every control the accessibility tree reports must
// lie inside the window and under no other; the pictures are kept. Then
// "Show in Files" through the menu, asked of a FileManager1 double on the
// bus, and with no such service the audio folder opened.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <functional>

#include "library_files_rig.hpp"
#include "library_window_fit.hpp"
#include "url_open_recorder.hpp"
#include "velkor/foundation_testing/file_manager_double.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/dialogs/library_track_row_presenter.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::library::dialogs {
namespace {

// Shared by both fixtures in this file: a Qt warning or worse fails the running test, while debug
// and info messages are ignored.
void live_rows_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// `act` with the FileManager1 double owning the name: it records exactly one
// ShowItems of `file` and nothing else opens; the double is gone afterwards.
void expectShownByTheFileBrowser(const std::function<void()>& act, const QString& file,
                                 const UrlOpenRecorder& desktop) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
    // The name must be free beforehand, or the call could go to another owner and never reach the
    // log read below.
    ASSERT_FALSE(foundation_testing::file_manager_double_owned())
        << "another file browser owns the name on this bus";
    QTemporaryDir logDir;
    const QString log = logDir.path() + "/calls.log";
    QProcess browser;
    browser.start(VELKOR_FILE_MANAGER_DOUBLE, {log});
    ASSERT_TRUE(browser.waitForStarted());
    // A started process does not yet own its bus name. Running `act` before it does could take the
    // path for a missing service and open the folder instead.
    ASSERT_TRUE(QTest::qWaitFor([] { return foundation_testing::file_manager_double_owned(); }, 30000));
    act();
    // The request crosses to another process and comes back as a line in a file, so the log is
    // polled until something is in it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !foundation_testing::file_manager_double_calls(log).isEmpty(); }, 30000));
    EXPECT_EQ(foundation_testing::file_manager_double_calls(log),
              QStringLiteral("ShowItems [\"%1\"] \"\"\n")
                  .arg(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)));
    ASSERT_TRUE(foundation_testing::file_manager_double_caught_up());
    EXPECT_TRUE(desktop.opened.empty());
    // The double is not killed; closing its standard input is what it is expected to end on.
    browser.closeWriteChannel();
    ASSERT_TRUE(browser.waitForFinished(30'000));
    // Waiting for the name to be released lets the caller go straight on to the case where no file
    // browser answers.
    ASSERT_TRUE(QTest::qWaitFor([] { return !foundation_testing::file_manager_double_owned(); }, 30000));
}

class LiveTrackRows : public ::testing::Test {
  protected:
    // Builds one track and one row of flags for each state, then loads them into a list. A failed
    // assertion here keeps the test body from running, so the tests can rely on an exposed window.
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        previous = qInstallMessageHandler(live_rows_warning_trap);
        const char* titles[] = {"Night Drive", "Selected Song", "Playing Now",
                                "Being Analysed", "Published Single", "Ticked Track"};
        QVariantList rows;
        // The index picks the state: 1 selected, 2 playing, 3 analysing, 4 published, 5 ticked in
        // selection mode, and 0 plain. The other values vary along with it: the rating runs from 0
        // to 5, the tempo from 96 to 133.5, and the key is empty on even rows.
        for (int i = 0; i < 6; ++i) {
            Track t = library_files_rig::filedRecord(titles[i], "Nova", "Live at the Harbour");
            t.bpm = 96 + i * 7.5;
            t.key = i % 2 ? "A minor" : "";
            t.duration = 185.7 + i * 40;
            t.rating = i;
            // 86400 seconds is a day, so the creation dates of neighbouring rows differ by one
            // day.
            t.createdAt = {8.0e8 + i * 86400};
            library_files_rig::makeAudio(rig.at(QString::fromStdString(t.audioFileName)));
            tracks.push_back(t);
            QVariantMap r;
            r.insert("track", rowTrackMap(t));
            r.insert("isSelected", i == 1);
            r.insert("isPlaying", i == 2);
            r.insert("isAnalyzing", i == 3);
            r.insert("isPublished", i == 4);
            r.insert("selectionMode", i == 5);
            r.insert("isChecked", i == 5);
            // The null pointer in a QVariant reaches QML as null; an empty QVariant would arrive
            // as undefined. Row 4 alone gets real publishing details.
            r.insert("publishedTrack",
                     i == 4 ? QVariant(rowPublishedTrackMap(
                                  QDateTime(QDate(2026, 12, 14), QTime(12, 0)), 1234, "", "x"))
                            : QVariant::fromValue(nullptr));
            rows.push_back(r);
        }
        // The list starts 40 pixels down, leaving a strip with the heading that a later click uses
        // as a place outside the rows. The delegate takes its state from modelData, so the maps
        // above must use the same key names.
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.Dialogs\n"
            "ApplicationWindow {\n id: win; visible: true\n"
            " required property var rows\n required property LibraryStore library\n"
            " Label { id: heading; x: 20; y: 12; text: \"Library\"; font.bold: true }\n"
            " ListView { id: list; objectName: \"rows\"; anchors.fill: parent;"
            " anchors.topMargin: 40; clip: true; spacing: 2; model: win.rows\n"
            "  ScrollBar.vertical: ScrollBar {}\n"
            "  delegate: LibraryTrackRow {\n required property var modelData\n"
            "   width: list.width - 16; x: 8\n library: win.library\n"
            "   track: modelData.track; isSelected: modelData.isSelected;"
            " isPlaying: modelData.isPlaying; selectionMode: modelData.selectionMode;"
            " isChecked: modelData.isChecked; isPublished: modelData.isPublished;"
            " publishedTrack: modelData.publishedTrack; isAnalyzing: modelData.isAnalyzing }\n"
            " }\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/live_track_rows.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"rows", rows}, {"library", QVariant::fromValue(&rig.store)}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        QTest::qWait(300);
    }
    void TearDown() override {
        // Destroying the window before the handler is restored keeps teardown warnings visible,
        // and the flush carries out deletions that QML had postponed.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (previous) qInstallMessageHandler(previous);
    }
    // The shown items of that name under `from`, in tree order.
    static std::vector<QQuickItem*> named(QQuickItem* from, const char* name) {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // isVisible takes the ancestors into account, so a hidden item can have no shown
            // descendants and its whole branch is skipped.
            if (!at->isVisible()) return;
            if (at->objectName() == QLatin1String(name)) out.push_back(at);
            for (QQuickItem* c : at->childItems())
                walk(c);
        };
        walk(from);
        return out;
    }
    // Finds the row by track id, since the order of the list's child items need not follow the
    // model. The id is compared as upper-case text without braces, the form this lookup expects in
    // the row's map. Null means that the list has no shown delegate for the track, for instance
    // because it is scrolled far out of view.
    QQuickItem* rowOf(int i) {
        for (QQuickItem* r : named(window->contentItem(), "libraryTrackRow"))
            if (r->property("track").toMap().value("id") ==
                tracks[std::size_t(i)].id.toString(QUuid::WithoutBraces).toUpper())
                return r;
        return nullptr;
    }
    // Returns the first shown match inside the row, or null when either the row or the item is
    // missing; click() turns that null into a test failure.
    QQuickItem* inRow(int i, const char* name) {
        QQuickItem* r = rowOf(i);
        if (!r) return nullptr;
        const auto found = named(r, name);
        return found.empty() ? nullptr : found.front();
    }
    void click(QQuickItem* it) {
        ASSERT_TRUE(it);
        velkor::foundation_testing::click_where_shown(window.get(), it);
    }
    // Opens the menu with a real click on the row's button and returns the menu object, or null
    // after a timeout. The search goes through the row's QObject children because an open popup is
    // drawn in the window's overlay, outside the row's own items. More than one object may bear
    // the name, so the one reporting itself opened is taken.
    QObject* openMenu(int i) {
        click(inRow(i, "actionsButton"));
        QObject* menu = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QObject* o : rowOf(i)->findChildren<QObject*>("trackActions"))
                if (o->property("opened").toBool()) menu = o;
            return menu != nullptr;
        }, 30000));
        QTest::qWait(300);
        return menu;
    }
    QString screen() const { return qEnvironmentVariable("VELKOR_DIALOGS_SCREEN", "screen"); }

    library_files_rig::LibraryRig rig;
    std::vector<Track> tracks;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

TEST_F(LiveTrackRows, SixRowsWithThePopoverOpenAndTheMenuFitTheWindow) {
    QQuickItem* list = window->findChild<QQuickItem*>("rows");
    ASSERT_TRUE(list);
    // The published row's popover, open over the rows below it.
    if (!rowOf(4))
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 4), Q_ARG(int, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(4) != nullptr; }, 30000));
    library_window_fit::expectFit(window.get(), "six rows", 12);
    library_window_fit::keepPicture(window.get(), VELKOR_DIALOGS_SHOT_DIR, "track_rows", screen());

    click(inRow(4, "publishedBadge"));
    QObject* popover = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The popover does not exist until the badge is clicked, so each round searches again and
        // tolerates null.
        popover = rowOf(4)->findChild<QObject*>("publishedPopover");
        return popover && popover->property("opened").toBool();
    }, 30000));
    QTest::qWait(300);
    // A popup's content item sits inside the popup's own item, together with the background. The
    // parent is therefore what gets measured.
    auto* popItem = qobject_cast<QQuickItem*>(popover->property("contentItem").value<QObject*>());
    ASSERT_TRUE(popItem);
    library_window_fit::expectFit(window.get(), "the published popover", 2, popItem->parentItem());
    library_window_fit::keepPicture(window.get(), VELKOR_DIALOGS_SHOT_DIR, "track_rows_popover",
                                    screen());
    // A click outside dismisses it. Watched from before the click: the click's
    // own event processing may already delete it.
    QPointer<QObject> shown(popover);
    // The point lies in the heading strip above the list: at a width of 1280 it is (640, 12),
    // while the rows begin at 40. The click thus closes the popover without pressing a row.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(window->width() / 2, 12));
    // Closed, and gone: the popover is made per opening.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // deleteLater posts an event of this type. Delivering it in each round lets the popover
        // really go, which clears the QPointer and ends the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !shown;
    }, 30000));

    // The last rows in view, and the menu of the ticked one.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(300);
    ASSERT_TRUE(rowOf(5));
    library_window_fit::expectFit(window.get(), "the rows scrolled to the end", 12);
    QObject* menu = openMenu(5);
    ASSERT_TRUE(menu);
    auto* menuContent = qobject_cast<QQuickItem*>(menu->property("contentItem").value<QObject*>());
    ASSERT_TRUE(menuContent);
    // Measured from the menu's own item, as with the popover, so the rows behind the menu are not
    // the subject here.
    library_window_fit::expectFit(window.get(), "the open menu", 12, menuContent->parentItem());
    library_window_fit::keepPicture(window.get(), VELKOR_DIALOGS_SHOT_DIR, "track_rows_menu",
                                    screen());
    QMetaObject::invokeMethod(menu, "close");
}

// "Show in Files", chosen from the menu, on the session bus of the run.
TEST_F(LiveTrackRows, ShowInFilesAsksTheFileBrowserAndElseOpensTheFolder) {
    // The window is already up at this point; TearDown still runs after the skip and takes it
    // down.
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs a session bus";
    ASSERT_FALSE(foundation_testing::file_manager_double_owned())
        << "another file browser owns the name on this bus";
    UrlOpenRecorder desktop({"file"});
    // Goes through the menu as a user would and is run twice, once with the file browser double
    // present and once without it, so that the surroundings are the sole difference.
    auto chooseShowInFiles = [&] {
        QObject* menu = openMenu(0);
        ASSERT_TRUE(menu);
        QQuickItem* entry = nullptr;
        // The entry is found by its text and not by a fixed position, so adding or moving entries
        // does not disturb the test. If none matches, `entry` stays null and the click fails.
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* it = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, it), Q_ARG(int, i));
            if (it && it->property("text").toString() == "Show in Files") entry = it;
        }
        click(entry);
    };

    expectShownByTheFileBrowser(chooseShowInFiles, rig.at("Night Drive.wav"), desktop);

    // No file browser: the audio folder opens.
    chooseShowInFiles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.empty(); }, 30000));
    // Exactly one URL must have been opened, and it is the folder, not the file. The helper has
    // already checked that nothing was opened while the double was there.
    EXPECT_EQ(desktop.opened, std::vector<QUrl>{QUrl::fromLocalFile(rig.audio())});
}

}  // namespace
}  // namespace velkor::library::dialogs

namespace velkor::library::dialogs {
namespace {

// The track detail sheet in a window filling the screen: with a custom
// picture, with the placeholder, with the sync prompt and with the delete
// confirmation.
class LiveTrackDetail : public ::testing::Test {
  protected:
    // Stops short of building the window: the tests first prepare their own tracks, artwork or
    // catalogue and then call showSheet.
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        previous = qInstallMessageHandler(live_rows_warning_trap);
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (previous) qInstallMessageHandler(previous);
    }
    // Seeds the library with `t` first and `more` after it, gives the presenter its stores,
    // presents the track and then loads the QML, so the sheet finds its data in place when it
    // opens. Its assertions return from this helper; a caller continues with whatever state was
    // reached.
    void showSheet(const Track& t, std::vector<Track> more = {}) {
        more.insert(more.begin(), t);
        rig.start(more);
        presenter.setStores(&rig.store, nullptr, &site);
        presenter.present(t);
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.Dialogs\n"
                  "ApplicationWindow { id: win; visible: true\n"
                  " required property TrackDetailPresenter presenter\n"
                  " Label { x: 20; y: 12; text: \"Library\"; font.bold: true }\n"
                  " TrackDetailView { id: s; presenter: win.presenter }\n"
                  " Component.onCompleted: s.open() }\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/live_track_detail.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(
            c.createWithInitialProperties({{"presenter", QVariant::fromValue(&presenter)}})));
        ASSERT_TRUE(window);
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        sheet = window->findChild<QObject*>("trackDetailView");
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 30000));
        QTest::qWait(300);
    }
    QQuickItem* popupItem(QObject* popup) { return library_window_fit::popupBox(popup); }
    // Checks the popup's box and then keeps its picture. `what` describes the state in failure
    // messages, `name` is the name of the picture.
    void fitAndKeep(QObject* popup, const char* what, const char* name) {
        QQuickItem* box = popupItem(popup);
        ASSERT_TRUE(box) << what;
        library_window_fit::expectFit(window.get(), what, 3, box);
        library_window_fit::keepPicture(window.get(), VELKOR_DIALOGS_SHOT_DIR, name,
                                        qEnvironmentVariable("VELKOR_DIALOGS_SCREEN", "screen"));
    }

    // The first shown item of that name in the window's tree.
    QQuickItem* shown(const char* name) {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* at) -> QQuickItem* {
            if (!at->isVisible()) return nullptr;
            if (at->objectName() == QLatin1String(name)) return at;
            for (QQuickItem* c : at->childItems())
                if (QQuickItem* found = find(c)) return found;
            return nullptr;
        };
        return find(window->contentItem());
    }
    // Scrolls the sheet so that `it` stands near the top of its view.
    void scrollTo(const char* name) {
        QQuickItem* scroll = shown("detailScroll");
        QQuickItem* it = shown(name);
        ASSERT_TRUE(scroll && it) << name;
        for (QQuickItem* c : scroll->childItems())
            if (c->inherits("QQuickFlickable")) {
                auto* content = c->property("contentItem").value<QQuickItem*>();
                // The furthest the view can scroll. The lower bound of 0 covers content shorter
                // than the view and also keeps the limits of the clamp in order, which std::clamp
                // requires.
                const double most = std::max(0.0, c->property("contentHeight").toDouble() - c->height());
                // The position is taken relative to the content, so it does not depend on the
                // current scroll. With 1500 of content in a view of 600 the limit is 900: an item
                // at 700 gives 684, one at 1200 is held at 900, and one at 5 gives 0.
                c->setProperty("contentY",
                               std::clamp(it->mapToItem(content, QPointF(0, 0)).y() - 16, 0.0, most));
            }
        QTest::qWait(300);
    }

    library_files_rig::LibraryRig rig;
    publisher::PublisherStore site;
    // The presenter and the stores are declared before the engine and the window, so they outlive
    // the QML that refers to them.
    TrackDetailPresenter presenter;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Belongs to the window's object tree, so the pointer is good only until the window is reset.
    QObject* sheet = nullptr;
    QtMessageHandler previous = nullptr;
};

TEST_F(LiveTrackDetail, TheSheetWithEitherPictureAndItsTwoAlertsFitsTheWindow) {
    Track t = library_files_rig::filedRecord("Night Drive", "Nova", "Live");
    // QImage::save does not create directories, so the artwork folder has to exist before the
    // cover is written.
    QDir().mkpath(rig.files.artworkDirectory());
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(QColor(200, 90, 40));
    ASSERT_TRUE(img.save(rig.files.artworkDirectory() + "/cover.jpg", "JPEG"));
    t.customArtworkFileName = "cover.jpg";
    // The entry carries this track's id in text form and so ties it to a published track. The sync
    // prompt expected after save() further down relates to that tie.
    site.setCatalogueForTesting(
        {{.trackId = "s1", .trackSlug = "night", .studioTrackId = publisher::studioTrackIdText(t.id)}});
    showSheet(t);
    fitAndKeep(sheet, "the sheet with its picture", "track_detail_custom");

    // A copy keeps the same id, so the catalogue entry still applies; just the custom picture is
    // gone. Presenting it swaps the content of the sheet that is already open.
    Track plain = t;
    plain.customArtworkFileName.reset();
    presenter.present(plain);
    QTest::qWait(300);
    fitAndKeep(sheet, "the sheet with the placeholder", "track_detail_placeholder");

    presenter.save();
    QObject* prompt = window->findChild<QObject*>("syncPrompt");
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt->property("opened").toBool(); }, 30000));
    QTest::qWait(300);
    fitAndKeep(prompt, "the sync prompt", "track_detail_sync_prompt");
    presenter.notNow();
    // Waits for `visible` and not for `opened`: a popup stops being opened as soon as it starts to
    // close, but stays visible until its closing transition ends. The reopening below thus starts
    // from a fully closed sheet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 30000));

    presenter.present(plain);
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 30000));
    presenter.requestDelete();
    QObject* confirm = window->findChild<QObject*>("deleteConfirmation");
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 30000));
    QTest::qWait(300);
    fitAndKeep(confirm, "the delete confirmation", "track_detail_delete");
    // Dismisses the confirmation without deleting, so the track and the sheet are still there for
    // the last part.
    presenter.cancelDelete();

    // Show in Files asks the file browser for the audio file; the sheet stays.
    if (!QDBusConnection::sessionBus().isConnected()) return;
    library_files_rig::makeAudio(rig.at(QString::fromStdString(plain.audioFileName)));
    UrlOpenRecorder desktop({"file"});
    // The presenter is called directly here; the route through a menu is covered by the row test.
    expectShownByTheFileBrowser([&] { presenter.revealAudioFile(); },
                                rig.at(QString::fromStdString(plain.audioFileName)), desktop);
    EXPECT_TRUE(sheet->property("opened").toBool());
}

}  // namespace
}  // namespace velkor::library::dialogs

namespace velkor::library::dialogs {
namespace {

// The sheet's sections that open or grow: two credit rows, the artist
// suggestions open over the album field, and the generation settings.
TEST_F(LiveTrackDetail, CreditsSuggestionsAndGenerationSettingsFitTheWindow) {
    // Without an artist or album the artist field starts empty, so the text in it does not narrow
    // the suggestions.
    Track t = library_files_rig::filedRecord("Night Drive", std::nullopt, std::nullopt);
    // One credit is filled in and the other has a role but no names, so both a full and a nearly
    // blank row are laid out.
    t.credits = std::vector<Credit>{{QUuid::createUuid(), "Ann Lee", "co-creator", "Ann"},
                                    {QUuid::createUuid(), "", "producer", ""}};
    t.generationParams = GenerationParams{};
    t.generationParams->model = "turbo";
    t.generationParams->guidanceScale = 7.5;
    t.generationParams->variantCount = 2;
    t.originalPrompt = "warm synths over a slow beat";
    t.isrc = "USABC2400001";
    // These three tracks supply the three artists that the suggestion list is later expected to
    // show.
    showSheet(t, {library_files_rig::filedRecord("Two", "Nova", "Live"),
                  library_files_rig::filedRecord("Echo", "Echo", "Dawn"),
                  library_files_rig::filedRecord("Aria", "Aria Blue", "First Light")});
    const QString screen = qEnvironmentVariable("VELKOR_DIALOGS_SCREEN", "screen");

    // Expanded before scrolling, so that the picture and the fit check take in the two credit rows
    // below the toggle.
    presenter.setCreditsExpanded(true);
    scrollTo("creditsToggle");
    fitAndKeep(sheet, "the credits with two rows", "track_detail_credits");

    scrollTo("generationRows");
    fitAndKeep(sheet, "the generation settings", "track_detail_generation");

    // The artist's list over the album field: the list's rows fit the
    // window; the sheet's controls fit but for those the list covers.
    scrollTo("titleField");
    QQuickItem* artist = shown("artistField");
    ASSERT_TRUE(artist);
    // The named item wraps the actual input, exposed as its `field` property; the click has to
    // land on that one to open the list.
    artist = artist->property("field").value<QQuickItem*>();
    ASSERT_TRUE(artist);
    velkor::foundation_testing::click_where_shown(window.get(), artist);
    QQuickItem* list = nullptr;
    // The list's own popup item, once laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Climbs from a suggestion row to the popup item that encloses it. While no row is shown
        // the loop does nothing and the wait tries again; the height condition rejects a list that
        // has not been laid out yet.
        for (QQuickItem* at = shown("suggestionRow"); at; at = at->parentItem())
            if (at->inherits("QQuickPopupItem")) list = at;
        return list && list->height() > 40;
    }, 30000));
    QTest::qWait(300);
    std::vector<library_window_fit::Control> rows, below;
    library_window_fit::collect(list, rows);
    library_window_fit::collect(popupItem(sheet), below);
    EXPECT_EQ(rows.size(), 3u) << "Aria Blue, Echo, Nova and no \"Working Files\"";
    // The rectangles from collect are compared with the window's geometry, which is in screen
    // coordinates, so the list is shifted by the window's position to match. toAlignedRect rounds
    // outwards: a span from 20.4 to 120.7 becomes 20 to 121, and a partly covered pixel counts as
    // covered.
    const QRect covered = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                              .translated(window->position())
                              .toAlignedRect();
    const QRect window_ = window->geometry();
    bool albumCovered = false;
    // From here to the end of the test this vector hides the fixture's shown() function.
    std::vector<library_window_fit::Control> shown;
    for (const auto& c : below)
        if (c.rect.intersects(covered))
            albumCovered |= c.name == "Album name";
        else
            shown.push_back(c);
    EXPECT_TRUE(albumCovered) << "the list stands over the album field";
    // The two sets are judged separately: the list's rows among themselves, and the uncovered
    // sheet controls among themselves. Starting j at i + 1 visits each pair once, so three rows
    // give the pairs 0-1, 0-2 and 1-2.
    for (const auto* set : {&rows, &shown})
        for (std::size_t i = 0; i < set->size(); ++i) {
            EXPECT_TRUE(window_.contains((*set)[i].rect)) << (*set)[i].name.toStdString();
            for (std::size_t j = i + 1; j < set->size(); ++j)
                EXPECT_FALSE((*set)[i].rect.intersects((*set)[j].rect))
                    << (*set)[i].name.toStdString() << " overlaps " << (*set)[j].name.toStdString();
        }
    library_window_fit::keepPicture(window.get(), VELKOR_DIALOGS_SHOT_DIR,
                                    "track_detail_suggestions", screen);
}

}  // namespace
}  // namespace velkor::library::dialogs
