// ArtworkImageView offscreen in QML, every Qt warning a failure: the
// placeholder at once, a cached image in the same step, a miss decoded in
// the background, URL changes, and the clip shapes as painted.

#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include "velkor/library/artwork_testing/artwork_fixtures.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/view/artwork_image_view.hpp"

using namespace velkor::library;
using namespace velkor::library::artwork;
using namespace velkor::library::view;
namespace fx = velkor::library::artwork_testing;
namespace cache = velkor::library::artwork::ArtworkDecodeCache;

namespace artwork_view_test {

// Set only while a broken JPEG is decoded: the JPEG library's own account of
// the damage (a plain diagnostic line from Qt's JPEG plugin) is expected then.
std::atomic<bool> brokenJpegExpected{false};

// Turns a Qt message of warning level or above into a non-fatal failure, so the test runs on and
// later checks still report. Debug and info lines are dropped. The flag it reads is atomic because
// Qt calls the handler on whichever thread logs, which for a background decode is not the test's
// own.
void artwork_view_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // The exemption needs both the flag and one of these two texts, so an unrelated warning during
    // a broken decode still fails the test.
    if (brokenJpegExpected && (text.contains("JPEG") || text.contains("SOS marker"))) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Fixture built anew for each test, so the decode count starts at zero and files from one test are
// gone in the next. It owns the window, the root item placed in it, and the decoder hook.
class ArtworkViewQml : public ::testing::Test {
  protected:
    // The trap goes in first so that warnings from the remaining setup count too. The cache is
    // emptied because it outlives a single fixture: an image left by an earlier test would turn an
    // expected miss into a hit.
    void SetUp() override {
        previous = qInstallMessageHandler(artwork_view_warning_trap);
        cache::clearForTesting();
        // Counts a decode and then does the real one, so tests see true images as well as the
        // number of calls. The lambda holds this, which is why TearDown must replace it before the
        // fixture dies.
        cache::setDecoderForTesting([this](const QString& p) {
            ++decodes;
            return cache::decodeFile(p);
        });
        ASSERT_TRUE(tmp.isValid());
    }
    // Runs in reverse of the setup: items first, then the decoder hook, then the cache, and the
    // message handler last, so a warning raised while things are torn down is still reported.
    void TearDown() override {
        view.hide();
        // A test may have deleted its root already; it then leaves null here, and deleting null
        // does nothing.
        delete root;
        root = nullptr;
        // Carries out pending deleteLater calls now, while the trap and the counting decoder are
        // still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cache::setDecoderForTesting({});
        cache::clearForTesting();
        qInstallMessageHandler(previous);
    }
    // One view in a 320 × 320 window.
    ArtworkImageView* show(const QString& body) {
        // Builds the item with the window's own engine, wraps the given property text in a black
        // 320 × 320 rectangle, and hands back the view found by its object name. Black matters:
        // the pixel tests read it as "nothing painted here".
        QQmlComponent c(view.engine());
        c.setData(("import QtQuick\nimport Velkor.Library.View\nRectangle {\n width: 320; height: 320\n"
                   " color: \"black\"\n ArtworkImageView { objectName: \"art\"; " +
                   body + " }\n}\n")
                      .toUtf8(),
                  QUrl::fromLocalFile(QDir::tempPath() + "/artwork_view_test.qml"));
        // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so
        // cannot be used in a function that returns a pointer. Callers test the result for null
        // instead.
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(c.create());
        EXPECT_TRUE(root) << c.errorString().toStdString();
        if (!root) return nullptr;
        // The item is already made, so there is no source URL or component to pass. It stays
        // reachable through root, which the tests and TearDown delete.
        view.setContent(QUrl(), nullptr, root);
        view.resize(320, 320);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
        return root->findChild<ArtworkImageView*>("art");
    }
    QImage shot() {
        // Handles events that are already waiting, so the grab reflects the latest property
        // changes.
        QCoreApplication::processEvents();
        return view.grabWindow();
    }
    QString image(const QString& name, int w, int h) {
        const QString p = tmp.path() + "/" + name;
        EXPECT_TRUE(fx::makeTestImage(p, w, h));
        return p;
    }

