// The record bar over the real engine under a private JACK server with the
// dummy driver, a sine player feeding the engine's capture: listen, meters,
// a count-in on the virtual clock cancelled through its overlay, a take and
// build-around. Every wait is bounded and ends on the state it waits for.

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../../../../engine/render/tests/dummy_jack.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/record_bar/record_bar.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {
namespace {

namespace cmd = engine_client::cmd;

QQuickItem* live_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = live_item_named(child, name)) return found;
    return nullptr;
}

class LiveBar {
  public:
    explicit LiveBar(const std::filesystem::path& dir) {
        foundation::install_scheduler(&scheduler);
        engine_client::RealStudioEngineSeams seams;
        seams.log = [](const std::string&) {};
        auto made =
            engine_client::RealStudioEngine::create((dir / "Live.vstudio").string(), false, seams);
        if (!made) {
            ADD_FAILURE() << made.error().description();
            return;
        }
        engine = std::make_shared<engine_client::AsyncStudioEngine>(std::move(*made));
        StudioViewModelSeams vs;
        vs.scheduler = &scheduler;
        vs.saver = &saver;
        vm = std::make_unique<StudioViewModel>(engine, vs);
        view.resize(1280, 80);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import Velkor.Studio.RecordBar
Rectangle {
    width: 1280
    height: 80
    color: "#0F0F17"
    property QtObject vm: null
    StudioRecordBar { objectName: "bar"; width: parent.width; model: vm }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/record_bar_live.qml"));
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"vm", QVariant::fromValue<QObject*>(vm.get())}}));
        if (!root) {
            ADD_FAILURE() << c.errorString().toStdString();
            return;
        }
        view.setContent(QUrl(), nullptr, root);
        view.show();
        presenter = qvariant_cast<StudioRecordBarPresenter*>(find("bar")->property("presenter"));
    }
    ~LiveBar() {
        if (sine.state() != QProcess::NotRunning) {
            sine.closeWriteChannel();
            if (!sine.waitForFinished(10000)) sine.kill();
            sine.waitForFinished(10000);
        }
        view.hide();
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vm.reset();
        engine.reset();
        foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
        scheduler.runDue();
        foundation::install_scheduler(nullptr);
    }

    engine_client::StudioCommandResult sendNow(const engine_client::StudioEngineCommand& c) {
        auto f = engine->send(c);
        f.waitForFinished();
        return f.resultCount() ? f.result() : engine_client::StudioCommandResult{};
    }
    // Adopts snapshots and turns the event loop until `done` holds (bounded).
    template <class F>
    bool until(F done, int limitMs = 60000) {
        QElapsedTimer bound;
        bound.start();
        QFuture<void> adopting = vm->adoptFresh();
        while (!done()) {
            if (bound.elapsed() > limitMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            scheduler.runDue();
            if (adopting.isFinished()) adopting = vm->adoptFresh();
        }
        return true;
    }
    QQuickItem* find(const char* name) const { return live_item_named(root, name); }
    bool shows(const char* name) const {
        auto* item = find(name);
        return item && item->isVisible();
    }
    void click(const char* name) {
        auto* item = find(name);
        ASSERT_TRUE(item) << name;
        velkor::foundation_testing::click_where_shown(&view, item);
    }
    const engine_client::StudioTransportSnapshot transport() const {
        return vm->snapshot() ? vm->snapshot()->transport
                              : engine_client::StudioTransportSnapshot{};
    }
    // The track, armed, with the sine playing into the listened input.
    void armListenAndPlay() {
        ASSERT_TRUE(sendNow(cmd::TrackAdd{"voice", "Voice", 0}).ok);
        ASSERT_TRUE(sendNow(cmd::ProjectSetTempo{120}).ok);
        ASSERT_TRUE(until([&] { return vm->snapshot() && !vm->snapshot()->tracks.empty(); }));
        EXPECT_FALSE(presenter->shown());
        ASSERT_TRUE(sendNow(cmd::Catalog{"track.arm", {{"trackId", "voice"}, {"armed", true}}}).ok);
        ASSERT_TRUE(until([&] {
            return presenter->shown() && find("bar")->height() == 54 &&
                   find("recordBarContent")->y() == 0;
        }));
        click("listenToggle");
        ASSERT_TRUE(until([&] { return transport().inputListening; }))
            << foundation::ToastManager::shared().currentMessage().toStdString();
        sine.start(QStringLiteral(VELKOR_SINE_PLAYER), {});
        ASSERT_TRUE(sine.waitForStarted(10000));
        ASSERT_TRUE(until([&] {
            return sine.canReadLine() || sine.state() == QProcess::NotRunning;
        })) << "the sine player never connected";
        ASSERT_EQ(sine.readLine().trimmed(), "connected");
    }
    bool peakSettled() const {
        const auto& l = presenter->levelFaces();
        const auto& snap = vm->snapshot();
        if (!snap || !snap->inputMeter) return false;
        if (std::fabs(snap->inputMeter->peakDB + 6.0) > 0.5) return false;
        if (l.channelHeights.size() != 2) return false;
        for (double h : l.channelHeights)
            if (std::fabs(h - 19.8) > 0.2) return false;
        return true;
    }

    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    StudioProjectSaver saver{&scheduler};
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<StudioViewModel> vm;
    QQuickView view;
    QQuickItem* root = nullptr;
    StudioRecordBarPresenter* presenter = nullptr;
    QProcess sine;
};

