#pragma once
// What the generation queue's tests share: the session rig's data folder and
// virtual clock, the bridge over the back-end double on that clock, the
// queue, the completions it reported, and a driver that moves virtual time
// through the back end's restarts while letting each new child connect.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <nlohmann/json.hpp>

#include "backend_rig.hpp"
#include "session_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/generation/generation_queue.hpp"

namespace velkor::generation::testing {

using Json = nlohmann::json;
using JobKind = GenerationJobStatus::Kind;

struct Completion {
    GenerationJob job;
    QUrl url;
    foundation::JSONValue metadata;
};

// A queued job of the given target and mode in `session`.
inline GenerationJob queuedJob(
    const std::string& label, const std::string& variant, const QUuid& session,
    GenerationTarget target = GenerationTarget::local,
    params::StudioGenerationMode mode = params::StudioGenerationMode::textToMusic) {
    params::MusicParameters p;
    p.generationMode = mode;
    p.duration = 30;
    p.sourceAudioPath = "/music/source.wav";
    p.referenceAudioPath = "/music/reference.wav";
    p.extractStems = {"vocals"};
    return GenerationJob::make(variant, label, p, session, target);
}

struct QueueRig : SessionRig {
    backend::testing::LogCapture log;
    backend::testing::DoubleRig fake;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    std::unique_ptr<backend::BackendViewModel> bridge;
    GenerationQueue queue{clock};
    std::vector<Completion> completed;
    std::vector<std::pair<GenerationTarget, quint64>> ended;

    explicit QueueRig(const std::string& scenario = "", bool startBridge = true) : fake(scenario) {
        open();
        backend::BackendHost host = backend::BackendHost::system();
        const std::string python = fake.python();
        host.env = [python](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return python;
            if (n == "VELKOR_PYTHON_PROJECT_DIR") return backend::testing::fixture_package();
            return std::nullopt;
        };
        bridge = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, &clock, &toasts, nullptr});
        QObject::connect(&queue, &GenerationQueue::processingTaskEnded,
                         [this](GenerationTarget t, quint64 run) { ended.emplace_back(t, run); });
        if (!startBridge) return;
        bridge->start({});
        EXPECT_TRUE(backend::testing::wait_until([&] { return bridge->isConnected(); }));
    }

    ~QueueRig() {
        // Nothing may still wait on the back end when the bridge goes.
        if (queue.isProcessing()) queue.stopProcessing();
        drive([&] { return !anyWorkerRunning(); });
    }

    // Children launched (the first one included) and restarts asked for. A
    // child stopped at once may never get to record itself, so launches are
    // counted where the bridge makes them.
    int launches() const { return log.count("[INFO] Backend Python executable: "); }
    int restarts() const {
        return log.count("[INFO] Restarting backend for clean memory before generation...");
    }

    bool anyWorkerRunning() const {
        for (auto t : {GenerationTarget::local, GenerationTarget::remote, GenerationTarget::cloud})
            if (queue.hasProcessingTask(t)) return true;
        return started_ > ended.size();
    }

    GenerationQueue::OnJobCompleted recorder() {
        return [this](const GenerationJob& j, const QUrl& url, const foundation::JSONValue& m) {
            completed.push_back({j, url, m});
        };
    }

    void start(remote::RemoteGenerationService* remote = nullptr,
               std::shared_ptr<cloud::VIRIdiziDovevIzuveza> cloud = nullptr,
               remote::ServerPoolManager* pool = nullptr) {
        const bool wasProcessing = queue.isProcessing();
        queue.startProcessing(*bridge, *store, remote, cloud, pool, recorder());
        if (wasProcessing) return;
        for (auto t : {GenerationTarget::local, GenerationTarget::remote, GenerationTarget::cloud})
            if (queue.hasProcessingTask(t)) ++started_;
    }

    // Runs the event loop until `done` holds. Virtual time moves in quarter
    // seconds only while a short timer (a restart's pause or poll) waits and
    // no child is being launched, so a launch always gets the real time it
    // needs and no request's time-out is pushed forward meanwhile.
    // `horizon`: how near a timer must be for time to move (the servers' poll
    // waits are 2 and 2.5 s).
    double horizon = 0.5;
    bool drive(const std::function<bool()>& done, qint64 limit_ms = 120000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > limit_ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (done()) break;
            const bool launching = !bridge->intentionalShutdown() && !bridge->hasClient() &&
                                   !bridge->status().startsWith("Backend failed to start");
            if (!launching && clock.hasTimerWithin(horizon))
                clock.advance(0.25);
            else
                QThread::msleep(1);
        }
        QCoreApplication::processEvents();
        return true;
    }
    bool driveUntilIdle() {
        return drive([&] { return !queue.isProcessing() && !anyWorkerRunning(); });
    }

    const GenerationJob& job(const QUuid& id) const {
        const GenerationJob* j = queue.jobs().find(id);
        EXPECT_NE(j, nullptr);
        static const GenerationJob none;
        return j ? *j : none;
    }
    QString folderOf(const GenerationJob& j) const {
        return staging() + "/" + uuidText(j.sessionId) + "/" + QString::fromStdString(j.variantId);
    }

    std::vector<Json> requests() const {
        std::vector<Json> out;
        for (const auto& line : fake.input()) {
            auto j = Json::parse(line, nullptr, false);
            if (j.is_object()) out.push_back(std::move(j));
        }
        return out;
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& j : requests())
            out.push_back(j.value("method", ""));
        return out;
    }
    int sent(const std::string& method) const {
        int n = 0;
        for (const auto& m : methods())
            if (m == method) ++n;
        return n;
    }
    // The files the double wrote, in order.
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const auto& l : fake.state())
            if (l.rfind("wrote ", 0) == 0) out.push_back(l.substr(6));
        return out;
    }

  private:
    std::size_t started_ = 0;
};

}  // namespace velkor::generation::testing
