#pragma once
// Checkpoints the engine's project ("project.save"). Every edit is already in
// the journal; a checkpoint only makes the next open faster.

#include <QFuture>
#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/main_task.hpp"

namespace velkor::studio {

class StudioProjectSaver final : public QObject {
    Q_OBJECT
  public:
    enum class StatusKind { saved, failed, pendingCheckpoint, saving };
    struct Status {
        StatusKind kind = StatusKind::saved;
        std::optional<double> savedAt;  // wall seconds, `saved` only
        std::string message;            // `failed` only
        bool operator==(const Status&) const = default;
    };

    // One of its own (tests); the application uses `shared()`.
    explicit StudioProjectSaver(foundation::Scheduler* scheduler = nullptr);
    static StudioProjectSaver& shared();

    // The first engine stays; later calls change nothing.
    void attach(std::shared_ptr<engine_client::StudioEngineProtocol> engine);
    bool hasEngine() const { return static_cast<bool>(engine_); }

    QFuture<bool> save(bool force);
    // Blocks the GUI thread, turning its event loop in 20 ms slices, until a
    // forced save has finished or `timeout` seconds have passed.
    bool saveSynchronouslyForQuit(double timeout);
    void refreshStatus();

    const Status& status() const { return status_; }
    std::optional<uint64_t> checkpointedRevision() const { return checkpointed_; }
    std::optional<uint64_t> latestRevision() const { return latest_; }
    void setCheckpointedRevision(std::optional<uint64_t> r) { checkpointed_ = r; }
    void setLatestRevision(std::optional<uint64_t> r) { latest_ = r; }
    bool inFlight() const { return inFlight_; }
    bool hasUnsavedRevisions() const {
        return latest_.has_value() && (!checkpointed_ || *checkpointed_ != *latest_);
    }

  signals:
    void statusChanged();

  private:
    foundation::MainTask runSave(QPromise<bool> promise, bool force);
    void setStatus(Status s);
    foundation::Scheduler& scheduler() const {
        return scheduler_ ? *scheduler_ : foundation::app_scheduler();
    }

    foundation::Scheduler* scheduler_;
    Status status_;
    std::optional<uint64_t> checkpointed_;
    std::optional<uint64_t> latest_;
    std::shared_ptr<engine_client::StudioEngineProtocol> engine_;
    bool inFlight_ = false;
};

}  // namespace velkor::studio