std::filesystem::path live_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-bar-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return {};
    return tmpl;
}

TEST(LiveRecordBar, ListenCountInRecordAndBuildAround) {
    ::unsetenv("JACK_NO_START_SERVER");
    render::testing::DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();
    const auto dir = live_dir();
    ASSERT_FALSE(dir.empty());
    {
        LiveBar live(dir);
        ASSERT_TRUE(live.presenter);
        live.armListenAndPlay();
        if (::testing::Test::HasFatalFailure()) return;
        auto* p = live.presenter;
        EXPECT_TRUE(p->controls().listenLit);
        EXPECT_EQ(p->controls().micOpenText, "MIC LISTEN");
        EXPECT_TRUE(live.shows("micOpenChip"));
        ASSERT_TRUE(live.until([&] { return live.peakSettled(); }))
            << "peak "
            << (live.vm->snapshot()->inputMeter ? live.vm->snapshot()->inputMeter->peakDB : -999.0);
        EXPECT_EQ(p->levelFaces().meterSpoken, "-6 dBFS");

        // A count-in of four at 120 BPM, one beat per half second of the virtual clock.
        ASSERT_EQ(live.vm->countInBeats(), 4);
        live.click("recordButton");
        for (int beat = 4; beat >= 1; --beat) {
            // The virtual clock moves on in small steps until the next beat is counted.
            ASSERT_TRUE(live.until([&] {
                if (live.vm->countInRemaining() == beat) return true;
                if (beat < 4 && live.vm->countInRemaining() == beat + 1)
                    live.scheduler.advance(0.05);
                return false;
            })) << beat;
            ASSERT_TRUE(live.until([&] {
                return live.shows("countInOverlay") &&
                       live.find("countInDigits")->property("text").toString() ==
                           QString::number(beat);
            })) << beat;
            EXPECT_EQ(p->controls().stateWord, "COUNT-IN");
        }
        // The record button beneath the overlay cancels the count-in.
        live.click("recordButton");
        ASSERT_TRUE(live.until([&] {
            return live.vm->countInRemaining() == 0 && !live.shows("countInOverlay") &&
                   !live.transport().recording;
        }));

        // A take at once: the microphone reads open and the timer runs.
        p->chooseCountIn(0);
        ASSERT_TRUE(live.until([&] { return p->controls().countInEnabled; }));
        live.click("recordButton");
        ASSERT_TRUE(live.until([&] { return live.transport().recording; }));
        ASSERT_TRUE(live.until([&] {
            return p->controls().micOpenText == "MIC OPEN" && live.shows("recordTimer") &&
                   p->levelFaces().timerText.starts_with("0:01");
        })) << p->levelFaces().timerText;
        EXPECT_EQ(p->controls().stateWord, "RECORDING");
        EXPECT_FALSE(live.find("deviceMenu")->isEnabled());

        // Stopped: build-around offers the new clip, and its click opens the revise on its bars.
        live.click("recordButton");
        // The take's end closes the input and then reopens the listen that was
        // open before it: waiting for it open again keeps that reopening from
        // landing after the listen toggles below.
        ASSERT_TRUE(live.until([&] {
            const auto& s = live.vm->snapshot();
            return !live.transport().recording && s && !s->tracks.empty() &&
                   !s->tracks[0].clips.empty() && live.shows("buildAround") &&
                   live.transport().inputListening;
        }));
        const auto clip = live.vm->snapshot()->tracks[0].clips.back();
        ASSERT_TRUE(p->controls().buildAroundClip);
        EXPECT_EQ(*p->controls().buildAroundClip, clip.id);
        live.click("buildAround");
        ASSERT_TRUE(live.until([&] { return live.vm->reviseArmed(); }));
        EXPECT_EQ(live.vm->selection().clipIDs, std::set<engine_client::Uuid>{clip.id});
        ASSERT_TRUE(live.vm->selection().region);
        EXPECT_EQ(live.vm->selection().region->startTicks, clip.startTicks);
        EXPECT_EQ(live.vm->selection().region->endTicks, clip.startTicks + clip.lengthTicks);

        // A device the engine no longer offers: its name stays on the chip,
        // unchecked; listening with it is refused with the warning and leaves
        // the arm and the choice alone.
        ASSERT_TRUE(live.until([&] { return p->controls().listenEnabled; }));
        if (live.transport().inputListening) {
            live.click("listenToggle");
            ASSERT_TRUE(live.until([&] { return !live.transport().inputListening; }));
        }
        const auto before = live.vm->snapshot()->tracks[0];
        live.vm->setSelectedInputDevice("No Such Device");
        EXPECT_EQ(p->controls().deviceTitle, "No Such Device");
        for (const auto& e : p->controls().deviceEntries)
            EXPECT_FALSE(e.checked) << e.title;
        // The listen request and then a channel change, served in order: once
        // the channel shows, the listen request has been answered.
        foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
        live.click("listenToggle");
        live.vm->setInputChannel(before.id, 1);
        ASSERT_TRUE(live.until([&] { return live.vm->snapshot()->tracks[0].inputChannel == 1; }));
        EXPECT_FALSE(live.transport().inputListening);
        ASSERT_TRUE(foundation::ToastManager::shared().currentToast());
        EXPECT_EQ(foundation::ToastManager::shared().currentToast()->style,
                  foundation::ToastStyle::Warning);
        EXPECT_EQ(foundation::ToastManager::shared().currentMessage().toStdString(),
                  studio::kNothingAltered);
        EXPECT_EQ(live.vm->snapshot()->tracks[0].armed, before.armed);
        EXPECT_EQ(live.vm->selectedInputDevice(), std::optional<std::string>("No Such Device"));
        EXPECT_EQ(p->controls().deviceTitle, "No Such Device");
    }
    std::filesystem::remove_all(dir);
}

