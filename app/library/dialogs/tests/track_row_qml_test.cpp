// The star rating and the library track row offscreen, every Qt warning a
// failure: clicks, tooltips and the rating's description; the row's buttons by
// state, the real "more" menu entry by entry (one signal or one command
// each), the tick and the double click, the busy overlay over the playing
// badge, the popover with and without a published record, the artwork.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>

#include <algorithm>
#include <functional>

#include "library_files_rig.hpp"
#include "sheets_qml_rig.hpp"
#include "url_open_recorder.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/library/dialogs/library_track_row_presenter.hpp"

namespace velkor::library::dialogs {
namespace {

// Attached properties such as `ToolTip.visible` are not found by QObject::property(); the item's
// own QML context is needed to resolve the type name. A name that does not resolve reads as an
// invalid QVariant, which toBool() turns into false.
QVariant attached(QQuickItem* item, const char* name) {
    return QQmlProperty(item, QString::fromLatin1(name), qmlContext(item)).read();
}

// What the window shows in a star's cell: "star.fill" when some pixel has the
// filled colour, else "star" when anything is drawn on the cell's background
// (its corner), else nothing.
QString iconOf(const QImage& shot, QQuickItem* star, const QColor& filled) {
    // Scene coordinates are used directly as pixel positions in the grabbed picture, which holds
    // at a device pixel ratio of 1.
    const QRect cell = star->mapRectToScene(QRectF(0, 0, star->width(), star->height())).toRect();
    const QRgb background = shot.pixel(cell.topLeft());
    bool drawn = false;
    // QRect's bottom() and right() are the last row and column inside the cell, hence `<=` in both
    // loops.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QRgb at = shot.pixel(x, y);
            // An exact match without alpha. Blended edge pixels do not match, but one solid pixel
            // inside the star is enough to call it filled.
            if (qRed(at) == filled.red() && qGreen(at) == filled.green() && qBlue(at) == filled.blue())
                return "star.fill";
            drawn = drawn || at != background;
        }
    return drawn ? "star" : "";
}

class StarRatingQml : public sheets_qml_rig::SheetsQml {
  protected:
    // The handler only appends each reported rating and a ";" to `reports`. It never writes
    // `rating` back, so the stars keep the rating they were shown with.
    bool showStars(int rating, bool interactive) {
        return show("property string reports: \"\"\n"
                    "StarRatingView { id: stars; x: 40; y: 40; rating: " +
                        QByteArray::number(rating) + "; isInteractive: " +
                        (interactive ? "true" : "false") +
                        "\n onRatingChange: (r) => win.reports += r + \";\" }",
                    {});
    }
    QString reports() const { return window->property("reports").toString(); }
};

TEST_F(StarRatingQml, EachRatingDrawsItsStarsAndStatesTheNumberReceived) {
    struct Case {
        int rating;
        QStringList symbols;
    };
    const QString f = "star.fill", o = "star";
    // The last two ratings are out of range: 7 fills five stars and -1 fills none, yet the
    // description still states the number as given, "7 out of 5 stars".
    const std::vector<Case> table{
        {0, {o, o, o, o, o}}, {3, {f, f, f, o, o}}, {5, {f, f, f, f, f}},
        {7, {f, f, f, f, f}}, {-1, {o, o, o, o, o}},
    };
    for (const Case& c : table) {
        ASSERT_TRUE(showStars(c.rating, true));
        QStringList got;
        // One picture serves all five stars, so they are judged in the same state of the window.
        const QImage shot = window->grabWindow();
        // The filled colour is read from the theme through the row's own context, so a change to
        // the theme does not break the pixel comparison.
        const QColor filled = QQmlExpression(qmlContext(item("starRating")), nullptr,
                                             "Theme.systemYellow").evaluate().value<QColor>();
        for (int i = 1; i <= 5; ++i) {
            // The name is a temporary string; its c_str() stays valid to the end of the full
            // expression, which covers the call to item().
            QQuickItem* star = item(("star" + std::to_string(i)).c_str());
            ASSERT_TRUE(star);
            EXPECT_EQ(star->width(), 22);
            EXPECT_EQ(star->height(), 20);
            got << iconOf(shot, star, filled);
        }
        EXPECT_EQ(got, c.symbols) << c.rating;
        QQuickItem* row = item("starRating");
        EXPECT_EQ(attached(row, "Accessible.name").toString(), "Rating");
        EXPECT_EQ(attached(row, "Accessible.description").toString(),
                  QString("%1 out of 5 stars").arg(c.rating));
        // Cells touch: no space between the stars.
        EXPECT_EQ(item("star2")->x() - item("star1")->x(), 22);
    }
}

TEST_F(StarRatingQml, AClickReportsItsStarWhateverTheRatingAndOnlyWhenInteractive) {
    ASSERT_TRUE(showStars(3, true));
    // Star 3 is pressed while the rating is already 3. It must report 3 and not clear the rating.
    click(item("star3"));
    click(item("star1"));
    // The corner of a cell, outside the star's strokes, counts.
    QQuickItem* five = item("star5");
    velkor::foundation_testing::click_where_shown(window.get(), five, QPointF(1, 1));
    EXPECT_EQ(reports(), "3;1;5;");
    // The tooltip of a hovered star.
    QQuickItem* star3 = item("star3");
    // (11, 10) is the middle of a cell 22 wide and 20 high.
    QTest::mouseMove(window.get(),
                     velkor::foundation_testing::in_window_where_placed(star3, QPointF(11, 10)));
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return attached(star3, "ToolTip.visible").toBool(); }));
    EXPECT_EQ(attached(star3, "ToolTip.text").toString(), "Rate 3 star(s)");

    ASSERT_TRUE(showStars(3, false));
    for (const char* name : {"star1", "star3", "star5"}) {
        click(item(name));
        QTest::mouseMove(window.get(), velkor::foundation_testing::in_window_where_placed(
                                           item(name), QPointF(11, 10)));
        // That a tooltip stays away cannot be waited for as a condition, so each hover gets a
        // fixed 50 ms before the check.
        QTest::qWait(50);
        EXPECT_FALSE(attached(item(name), "ToolTip.visible").toBool()) << name;
    }
    EXPECT_EQ(reports(), "");
}

