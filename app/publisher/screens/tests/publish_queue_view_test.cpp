// The publish queue screen offscreen, every Qt warning a failure, over the
// real store, library and bridge with the scripted back end: a row in every
// status with its buttons, the thumbnails from real artwork files, the
// library import browser, the empty, filled and running screen, the
// pre-flight sheet with and without errors driven by keys, and the toolbar in
// the whole tab at the window's 900-pixel minimum width.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQmlProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "publish_rig.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/foundation_testing/window_frames.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/artwork/artwork_draw.hpp"
#include "velkor/library/view/artwork_image_view.hpp"
#include "velkor/publisher/screens/publish_queue_presenter.hpp"
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using namespace velkor::publisher::testing;
using velkor::foundation_testing::spin_until;

namespace {

// An empty catalogue as the back end's answer. Scenarios are built by joining such pieces end to
// end, so each piece must close with its own newline or the next rule would run into this one.
const char* const kViewCatalogue = "on fetch_catalogue result {\"data\":{\"tracks\":[],\"total\":0}}\n";
// Two artist profiles: the toolbars show their profile pickers.
const char* const kTwoProfiles =
    "on list_artist_profiles result {\"data\":{\"profiles\":[{\"id\":\"p1\","
    "\"artistName\":\"Nova Vale\"},{\"id\":\"p2\",\"artistName\":\"Echo Dawn\"}],"
    "\"maxArtists\":5}}\n";

// The id comes from `n` alone, padded with zeros to eight decimal digits: 1 gives
// 00000001-DDDD-4EEE-8FFF-000000000000. The same number therefore names the same track whatever
// its title, and two tracks in one test need different numbers.
library::Track viewTrack(int n, const std::string& title, std::int64_t rating = 0) {
    library::Track t;
    t.id = QUuid(QStringLiteral("%1-DDDD-4EEE-8FFF-000000000000").arg(n, 8, 10, QChar('0')));
    t.title = title;
    t.audioFileName = title + ".wav";
    t.rating = rating;
    return t;
}

// A candidate with nothing to complain about: with artist, genre, duration and an artwork name
// filled in, a test blanks one field to raise one finding. An artwork of nullopt leaves the
// artwork note on the row. The name goes on a copy before `from` reads it, so the caller's track
// stays as it was.
PublishCandidate viewCandidate(const library::Track& t, PublishStatus status = {},
                               std::optional<std::string> artwork = "cover.png") {
    library::Track source = t;
    source.customArtworkFileName = std::move(artwork);
    PublishCandidate c = PublishCandidate::from(source);
    c.artist = "Ada";
    c.genre = "Pop";
    c.duration = 120;
    c.requestISRC = false;
    c.status = std::move(status);
    return c;
}

// Depth first through the visual tree, the item itself before its children, and the first match
// wins even when it is hidden. It walks child items rather than QObject children because the
// delegates of a view are sure to be found only there. Null in gives null out, so calls can be
// nested without checks.
QQuickItem* queueItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = queueItemNamed(child, name)) return hit;
    return nullptr;
}

// Counts only what shows: isVisible is false as well for an item under a hidden parent, so copies
// in a hidden panel add nothing.
int queueItemsNamed(QQuickItem* from, const QString& name) {
    if (!from) return 0;
    int n = from->objectName() == name && from->isVisible() ? 1 : 0;
    for (QQuickItem* child : from->childItems()) n += queueItemsNamed(child, name);
    return n;
}

// Declaration order matters here: members die in reverse, so the presenter and the engine outlive
// the window whose QML uses them.
struct QueueView : PipelineRig {
    PublisherTabPresenter tab;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous;

    explicit QueueView(const std::string& scenario, QSize size = {1100, 760})
        : PipelineRig(scenario) {
        // The trap goes in before any QML is compiled, so warnings while loading count too. The
        // handler belongs to the whole process, so the old one is kept for the destructor to put
        // back.
        previous = qInstallMessageHandler(velkor::foundation_testing::qml_warning_trap);
        store->signInForTesting({"kc-ada", "acc-1"});
        tab.setStore(store.get());
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                required property PublisherTabPresenter tabPresenter
                PublishQueueView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: bridge
                    tab: tabPresenter
                }
            })",
                          QUrl("qrc:/publish_queue_view_test.qml"));
        // Required properties have to be given as the object is created, or creation fails. The
        // size goes in the same way, so the first layout already runs at the width under test.
        QObject* made = component.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(store.get())},
             {"library", QVariant::fromValue<QObject*>(&lib)},
             {"bridge", QVariant::fromValue<QObject*>(vm.get())},
             {"tabPresenter", QVariant::fromValue<QObject*>(&tab)},
             {"width", size.width()},
             {"height", size.height()}});
        EXPECT_TRUE(made) << component.errorString().toStdString();
        // Null when the creation failed. gtest's ASSERT macros cannot be used in a constructor, so
        // this one only records the failure and returns early, and each test asserts `window`
        // before it goes on.
        window.reset(qobject_cast<QQuickWindow*>(made));
        if (!window) return;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~QueueView() {
        // The window goes first, while the trap still listens and the engine still lives, so a
        // binding that warns on the way down fails the test as well.
        window.reset();
        qInstallMessageHandler(previous);
    }
    // Where `find` looks first: a panel's object name, else the whole window.
    QString scope;
    // With a scope set, a match inside that panel wins over one elsewhere, hidden or not. A name
    // the panel lacks is still looked for in the whole window. Look items up again after the queue
    // changes: a delegate may be gone and its pointer with it.
    QQuickItem* find(const QString& name) const {
        if (!window) return nullptr;
        if (!scope.isEmpty())
            if (QQuickItem* panel = queueItemNamed(window->contentItem(), scope))
                if (QQuickItem* hit = queueItemNamed(panel, name)) return hit;
        return queueItemNamed(window->contentItem(), name);
    }
    // The parent is looked up through `find`, so the scope decides which of two like-named rows is
    // meant. A missing parent gives null.
    QQuickItem* findIn(const QString& parent, const QString& name) const {
        return queueItemNamed(find(parent), name);
    }
    // False for an item that is hidden and for one that does not exist. Where the difference
    // matters, the tests compare `find` with null instead.
    bool shows(const QString& name) const {
        QQuickItem* i = find(name);
        return i && i->isVisible();
    }
    // Read from the QML view's own property, so it is the presenter the screen really uses.
    // Nothing is checked on the way: call it only once `window` has been asserted.
    PublishQueuePresenter& presenter() const {
        return *find("publishQueueView")->property("presenter").value<PublishQueuePresenter*>();
    }
    QString textOf(const QString& parent, const QString& name) const {
        QQuickItem* i = findIn(parent, name);
        return i ? i->property("text").toString() : QString("<none>");
    }
    bool visibleIn(const QString& parent, const QString& name) const {
        QQuickItem* i = findIn(parent, name);
        return i && i->isVisible();
    }
    // Searched among QObject children, as the sheet need not be an item in the visual tree; the
    // rows inside it are still reached through `find`.
    QObject* sheet() const { return window->findChild<QObject*>("preflightSheet"); }
    bool sheetOpen() const { return sheet() && sheet()->property("opened").toBool(); }
    // Emits the signal itself, with no mouse event. Position, visibility and the enabled state
    // play no part, so the tests check those apart. The ASSERT leaves only this helper, not the
    // test that called it.
    void click(QQuickItem* button) const {
        ASSERT_TRUE(button);
        QMetaObject::invokeMethod(button, "clicked");
    }
    // How many calls of `method` the scripted back end has been sent so far, counted from the
    // start of the test.
    std::size_t sent(const std::string& method) const { return paramsOfAll(method).size(); }
    // A PNG of one colour, `w` x `h`, in the library's artwork folder.
    void writeArtwork(const QString& name, QColor colour, int w = 100, int h = 50) const {
        // Twice as wide as high by default, so a thumbnail that fitted the picture in, instead of
        // filling its square, would leave bars above and below.
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(files.artworkDirectory() + "/" + name, "PNG"));
    }
};

