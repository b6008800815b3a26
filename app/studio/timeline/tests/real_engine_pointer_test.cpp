#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/studio/timeline/timeline_pointer_area.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

using namespace velkor::studio;
namespace cmd = velkor::engine_client::cmd;
using velkor::engine_client::AsyncStudioEngine;
using velkor::engine_client::RealStudioEngine;
using velkor::engine_client::RealStudioEngineSeams;
using velkor::engine_client::StudioClipSnapshot;
using velkor::engine_client::StudioCommandResult;
using velkor::engine_client::StudioEngineCommand;
using velkor::engine_client::StudioProjectSnapshot;
using velkor::engine_client::StudioTickRange;
using velkor::engine_client::Uuid;

namespace {

QStringList& rp_warnings() {
    static QStringList w;
    return w;
}
void rp_collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) rp_warnings() << msg;
}

template <class T>
T rp_wait(QFuture<T> f) {
    (void)QTest::qWaitFor([&] { return f.isFinished(); }, 60000);
    return f.result();
}

}  // namespace

// The whole arrangement pane over a view model on the real engine. Two
// tracks; on each a 4 s tone made by sox, imported at bar 2. At 120 BPM the
// clip runs 7680 ticks: x 96 to 288 at 0.025 points per tick. The first
// track's clip spans y 57 to 137, the second's y 147 to 227.
class RealPointer : public ::testing::Test {
  protected:
    void SetUp() override {
        rp_warnings().clear();
        previous_ = qInstallMessageHandler(rp_collect);
        // No audio device here, and never a JACK server started for these tests.
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "velkor-studio-no-server", 1);
        velkor::foundation::install_scheduler(&sched_);
        ASSERT_TRUE(dir_.isValid());
        RealStudioEngineSeams es;
        es.log = [](const std::string&) {};
        es.uptime = [this] { return sched_.uptime(); };
        auto made =
            RealStudioEngine::create(dir_.filePath("Pointer.vstudio").toStdString(), false, es);
        ASSERT_TRUE(made) << made.error().description();
        engine_ = std::make_shared<AsyncStudioEngine>(std::move(*made));
        for (int n : {1, 2}) {
            const std::string tid = "t" + std::to_string(n);
            const QString wav = dir_.filePath(QString::fromStdString(tid + ".wav"));
            const std::string sox = "sox -n -r 48000 -c 1 -b 16 '" + wav.toStdString() +
                                    "' synth 4 sine 440 vol 0.5 2>/dev/null";
            ASSERT_EQ(std::system(sox.c_str()), 0) << "sox could not make " << wav.toStdString();
            ASSERT_TRUE(direct(cmd::TrackAdd{tid, "Tone " + std::to_string(n), n - 1}).ok);
            const auto imported = direct(cmd::Catalog{"import.audio",
                                                      {{"sourcePath", wav.toStdString()},
                                                       {"targetTrackId", tid},
                                                       {"startTicks", 3840},
                                                       {"clipId", "c" + std::to_string(n)}}});
            ASSERT_TRUE(imported.ok) << imported.message.value_or("");
        }
        const auto s = current();
        ASSERT_EQ(s.tracks.size(), 2u);
        for (const auto& t : s.tracks)
            ASSERT_EQ(t.clips.size(), 1u);
        first_ = s.tracks[0].clips[0];
        second_ = s.tracks[1].clips[0];
        ASSERT_EQ(first_.startTicks, 3840);
        ASSERT_EQ(first_.lengthTicks, 7680) << "the tone is not 4 s at 120 BPM";

        StudioViewModelSeams vs;
        vs.scheduler = &sched_;
        model_ = std::make_unique<StudioViewModel>(engine_, vs);
        model_->setFollowPlayhead(false);
        model_->startPolling();
        pollUntil([](const StudioProjectSnapshot& p) { return p.tracks.size() == 2; });
        ASSERT_TRUE(model_->snapshot());

