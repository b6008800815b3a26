// The lanes and the editor in a real window under Xvfb, pictures kept for
// review: three lanes (vocals soloed, drums dimmed, one missing) at 1200 px
// with the playhead at 40 %, and the editor at 1280 × 800 with four lanes
// playing at 40 % and its history open.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>

#include "stem_views_qml_rig.hpp"
#include "velkor/stem_sessions/views/stem_session_editor_presenter.hpp"

namespace velkor::stem_sessions::views {
namespace {

using views_testing::stemSpinUntil;

// Each test here puts a session into the rig, moves the playhead, shows QML over the rig's live
// objects and checks the lanes, then calls keep() for the picture. SetUp() prepares the base rig
// before it looks at the platform, and a skip there also keeps the test's body from running.
// keep() writes into the folder SetUp() made, so that step has to come first.
class LiveStemViews : public views_testing::StemViewsQml {
  protected:
    void SetUp() override {
        StemViewsQml::SetUp();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window";
        QDir().mkpath(VELKOR_STEM_VIEWS_SHOT_DIR);
    }
    // Every waveform drawn, then the window's picture kept.
    void keep(const QString& name) {
        // A bin count of 0 means the lane has no waveform data yet, so a grab now would show it
        // empty. A fatal check in this helper leaves keep() alone: the calling test goes on.
        ASSERT_TRUE(stemSpinUntil([&] {
            for (QQuickItem* w : items("laneWaveform"))
                if (w->property("binCount").toInt() == 0) return false;
            return true;
        }));
        // Having the bins does not mean a frame with them has been drawn, so the loop turns a
        // little longer before the grab.
        QTest::qWait(200);
        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString path = QString(VELKOR_STEM_VIEWS_SHOT_DIR) + "/" + name + ".png";
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        // Every control inside the window.
        const QRectF box(0, 0, window->width(), window->height());
        for (const char* control : {"soloButton", "muteButton", "gainSlider", "panSlider",
                                    "rowMenuButton", "gainReadout", "panReadout"})
            for (QQuickItem* it : items(control))
                EXPECT_TRUE(
                    box.contains(it->mapRectToScene(QRectF(0, 0, it->width(), it->height()))))
                    << control << " in " << name.toStdString();
    }
};

TEST_F(LiveStemViews, ThreeLanesWithASoloADimmedAndAMissingStem) {
    const store::StemSessionDocument d =
        rig.session({{"Vocals", 60}, {"Drums", 45}, {"Bass", -60}});
    rig.store->applySoloPlan({{d.stems[0].id, true}}, d.id, "Solo Vocals", &rig.undo);
    // The longest stem is 60 long, so 24 puts the playhead at 24 / 60 = 0.4 of the lane, the
    // fraction checked below.
    rig.engine->seek(24);
    // The window gets the session read again with current(), because d was copied before the solo
    // was applied.
    ASSERT_TRUE(show(
        "StemSessionEditorPresenter { id: ed; document: win.doc; engine: win.stemEngine\n"
        " store: win.stemStore; undoManager: win.undo }\n"
        "Column { x: 40; y: 40; width: 1200; spacing: 4\n"
        " Repeater { model: ed.lanes\n"
        "  delegate: StemLaneRow { width: 1200\n"
        "   sessionId: ed.sessionId; allStems: ed.allStems; anySolo: ed.anySolo\n"
        "   engine: win.stemEngine; store: win.stemStore; undoManager: win.undo\n"
        "   seekState: ed.seekState } } }\n",
        {{"doc", QVariant::fromValue(StemSessionDocumentValue(rig.current(d.id)))}}, 1280, 360));
    ASSERT_EQ(items("stemLaneRow").size(), 3u);
    QQuickItem* lane = items("waveformLane")[0];
    EXPECT_NEAR(items("lanePlayhead")[0]->x(), lane->width() * 0.4, 1.0);
    keep("stem-lanes-1200");
}

TEST_F(LiveStemViews, TheEditorPlayingWithFourLanesAndItsHistoryOpen) {
    const store::StemSessionDocument d =
        rig.session({{"Lead Vocal", 100}, {"Drums", 100}, {"Bass", 80}, {"Guitar", 100}});
    // Gain, pan and bounce are stored before the view is shown, so the document handed to it
    // already carries them. No file is written at the bounce's path here.
    rig.store->setStemGain(d.stems[1].id, d.id, -4.5, &rig.undo);
    rig.store->setStemPan(d.stems[3].id, d.id, 0.3, &rig.undo);
    rig.store->recordBounce(d.id, QUrl::fromLocalFile("/tmp/Session mix.wav"));
    // 40 of the longest stem's 100 is the 40 % of the picture.
    rig.engine->seek(40);
    rig.engine->play();
    ASSERT_TRUE(rig.engine->isPlaying());
    ASSERT_TRUE(
        show("StemSessionEditorView { anchors.fill: parent; document: win.doc\n"
             " engine: win.stemEngine; store: win.stemStore; undoManager: win.undo }\n",
             {{"doc", QVariant::fromValue(StemSessionDocumentValue(rig.current(d.id)))}}));
    click(item("historyToggle"));
    ASSERT_TRUE(item("historyList"));
    EXPECT_TRUE(item("pauseButton"));
    EXPECT_EQ(items("stemLaneRow").size(), 4u);
    keep("stem-editor-1280x800");
    rig.engine->stopTransport(true);
}

}  // namespace
}  // namespace velkor::stem_sessions::views