// The bar in a real window under Xvfb while it records from the sine; its
// picture is kept beside the build for review.
TEST(LiveRecordBarWindow, APictureWhileRecording) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
    ::unsetenv("JACK_NO_START_SERVER");
    render::testing::DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();
    const auto dir = live_dir();
    ASSERT_FALSE(dir.empty());
    {
        LiveBar live(dir);
        ASSERT_TRUE(live.presenter);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&live.view, 30000));
        live.armListenAndPlay();
        if (::testing::Test::HasFatalFailure()) return;
        live.presenter->chooseCountIn(0);
        live.click("recordButton");
        ASSERT_TRUE(live.until([&] {
            return live.transport().recording && live.peakSettled() &&
                   live.presenter->levelFaces().timerText >= "0:02.0";
        }));
        // The scope has had real ticks of the sine to draw.
        for (int i = 0; i < 60; ++i)
            live.scheduler.advance(1.0 / 30.0);
        live.until([&] { return true; });
        const QImage shot = live.view.grabWindow();
        ASSERT_FALSE(shot.isNull());
        QDir().mkpath(QStringLiteral(VELKOR_RECORD_BAR_SHOT_DIR));
        const QString file =
            QStringLiteral(VELKOR_RECORD_BAR_SHOT_DIR) + "/record_bar_recording.png";
        ASSERT_TRUE(shot.save(file));
        std::printf("record bar picture: %s\n", qPrintable(file));
        // The record colour is on screen: the stop square, the timer, the trace.
        int red = 0;
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 120 && c.blue() < 120;
            }
        EXPECT_GT(red, 300);
        live.click("recordButton");
        ASSERT_TRUE(live.until([&] { return !live.transport().recording; }));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velkor::studio
