/*
 * Holds the generation jobs in a flat Qt list model and gives their states the texts that views
 * show. A job is built by GenerationJob::make, appended, and from then on changed through update
 * by its id, since row numbers shift as jobs are removed. Mutators announce the exact rows to Qt
 * first and then emit changed, the one signal a listener needs to recompute anything derived from
 * the list.
 */
#include "velkor/generation/generation_job.hpp"

#include <QUrl>

namespace velkor::generation {

// These texts reach views through TargetRole, so changing one changes what a view compares
// against. The final return covers a value outside the enum.
const char* targetName(GenerationTarget t) {
    switch (t) {
        case GenerationTarget::local:
            return "local";
        case GenerationTarget::remote:
            return "remote";
        case GenerationTarget::cloud:
            return "cloud";
    }
    return "local";
}

const char* statusName(GenerationJobStatus::Kind k) {
    using K = GenerationJobStatus::Kind;
    switch (k) {
        case K::queued:
            return "queued";
        case K::generating:
            return "generating";
        case K::completed:
            return "completed";
        case K::failed:
            return "failed";
        case K::cancelled:
            return "cancelled";
    }
    return "queued";
}

// Progress counts only while generating and the message only when failed: generating at 0.2 and at
// 0.3 differ, while two cancelled states are equal whatever they carry.
bool GenerationJobStatus::operator==(const GenerationJobStatus& o) const {
    if (kind != o.kind) return false;
    if (kind == Kind::generating) return progress == o.progress;
    if (kind == Kind::failed) return message == o.message;
    return true;
}

// Gives the job a fresh id and a UTC creation time. The status is not set here, so a new job
// starts in the type's default state.
GenerationJob GenerationJob::make(std::string variantId, std::string displayLabel,
                                  params::MusicParameters parameters, QUuid sessionId,
                                  GenerationTarget target, std::optional<QUuid> assignedServerId) {
    GenerationJob j;
    j.id = QUuid::createUuid();
    j.variantId = std::move(variantId);
    j.displayLabel = std::move(displayLabel);
    j.parameters = std::move(parameters);
    j.sessionId = sessionId;
    j.target = target;
    j.assignedServerId = assignedServerId;
    j.createdAt = QDateTime::currentDateTimeUtc();
    return j;
}

std::optional<int> GenerationJobListModel::rowOf(const QUuid& id) const {
    for (std::size_t i = 0; i < jobs_.size(); ++i)
        if (jobs_[i].id == id) return int(i);
    return std::nullopt;
}

// The pointer goes into the vector: adding or removing jobs can invalidate it, so copy what is
// needed before doing either.
const GenerationJob* GenerationJobListModel::find(const QUuid& id) const {
    const auto row = rowOf(id);
    return row ? &jobs_[std::size_t(*row)] : nullptr;
}

void GenerationJobListModel::append(GenerationJob job) {
    std::vector<GenerationJob> one;
    one.push_back(std::move(job));
    append(std::move(one));
}

void GenerationJobListModel::append(std::vector<GenerationJob> jobs) {
    // An empty batch would announce a range whose last row lies before its first, which Qt does
    // not accept.
    if (jobs.empty()) return;
    const int first = count();
    // Both ends are inclusive: two jobs added to a list of three announce rows 3 to 4.
    beginInsertRows({}, first, first + int(jobs.size()) - 1);
    for (auto& j : jobs)
        jobs_.push_back(std::move(j));
    endInsertRows();
    emit changed();
}

std::optional<GenerationJob> GenerationJobListModel::update(
    const QUuid& id, const std::function<void(GenerationJob&)>& mutate) {
    const auto row = rowOf(id);
    if (!row) return std::nullopt;
    GenerationJob& job = jobs_[std::size_t(*row)];
    // Changes the job in place through a reference into the vector, so mutate and the handlers of
    // the signals below must not add or remove jobs. The signals go out even if mutate changed
    // nothing.
    mutate(job);
    const QModelIndex at = index(*row);
    emit dataChanged(at, at);
    emit changed();
    return job;
}

int GenerationJobListModel::removeIf(const std::function<bool(const GenerationJob&)>& pick) {
    // The predicate is run over the whole list before anything is erased, so its answers do not
    // depend on removals. With rows 1, 2 and 4 picked, row 4 goes first, then 1 to 2, and 3 is
    // returned.
    std::vector<bool> picked(jobs_.size());
    for (std::size_t i = 0; i < jobs_.size(); ++i)
        picked[i] = pick(jobs_[i]);
    int removed = 0;
    // Back to front, one removal per run of neighbouring rows, so each
    // removal's row numbers still hold for the rows before it.
    for (int last = count() - 1; last >= 0; --last) {
        if (!picked[std::size_t(last)]) continue;
        int first = last;
        while (first > 0 && picked[std::size_t(first - 1)])
            --first;
        beginRemoveRows({}, first, last);
        jobs_.erase(jobs_.begin() + first, jobs_.begin() + last + 1);
        endRemoveRows();
        removed += last - first + 1;
        // The loop's decrement then steps to the row before the run, already known not to be
        // picked, or ends the loop at -1.
        last = first;
    }
    if (removed) emit changed();
    return removed;
}

void GenerationJobListModel::removeAt(int row) {
    if (row < 0 || row >= count()) return;
    beginRemoveRows({}, row, row);
    jobs_.erase(jobs_.begin() + row);
    endRemoveRows();
    emit changed();
}

int GenerationJobListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : count();
}

QVariant GenerationJobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const GenerationJob& j = jobs_[std::size_t(index.row())];
    switch (role) {
        case IdRole:
            return j.id.toString(QUuid::WithoutBraces);
        case VariantIdRole:
            return QString::fromStdString(j.variantId);
        case Qt::DisplayRole:
        case DisplayLabelRole:
            return QString::fromStdString(j.displayLabel);
        case TargetRole:
            return QString::fromLatin1(targetName(j.target));
        case StatusRole:
            return QString::fromLatin1(statusName(j.status.kind));
        case ProgressRole:
            // Reads 0 in every other state, completed included; a view should go by the status to
            // show a finished job.
            return j.status.is(GenerationJobStatus::Kind::generating) ? j.status.progress : 0.0;
        case FailureMessageRole:
            return QString::fromStdString(j.status.message);
        case ProgressMessageRole:
            return QString::fromStdString(j.progressMessage);
        case AudioPathRole:
            // A job without audio gives an empty string rather than an invalid value.
            return j.audioPath ? QString::fromStdString(*j.audioPath) : QString();
        case IsFinishedRole:
            return j.status.isFinished();
        default:
            return {};
    }
}

// The names by which QML delegates read the roles. This replaces the base class's table, so Qt's
// default names such as "display" are not available.
QHash<int, QByteArray> GenerationJobListModel::roleNames() const {
    return {{IdRole, "jobId"},
            {VariantIdRole, "variantId"},
            {DisplayLabelRole, "displayLabel"},
            {TargetRole, "target"},
            {StatusRole, "status"},
            {ProgressRole, "progress"},
            {FailureMessageRole, "failureMessage"},
            {ProgressMessageRole, "progressMessage"},
            {AudioPathRole, "audioPath"},
            {IsFinishedRole, "isFinished"}};
}

}  // namespace velkor::generation
