// The note grid item and the pane offscreen over the controller on the real
// engine: gestures and keys as QTest delivers them, the toolbar's controls.
// Every Qt warning fails the test.
#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QWheelEvent>

#include "roll_fixture.hpp"
#include "velkor/studio/piano_roll/piano_roll_view.hpp"

// Loads the QML pane into a window, acts on it by mouse, key, wheel or a directly emitted signal,
// and checks the outcome in item properties, the controller or the engine. The fixture finds items
// by objectName and turns ticks and pitches into window points, so a test has to load the pane
// first and set zoom and scroll before it asks for a point. Tests that edit settle the harness
// before they read notes or revisions back from the engine. The import here pulls in the
// statically linked plugin that the QML's module import needs.
Q_IMPORT_QML_PLUGIN(Velkor_Studio_PianoRollPlugin)

namespace velkor::studio::roll_testing {
namespace {

// Warnings and anything more severe become failures of the running test, while debug and info text
// is dropped. The exceptions match on message text alone, so a warning that mentions MIDI for
// another reason passes too.
void roll_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // The engine's own MIDI probe reports a machine without ALSA or JACK.
    if (text.contains("MIDI") || text.contains("XDG_RUNTIME_DIR")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Walks the visual tree depth first and returns the first match, so a name used twice would hide
// the later item.
QQuickItem* roll_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = roll_item_named(child, name)) return found;
    return nullptr;
}

// Menus and other non-visual objects are not child items, so the QObject tree is searched first.
// The visual children follow, because an item's visual parent need not be its QObject parent.
QObject* roll_object_named(QObject* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    if (auto* found = from->findChild<QObject*>(name)) return found;
    if (auto* item = qobject_cast<QQuickItem*>(from))
        for (auto* child : item->childItems())
            if (auto* found = roll_object_named(child, name)) return found;
    return nullptr;
}

class RollQml : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed before any QML loads, so warnings from creation and the first layout count as
        // well.
        previous_ = qInstallMessageHandler(roll_trap);
        view.resize(1100, 500);
    }
    void TearDown() override {
        view.hide();
        root_ = nullptr;  // the view owns its content
        qInstallMessageHandler(previous_);
    }
    QQuickItem* load(const QByteArray& qml) {
        QQmlComponent c(view.engine());
        // The URL only serves as the base for the inline QML; no file is read from it.
        c.setData(qml, QUrl::fromLocalFile(QDir::tempPath() + "/piano_roll_test.qml"));
        if (!c.isReady()) {
            ADD_FAILURE() << c.errorString().toStdString();
            return nullptr;
        }
        // The root declares roll as required, so it has to be supplied during creation; assigning
        // it afterwards would be too late.
        root_ = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"roll", QVariant::fromValue(h.roll.get())}}));
        if (!root_) return nullptr;
        view.setContent(QUrl(), nullptr, root_);
        view.show();
        pump();
        return root_;
    }
    void pump() {
        // Handling one event can post others, so several passes run. This does not wait for work
        // that finishes later.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    QQuickItem* find(const char* name) { return roll_item_named(root_, QString::fromLatin1(name)); }
    QObject* object(const char* name) {
        return roll_object_named(root_, QString::fromLatin1(name));
    }
    // Emits the signal directly, so the control's position and enabled state play no part. A
    // failed assert leaves only this helper, and the calling test carries on.
    void click(const char* name) {
        QObject* o = object(name);
        ASSERT_TRUE(o) << name;
        ASSERT_TRUE(QMetaObject::invokeMethod(o, "clicked"));
        pump();
    }
    StudioPianoRollView* grid() {
        return qobject_cast<StudioPianoRollView*>(find("pianoRollGridView"));
    }
    // The window point of a clip-relative tick and pitch on the grid.
    QPoint at(int64_t rel, int pitch) {
        // The point holds only for the grid's current size, zoom and scroll. Rounding can shift it
        // by half a point, which is 4 ticks at 0.125 points per tick.
        auto* g = grid();
        const auto l = h.roll->layout(QSizeF(g->width(), g->height()));
        const QPointF local(l.xForTicks(h.roll->clipOriginTicks() + rel),
                            l.rowTop(pitch) + l.rowHeight / 2);
        return g->mapToScene(local).toPoint();
    }
    void showClip() {
        h.roll->setRowHeight(13);
        h.roll->setPxPerTick(0.125);
        h.roll->setScrollTicks(h.roll->clipOriginTicks());
        // Pitch 72 becomes the top row, with 55 rows of 13 points, 715 in all, scrolled off above
        // it.
        h.roll->setScrollY(13 * (127 - 72));
        pump();
    }

    // Declared before the view so that it is destroyed after it; the loaded QML holds a pointer to
    // the roll.
    RollHarness h{RollEngineKind::real};
    QQuickView view;
    QtMessageHandler previous_ = nullptr;
    QQuickItem* root_ = nullptr;
};

