#include "bar_fixture.hpp"

#include <QElapsedTimer>
#include <QPromise>
#include <QTimer>

#include <cstdio>

#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/foundation/toast_manager.hpp"

namespace velkor::studio::testing {

using namespace velkor::engine_client;

Uuid bar_uuid(int n) {
    char text[40];
    // Zero-padded to the twelve digits of the last group, so 1001 ends in 000000001001. The 36
    // characters and the terminator fit in the buffer.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

QFuture<bool> BarPermission::requestIfNeeded() {
    ++asked;
    QPromise<bool> p;
    p.start();
    p.addResult(grants);
    // Finished before it is returned, so the caller gets a future whose answer is already there.
    p.finish();
    return p.future();
}

StudioTrackSnapshot bar_track(int n, const std::string& name, bool armed,
                              std::vector<BarClip> clips) {
    StudioTrackSnapshot t;
    t.id = bar_uuid(n);
    t.name = name;
    t.armed = armed;
    int k = 0;
    for (const auto& c : clips) {
        StudioClipSnapshot clip;
        // Clips number from 1 within their track: the second clip of track 2 gets bar_uuid(2002).
        // More than 1000 clips on one track would run into the next track's ids.
        clip.id = bar_uuid(1000 * n + ++k);
        clip.name = name + " " + std::to_string(k);
        clip.startTicks = c.startTicks;
        clip.lengthTicks = c.lengthTicks;
        t.clips.push_back(clip);
    }
    return t;
}

void BarFixture::SetUp() {
    foundation::install_scheduler(&scheduler);
    engine = std::make_shared<AsyncStudioEngine>(std::make_unique<StudioStandInEngine>());
    StudioViewModelSeams seams;
    seams.scheduler = &scheduler;
    seams.saver = &saver;
    seams.microphonePermission = permission;
    vm = std::make_unique<StudioViewModel>(engine, seams);
    QObject::connect(vm.get(), &StudioViewModel::commandRefused, [this] { ++refusals; });
    bar = std::make_unique<StudioRecordBarPresenter>();
    bar->setModel(vm.get());
}

void BarFixture::TearDown() {
    // The presenter goes first because it was given a raw pointer to the view model.
    bar.reset();
    vm.reset();
    engine.reset();
    // A refusal's toast keeps a timer on this test's scheduler: end it here.
    foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
    // Runs before the scheduler is uninstalled, while the toast's timer can still fire on it.
    scheduler.runDue();
    foundation::install_scheduler(nullptr);
}

StudioProjectSnapshot BarFixture::armedIdle() const {
    StudioProjectSnapshot s;
    s.tracks.push_back(bar_track(1, "Vox", true));
    s.tracks.push_back(bar_track(2, "Keys", false));
    return s;
}

StudioInputMeter BarFixture::meter(double peakDB, int channels) const {
    StudioInputMeter m;
    m.peakDB = peakDB;
    m.rmsDB = peakDB - 6;
    for (int i = 0; i < channels; ++i)
        m.channels.push_back({peakDB, peakDB - 6});
    return m;
}

bool BarFixture::until(const std::function<bool()>& done) {
    QElapsedTimer bound;
    bound.start();
    QTimer wake;  // so a wait for events never outlasts the bound
    wake.start(10);
    while (!done() && bound.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        scheduler.runDue();
    }
    return done();
}

bool BarFixture::untilRefusals(int n) {
    QElapsedTimer bound;
    bound.start();
    QTimer wake;  // so a wait for events never outlasts the bound
    wake.start(10);
    // Counts from SetUp onwards, not from this call, so refusals that came earlier count towards
    // n.
    while (refusals < n && bound.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        scheduler.runDue();
    }
    return refusals >= n;
}

}  // namespace velkor::studio::testing