// One row in a window, every signal appended to `calls`.
class TrackRowQml : public sheets_qml_rig::SheetsQml {
  protected:
    // The row resolves its audio and artwork files through this library's store, so tests put
    // their files into the rig's folders.
    library_files_rig::LibraryRig rig;
    // What was posted on the shared notification centre while the test ran; the menu test requires
    // it to stay empty.
    std::vector<std::pair<QString, QVariantMap>> posted;
    QMetaObject::Connection listening;

    void SetUp() override {
        SheetsQml::SetUp();
        // The notification centre is shared and the lambda writes to this fixture, so the
        // connection is kept and cut in TearDown(). Left in place, it would write to a destroyed
        // fixture on the next post.
        listening = QObject::connect(&foundation::NotificationCenter::shared(),
                                     &foundation::NotificationCenter::posted,
                                     [this](const QString& n, const QVariantMap& info) {
                                         posted.emplace_back(n, info);
                                     });
    }
    void TearDown() override {
        QObject::disconnect(listening);
        SheetsQml::TearDown();
    }
    static Track sample() {
        Track t = library_files_rig::record("Night Drive", "Night Drive.wav");
        t.artist = "Nova";
        t.album = "Live";
        // The fraction shows that the tempo is cut and not rounded: 123.9 must read "123 BPM".
        t.bpm = 123.9;
        // An empty key is not the same as no key: it still gives a chip, with its symbol alone,
        // while std::nullopt gives no chip.
        t.key = "";
        t.rating = 2;
        return t;
    }
    struct State {
        bool playing = false, selection = false, checked = false, published = false,
             analyzing = false;
        // A null pointer reaches QML as `null`; a default QVariant would arrive as `undefined`.
        QVariant publishedTrack = QVariant::fromValue(nullptr);
    };
    bool showRow(const Track& t, const State& s) {
        QByteArray signalsText;
        for (const char* n : {"toggleSelection", "play", "pause", "stop", "edit", "exportAudio",
                              "copy", "deleteTrack", "autoName", "sendToStudio", "moveTrack",
                              "openInStudio", "separateIntoStems"}) {
            // The handler's name is "on" plus the signal's name with its first letter raised:
            // "exportAudio" becomes "onExportAudio" and appends "exportAudio;". The two signals
            // with an argument, ratingChange and command, are written out below.
            QByteArray name(n);
            name[0] = char(std::toupper(name[0]));
            signalsText += " on" + name + ": win.calls += \"" + n + ";\"\n";
        }
        // The flags are written into the QML as literals and the handlers only append to `calls`,
        // so a click never changes the row's state. The track, the published record and the store
        // are objects, so they go in as required properties.
        return show("property string calls: \"\"\n"
                    "required property var trackMap\n required property var published\n"
                    "required property LibraryStore library\n"
                    "LibraryTrackRow { id: row; x: 20; y: 20; width: 1000\n"
                    " track: win.trackMap; library: win.library\n"
                    " isSelected: false; isPlaying: " +
                        QByteArray(s.playing ? "true" : "false") +
                        "; selectionMode: " + (s.selection ? "true" : "false") +
                        "; isChecked: " + (s.checked ? "true" : "false") +
                        "\n isPublished: " + (s.published ? "true" : "false") +
                        "; publishedTrack: win.published; isAnalyzing: " +
                        (s.analyzing ? "true" : "false") + "\n" + signalsText +
                        " onRatingChange: (r) => win.calls += \"rating \" + r + \";\"\n"
                        " onCommand: (n) => win.calls += \"command \" + n + \";\"\n}",
                    {{"trackMap", rowTrackMap(t)},
                     {"published", s.publishedTrack},
                     {"library", QVariant::fromValue(&rig.store)}});
    }
    QString calls() const { return window->property("calls").toString(); }
    // Clicks the row's button and waits for an open menu. It records a failure and returns null
    // when none opens, so callers assert on the result.
    QObject* openMenu() {
        click(item("actionsButton"));
        QQuickItem* menu = nullptr;
        EXPECT_TRUE(sheets_qml_rig::spinUntil([&] {
            // Searched by name and by `opened`, since a closed menu with the same name may still
            // be waiting for its deletion.
            for (QObject* o : window->findChildren<QObject*>("trackActions"))
                if (o->property("opened").toBool()) return true;
            return false;
        }));
        for (QObject* o : window->findChildren<QObject*>("trackActions"))
            if (o->property("opened").toBool()) return o;
        return menu;
    }
    // No menu stands open, and the closed ones are gone.
    bool menuClosed() {
        // Objects given to deleteLater() stay until their deletion event is handled. Sending those
        // events here lets the search below see only menus that are really left, so the next
        // openMenu() cannot pick up an old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window->findChildren<QObject*>("trackActions").isEmpty();
    }
    static std::vector<QQuickItem*> menuItems(QObject* menu) {
        std::vector<QQuickItem*> out;
        const int n = menu->property("count").toInt();
        for (int i = 0; i < n; ++i) {
            QQuickItem* it = nullptr;
            // Called by name through the meta-object, so the test needs no C++ header for the menu
            // type. Separators are returned as well, which keeps the indexes in step with the
            // test's table.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, it), Q_ARG(int, i));
            out.push_back(it);
        }
        return out;
    }
};