// The pane is anchored to both sides of the root, so resizing the root is enough to change the
// pane's width.
const QByteArray kPaneQml = R"(
import QtQuick
import Velkor.Studio.PianoRoll
Item {
    required property var roll
    width: 1100; height: 500
    StudioPianoRollPane {
        objectName: "pane"
        anchors.left: parent.left; anchors.right: parent.right
        controller: parent.roll
        frameStats: null
        paneHeight: 500
    }
}
)";

TEST_F(RollQml, PaneWithoutASessionThenWithTheClip) {
    ASSERT_TRUE(load(kPaneQml));
    EXPECT_EQ(find("pianoRollTitle")->property("text").toString(), "PIANO ROLL");
    EXPECT_FALSE(object("pianoRollUndo")->property("enabled").toBool());
    EXPECT_EQ(find("pianoRollCount")->property("text").toString(), "0 notes");
    std::vector<StudioNote> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(roll_note("n" + std::to_string(i), i * 480, 240, 60 + i));
    h.engine.seed(twelve);
    ASSERT_TRUE(h.engine.command("clip.rename", {{"clipId", "c1"}, {"name", "Bass line"}}));
    h.openAndWait();
    pump();
    EXPECT_EQ(find("pianoRollTitle")->property("text").toString(), "BASS LINE");
    EXPECT_EQ(find("pianoRollCount")->property("text").toString(), "12 notes");
    h.roll->setSelection({"n0", "n1", "n2"});
    pump();
    EXPECT_EQ(find("pianoRollCount")->property("text").toString(), "3 of 12 notes");
    EXPECT_TRUE(object("pianoRollDuplicate")->property("enabled").toBool());
    // Undo follows the session's depth: the first edit enables it, undoing
    // it enables redo.
    EXPECT_TRUE(object("pianoRollUndo")->property("enabled").toBool());
    // Deleting three notes is one undo step: 12 becomes 9, and a single undo brings back 12.
    click("pianoRollDelete");
    h.settle();
    pump();
    EXPECT_EQ(find("pianoRollCount")->property("text").toString(), "9 notes");
    click("pianoRollUndo");
    h.settle();
    pump();
    EXPECT_EQ(find("pianoRollCount")->property("text").toString(), "12 notes");
    EXPECT_TRUE(object("pianoRollRedo")->property("enabled").toBool());
}

TEST_F(RollQml, ZoomAndRowButtonsClampAtTheirBounds) {
    ASSERT_TRUE(load(kPaneQml));
    h.roll->setPxPerTick(0.1);
    h.roll->setRowHeight(13);
    for (int i = 0; i < 5; ++i)
        click("pianoRollZoomIn");
    // Each click multiplies the scale by 1.4, and 0.1 × 1.4^5 is 0.5378. A sixth click would reach
    // 0.753 and is held at 0.625.
    EXPECT_NEAR(h.roll->pxPerTick(), 0.538, 0.0005);
    click("pianoRollZoomIn");
    EXPECT_DOUBLE_EQ(h.roll->pxPerTick(), 0.625);
    // The row factor is 1.3 both ways. 7.69 / 1.3 = 5.92 is held at 6, and further down 37.13 ×
    // 1.3 = 48.27 is held at 40.
    const double shorter[] = {10, 7.69, 6};
    for (double v : shorter) {
        click("pianoRollShorterRows");
        EXPECT_NEAR(h.roll->rowHeight(), v, 0.005);
    }
    h.roll->setRowHeight(13);
    const double taller[] = {16.9, 21.97, 28.56, 37.13, 40};
    for (double v : taller) {
        click("pianoRollTallerRows");
        EXPECT_NEAR(h.roll->rowHeight(), v, 0.005);
    }
}

