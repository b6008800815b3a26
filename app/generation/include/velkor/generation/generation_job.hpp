#pragma once
// One queued generation of one song version, its status and its target, and
// the published list of them: a list model keyed by job id that the Create
// tab appends to and the queue's workers change one row at a time. GUI
// thread only; nothing of it is saved.

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::generation {

enum class GenerationTarget { local, remote, cloud };

// "local", "remote", "cloud".
const char* targetName(GenerationTarget t);

struct GenerationJobStatus {
    enum class Kind { queued, generating, completed, failed, cancelled };
    Kind kind = Kind::queued;
    double progress = 0;  // generating: a fraction from 0 to 1
    std::string message;  // failed: the error's text

    static GenerationJobStatus queued() { return {}; }
    static GenerationJobStatus generating(double progress) {
        return {Kind::generating, progress, {}};
    }
    static GenerationJobStatus completed() { return {Kind::completed, 0, {}}; }
    static GenerationJobStatus failed(std::string message) {
        return {Kind::failed, 0, std::move(message)};
    }
    static GenerationJobStatus cancelled() { return {Kind::cancelled, 0, {}}; }

    bool is(Kind k) const { return kind == k; }
    // Completed, failed and cancelled jobs never change status again.
    bool isFinished() const {
        return kind == Kind::completed || kind == Kind::failed || kind == Kind::cancelled;
    }
    // The same case with equal payloads; a payload another case carries is ignored.
    bool operator==(const GenerationJobStatus& o) const;
};

// "queued", "generating", "completed", "failed", "cancelled".
const char* statusName(GenerationJobStatus::Kind k);

struct GenerationJob {
    QUuid id;
    std::string variantId;  // the last folder of the job's output folder
    std::string displayLabel;
    params::MusicParameters parameters;
    QUuid sessionId;
    GenerationTarget target = GenerationTarget::local;
    std::optional<QUuid> assignedServerId;
    GenerationJobStatus status;
    std::optional<std::string> audioPath;
    std::optional<std::map<std::string, std::string>> metadata;  // no worker fills it
    std::string progressMessage;
    QDateTime createdAt;

    // A fresh queued job made now.
    static GenerationJob make(std::string variantId, std::string displayLabel,
                              params::MusicParameters parameters, QUuid sessionId,
                              GenerationTarget target,
                              std::optional<QUuid> assignedServerId = std::nullopt);

    bool operator==(const GenerationJob&) const = default;
};

// The published job list. Rows are jobs in list order; every change is one
// change of the list: a row's `dataChanged`, one insertion, or the removal
// of several rows, each followed by one `changed()`.
class GenerationJobListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        VariantIdRole,
        DisplayLabelRole,
        TargetRole,
        StatusRole,
        ProgressRole,
        FailureMessageRole,
        ProgressMessageRole,
        AudioPathRole,
        IsFinishedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<GenerationJob>& jobs() const { return jobs_; }
    int count() const { return int(jobs_.size()); }
    const GenerationJob& at(int row) const { return jobs_[std::size_t(row)]; }
    // The row of the first job with that id.
    std::optional<int> rowOf(const QUuid& id) const;
    const GenerationJob* find(const QUuid& id) const;

    void append(GenerationJob job);
    void append(std::vector<GenerationJob> jobs);
    // Changes the first job with that id in place and returns it as changed;
    // none, and no signal, when no job has that id.
    std::optional<GenerationJob> update(const QUuid& id,
                                        const std::function<void(GenerationJob&)>& mutate);
    // Removes every job the predicate picks, the others keeping their order;
    // the number removed.
    int removeIf(const std::function<bool(const GenerationJob&)>& pick);
    void removeAt(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void changed();

  private:
    std::vector<GenerationJob> jobs_;
};

}  // namespace velkor::generation