// The Publisher tab, sidebar and all, in a window `width` wide.
struct TabWindow : PipelineRig {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous;

    // No tab presenter is handed in, unlike in QueueView: the tab view brings its own, which the
    // catalogue test finds among the window's children.
    TabWindow(const std::string& scenario, int width) : PipelineRig(scenario) {
        previous = qInstallMessageHandler(velkor::foundation_testing::qml_warning_trap);
        store->signInForTesting({"kc-ada", "acc-1"});
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                // The main window's text size.
                font.pixelSize: 13
                PublisherView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: bridge
                }
            })",
                          QUrl("qrc:/publish_queue_tab_window_test.qml"));
        QObject* made = component.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(store.get())},
             {"library", QVariant::fromValue<QObject*>(&lib)},
             {"bridge", QVariant::fromValue<QObject*>(vm.get())},
             {"width", width},
             {"height", 700}});
        EXPECT_TRUE(made) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(made));
        if (!window) return;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~TabWindow() {
        window.reset();
        qInstallMessageHandler(previous);
    }
    // Does not check the window, so it may be called only after the test has asserted it.
    QQuickItem* find(const QString& name) const { return queueItemNamed(window->contentItem(), name); }
};

// The name the accessibility tree gives `item`, empty when it gives none.
QString accessibleName(QQuickItem* item) {
    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    return a ? a->text(QAccessible::Name) : QString();
}

// Whether a control named `name` shows under `item`.
bool showsNamed(QQuickItem* item, const QString& name) {
    // A hidden item ends the search of its whole branch, so a control folded out of the row does
    // not count although it still exists.
    if (!item->isVisible()) return false;
    if (accessibleName(item) == name) return true;
    for (QQuickItem* child : item->childItems())
        if (showsNamed(child, name)) return true;
    return false;
}

// The entry of the "More actions" menu for `name`, while its control is folded.
QObject* foldedEntry(QQuickWindow* window, const QString& name) {
    // The menu's entries exist whether their control is folded or not; `wanted` tells which ones
    // are offered now. Null means either no menu or no such entry on offer.
    QObject* menu = window->findChild<QObject*>("queueOverflowMenu");
    if (!menu) return nullptr;
    for (QObject* entry : menu->findChildren<QObject*>())
        if (entry->property("wanted").toBool() && entry->property("text").toString() == name) return entry;
    return nullptr;
}

// The object name of a row's delegate. It rests on the id alone, so a track rebuilt from its
// number with an empty title still finds its row.
std::string rowName(const library::Track& t) {
    return "candidate_" + studioTrackIdText(t.id);
}

}  // namespace