// The pane is about 500 points wide in a 1280 x 800 window with the side
// panels open: no toolbar control may fall past its right edge, and a wide
// pane keeps the single 32-point row.
TEST_F(RollQml, ToolbarControlsStayInsideANarrowPane) {
    ASSERT_TRUE(load(kPaneQml));
    const char* controls[] = {"pianoRollTitle",  "pianoRollTool",        "pianoRollGrid",
                              "pianoRollZoomIn", "pianoRollTallerRows",  "pianoRollUndo",
                              "pianoRollRedo",   "pianoRollDuplicate",   "pianoRollDelete",
                              "pianoRollQuantize", "pianoRollVelocityLane", "pianoRollCount"};
    struct Case {
        int width;
        bool wrapped;
    };
    for (const Case c : {Case{1100, false}, Case{500, true}, Case{460, true}}) {
        SCOPED_TRACE(c.width);
        root_->setWidth(c.width);
        pump();
        QQuickItem* bar = find("pianoRollToolbar");
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->property("wrapped").toBool(), c.wrapped);
        if (!c.wrapped) EXPECT_DOUBLE_EQ(bar->height(), 32);
        for (const char* name : controls) {
            QQuickItem* item = find(name);
            ASSERT_TRUE(item) << name;
            // Controls may sit inside nested items, so their rectangles are mapped to the bar
            // before comparing. The bottom check requires a wrapped bar to grow with its rows.
            const QRectF r = item->mapRectToItem(bar, QRectF(0, 0, item->width(), item->height()));
            EXPECT_GE(r.left(), 0) << name;
            EXPECT_LE(r.right(), c.width) << name;
            EXPECT_GE(r.top(), 0) << name;
            EXPECT_LE(r.bottom(), bar->height()) << name;
        }
    }
}

TEST_F(RollQml, QuantizeMenuInformationLine) {
    ASSERT_TRUE(load(kPaneQml));
    QObject* info = object("quantizeInfo");
    ASSERT_TRUE(info);
    h.roll->setGrid(StudioNoteGrid::off);
    pump();
    EXPECT_EQ(info->property("text").toString(), "Set a Grid other than Off to quantize");
    h.roll->setGrid(StudioNoteGrid::eighthTriplet);
    pump();
    EXPECT_EQ(info->property("text").toString(), "Grid: 1/8T");
    EXPECT_FALSE(object("quantizeSelection")->property("enabled").toBool());
    // The amounts, 80 % checked from the start; picking one sets the strength only.
    QObject* amounts = object("quantizeAmount");
    ASSERT_TRUE(amounts);
    auto amount = [&](int i) {
        QQuickItem* it = nullptr;
        // The object is held as a plain QObject, so itemAt is called by name. The result stays
        // null if the call fails or the index has no item.
        QMetaObject::invokeMethod(amounts, "itemAt", Q_RETURN_ARG(QQuickItem*, it), Q_ARG(int, i));
        return it;
    };
    ASSERT_EQ(amounts->property("count").toInt(), 5);
    EXPECT_EQ(amount(0)->property("text").toString(), "25%");
    QObject* eighty = amount(3);
    QObject* fifty = amount(1);
    ASSERT_TRUE(eighty && fifty);
    EXPECT_TRUE(eighty->property("checked").toBool());
    ASSERT_TRUE(QMetaObject::invokeMethod(fifty, "triggered"));
    pump();
    EXPECT_EQ(h.roll->quantizeStrengthPercent(), 50);
    // Choosing an amount must not start an edit.
    EXPECT_FALSE(h.roll->busy());
}

TEST_F(RollQml, EscapeMidDragSendsNothingAndKeepsTheSelection) {
    h.engine.seed({roll_note("a", 960, 960, 64), roll_note("b", 3840, 960, 66)});
    ASSERT_TRUE(load(kPaneQml));
    h.openAndWait();
    showClip();
    h.roll->setSelection({"a"});
    const uint64_t rev = h.revision();
    // Tick 1440 is the middle of "a", 60 points from either end, so the press starts a move and
    // not a resize.
    QTest::mousePress(&view, Qt::LeftButton, {}, at(1440, 64));
    QTest::mouseMove(&view, at(2400, 66));
    pump();
    ASSERT_EQ(h.roll->drag().kind, StudioNoteDragKind::move);
    EXPECT_TRUE(grid()->wantsFullRate());
    QTest::keyClick(&view, Qt::Key_Escape);
    pump();
    EXPECT_EQ(h.roll->drag().kind, StudioNoteDragKind::none);
    // The release still arrives after Escape has ended the drag. It must not commit the move, so
    // the revision has to equal the one read before the press.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at(2400, 66));
    h.settle();
    EXPECT_EQ(h.roll->selection(), NoteIDSet{"a"});
    EXPECT_EQ(h.revision(), rev);
    // Escape without a drag empties the selection; Delete with nothing
    // selected is left to the window.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(h.roll->selection().empty());
    EXPECT_FALSE(grid()->wouldHandleKey(Qt::Key_Delete, {}, {}));
    h.roll->setSelection({"b"});
    EXPECT_TRUE(grid()->wouldHandleKey(Qt::Key_Delete, {}, {}));
    QTest::keyClick(&view, Qt::Key_Up);
    h.settle();
    EXPECT_EQ(*h.engine.read().clip.note("b"), roll_note("b", 3840, 960, 67));
}