TEST_F(TrackRowQml, TheMenuIsTheTablesAndEachEntryDoesExactlyOneThing) {
    const Track t = sample();
    library_files_rig::makeAudio(rig.at("Night Drive.wav"));
    // No file browser on the bus here: Show in Files opens the audio folder.
    UrlOpenRecorder desktop({"file"});
    // An empty label marks a separator. "Show in Files" leaves both other fields empty, because it
    // opens the folder itself and signals nothing to the row's owner.
    struct Entry {
        QString label;
        QString call;          // the one signal, or
        QString notification;  // the one command
    };
    // The whole menu is checked for both states, as its last two entries change: publish and queue
    // for an unpublished track, update and unpublish for a published one.
    for (bool published : {false, true}) {
        const std::vector<Entry> table{
            {"Edit Track Info", "edit;", ""},
            {"Open in Studio", "openInStudio;", ""},
            {"Split into Stems", "separateIntoStems;", ""},
            {"Send to Studio", "sendToStudio;", ""},
            {"Move to Artist/Album", "moveTrack;", ""},
            {"Auto-name Track", "autoName;", ""},
            {"Analyze with Engineer", "", "AnalyzeWithEngineer"},
            {"Duplicate Track", "copy;", ""},
            {"", "", ""},
            {"Export Audio File", "exportAudio;", ""},
            {"Show in Files", "", ""},
            {"", "", ""},
            {"Delete Track", "deleteTrack;", ""},
            {"", "", ""},
            published ? Entry{"Update on velkor.studio", "", "UpdatePublishedTrack"}
                      : Entry{"Publish to velkor.studio", "", "PublishTrack"},
            published ? Entry{"Unpublish", "", "UnpublishTrack"}
                      : Entry{"Add to Publish Queue", "", "StageForPublish"},
        };
        State s;
        s.published = published;
        ASSERT_TRUE(showRow(t, s));
        // Order, separators and labels.
        QObject* menu = openMenu();
        ASSERT_TRUE(menu);
        const auto entries = menuItems(menu);
        ASSERT_EQ(entries.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            // Types defined in QML carry a generated suffix in their class name, so the name is
            // searched and not compared.
            const bool separator =
                QString(entries[i]->metaObject()->className()).contains("MenuSeparator");
            EXPECT_EQ(separator, table[i].label.isEmpty()) << i;
            if (!separator) EXPECT_EQ(entries[i]->property("text").toString(), table[i].label);
        }
        QMetaObject::invokeMethod(menu, "close");
        ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return menuClosed(); }));
        // Each entry chosen from a freshly opened menu.
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].label.isEmpty()) continue;
            // Both records are emptied before each entry, so what is found afterwards comes from
            // this entry alone.
            window->setProperty("calls", "");
            posted.clear();
            QObject* m = openMenu();
            ASSERT_TRUE(m);
            // The items are fetched again by index, since the ones read earlier went away with
            // their menu.
            QQuickItem* entry = menuItems(m)[i];
            // A new menu's entry may not be laid out yet; a click on an item without height would
            // miss it.
            ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return entry->height() > 0; }));
            click(entry);
            ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return menuClosed(); }));
            // A command goes to the row's own tab by name, never on the bus.
            const QString wanted = table[i].notification.isEmpty()
                                       ? table[i].call
                                       : "command " + table[i].notification + ";";
            // The whole text is compared, so a second signal fails too. "Analyze with Engineer"
            // must give exactly "command AnalyzeWithEngineer;", and "Show in Files" must give "".
            EXPECT_EQ(calls(), wanted) << table[i].label.toStdString();
            if (table[i].label == "Show in Files") {
                EXPECT_TRUE(sheets_qml_rig::spinUntil([&] { return !desktop.opened.empty(); }));
                EXPECT_EQ(desktop.opened, std::vector<QUrl>{QUrl::fromLocalFile(rig.audio())});
                // Emptied so that the published round waits for its own opening and does not pass
                // on this one.
                desktop.opened.clear();
            }
            EXPECT_TRUE(posted.empty()) << table[i].label.toStdString();
            // Deleting asks nothing: no dialog stands open.
            for (QObject* o : window->findChildren<QObject*>())
                if (o->inherits("QQuickPopup"))
                    EXPECT_FALSE(o->property("opened").toBool())
                        << table[i].label.toStdString() << ": " << o->metaObject()->className();
        }
    }
}