TEST(PublishQueueView, ShowsARowInEveryStatusWithItsButtons) {
    using P = PublishStatus;
    QueueView v(happy());
    ASSERT_TRUE(v.window);
    // What one row must show. An empty `badge` means the text is not compared, because that row's
    // status holds a time counted from now. An empty `buttons` means that no button may show.
    struct Case {
        PublishStatus status;
        bool spinner;
        QString badge;
        std::vector<const char*> buttons;
        bool duplicates;
    };
    // The order counts: entry i becomes track i + 1, and the checks below rely on the duplicate
    // warning at index 4 and on the two published rows coming last, at 8 and 9.
    const std::vector<Case> cases = {
        {{P::Converting{0.5}}, true, "Converting 50%", {}, false},
        {{P::Fingerprinting{}}, true, "Fingerprinting...", {}, false},
        {{P::CheckingDuplicates{}}, true, "Checking duplicates...", {}, false},
        {{P::Uploading{0.25}}, true, "Uploading 25%", {}, false},
        {{P::DuplicateWarning{{DuplicateMatch{"m1", "Old", "Bo", 0.87},
                               DuplicateMatch{"m2", "Older", "", 0.5}}}},
         false, "Possible duplicate (2 matches)", {"publishAnyway", "remove"}, true},
        {{P::Unpublished{}}, false, "Ready", {"edit", "publish", "remove"}, false},
        {{P::ReadyToPublish{}}, false, "Ready to publish", {"edit", "publish", "remove"}, false},
        {{P::Failed{"Upload failed"}}, false, "Failed: Upload failed", {"edit", "publish", "remove"},
         false},
        {{P::Published{"t", "night-drive", std::nullopt}}, false, "Published", {"open", "remove"},
         false},
        {{P::Published{"t", "later", QDateTime::currentDateTime().addDays(3)}}, false, "", {"remove"},
         false},
    };
    // Queued without artwork, so that each row that may show findings has at least that one to
    // show.
    std::vector<PublishCandidate> queue;
    for (std::size_t i = 0; i < cases.size(); ++i)
        queue.push_back(viewCandidate(viewTrack(int(i) + 1, "Song " + std::to_string(i)),
                                      cases[i].status, std::nullopt));
    v.store->setCandidatesForTesting(queue);
    // Delegates are made after the store changes and not during the call, so the list is waited
    // for.
    ASSERT_TRUE(spin_until([&] { return v.shows("candidateList"); }));
    EXPECT_FALSE(v.shows("emptyQueuePanel"));
    // Tall enough for every row: no delegate is left unmade.
    v.window->resize(1100, 1400);
    // Every row is checked against all five buttons, so a button too many fails as surely as one
    // missing.
    const char* all[] = {"publishAnyway", "edit", "publish", "open", "remove"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString row = QString::fromStdString(rowName(viewTrack(int(i) + 1, "")));
        ASSERT_TRUE(spin_until([&] { return v.find(row) != nullptr; })) << i;
        SCOPED_TRACE(cases[i].badge.toStdString());
        EXPECT_EQ(v.visibleIn(row, "statusSpinner"), cases[i].spinner);
        EXPECT_EQ(v.visibleIn(row, "statusIcon"), !cases[i].spinner);
        if (!cases[i].badge.isEmpty()) EXPECT_EQ(v.textOf(row, "statusBadge"), cases[i].badge);
        for (const char* b : all) {
            // One side is made a QString because two char pointers would be compared by address
            // and not by their text.
            const bool want = std::find_if(cases[i].buttons.begin(), cases[i].buttons.end(),
                                           [&](const char* x) { return QString(x) == b; }) !=
                              cases[i].buttons.end();
            EXPECT_EQ(v.visibleIn(row, QString("rowButton_") + b), want) << b;
        }
        EXPECT_EQ(v.visibleIn(row, "duplicateBlock"), cases[i].duplicates);
        // No findings on a working or published row, the artwork note on the others.
        const bool findings = !cases[i].spinner && i < 8;
        EXPECT_EQ(v.visibleIn(row, "candidateIndicators"), findings);
    }
    // Track 5 is the entry at index 4, the one with two matches.
    const QString dup = QString::fromStdString(rowName(viewTrack(5, "")));
    // The matches are by "Bo" and by nobody, so exactly one artist line may show.
    EXPECT_EQ(queueItemsNamed(v.find(dup), "matchArtist"), 1) << "no \"by\" for an empty artist";
    // The first match in the tree is read: 0.87 becomes 87%, and the second one's 0.5 is not
    // looked at.
    EXPECT_EQ(v.textOf(dup, "matchSimilarity"), "87% similar");
    // A row's button goes through the list: Remove takes the row out.
    v.click(v.findIn(dup, "rowButton_remove"));
    // The store has lost the candidate by the time the click returns; its delegate goes later,
    // which is why the next line waits.
    EXPECT_EQ(v.store->candidates().size(), cases.size() - 1);
    ASSERT_TRUE(spin_until([&] { return v.find(dup) == nullptr; }));
}