TEST_F(RollQml, DoubleClicks) {
    h.engine.seed({roll_note("a", 960, 960, 64), roll_note("b", 3840, 960, 66)});
    ASSERT_TRUE(load(kPaneQml));
    h.openAndWait();
    showClip();
    // Both notes are selected so that deleting the whole selection, instead of the note under the
    // pointer, would show up.
    h.roll->setSelection({"a", "b"});
    // On a note: that note alone goes.
    QTest::mouseDClick(&view, Qt::LeftButton, {}, at(1440, 64));
    h.settle();
    auto notes = h.engine.read().clip.notes;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, "b");
    // On empty note area: one note added, floored to the sixteenth.
    QTest::mouseDClick(&view, Qt::LeftButton, {}, at(7700, 70));
    h.settle();
    notes = h.engine.read().clip.notes;
    ASSERT_EQ(notes.size(), 2u);
    // The new note's id is not known in advance, so the one that is not "b" is taken.
    const auto added = notes[0].id == "b" ? notes[1] : notes[0];
    // 7700 / 240 is a little over 32, and 32 × 240 = 7680. The 20 ticks to spare absorb the
    // rounding of the click point.
    EXPECT_EQ(added.startTicks, 7680);
    EXPECT_EQ(added.pitch, 70);
    EXPECT_EQ(h.roll->selection(), NoteIDSet{added.id});
    // In the gutter: nothing.
    QPoint gutter = at(0, 70);
    // x 20 lies left of the 54 points where the note area begins, while y stays on a valid pitch
    // row, so only the gutter can keep a note from being added.
    gutter.setX(static_cast<int>(grid()->mapToScene(QPointF(20, 0)).x()));
    QTest::mouseDClick(&view, Qt::LeftButton, {}, gutter);
    h.settle();
    EXPECT_EQ(h.engine.read().clip.notes.size(), 2u);
}

TEST_F(RollQml, PinchFollowsTheWholeGestureAndTheWheelPansAndZooms) {
    h.engine.seed({roll_note("a", 960, 960, 64)});
    ASSERT_TRUE(load(kPaneQml));
    h.openAndWait();
    showClip();
    h.roll->setPxPerTick(0.1);
    const double left = 54;
    grid()->magnify(2, left);
    EXPECT_DOUBLE_EQ(h.roll->pxPerTick(), 0.2);
    grid()->magnify(3, left);  // against the baseline, not compounded
    EXPECT_NEAR(h.roll->pxPerTick(), 0.3, 1e-12);
    grid()->magnifyEnded();
    // Ending the gesture makes 0.3 the new baseline, so a factor of 2 gives 0.6; against the old
    // baseline of 0.1 it would give 0.2.
    grid()->magnify(2, left);
    EXPECT_NEAR(h.roll->pxPerTick(), 0.6, 1e-12);
    grid()->magnifyEnded();
    // A wheel notch down moves the view down over the content.
    const double y0 = h.roll->scrollY();
    const QPointF inside = grid()->mapToScene(QPointF(300, 100));
    // The pixel delta is empty, so the angle decides: 120 units are one notch of 15 degrees and
    // scroll 15 points. The position is in window coordinates because the event goes to the view.
    QWheelEvent down(inside, inside, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &down);
    EXPECT_DOUBLE_EQ(h.roll->scrollY(), y0 + 15);
    const double px = h.roll->pxPerTick();
    // The scale is 0.6 here, still under the 0.625 bound, so a notch up with Control has room to
    // zoom in.
    QWheelEvent zoom(inside, inside, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &zoom);
    EXPECT_NE(h.roll->pxPerTick(), px);
}

TEST_F(RollQml, TheGridCopiesItsFrameAtPolish) {
    h.engine.seed({roll_note("a", 960, 960, 64)});
    ASSERT_TRUE(load(kPaneQml));
    h.openAndWait();
    showClip();
    h.roll->setSelection({"a"});
    pump();
    // The frame is a copy that can lag behind the controller, so the test waits up to 10 seconds
    // for one that has both the session and the selection.
    QTest::qWaitFor(
        [&] { return grid()->frame().hasSession && !grid()->frame().selection.empty(); }, 10000);
    EXPECT_EQ(grid()->frame().visible.size(), 1u);
    EXPECT_EQ(grid()->frame().selection, NoteIDSet{"a"});
    const QImage shot = view.grabWindow();
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
}  // namespace velkor::studio::roll_testing