TEST_F(TrackRowQml, TheButtonsFollowPlayingAndTheTickAndDoubleClickStayApart) {
    const Track t = sample();
    struct Case {
        bool playing;
        bool play, pause, stop;
    };
    for (const Case& c : std::vector<Case>{{false, true, false, false}, {true, false, true, true}}) {
        State s;
        s.playing = c.playing;
        ASSERT_TRUE(showRow(t, s));
        // The buttons are tested for existence, not visibility: a button that does not fit the
        // state is not in the window at all.
        EXPECT_EQ(item("playPauseButton") != nullptr, c.play);
        EXPECT_EQ(item("pauseButton") != nullptr, c.pause);
        EXPECT_EQ(item("stopButton") != nullptr, c.stop);
        EXPECT_EQ(item("playingBadge") != nullptr, c.playing);
        // Clicked in this order, which is why the playing row gives "pause;stop;". The pause click
        // leaves isPlaying as it was, so the stop button is still there to be clicked.
        for (const char* name : {"playPauseButton", "pauseButton", "stopButton"})
            if (QQuickItem* b = item(name)) click(b);
        EXPECT_EQ(calls(), c.playing ? "pause;stop;" : "play;");
    }

    State s;
    s.selection = true;
    ASSERT_TRUE(showRow(t, s));
    QQuickItem* title = item("titleLabel");
    ASSERT_TRUE(title);
    QTest::mouseDClick(window.get(), Qt::LeftButton, {},
                       velkor::foundation_testing::in_window_where_placed(
                           title, QPointF(10, title->height() / 2)));
    // Waits until `edit` has arrived, then the exact comparison below makes sure that the two
    // presses did not also toggle the selection.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return calls().contains("edit;"); }));
    EXPECT_EQ(calls(), "edit;");
    window->setProperty("calls", "");
    click(item("tickButton"));
    QTest::qWait(400);  // past the double-click interval: a lone click
    EXPECT_EQ(calls(), "toggleSelection;");
    // The stars pass their click straight on.
    window->setProperty("calls", "");
    click(item("star4"));
    // Read without a wait, unlike the tick above: the rating must arrive with the click and not
    // after the double-click interval.
    EXPECT_EQ(calls(), "rating 4;");
}