TEST(PublishQueueView, ThumbnailsDrawTheArtworkFileElseTheGeneratedArt) {
    // The decoded pictures are kept for the whole process, so they are dropped before the view is
    // made; otherwise a picture from an earlier test could answer for a file of the same name.
    velkor::library::artwork::ArtworkDecodeCache::clearForTesting();
    QueueView v(happy());
    ASSERT_TRUE(v.window);
    v.writeArtwork("red.png", Qt::red);
    {
        // A PNG cut off after 30 bytes: its 8-byte signature and all but the last 3 bytes of the
        // 25-byte header chunk. It still looks like a PNG but cannot be decoded. The inner block
        // closes the file, so the bytes are on disk before the view asks for them.
        QFile broken(v.files.artworkDirectory() + "/broken.png");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        QBuffer png;
        QImage(40, 40, QImage::Format_ARGB32).save(&png, "PNG");
        broken.write(png.data().left(30));
    }
    const auto a = viewTrack(1, "A"), b = viewTrack(2, "B"), c = viewTrack(3, "C");
    v.store->setCandidatesForTesting({viewCandidate(a, {}, "red.png"),
                                      viewCandidate(b, {}, "missing.png"),
                                      viewCandidate(c, {}, "broken.png")});
    // Looked up afresh on each call, because the rows are taken away and made again further down.
    // Null while the row has no thumbnail.
    const auto thumb = [&](const library::Track& t) {
        return qobject_cast<velkor::library::view::ArtworkImageView*>(
            v.findIn(QString::fromStdString(rowName(t)), "candidateThumbnail"));
    };
    ASSERT_TRUE(spin_until([&] { return thumb(a) && thumb(b) && thumb(c); }));
    // Decoding runs on a background pool, so the picture arrives some time after the row.
    ASSERT_TRUE(spin_until([&] { return thumb(a)->showsImage(); }));
    EXPECT_EQ(thumb(a)->cornerRadius(), 6);
    EXPECT_EQ(thumb(a)->typeMap().value("track").toString(),
              QString::fromStdString(studioTrackIdText(a.id)));
    // Shows that a decode was really asked for. Without it, the checks that no image shows would
    // pass just as well for a view that had never tried.
    EXPECT_GE(thumb(b)->backgroundLoads(), 1);
    EXPECT_GE(thumb(c)->backgroundLoads(), 1);
    // Both decodes answered with nothing: the generated art stays.
    velkor::library::view::artworkDecodePool().waitForDone();
    // The pool being done is not enough: the results still have to be delivered on this thread.
    // Without this step the two checks below could pass merely because the answers had not
    // arrived.
    QCoreApplication::processEvents();
    EXPECT_FALSE(thumb(b)->showsImage());
    EXPECT_FALSE(thumb(c)->showsImage());

    // The red picture fills the square, wide as it is: red at its middle and near its sides.
    const QImage shot = v.window->grabWindow();
    // Items are placed in logical points and the grabbed image is in device pixels, so every
    // position is multiplied by the pixel ratio before it is read.
    const QPointF at = thumb(a)->mapToScene(QPointF(0, 0));
    const qreal dpr = v.window->devicePixelRatio();
    // The 100 x 50 picture fills the 44-point square at 88 x 44, with 22 points cut from each
    // side. Had it been fitted instead, it would be 44 x 22 with 11 points free above and below,
    // and the point (22, 3) would miss the red.
    for (const QPointF p : {QPointF(22, 22), QPointF(3, 22), QPointF(22, 3), QPointF(41, 22)}) {
        const QColor got = shot.pixelColor(((at + p) * dpr).toPoint());
        EXPECT_GT(got.red(), 200) << p.x() << "," << p.y();
        EXPECT_LT(got.green(), 60) << p.x() << "," << p.y();
    }

    // A missing file and a broken one show the generated art of their own ids, the
    // same picture each time it is drawn.
    const auto centre = [&](const QImage& from, QPointF origin) {
        // The middle 20 x 20 points, 12 in from each edge of the 44-point square. That keeps clear
        // of the rounded corners and the smoothed edges, where the row behind would show through.
        return from.copy(QRectF((origin + QPointF(12, 12)) * dpr, QSizeF(20, 20) * dpr).toRect());
    };
    // The art drawn directly, with no picture given, at the size and radius of the thumbnail. The
    // pixel ratio is set on the image so the painter works in the same 44 points as the screen.
    const auto whole = [&](const library::Track& t) {
        QImage art(QSize(44, 44) * dpr, QImage::Format_ARGB32_Premultiplied);
        art.setDevicePixelRatio(dpr);
        art.fill(Qt::transparent);
        QPainter p(&art);
        velkor::library::artwork::drawArtwork(p, velkor::library::artwork::TrackArtwork{t.id}, {}, 44, 6);
        // The painter has to let go of the image before it is returned.
        p.end();
        return art;
    };
    const auto generated = [&](const library::Track& t) {
        // Both sides of the comparison are brought to one format, as images in different formats
        // do not compare equal even when they look the same.
        return centre(whole(t), {0, 0}).convertToFormat(QImage::Format_RGB32);
    };
    for (const auto& t : {b, c}) {
        const QImage shown =
            centre(shot, thumb(t)->mapToScene(QPointF(0, 0))).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, generated(t)) << t.title;
    }
    // Two ids, two pictures. Their middles alone can match: the art's hash is seeded
    // once a process, and now and then two ids draw the same colours there.
    EXPECT_NE(whole(b), whole(c));

    // The broken file mended: the picture once the row's delegate is made again.
    v.writeArtwork("broken.png", Qt::blue, 40, 40);
    const auto queue = v.store->candidates();
    // The row is taken out and its going waited for before it is put back. Set back to back, the
    // two changes could come together and leave the old delegate, with its failed load, in place.
    v.store->setCandidatesForTesting({queue[0], queue[1]});
    ASSERT_TRUE(spin_until([&] { return thumb(c) == nullptr; }));
    v.store->setCandidatesForTesting(queue);
    ASSERT_TRUE(spin_until([&] { return thumb(c) && thumb(c)->showsImage(); }));
    // Read from the decoded picture itself and not from the screen, so no scaling or smoothing
    // touches the colour.
    EXPECT_EQ(thumb(c)->loadedImage().pixelColor(5, 5), QColor(Qt::blue));
}

TEST(PublishQueueView, ArtworkCornersFollowTheRadiusAndKeepTheLibrarysDefault) {
    // A 44-point square: (2, 2) lies inside a 6-point corner and outside an 8-point one.
    const auto draw = [](std::optional<double> radius) {
        // Drawn on a transparent ground, so the alpha left in a corner tells how much of it was
        // covered.
        QImage out(44, 44, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        QImage red(10, 10, QImage::Format_ARGB32);
        red.fill(Qt::red);
        const velkor::library::artwork::ArtworkType type = velkor::library::artwork::TrackArtwork{QUuid()};
        // Without a radius the argument is left out altogether, which is what puts the function's
        // own default to the test.
        if (radius)
            velkor::library::artwork::drawArtwork(p, type, red, 44, *radius);
        else
            velkor::library::artwork::drawArtwork(p, type, red, 44);
        return out;
    };
    const auto cornerAlpha = [](const QImage& image) {
        // The top left 8 x 8 pixels hold the whole of a corner of up to 8 points; full cover would
        // add up to 64 x 255 = 16320.
        int sum = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) sum += image.pixelColor(x, y).alpha();
        return sum;
    };
    EXPECT_EQ(draw(std::nullopt), draw(8.0)) << "the library's squares keep 8";
    // A round corner leaves about 0.215 r² bare: some 13.7 pixels at 8 and 7.7 at 6. The
    // difference of about 6 pixels is well over the one full pixel, 255, asked for here.
    EXPECT_GT(cornerAlpha(draw(6.0)), cornerAlpha(draw(8.0)) + 255) << "a smaller corner fills more";
    EXPECT_EQ(draw(6.0).pixelColor(22, 22), QColor(Qt::red));
    EXPECT_EQ(velkor::library::view::ArtworkImageView().cornerRadius(), velkor::library::artwork::artworkCornerRadius);
}