        qml_ = std::make_unique<QQmlEngine>();
        QQmlComponent comp(qml_.get());
        comp.setData(R"(
import QtQuick
import Velkor.Studio.Timeline
Window {
    id: w
    width: 800; height: 400; visible: true
    required property QtObject vm
    StudioTimelineCanvas { anchors.fill: parent; model: ({ viewModel: w.vm }) }
}
)",
                     QUrl("qrc:/real_pointer.qml"));
        ASSERT_TRUE(comp.isReady()) << comp.errorString().toStdString();
        window_.reset(qobject_cast<QQuickWindow*>(comp.createWithInitialProperties(
            {{"vm", QVariant::fromValue<QObject*>(model_.get())}})));
        ASSERT_NE(window_, nullptr);
        ASSERT_NE(window_->findChild<StudioTimelinePointerArea*>("timelinePointerLayer"), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 30000));
    }
    void TearDown() override {
        if (window_) {
            window_->hide();
            window_->releaseResources();
            QCoreApplication::processEvents();
        }
        window_.reset();
        qml_.reset();
        model_.reset();
        // Answers still on their way land before the engine goes.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        engine_.reset();
        velkor::foundation::ToastManager::shared().show("", velkor::foundation::ToastStyle::Info,
                                                        0);
        sched_.runDue();
        velkor::foundation::install_scheduler(nullptr);
        qInstallMessageHandler(previous_);
        EXPECT_TRUE(rp_warnings().isEmpty()) << rp_warnings().join("\n").toStdString();
    }

    StudioCommandResult direct(const StudioEngineCommand& c) { return rp_wait(engine_->send(c)); }
    StudioProjectSnapshot current() {
        return rp_wait(engine_->snapshot(std::nullopt)).value_or(StudioProjectSnapshot{});
    }
    // Polls the engine through the view model until its adopted snapshot
    // meets `done`; false when a minute passes without it.
    bool pollUntil(const std::function<bool(const StudioProjectSnapshot&)>& done) {
        QElapsedTimer bound;
        bound.start();
        while (bound.elapsed() < 60000) {
            sched_.advance(0.05);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (model_->snapshot() && done(*model_->snapshot())) return true;
        }
        return false;
    }
    const StudioClipSnapshot* clipOf(const StudioProjectSnapshot& s, const Uuid& id) {
        for (const auto& t : s.tracks)
            for (const auto& c : t.clips)
                if (c.id == id) return &c;
        return nullptr;
    }
    void drag(std::initializer_list<QPoint> path) {
        const QPoint first = *path.begin();
        QTest::mousePress(window_.get(), Qt::LeftButton, {}, first);
        QPoint last = first;
        for (const QPoint& p : path) {
            if (p == first) continue;
            QMouseEvent e(QEvent::MouseMove, p, window_->mapToGlobal(p), Qt::NoButton,
                          Qt::LeftButton, {});
            QCoreApplication::sendEvent(window_.get(), &e);
            last = p;
        }
        QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, last);
    }

    QTemporaryDir dir_;
    velkor::foundation::VirtualScheduler sched_;
    std::shared_ptr<AsyncStudioEngine> engine_;
    std::unique_ptr<StudioViewModel> model_;
    std::unique_ptr<QQmlEngine> qml_;
    std::unique_ptr<QQuickWindow> window_;
    StudioClipSnapshot first_, second_;
    QtMessageHandler previous_ = nullptr;
};

// Dragging the left edge in by a bar moves the start and the source offset
// together, so what sounds at bar 3 is what sounded there before.
TEST_F(RealPointer, ALeadingTrimKeepsTheAudioInPlace) {
    const uint64_t rev = model_->snapshot()->revision;
    drag({{97, 100}, {130, 100}, {190, 100}});  // 2 points short of bar 3: snapped onto it
    ASSERT_TRUE(pollUntil([&](const StudioProjectSnapshot& s) { return s.revision > rev; }));
    const auto* c = clipOf(*model_->snapshot(), first_.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->startTicks, 7680);
    EXPECT_EQ(c->lengthTicks, 3840);
    EXPECT_EQ(c->sourceOffsetTicks, first_.sourceOffsetTicks + 3840);
    EXPECT_EQ(c->startTicks + c->lengthTicks, first_.startTicks + first_.lengthTicks);
    EXPECT_TRUE(model_->overrides.empty());
}

TEST_F(RealPointer, AScrubSeeksTheTransport) {
    drag({{20, 30}, {100, 30}, {200, 30}});  // x 200 is tick 8000
    ASSERT_TRUE(pollUntil([](const StudioProjectSnapshot& s) {
        return s.transport.positionTicks == 8000;
    })) << "the transport stands at "
        << model_->snapshot()->transport.positionTicks;
    EXPECT_FALSE(model_->playheadDraft());
}

// A drag on the loop strip sets a loop on bar lines; a click there clears it.
TEST_F(RealPointer, ALoopDragSetsTheLoopAndAClickClearsIt) {
    drag({{100, 45}, {200, 45}, {290, 45}});  // ticks 4000 to 11600: bars 2 to 4
    ASSERT_TRUE(pollUntil(
        [](const StudioProjectSnapshot& s) { return s.transport.loopRegion.has_value(); }));
    const auto loop = *model_->snapshot()->transport.loopRegion;
    EXPECT_EQ(loop.lower, 3840);
    EXPECT_EQ(loop.upper, 11520);
    EXPECT_FALSE(model_->loopDraft());

    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, {400, 45});
    ASSERT_TRUE(pollUntil(
        [](const StudioProjectSnapshot& s) { return !s.transport.loopRegion.has_value(); }));
    EXPECT_FALSE(model_->loopDraft());
}

