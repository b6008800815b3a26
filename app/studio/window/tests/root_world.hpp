#pragma once
// A studio root presenter's world on the real engine over a fresh package:
// its own settings, clock, toasts, saver and notices, and the engine's log.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/window/root_presenter.hpp"
#include "window_fixture.hpp"

namespace velkor::studio::testing {

inline engine_client::UuidSource root_view_ids() {
    auto n = std::make_shared<uint32_t>(0);
    return [n] {
        engine_client::Uuid u;
        const uint32_t v = ++*n;
        u.bytes[12] = 0xAB;
        u.bytes[14] = static_cast<uint8_t>(v >> 8);
        u.bytes[15] = static_cast<uint8_t>(v);
        return u;
    };
}

struct RootWorld {
    QTemporaryDir dir;
    ScratchSettings scratch;
    std::unique_ptr<foundation::SettingsDefaults> defaults = scratch.open();
    foundation::VirtualScheduler scheduler;
    std::unique_ptr<foundation::ToastManager> toasts =
        std::make_unique<foundation::ToastManager>(root_view_ids(), &scheduler);
    std::unique_ptr<StudioPaneSizes> sizes = std::make_unique<StudioPaneSizes>(defaults.get());
    std::unique_ptr<StudioProjectSaver> saver = std::make_unique<StudioProjectSaver>(&scheduler);
    StudioProjectRecoveryReporter recovery;
    StudioSilentPreviewReporter silent;
    std::shared_ptr<std::vector<std::string>> logs = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::mutex> logLock = std::make_shared<std::mutex>();
    handoff::StudioCoordinator coordinator{QStringList{}};

    // The package the engine opens; empty for `package()`.
    std::string projectPath;

    std::string package() const { return dir.filePath("Studio.vstudio").toStdString(); }

    StudioRootSeams seams(QStringList arguments = {"velkor"}) {
        // Away from any audio server unless a live run asked for one.
        setenv("JACK_NO_START_SERVER", "1", 1);
        if (std::getenv("VELKOR_LIVE_JACK") == nullptr)
            setenv("JACK_DEFAULT_SERVER", "velkor-window-no-server", 1);
        engine_client::StudioPaths paths;
        paths.arguments = {"velkor", "--studio-project",
                           projectPath.empty() ? package() : projectPath};
        paths.temporary = dir.path().toStdString();
        paths.music = dir.path().toStdString();
        engine_client::RealStudioEngineSeams es;
        auto logs = this->logs;
        auto lock = this->logLock;
        auto record = [logs, lock](const std::string& l) {
            std::lock_guard g(*lock);
            logs->push_back(l);
        };
        es.log = record;
        StudioRootSeams s;
        s.choice = engine_client::StudioEngineFactory::makeDefault(paths, std::move(es), record);
        s.scheduler = &scheduler;
        s.saver = saver.get();
        s.paneSizes = sizes.get();
        s.defaults = defaults.get();
        s.toasts = toasts.get();
        s.recovery = &recovery;
        s.silentPreview = &silent;
        s.arguments = arguments;
        return s;
    }
    bool logged(const std::string& prefix) {
        std::lock_guard g(*logLock);
        for (const auto& l : *logs)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// Turns the event loop and the virtual clock until `done`; the engine works on
// its own thread, so the bound is a generous one of real time.
template <class P>
inline bool turn_until(foundation::VirtualScheduler& s, P done, int boundMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < boundMs) {
        QTest::qWait(2);
        s.advance(0.01);
    }
    return done();
}

}  // namespace velkor::studio::testing