TEST(PublishQueueView, TheImportBrowserOpensInTheEmptyPanelThenAboveTheList) {
    QueueView v(happy());
    ASSERT_TRUE(v.window);
    auto a = viewTrack(1, "Alpha", 3);
    // Shown as "127 BPM" below: the fraction is cut off and not rounded.
    a.bpm = 127.9;
    a.artist = "";
    auto b = viewTrack(2, "Beta");
    b.artist = "Bo";
    b.genre = "House";
    v.setLibrary({});
    EXPECT_TRUE(v.shows("emptyQueuePanel"));
    EXPECT_FALSE(v.shows("queueStatistics"));
    EXPECT_TRUE(v.shows("queueTips"));
    v.click(v.find("emptyImport"));
    ASSERT_TRUE(spin_until([&] { return v.shows("importInEmptyState"); }));
    EXPECT_FALSE(v.shows("importAboveList"));
    EXPECT_EQ(v.textOf("importInEmptyState", "libraryTrackCount"), "0 tracks");
    EXPECT_TRUE(v.visibleIn("importInEmptyState", "libraryEmptyLine"));
    // The browser's height is capped, at 250 here and at 200 above the list, so that it scrolls
    // within itself instead of pushing the rest away.
    EXPECT_LE(v.find("importInEmptyState")->height(), 250);

    v.setLibrary({a, b});
    // The panel above the list holds the same rows, hidden: look inside the one shown.
    const QString rowA = QString::fromStdString("libraryTrack_" + studioTrackIdText(a.id));
    const QString rowB = QString::fromStdString("libraryTrack_" + studioTrackIdText(b.id));
    // From here the row lookups, also those inside `textOf`, `visibleIn` and `stars`, take the
    // panel that shows and not its hidden twin.
    v.scope = "importInEmptyState";
    ASSERT_TRUE(spin_until([&] { return v.findIn("importInEmptyState", rowB) != nullptr; }));
    EXPECT_EQ(v.textOf("importInEmptyState", "libraryTrackCount"), "2 tracks");
    EXPECT_FALSE(v.visibleIn(rowA, "trackArtist"));
    EXPECT_FALSE(v.visibleIn(rowA, "trackGenre"));
    EXPECT_EQ(v.textOf(rowA, "trackBpm"), "127 BPM");
    EXPECT_TRUE(v.visibleIn(rowA, "trackStars"));
    // Counts the filled stars only, so outlined ones would not raise the number. A row without
    // stars gives 0.
    const auto stars = [&](const QString& row) {
        QQuickItem* r = queueItemNamed(v.find(row), "trackStars");
        int n = 0;
        for (QQuickItem* c : r ? r->childItems() : QList<QQuickItem*>())
            n += c->property("symbol").toString() == "star.fill";
        return n;
    };
    EXPECT_EQ(stars(rowA), 3);
    EXPECT_EQ(stars(rowB), 0);
    EXPECT_FALSE(v.visibleIn(rowB, "trackStars"));
    EXPECT_EQ(v.textOf(rowB, "trackGenre"), "House");

    // Add: the queue gains the track, its button turns off, the browser moves above the list.
    v.click(v.findIn(rowB, "addTrack"));
    // Cleared because that panel is about to hide: left in place, its rows would still be found
    // ahead of those in the panel above the list.
    v.scope.clear();
    ASSERT_EQ(v.store->candidates().size(), 1u);
    ASSERT_TRUE(spin_until([&] { return v.shows("importAboveList"); }));
    EXPECT_FALSE(v.shows("importInEmptyState"));
    // Counted over the whole window: the two places for the browser must never show together.
    EXPECT_EQ(queueItemsNamed(v.window->contentItem(), "importAboveList") +
                  queueItemsNamed(v.window->contentItem(), "importInEmptyState"),
              1);
    const QString aboveB = QString::fromStdString("libraryTrack_" + studioTrackIdText(b.id));
    ASSERT_TRUE(spin_until([&] { return v.findIn("importAboveList", aboveB) != nullptr; }));
    // A track already in the queue cannot be added again from the browser.
    EXPECT_FALSE(queueItemNamed(v.findIn("importAboveList", aboveB), "addTrack")
                     ->property("enabled")
                     .toBool());
    EXPECT_LE(v.find("importAboveList")->height(), 200);
    EXPECT_TRUE(v.shows("queueStatistics"));
    // The same button closes the browser again, as it is open at this point.
    v.click(v.find("importFromLibrary"));
    ASSERT_TRUE(spin_until([&] { return !v.shows("importAboveList"); }));
}

TEST(PublishQueueView, TheEmptyPanelStandsCentredAtEveryWidth) {
    // The section's width beside the tab's sidebar on a 1280 and a 1920 point wide screen.
    for (const QSize size : {QSize(1080, 760), QSize(1720, 1000)}) {
        // A fresh rig for each size. It dies at the end of the pass and puts the message handler
        // back before the next one takes it.
        QueueView v(happy(), size);
        ASSERT_TRUE(v.window);
        v.setLibrary({});
        ASSERT_TRUE(v.shows("emptyQueuePanel"));
        // Its title and steps, and with the import browser open that too, about the
        // middle of the screen.
        for (bool browsing : {false, true}) {
            // The first pass looks at the closed panel; the second opens the browser, which then
            // stays open for the checks.
            if (browsing) {
                v.click(v.find("emptyImport"));
                // Shown, then laid out.
                ASSERT_TRUE(spin_until([&] {
                    return v.shows("importInEmptyState") && v.find("importInEmptyState")->width() > 0;
                }));
            }
            for (const char* name : {"emptyQueuePanel", "thirdStep", "importInEmptyState"}) {
                QQuickItem* item = v.find(name);
                // The browser's item exists while it is closed, so the first pass finds it hidden
                // and leaves it out.
                if (!item->isVisible()) continue;
                // The middle of the item in window coordinates: at 1080 wide it must lie within a
                // point of 540.
                const double middle = item->mapToScene({item->width() / 2, 0}).x();
                EXPECT_NEAR(middle, size.width() / 2.0, 1.0)
                    << name << " at " << size.width() << " wide, browser open: " << browsing;
            }
        }
    }
}