// Moving the first track's clip onto the second's, where a clip already
// lies: the engine refuses, the view model says so, and nothing moved.
TEST_F(RealPointer, AMoveOntoAnOccupiedPlaceIsRefusedWithTheToast) {
    bool refused = false;
    std::string toast;
    QObject::connect(model_.get(), &StudioViewModel::commandRefused, [&] {
        refused = true;
        toast = velkor::foundation::ToastManager::shared().currentMessage().toStdString();
    });
    drag({{190, 100}, {195, 130}, {190, 190}});
    (void)QTest::qWaitFor(
        [&] {
            sched_.advance(0.05);
            return refused;
        },
        60000);
    ASSERT_TRUE(refused) << "the move was not refused";
    EXPECT_EQ(toast, kNothingAltered);
    EXPECT_TRUE(model_->overrides.empty());
    const auto s = current();
    ASSERT_NE(clipOf(s, first_.id), nullptr);
    EXPECT_EQ(*clipOf(s, first_.id), first_);
    EXPECT_EQ(s.tracks[0].clips.size(), 1u);
    EXPECT_EQ(s.tracks[1].clips.size(), 1u);
}

// Moved two bars right and a track down, the clip is drawn on the other
// track while held and lands where the second track's clip ends.
TEST_F(RealPointer, AClipMovedToTheOtherTrackLandsAtTheSnappedTick) {
    const uint64_t rev = model_->snapshot()->revision;
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, {190, 100});
    for (const QPoint p : {QPoint{200, 120}, QPoint{300, 170}, QPoint{379, 190}}) {
        QMouseEvent e(QEvent::MouseMove, p, window_->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                      {});
        QCoreApplication::sendEvent(window_.get(), &e);
    }
    // 3 points short of bar 4's line, which pulls it in.
    ASSERT_TRUE(model_->overrides.contains(first_.id));
    EXPECT_EQ(model_->overrides[first_.id].startTicks, 11520);
    EXPECT_EQ(model_->drag().targetTrackID, model_->snapshot()->tracks[1].id);
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, {379, 190});
    ASSERT_TRUE(pollUntil([&](const StudioProjectSnapshot& s) { return s.revision > rev; }));
    const auto& s = *model_->snapshot();
    EXPECT_TRUE(s.tracks[0].clips.empty());
    ASSERT_EQ(s.tracks[1].clips.size(), 2u);
    const auto* c = clipOf(s, first_.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->startTicks, 11520);
    EXPECT_EQ(c->lengthTicks, first_.lengthTicks);
    EXPECT_TRUE(model_->overrides.empty());
}

// A selected clip's fade-in handle dragged half a bar in sets the fade.
TEST_F(RealPointer, AFadeHandleDragSetsTheFade) {
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, {190, 100});
    ASSERT_EQ(model_->selection().clipIDs, std::set<Uuid>{first_.id});
    const uint64_t rev = model_->snapshot()->revision;
    drag({{97, 60}, {120, 62}, {144, 62}});  // tick 5760: 1920 past the start
    ASSERT_TRUE(pollUntil([&](const StudioProjectSnapshot& s) { return s.revision > rev; }));
    const auto* c = clipOf(*model_->snapshot(), first_.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fadeInTicks, 1920);
    EXPECT_EQ(c->fadeOutTicks, first_.fadeOutTicks);
    EXPECT_EQ(c->startTicks, first_.startTicks);
}

// On the first track's shown volume lane (y 142 to 182): a drag on empty
// lane adds a point, a drag from it moves it, an Option-press removes it.
TEST_F(RealPointer, AnAutomationPointIsAddedMovedAndOptionRemoved) {
    const Uuid track = model_->snapshot()->tracks[0].id;
    model_->setAutoLaneVisible(track, velkor::engine_client::StudioAutoTarget::volume, true);
    QCoreApplication::processEvents();
    auto points = [&] { return model_->snapshot()->tracks[0].volumeAutomation; };

    drag({{40, 150}, {44, 156}, {48, 162}});  // tick 1920, the lane's middle
    ASSERT_TRUE(pollUntil(
        [](const StudioProjectSnapshot& s) { return s.tracks[0].volumeAutomation.size() == 1; }));
    const auto added = points()[0];
    EXPECT_EQ(added.positionTicks, 1920);
    EXPECT_DOUBLE_EQ(added.value, -9);

    drag({{48, 162}, {70, 158}, {100, 152}});  // 4 points past bar 2: snapped onto it
    ASSERT_TRUE(pollUntil([](const StudioProjectSnapshot& s) {
        return s.tracks[0].volumeAutomation.size() == 1 &&
               s.tracks[0].volumeAutomation[0].positionTicks == 3840;
    })) << "the point did not move";
    EXPECT_EQ(points()[0].id, added.id);
    EXPECT_GT(points()[0].value, -9);

    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::AltModifier, {96, 152});
    ASSERT_TRUE(pollUntil([](const StudioProjectSnapshot& s) {
        return s.tracks[0].volumeAutomation.empty();
    })) << "the point was not removed";
}