TEST_F(TrackRowQml, TheBusyOverlayCoversTheArtworkAndThePlayingBadge) {
    State s;
    s.playing = true;
    s.analyzing = true;
    ASSERT_TRUE(showRow(sample(), s));
    QQuickItem* overlay = item("analyzingOverlay");
    QQuickItem* badge = item("playingBadge");
    QQuickItem* art = item("artworkSquare");
    ASSERT_TRUE(overlay && badge && art);
    // The three items may have different parents, so their rectangles are compared in scene
    // coordinates. These are QRectF values, whose right() and bottom() are the true edges.
    auto scene = [](QQuickItem* i) { return i->mapRectToScene({0, 0, i->width(), i->height()}); };
    EXPECT_TRUE(scene(overlay).contains(scene(badge)));
    EXPECT_TRUE(scene(overlay).contains(scene(art)));
    // `z` orders only items with the same parent, so the comparison on the next line means
    // something only if this holds.
    EXPECT_EQ(overlay->parentItem(), badge->parentItem());
    EXPECT_GT(overlay->z(), badge->z());
    // The badge overhangs the square's corner by 4 points.
    EXPECT_EQ(scene(badge).right() - scene(art).right(), 4);
    EXPECT_EQ(scene(badge).bottom() - scene(art).bottom(), 4);
}

TEST_F(TrackRowQml, ThePopoverShowsItsHeaderAloneWithoutAPublishedRecord) {
    struct Case {
        const char* what;
        QVariant published;
        bool values;
    };
    const std::vector<Case> table{
        {"no record", QVariant::fromValue(nullptr), false},
        {"a record", rowPublishedTrackMap(QDateTime(QDate(2026, 12, 14), QTime(12, 0)), 42, "", "x"),
         true},
    };
    for (const Case& c : table) {
        State s;
        s.published = true;
        s.publishedTrack = c.published;
        ASSERT_TRUE(showRow(sample(), s));
        // The popover must not exist before the click, otherwise the wait for its header would
        // prove nothing.
        EXPECT_FALSE(item("publishedPopover"));
        click(item("publishedBadge"));
        ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("popoverHeader") != nullptr; }))
            << c.what;
        EXPECT_EQ(item("popoverHeader")->property("text").toString(), "Published on velkor.studio");
        // Without a record the play count and the site button are not created at all, so their
        // presence is what tells the two cases apart.
        EXPECT_EQ(item("playCountLabel") != nullptr, c.values) << c.what;
        EXPECT_EQ(item("openOnSiteButton") != nullptr, c.values) << c.what;
        if (c.values) EXPECT_EQ(item("playCountLabel")->property("text").toString(), "42");
        // A click outside closes it.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(1200, 700));
        ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return item("popoverHeader") == nullptr; }));
        // The row's own flag has to fall along with the popover; a flag left true would no longer
        // agree with what is on screen.
        EXPECT_FALSE(item("libraryTrackRow")->property("showPublishPopover").toBool());
    }
    // Not published: no badge.
    ASSERT_TRUE(showRow(sample(), State{}));
    EXPECT_FALSE(item("publishedBadge"));
}