TEST(PublishQueueView, TheSheetBlocksErrorsAndLetsWarningsGoByKeys) {
    // Made before the view, because the scenario needs the id: track A's publish call is held
    // until `release`, while B's is left to the general answer at the end.
    const auto a = viewTrack(1, "A"), b = viewTrack(2, "B");
    QueueView v(std::string(kConverted) + kPrinted + kNoMatches + kViewCatalogue +
                "on publish_track@studio_track_id=" + studioTrackIdText(a.id) + " hold\n" +
                "on publish_track@studio_track_id=" + studioTrackIdText(a.id) +
                " result {\"track_id\":\"t-a\",\"track_slug\":\"a\",\"url\":\"https://site/t/a\"}\n" +
                kPublished);
    ASSERT_TRUE(v.window);
    // An empty title is an error and stops the run; an empty genre is only a warning. One track
    // has each, so the sheet has to tell them apart.
    auto noTitle = viewCandidate(a), noGenre = viewCandidate(b);
    noTitle.title = "";
    noGenre.genre = "";
    v.store->setCandidatesForTesting({noTitle, noGenre});
    ASSERT_TRUE(spin_until([&] { return v.find("publishAll") && v.find("publishAll")->isEnabled(); }));
    EXPECT_EQ(v.find("publishAll")->property("text").toString(), "Publish All (2)");
    v.click(v.find("publishAll"));
    ASSERT_TRUE(spin_until([&] { return v.sheetOpen(); }));
    ASSERT_TRUE(spin_until([&] { return v.find("preflightRow_1") != nullptr; }));
    EXPECT_EQ(v.find("preflightSubtitle")->property("text").toString(),
              "1 track with errors must be fixed before publishing");
    EXPECT_TRUE(v.shows("fixErrorsLine"));
    EXPECT_FALSE(v.shows("preflightPublishAnyway"));
    // Return publishes nothing with errors; Escape closes.
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    // Nothing is meant to happen, so there is no condition to wait for. The pause gives a wrongly
    // accepted Return the time to close the sheet.
    QTest::qWait(20);
    EXPECT_TRUE(v.sheetOpen());
    QTest::keyClick(v.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spin_until([&] { return !v.sheetOpen(); }));
    // Escape closes the sheet from the view's side, and the presenter's flag has to follow.
    EXPECT_FALSE(v.presenter().showPreflightSheet());
    // Conversion comes ahead of publishing in a run, so no such call means that none was started.
    EXPECT_EQ(v.sent("convert_audio_for_publish"), 0u);

    // Warnings only: "Publish Anyway" on Return, and the run shows its progress.
    noTitle.title = "A";
    v.store->setCandidatesForTesting({noTitle, noGenre});
    v.click(v.find("publishAll"));
    ASSERT_TRUE(spin_until([&] { return v.sheetOpen(); }));
    ASSERT_TRUE(spin_until([&] { return v.shows("preflightPublishAnyway"); }));
    EXPECT_FALSE(v.shows("fixErrorsLine"));
    EXPECT_EQ(v.find("preflightSubtitle")->property("text").toString(), "1 track has warnings");
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    ASSERT_TRUE(spin_until([&] { return !v.sheetOpen(); }));
    // The held answer stops the run inside the first track. That makes the state checked next a
    // steady one: progress at 0, A as the current track and the button off.
    ASSERT_TRUE(spin_until([&] { return v.sent("publish_track") == 1; }));
    ASSERT_TRUE(spin_until([&] { return v.shows("publishProgress"); }));
    EXPECT_EQ(v.find("publishProgressBar")->property("value").toDouble(), 0.0);
    EXPECT_EQ(v.find("currentTrackName")->property("text").toString(), "A");
    EXPECT_FALSE(v.find("publishAll")->isEnabled());
    // Lets A's answer through; the run then goes on to B and ends by itself.
    v.release();
    ASSERT_TRUE(spin_until([&] { return !v.store->isPublishing(); }));
    ASSERT_TRUE(spin_until([&] { return !v.shows("publishProgress"); }));
}

TEST(PublishQueueView, TheToolbarAndSummaryFollowTheQueue) {
    using P = PublishStatus;
    QueueView v(happy());
    ASSERT_TRUE(v.window);
    // Nothing has fetched any artist profiles in this test, so there is none to pick from.
    EXPECT_FALSE(v.shows("profilePickerRow"));
    EXPECT_FALSE(v.find("shareButton")->isEnabled());
    EXPECT_EQ(v.presenter().shareTooltip(),
              QString::fromUtf8("Share your music on ZAR Odozu Cloud — coming soon!"));
    EXPECT_EQ(v.presenter().thirdStepText(),
              "Publish to velkor.studio where fans can discover and buy your music");
    // The picker belongs to the tab and not to the queue, so the click shows up on the tab
    // presenter handed in.
    v.click(v.find("pickTracks"));
    EXPECT_TRUE(v.tab.showTrackPicker());
    const auto t = [](int n) { return viewTrack(n, "T" + std::to_string(n)); };
    // One row for each way of being counted: the uploading and the ready one are pending (2), and
    // the scheduled one counts as published beside the live one (2).
    v.store->setCandidatesForTesting(
        {viewCandidate(t(1), {P::Published{"t", "a", std::nullopt}}),
         viewCandidate(t(2), {P::Published{"t", "b", QDateTime::currentDateTime().addDays(3)}}),
         viewCandidate(t(3), {P::Failed{"x"}}), viewCandidate(t(4), {P::Uploading{0.4}}),
         viewCandidate(t(5), {P::ReadyToPublish{}})});
    ASSERT_TRUE(spin_until([&] { return v.shows("queueStatistics"); }));
    for (const auto& [stat, value] : std::vector<std::pair<const char*, const char*>>{
             {"statTotal", "5"}, {"statPending", "2"}, {"statPublished", "2"}, {"statFailed", "1"}})
        EXPECT_EQ(v.textOf(stat, "statValue"), value) << stat;
    EXPECT_TRUE(v.shows("retryFailed"));
    EXPECT_TRUE(v.shows("clearPublished"));
    v.click(v.find("retryFailed"));
    // The retried track leaves the failed state, and with none left both the figure and the button
    // go.
    ASSERT_TRUE(spin_until([&] { return !v.shows("statFailed"); }));
    EXPECT_FALSE(v.shows("retryFailed"));
    v.click(v.find("clearPublished"));
    // Both published rows go, the scheduled one too: 5 - 2 = 3.
    ASSERT_TRUE(spin_until([&] { return v.textOf("statTotal", "statValue") == "3"; }));
    EXPECT_FALSE(v.shows("clearPublished"));
}

