// The artwork grid in a real window under Xvfb (see run_live.sh): the three
// kinds over twelve texts and real pictures, the picture kept for review.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "velkor/library/artwork_testing/artwork_fixtures.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/view/artwork_image_view.hpp"

using namespace velkor::library;
using namespace velkor::library::artwork;
using namespace velkor::library::view;
namespace fx = velkor::library::artwork_testing;

namespace artwork_live_test {

// Fails the test on warnings and worse but lets it continue, so one run can report several.
void live_artwork_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Repeater items are the grid's visual children, not its QObject ones.
void collectArtworkViews(QQuickItem* from, std::vector<ArtworkImageView*>& out) {
    // Walks the tree depth first and goes on below a match too, adding a view ahead of anything
    // nested inside it.
    for (auto* child : from->childItems()) {
        if (auto* v = qobject_cast<ArtworkImageView*>(child)) out.push_back(v);
        collectArtworkViews(child, out);
    }
}

// Worked example for 12 texts and 5 pictures on 1280 × 800: count is 41, columns are
// ceil(sqrt(65.6)) = 9 and rows 5. The cell is floor(min(139.6, 155.2)) - 8 = 131, so the grid
// ends at x = 1255 and y = 699. The inner maxima avoid a division by zero height and a cell below
// 8 before the window has its size. In the first repeater three neighbouring indexes share a text:
// 3, 4 and 5 are the artist, album "Vol. 4" and track of text 1.
constexpr const char* kGridQml = R"(
import QtQuick
import Velkor.Library.View
Rectangle {
    id: gridRoot
    color: "#1c1c1e"
    property var texts: []
    property var ids: []
    property var pictures: []
    // As many columns as make the squares largest on this screen.
    readonly property int count: texts.length * 3 + pictures.length
    readonly property int columns: Math.max(1, Math.ceil(Math.sqrt(count * width / Math.max(height, 1))))
    readonly property int rows: Math.ceil(count / columns)
    readonly property real cell: Math.max(8, Math.floor(Math.min((width - 24) / columns,
                                                                 (height - 24) / rows)) - 8)
    Grid {
        x: 12; y: 12
        columns: gridRoot.columns
        spacing: 8
        Repeater {
            model: gridRoot.texts.length * 3
            ArtworkImageView {
                size: gridRoot.cell
                type: {
                    const t = gridRoot.texts[Math.floor(index / 3)]
                    return index % 3 === 0 ? {artist: t}
                         : index % 3 === 1 ? {artist: t, album: "Vol. " + index} : {track: gridRoot.ids[Math.floor(index / 3)]}
                }
            }
        }
        Repeater {
            model: gridRoot.pictures
            ArtworkImageView {
                objectName: "picture" + index
                size: gridRoot.cell
                type: index % 2 === 0 ? {artist: "Pictured"} : {artist: "Pictured", album: "Cover"}
                imageURL: modelData
            }
        }
    }
}
)";

TEST(LiveArtworkWindow, AGridOfPlaceholdersAndPicturesFillsTheScreen) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
    const QtMessageHandler previous = qInstallMessageHandler(live_artwork_warning_trap);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QStringList pictures;
    // Writes a picture and queues its URL. ASSERT is allowed since the lambda returns nothing, but
    // a failure leaves only the lambda: that URL is then missing from the list, and the test goes
    // on.
    auto add = [&](const QString& name, int w, int h, const QString& format = {}) {
        const QString p = tmp.path() + "/" + name;
        ASSERT_TRUE(fx::makeTestImage(p, w, h, format));
        pictures << QUrl::fromLocalFile(p).toString();
    };
    add("a.png", 640, 480);
    add("b.jpg", 1600, 1200);
    add("c.webp", 480, 640);
    // PNG data under a .jpg name. It is the fourth picture and among those that must show, so
    // loading may not depend on the extension.
    add("d-png-inside.jpg", 500, 500, "png");
    // Fifth in the list, and therefore "picture4": the one picture view that has to keep its
    // placeholder.
    ASSERT_TRUE(fx::writeText(tmp.path() + "/e-notes.jpg", "not a picture"));
    pictures << QUrl::fromLocalFile(tmp.path() + "/e-notes.jpg").toString();
    // Twelve texts, each an artist, an album of it and a track.
    const QStringList texts{"Nova",     "Kai Lumen", "Amber Fields", "Neon Getaway",
                            "Working Files", "Unsorted", "Blue Hour", "Orbit",
                            "Glass Harbour", "Low Tide", "Sable", "Échos"};
    QStringList ids;
    // One id per text in the same order, because the grid looks both up with the same index.
    for (int i = 0; i < texts.size(); ++i)
        ids << QUuid::createUuid().toString(QUuid::WithoutBraces);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QQuickView view;
    QQmlComponent c(view.engine());
    c.setData(kGridQml, QUrl::fromLocalFile(QDir::tempPath() + "/artwork_grid.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
        {{"texts", texts}, {"ids", ids}, {"pictures", pictures}}));
    ASSERT_TRUE(root);
    view.setContent(QUrl(), nullptr, root);
    // The root declares no size of its own, and the columns and cell are computed from its width
    // and height, so it has to follow the window.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setGeometry(screen);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    std::vector<ArtworkImageView*> views;
    collectArtworkViews(root, views);
    // Twelve texts times three kinds, plus five pictures. Reaching this number also shows that
    // both repeaters have built their items.
    ASSERT_EQ(views.size(), 36u + 5u);
    auto named = [&](const QString& name) -> ArtworkImageView* {
        for (auto* v : views)
            if (v->objectName() == name) return v;
        return nullptr;
    };
    std::vector<ArtworkImageView*> shown;
    for (int i = 0; i < 4; ++i)
        shown.push_back(named(QString("picture%1").arg(i)));
    // Checked before the wait, whose condition calls through these pointers.
    for (auto* v : shown)
        ASSERT_TRUE(v);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(shown.begin(), shown.end(), [](auto* v) { return v->showsImage(); }); },
        60000));
    auto* notes = named("picture4");
    ASSERT_TRUE(notes);
    // The text file's view shows no image from the start, so there is no change to wait for; the
    // pause gives a wrong result time to turn up.
    QTest::qWait(200);
    EXPECT_FALSE(notes->showsImage());
    const QImage img = view.grabWindow();
    ASSERT_FALSE(img.isNull());
    // A grab is measured in device pixels while the screen geometry is in logical ones, hence the
    // ratio.
    EXPECT_EQ(img.size(), screen.size() * view.devicePixelRatio());
    const QString dir = QStringLiteral(VELKOR_ARTWORK_SHOT_DIR);
    QDir().mkpath(dir);
    const QString file = dir + "/artwork_grid_" + qEnvironmentVariable("VELKOR_ARTWORK_SCREEN",
                                                                      "screen") + ".png";
    ASSERT_TRUE(img.save(file));
    std::printf("artwork grid picture: %s\n", qPrintable(file));
    // Every square sits on screen and is painted at its centre.
    for (auto* v : views) {
        const QPointF centre = v->mapToScene(QPointF(v->width() / 2, v->height() / 2));
        // Fatal, because the pixel read that follows needs a point inside the picture.
        ASSERT_TRUE(QRectF(QPointF(0, 0), QSizeF(img.size())).contains(centre));
        // Compares with the root's own background colour, so a view that painted nothing would be
        // found out here.
        EXPECT_NE(img.pixelColor(centre.toPoint()), QColor("#1c1c1e"));
    }
    // The items go while the trap is still installed, so warnings from their destruction count
    // against the test.
    delete root;
    qInstallMessageHandler(previous);
}

}  // namespace artwork_live_test