TEST_F(TrackRowQml, TheFacesReachTheRow) {
    Track t = sample();
    // QImage::save() creates no folders, and this test does not start the rig, so the artwork
    // folder is made here.
    QDir().mkpath(rig.files.artworkDirectory());
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(rig.files.artworkDirectory() + "/cover.jpg", "JPEG"));
    t.customArtworkFileName = "cover.jpg";
    ASSERT_TRUE(showRow(t, State{}));
    EXPECT_TRUE(item("artworkSquare")->property("showsImage").toBool());
    ASSERT_TRUE(item("tempoChip") && item("keyChip"));
    EXPECT_EQ(item("tempoChip")->property("text").toString(), "123 BPM");
    // The key is "" and not absent, so the chip is there with an empty text.
    EXPECT_EQ(item("keyChip")->property("text").toString(), "");
    EXPECT_EQ(item("durationLabel")->property("text").toString(), "0:01");
    EXPECT_FALSE(item("dateLabel")->property("text").toString().isEmpty());
    EXPECT_TRUE(item("artistAlbumLine"));
    // A drag hands out the id as text and the audio file.
    const QVariantMap mime = attached(item("libraryTrackRow"), "Drag.mimeData").toMap();
    // The id goes out in capitals and without braces, the same form that serves as the artwork's
    // seed below.
    EXPECT_EQ(mime.value("text/plain").toString(), t.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(QUrl(mime.value("text/uri-list").toString()),
              QUrl::fromLocalFile(rig.at("Night Drive.wav")));

    // A name is set but no such file exists. The square must then show no image and take its seed
    // from the track's id, as it would with no name at all.
    t.customArtworkFileName = "gone.jpg";
    t.bpm = std::nullopt;
    t.key = std::nullopt;
    t.artist = std::nullopt;
    t.album = std::nullopt;
    ASSERT_TRUE(showRow(t, State{}));
    EXPECT_FALSE(item("artworkSquare")->property("showsImage").toBool());
    EXPECT_EQ(item("artworkSquare")->property("seed").toString(),
              t.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(item("tempoChip"));
    EXPECT_FALSE(item("keyChip"));
    // The line goes away when both artist and album are missing.
    EXPECT_FALSE(item("artistAlbumLine"));
    // The rest of the row is still built when the optional fields are absent.
    ASSERT_TRUE(item("durationLabel"));
}

// Every text the row shows reads to assistive technology as a label reads:
// static text named by what it says, the hidden ones (an absent artist or
// album, a chip's empty text) not at all.
TEST_F(TrackRowQml, EachShownTextReadsAsStaticTextNamedByWhatItSays) {
    Track full = sample();
    full.key = "C minor";
    Track bare = sample();
    bare.artist = std::nullopt;
    bare.album = std::nullopt;
    bare.key = std::nullopt;
    struct Case {
        Track track;
        QStringList reads, readsNot;
    };
    // The bare track's list of what must not be read includes "": a hidden text left in the tree
    // would show up as an entry with an empty name.
    const std::vector<Case> table{
        {full, {"Night Drive", "Nova", "\u2014", "Live", "123 BPM", "C minor", "0:01"}, {}},
        {bare, {"Night Drive", "123 BPM", "0:01"}, {"Nova", "\u2014", "Live", ""}},
    };
    for (const Case& c : table) {
        ASSERT_TRUE(showRow(c.track, State{}));
        QQuickItem* row = item("libraryTrackRow");
        ASSERT_TRUE(row);
        // The texts drawn, each read as itself.
        QStringList shown;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // A hidden item hides its children too, so the walk stops here and does not collect
            // texts that are not drawn.
            if (!at->isVisible()) return;
            if (at->inherits("QQuickText") && !at->property("text").toString().isEmpty()) {
                const QString text = at->property("text").toString();
                shown << text;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(at);
                // ASSERT_TRUE returns from this lambda only, not from the test; it compiles here
                // because the lambda returns void.
                ASSERT_TRUE(a) << text.toStdString();
                EXPECT_EQ(a->role(), QAccessible::StaticText) << text.toStdString();
                EXPECT_EQ(a->text(QAccessible::Name), text);
            }
            for (QQuickItem* child : at->childItems())
                walk(child);
        };
        walk(row);
        // What the row's part of the tree reads: those texts and no others.
        QStringList read;
        // This walk follows the accessible children and not the items, so it also finds an entry
        // that matches no drawn text.
        std::function<void(QAccessibleInterface*)> walkTree = [&](QAccessibleInterface* a) {
            if (a->role() == QAccessible::StaticText) read << a->text(QAccessible::Name);
            for (int i = 0; i < a->childCount(); ++i)
                if (QAccessibleInterface* child = a->child(i)) walkTree(child);
        };
        QAccessibleInterface* rowRead = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(rowRead);
        walkTree(rowRead);
        // The two trees may list their texts in a different order, so both lists are sorted.
        // Duplicates are kept, so a text read twice but drawn once still fails.
        shown.sort();
        read.sort();
        EXPECT_EQ(read, shown);
        // The equality above would also hold for two empty lists; these named texts make sure that
        // the row really showed something.
        for (const QString& r : c.reads)
            EXPECT_TRUE(read.contains(r)) << r.toStdString();
        for (const QString& r : c.readsNot)
            EXPECT_FALSE(read.contains(r)) << r.toStdString();
    }
}