TEST(PublishQueueView, ANarrowToolbarFoldsIntoItsMenuAndKeepsEveryAction) {
    using P = PublishStatus;
    // The section beside the tab's sidebar in a window at its 900 minimum width, at 1280
    // (where the picker and both queue buttons together do not fit) and at 1920.
    struct Case {
        int width;
        bool folds;
    };
    for (const Case c : {Case{700, true}, Case{1080, true}, Case{1720, false}}) {
        QueueView v(std::string(kViewCatalogue) +
                        "on list_artist_profiles result {\"data\":{\"profiles\":[{\"id\":\"p1\","
                        "\"artistName\":\"Ada\"}],\"maxArtists\":5}}\n",
                    {c.width, 760});
        ASSERT_TRUE(v.window);
        // The picker needs profiles, so they are fetched before the row is measured; without it
        // the row would be narrower than the case means to test.
        await(v.store->fetchArtistProfiles(v.vm.get()));
        const auto t = [](int n) { return viewTrack(n, "T" + std::to_string(n)); };
        // Everything the row can hold: the picker, Retry Failed and Clear Published.
        v.store->setCandidatesForTesting({viewCandidate(t(1), {P::Published{"t", "a", std::nullopt}}),
                                          viewCandidate(t(2), {P::Failed{"x"}}),
                                          viewCandidate(t(3), {P::ReadyToPublish{}})});
        ASSERT_TRUE(spin_until([&] { return v.shows("profilePickerRow") && v.shows("retryFailed"); }));
        QQuickItem* section = v.find("publishQueueMain");
        QQuickItem* toolbar = v.find("publishQueueToolbar");
        // Waits for the fold to settle either way: for the menu's button to come where the row
        // must fold, and to be gone where it need not.
        ASSERT_TRUE(spin_until([&] { return v.shows("queueOverflowButton") == c.folds; }))
            << c.width;
        // Laid out again after the fold.
        ASSERT_TRUE(spin_until([&] {
            const QRectF r = toolbar->mapRectToScene({0, 0, toolbar->width(), toolbar->height()});
            return r.right() <= section->mapToScene({section->width(), 0}).x();
        }));
        const QRectF bounds = section->mapRectToScene({0, 0, section->width(), section->height()});
        for (QQuickItem* control : toolbar->childItems()) {
            // Items hidden or without a size take no room in the row and have no place to check.
            if (!control->isVisible() || control->width() == 0 || control->height() == 0) continue;
            EXPECT_TRUE(bounds.contains(control->mapRectToScene({0, 0, control->width(), control->height()})))
                << c.width << ": " << control->objectName().toStdString();
        }
        // Every action by its name: a control in the row, else an entry of the menu.
        QObject* menu = v.window->findChild<QObject*>("queueOverflowMenu");
        ASSERT_TRUE(menu);
        // Reads the name straight from the Accessible object attached to each item, told by its
        // class name because that type is not public. A hidden item ends its branch, and
        // std::function is there so that the search can call itself.
        const auto inRow = [&](const QString& name) {
            std::function<bool(QQuickItem*)> seek = [&](QQuickItem* i) {
                if (!i->isVisible()) return false;
                for (QObject* attached : i->children())
                    if (qstrcmp(attached->metaObject()->className(), "QQuickAccessibleAttached") == 0 &&
                        attached->property("name").toString() == name)
                        return true;
                for (QQuickItem* child : i->childItems())
                    if (seek(child)) return true;
                return false;
            };
            return seek(toolbar);
        };
        const auto inMenu = [&](const QString& name) -> QObject* {
            for (QObject* entry : menu->findChildren<QObject*>())
                if (entry->property("wanted").toBool() && entry->property("text").toString() == name)
                    return entry;
            return nullptr;
        };
        int folded = 0;
        for (const QString& name :
             {QString("Add Starred Tracks"), QString("Pick Tracks..."), QString("Import from Library"),
              QString("Profile"), QString("Share to ZAR Odozu"), QString("Retry Failed"),
              QString("Clear Published"), v.presenter().publishAllText()}) {
            const bool row = inRow(name), listed = inMenu(name) != nullptr;
            // Exactly one of the two: an action found in both places fails as well as one that is
            // lost.
            EXPECT_NE(row, listed) << c.width << ": " << name.toStdString();
            folded += listed;
        }
        // Adding up what the menu lists checks the expected fold a second time, by its content and
        // not by its button.
        EXPECT_EQ(folded > 0, c.folds) << c.width;
        // At the minimum width the buttons that fill the queue are folded too; a folded
        // action does what its button does.
        if (c.width != 700) continue;
        QObject* import = inMenu("Import from Library");
        ASSERT_TRUE(import);
        EXPECT_FALSE(v.presenter().showLibraryImport());
        // The entry is triggered without opening the menu, so only its action is tested, and the
        // flag checked before and after shows that it acted.
        QMetaObject::invokeMethod(import, "triggered");
        EXPECT_TRUE(v.presenter().showLibraryImport());
        // Wide again: everything back in the row.
        v.window->resize(1720, 760);
        ASSERT_TRUE(spin_until([&] { return !v.shows("queueOverflowButton"); }));
        EXPECT_TRUE(v.shows("shareToCloud"));
        EXPECT_TRUE(v.shows("addStarredTracks"));
    }
}