    QQuickView view;
    QQuickItem* root = nullptr;
    QtMessageHandler previous = nullptr;
    QTemporaryDir tmp;
    std::atomic<int> decodes{0};
};

TEST_F(ArtworkViewQml, WithoutAnImageThePlaceholderShowsAtOnceAndNothingIsQueued) {
    auto* art = show("type: ({artist: \"Nova\", album: \"Blue Hour\"}); size: 200");
    ASSERT_TRUE(art);
    EXPECT_FALSE(art->showsImage());
    // Two separate counts: this one is the loads the view started, while decodes at the end counts
    // actual decoder calls. Both have to stay at zero.
    EXPECT_EQ(art->backgroundLoads(), 0);
    EXPECT_EQ(art->width(), 200);
    EXPECT_TRUE(std::holds_alternative<artwork::AlbumArtwork>(art->artworkType()));
    const QImage img = shot();
    // Opaque gradient inside, the black window at the rounded corner.
    EXPECT_EQ(img.pixelColor(100, 100).alpha(), 255);
    EXPECT_NE(img.pixelColor(100, 100), QColor(Qt::black));
    // The view sits at the window's origin, so pixel (0, 0) is its corner, cut away by the
    // rounding.
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(decodes.load(), 0);
}

TEST_F(ArtworkViewQml, ACachedImageShowsInTheSameStepWithoutBackgroundWork) {
    const QString p = image("cover.png", 60, 60);
    // Fills the cache before the view exists. This is the one decode the final check allows; a
    // second would mean the view had ignored the cached image.
    ASSERT_TRUE(cache::image(p));
    auto* art = show("type: ({track: \"6f1c2a4e-0b7d-4c1e-9a52-3d8e7f6a5b40\"}); size: 120; "
                     "imageURL: \"" + QUrl::fromLocalFile(p).toString() + "\"");
    ASSERT_TRUE(art);
    EXPECT_TRUE(art->showsImage());
    EXPECT_EQ(art->backgroundLoads(), 0);
    // Equal cache keys mean both QImages share the same data, which equal size or equal pixels
    // would not prove.
    EXPECT_EQ(art->loadedImage().cacheKey(), cache::cached(p)->cacheKey());
    EXPECT_EQ(decodes.load(), 1);
}

TEST_F(ArtworkViewQml, AMissDecodesInTheBackgroundAndKeepsWhatWasShownUntilThen) {
    const QString first = image("first.jpg", 64, 64);
    const QString second = image("second.jpg", 32, 32);
    auto* art = show("type: ({artist: \"Nova\"}); size: 100");
    ASSERT_TRUE(art);
    art->setImageURL(QUrl::fromLocalFile(first));
    // The count rises inside the setter, yet the image cannot be shown here: no events are
    // processed between the setter and these checks, so a background result has had no chance to
    // arrive.
    EXPECT_EQ(art->backgroundLoads(), 1);
    EXPECT_FALSE(art->showsImage());  // the placeholder until the result lands
    ASSERT_TRUE(QTest::qWaitFor([&] { return art->showsImage(); }, 30000));
    EXPECT_EQ(art->loadedImage().size(), QSize(64, 64));
    art->setImageURL(QUrl::fromLocalFile(second));
    EXPECT_EQ(art->loadedImage().size(), QSize(64, 64));  // the previous image stays meanwhile
    ASSERT_TRUE(QTest::qWaitFor([&] { return art->loadedImage().size() == QSize(32, 32); }, 30000));
    // Back to the first: cached now, so at once.
    art->setImageURL(QUrl::fromLocalFile(first));
    EXPECT_EQ(art->loadedImage().size(), QSize(64, 64));
    // Running total of loads: first makes 1, second makes 2, and the return to first is a hit that
    // leaves it at 2. The text file below makes 3, and the empty URL adds none.
    EXPECT_EQ(art->backgroundLoads(), 2);
    // A file that is no picture: the placeholder comes back, nothing is stored.
    const QString text = tmp.path() + "/notes.jpg";
    ASSERT_TRUE(fx::writeText(text, "liner notes"));
    art->setImageURL(QUrl::fromLocalFile(text));
    // The old picture stays up while the text file is tried, so the change to the placeholder is
    // itself the sign that the failed result has landed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !art->showsImage(); }, 30000));
    EXPECT_FALSE(cache::cached(text));
    art->setImageURL(QUrl());
    EXPECT_FALSE(art->showsImage());
    EXPECT_EQ(art->backgroundLoads(), 3);
}

TEST_F(ArtworkViewQml, BrokenAndUnsupportedFilesShowThePlaceholderWithoutAWarning) {
    const QString jpg = image("whole.jpg", 64, 48);
    const QString cut = tmp.path() + "/cut.jpg", heic = tmp.path() + "/photo.heic";
    ASSERT_TRUE(fx::truncateCopy(jpg, cut, 300));
    ASSERT_TRUE(fx::writeHeicStub(heic));
    // Raised before the first view is made, since the decode starts in the background as soon as
    // the URL is set.
    brokenJpegExpected = true;
    int tried = 0;
    for (const QString& p : {cut, heic, tmp.path() + "/missing.png"}) {
        auto* art = show("type: ({artist: \"Kai\"}); size: 80; imageURL: \"" +
                         QUrl::fromLocalFile(p).toString() + "\"");
        ASSERT_TRUE(art);
        // Reads 1 on each pass because the view is new each time, whereas decodes runs on across
        // the loop and is matched against tried: 1, 2, 3. The missing file counts as well, so the
        // decoder is called for it too.
        EXPECT_EQ(art->backgroundLoads(), 1);
        ++tried;
        ASSERT_TRUE(QTest::qWaitFor([&] { return decodes.load() == tried; }, 30000));
        // The (empty) result is posted after the decode: let it land.
        QTest::qWait(100);
        // The placeholder is up both before and after the empty result, so there is no change to
        // wait for; hence the fixed pause above.
        EXPECT_FALSE(art->showsImage()) << p.toStdString();
        view.hide();
        delete root;
        root = nullptr;
    }
    brokenJpegExpected = false;
}

TEST_F(ArtworkViewQml, ArtistsPaintCirclesAndAlbumsRoundedSquaresAtEverySize) {
    for (int size : {24, 300}) {
        for (const char* type : {"({artist: \"Nova\"})", "({artist: \"Nova\", album: \"B\"})"}) {
            auto* art = show(QString("type: %1; size: %2").arg(type).arg(size));
            ASSERT_TRUE(art);
            const QImage img = shot().convertToFormat(QImage::Format_ARGB32);
            // Tells the cases apart by colons in the QML text: the artist-only map has one, the
            // map with an album has two. Another key in either text would upset this.
            const bool circle = QString(type).count(':') == 1;
            // The view sits at the window's top-left; the window is black.
            EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
            EXPECT_NE(img.pixelColor(size / 2, size / 2), QColor(Qt::black));
            // A point one tenth in along the diagonal lies outside a circle that fills the square.
            // For size 24 it is pixel (2, 2), about 13.4 from the centre against a radius of 12;
            // for 300 it is (30, 30), about 169 against 150.
            const int tenth = size / 10;
            if (circle)
                EXPECT_EQ(img.pixelColor(tenth, tenth), QColor(Qt::black)) << size;
            else
                EXPECT_NE(img.pixelColor(4, 4), QColor(Qt::black)) << size;
            view.hide();
            delete root;
            root = nullptr;
        }
    }
}

TEST_F(ArtworkViewQml, TwoAlbumViewsForTheSameNamesDrawTheSamePixels) {
    QQmlComponent c(view.engine());
    c.setData(R"(
import QtQuick
import Velkor.Library.View
Row {
    ArtworkImageView { type: ({artist: "Nova", album: "Blue Hour"}); size: 96 }
    ArtworkImageView { type: ({artist: "Nova", album: "Blue Hour"}); size: 96 }
    ArtworkImageView { type: ({artist: "Nova|Blue", album: "Hour"}); size: 96 }
    ArtworkImageView { type: ({artist: "Nova", album: "Blue|Hour"}); size: 96 }
    ArtworkImageView { type: ({artist: "Nova", album: "Red Hour"}); size: 96 }
}
)",
              QUrl::fromLocalFile(QDir::tempPath() + "/artwork_row_test.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    root = qobject_cast<QQuickItem*>(c.create());
    ASSERT_TRUE(root);
    view.setContent(QUrl(), nullptr, root);
    // Five views of 96 side by side make exactly 480 × 96, so square(i) can cut out view i at x =
    // 96 * i; square(4) starts at 384.
    view.resize(480, 96);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    const QImage img = shot();
    auto square = [&](int i) { return img.copy(96 * i, 0, 96, 96); };
    EXPECT_EQ(square(0), square(1));
    // "Nova|Blue" + "|" + "Hour" and "Nova" + "|" + "Blue|Hour": one text, one picture.
    EXPECT_EQ(square(2), square(3));
    EXPECT_NE(square(0), square(4));
}

}  // namespace artwork_view_test