// A chip holds its symbol 8 in from its left, its text 4 after the symbol and
// 8 before its right edge, both centred on its height; with no text it holds
// the symbol alone.
TEST_F(TrackRowQml, AChipsTextStandsFourAfterItsSymbolAndTheChipHoldsBoth) {
    ASSERT_TRUE(showRow(sample(), State{}));  // a tempo, and a key with no text
    struct Case {
        const char* chip;
        bool hasText;
    };
    for (const Case& c : std::vector<Case>{{"tempoChip", true}, {"keyChip", false}}) {
        QQuickItem* chip = item(c.chip);
        ASSERT_TRUE(chip) << c.chip;
        QQuickItem* symbol = nullptr;
        QQuickItem* text = nullptr;
        // Searches every depth, so the test does not depend on how the chip nests its parts. A
        // later match replaces an earlier one, which assumes one symbol and one text to a chip.
        std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
            for (QQuickItem* child : at->childItems()) {
                if (child->inherits("QQuickText")) text = child;
                else if (QByteArray(child->metaObject()->className()).contains("StudioIcon")) symbol = child;
                find(child);
            }
        };
        find(chip);
        ASSERT_TRUE(symbol && text) << c.chip;
        // Places in the chip, whatever holds them.
        const QRectF s(symbol->mapToItem(chip, QPointF(0, 0)), symbol->size());
        const QRectF t(text->mapToItem(chip, QPointF(0, 0)), text->size());
        EXPECT_EQ(s.x(), 8) << c.chip;
        // Half a point is allowed, since centring an odd height in an even one may be rounded to a
        // whole position.
        EXPECT_NEAR(s.center().y(), chip->height() / 2, 0.5) << c.chip;
        // The text item exists in both chips; in the key chip it is only hidden, so the assertion
        // above finds it there too.
        EXPECT_EQ(text->isVisible(), c.hasText) << c.chip;
        if (c.hasText) {
            EXPECT_EQ(t.x(), s.right() + 4) << c.chip;
            EXPECT_NEAR(t.center().y(), chip->height() / 2, 0.5) << c.chip;
            // With a symbol 12 wide and a text 40 wide the symbol ends at 20, the text runs from
            // 24 to 64, and the chip is 72 wide.
            EXPECT_EQ(chip->width(), t.right() + 8) << c.chip;
            // The taller of the two sets the height; with the centring checked above, the 8 extra
            // leave 4 above and 4 below it.
            EXPECT_EQ(chip->height(), std::max(s.height(), t.height()) + 8) << c.chip;
        } else {
            // The gap of 4 goes away together with the text: a symbol 12 wide gives a chip of 8 +
            // 12 + 8 = 28, not 32.
            EXPECT_EQ(chip->width(), s.right() + 8) << c.chip;
            EXPECT_EQ(chip->height(), s.height() + 8) << c.chip;
        }
    }
}

}  // namespace
}  // namespace velkor::library::dialogs