TEST(PublishQueueView, AtTheMinimumWindowWidthTheToolbarFitsWhereverTheSidebarIsDragged) {
    using P = PublishStatus;
    // The empty queue's row (the three buttons that fill it) and a full one's (Retry Failed
    // and Clear Published too), with the profile picker, at each width the sidebar can take.
    for (const bool full : {false, true}) {
        TabWindow v(std::string(kViewCatalogue) + kTwoProfiles, 900);
        ASSERT_TRUE(v.window);
        await(v.store->fetchArtistProfiles(v.vm.get()));
        const auto t = [](int n) { return viewTrack(n, "T" + std::to_string(n)); };
        if (full)
            v.store->setCandidatesForTesting({viewCandidate(t(1), {P::Published{"t", "a", std::nullopt}}),
                                              viewCandidate(t(2), {P::Failed{"x"}}),
                                              viewCandidate(t(3), {P::ReadyToPublish{}})});
        QQuickItem* toolbar = v.find("publishQueueToolbar");
        QQuickItem* sidebar = v.find("publisherSidebar");
        QQuickItem* section = v.find("publishQueueMain");
        ASSERT_TRUE(toolbar && sidebar && section);
        ASSERT_TRUE(spin_until([&] { return showsNamed(toolbar, "Profile"); }));
        velkor::foundation_testing::WindowFrames frames(*v.window);
        // SplitView.preferredWidth is an attached property, so its name can be resolved only with
        // the sidebar's QML context. Writing it has the effect of dragging the handle.
        QQmlProperty sidebarWidth(sidebar, "SplitView.preferredWidth", qmlContext(sidebar));
        ASSERT_TRUE(sidebarWidth.isValid());
        // The row as it first stands, before the sidebar moves.
        ASSERT_TRUE(frames.rendered());
        // Every whole pixel, 61 widths in all, because the point at which a control folds can fall
        // at any of them.
        for (int width = 180; width <= 240; ++width) {
            ASSERT_TRUE(sidebarWidth.write(width));
            // The fold counts after the pass that placed the section; laid out again after it.
            ASSERT_TRUE(spin_until([&] { return qAbs(sidebar->width() - width) < 0.5; })) << width;
            ASSERT_TRUE(frames.rendered());
            ASSERT_TRUE(frames.rendered());
            const std::string at = (full ? "full, sidebar " : "empty, sidebar ") + std::to_string(width);
            // The row's place: the section's width inside its 16-pixel margins.
            const QRectF placed = section->mapRectToScene({16, 0, section->width() - 32, section->height()});
            const QRectF bar = toolbar->mapRectToScene({0, 0, toolbar->width(), toolbar->height()});
            EXPECT_TRUE(placed.contains(bar)) << at << ": the toolbar runs past the section's margin";
            // Empty until the first control has been seen. Items without a size are skipped, so
            // from then on it is never null, and each control is held against the one to its left.
            QRectF previous;
            for (QQuickItem* control : toolbar->childItems()) {
                if (!control->isVisible() || control->width() == 0 || control->height() == 0) continue;
                const QRectF r = control->mapRectToScene({0, 0, control->width(), control->height()});
                const std::string name = control->objectName().toStdString();
                EXPECT_TRUE(bar.contains(r)) << at << ": " << name << " runs past the toolbar";
                // Drawn whole: no narrower than its content asks.
                EXPECT_GE(control->width() + 0.5, control->implicitWidth()) << at << ": " << name;
                if (!previous.isNull())
                    EXPECT_GE(r.left(), previous.right()) << at << ": " << name << " lies over its neighbour";
                previous = r;
            }
            // Every action reachable by its name: a control in the row, else an entry of the menu
            // behind "More actions".
            bool anyFolded = false;
            // The button's text carries the number of tracks still to publish: 2 in the full
            // queue, the failed and the ready one, and 0 in the empty one.
            for (const QString& name :
                 {QString("Add Starred Tracks"), QString("Pick Tracks..."), QString("Import from Library"),
                  QString("Profile"), QString("Share to ZAR Odozu"), QString("Publish All (%1)").arg(full ? 2 : 0),
                  QString("Retry Failed"), QString("Clear Published")}) {
                const bool inRow = showsNamed(toolbar, name);
                const bool inMenu = foldedEntry(v.window.get(), name) != nullptr;
                // Retry Failed and Clear Published have nothing to act on in an empty queue, so
                // there they must be in neither place.
                const bool offered = full || (name != "Retry Failed" && name != "Clear Published");
                EXPECT_EQ(inRow || inMenu, offered) << at << ": " << name.toStdString();
                // With the line above: an offered action is in exactly one place, and one not
                // offered is in none.
                EXPECT_FALSE(inRow && inMenu) << at << ": " << name.toStdString();
                anyFolded |= inMenu;
            }
            // The menu's button shows if and only if something is behind it.
            EXPECT_EQ(showsNamed(toolbar, "More actions"), anyFolded) << at;
        }
    }
}

TEST(PublishQueueView, TheCatalogueSectionFollowsTheWindowNarrowedToItsMinimumInOnePass) {
    // The catalogue's toolbar folds its pickers by the width it has. Counted from its row's own
    // width, which the kept pickers widen, a narrowed window kept every picker: the row ran past
    // the section and was laid out again and again ("Polish loop detected", which the warning
    // trap fails on).
    // Tracks by three artists in two albums and two genres: every picker shows.
    nlohmann::json tracks = nlohmann::json::array();
    // Artists go by i % 3, albums by i % 2, and genres by i % 4, which makes tracks 0, 4 and 8
    // "Rock" and the other nine "Ambient".
    for (int i = 0; i < 12; ++i)
        tracks.push_back({{"track_id", "t" + std::to_string(i)},
                          {"title", "Track " + std::to_string(i)},
                          {"artist", "Artist " + std::to_string(i % 3)},
                          {"album", i % 2 ? "Second" : "First"},
                          {"genre", i % 4 ? "Ambient" : "Rock"}});
    // The scenario is read line by line, and dump() without an indent puts the whole answer on one
    // line. The window starts wide, so the row first stands with every picker in it.
    TabWindow v("on fetch_catalogue result " +
                    nlohmann::json{{"data", {{"tracks", tracks}, {"total", 12}}}}.dump() + "\n" +
                    kTwoProfiles,
                1920);
    ASSERT_TRUE(v.window);
    await(v.store->fetchArtistProfiles(v.vm.get()));
    // Found by its type, as the tab view makes its own presenter.
    auto* tab = v.window->findChild<PublisherTabPresenter*>();
    ASSERT_TRUE(tab);
    tab->setSelectedSectionTitle(QStringLiteral("Catalogue"));
    QQuickItem* toolbar = v.find("catalogueToolbar");
    ASSERT_TRUE(toolbar);
    ASSERT_TRUE(spin_until([&] { return toolbar->isVisible() && showsNamed(toolbar, "Artist"); }));
    velkor::foundation_testing::WindowFrames frames(*v.window);
    ASSERT_TRUE(frames.rendered());
    // Narrowed in one step from the full width, widened again, then brought down to the minimum
    // once more from a width between, so the fold is tried from different starting points.
    for (const int width : {900, 1920, 1100, 900}) {
        v.window->resize(width, 700);
        // The new size comes with an event after the call, so it is awaited before any frame is
        // counted.
        ASSERT_TRUE(spin_until([&] { return v.window->width() == width; })) << width;
        ASSERT_TRUE(frames.rendered()) << width;
        ASSERT_TRUE(frames.rendered()) << width;
        QQuickItem* view = v.find("catalogueView");
        ASSERT_TRUE(view);
        const QRectF placed = view->mapRectToScene({16, 0, view->width() - 32, view->height()});
        const QRectF bar = toolbar->mapRectToScene({0, 0, toolbar->width(), toolbar->height()});
        // Only the right edge is held to the margin, since that is where a row too wide runs over;
        // half a pixel is left for rounding.
        EXPECT_LE(bar.right(), placed.right() + 0.5) << width << ": the toolbar runs past its margin";
    }
}
