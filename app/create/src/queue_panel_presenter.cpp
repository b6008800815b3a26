/*
 * Presents a generation queue as a panel with a header, one active job, and lists of pending and
 * finished jobs. Two QueueJobRows proxies filter the same job list by status, so a job changes
 * section when its status changes. QueuePanelPresenter turns the queue's signals into refreshes of
 * three cached values, for the header, the section counts and the active job, and emits only when
 * one differs. Its getters for captions and the active job read those cached values, while the
 * user's actions go straight to the queue.
 */
#include "velkor/create/queue_panel_presenter.hpp"

#include "velkor/create/clipboard_text.hpp"


#include <cmath>

#include "velkor/generation/generation_queue.hpp"

namespace velkor::create {

using generation::GenerationJob;
using generation::GenerationJobListModel;
using Kind = generation::GenerationJobStatus::Kind;

QueueJobRows::QueueJobRows(QueueSection place, QObject* parent)
    : QSortFilterProxyModel(parent), place_(place) {
    // Rows follow the status of their job, keep queue order, and move by
    // insertion and removal.
    setDynamicSortFilter(true);
    // A job that changes status leaves or enters this proxy as a row removed or inserted, so these
    // signals cover status changes as well as jobs added to the queue.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &QueueJobRows::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &QueueJobRows::countChanged);
}

void QueueJobRows::setJobs(GenerationJobListModel* jobs) {
    // Set before the source model, because filterAcceptsRow() reads jobs_. In the other order the
    // new rows would be judged against the old list, or refused when there was none.
    jobs_ = jobs;
    setSourceModel(jobs);
}

// Maps a row of this section back to the full list. If the list holds a finished, a generating and
// a queued job, pending row 0 is source row 2. The pointer leads into the list itself, so use it
// at once and do not keep it across a change. A row out of range gives null.
const GenerationJob* QueueJobRows::jobAt(int row) const {
    if (!jobs_ || row < 0 || row >= rowCount()) return nullptr;
    const int source = mapToSource(index(row, 0)).row();
    return source >= 0 && source < jobs_->count() ? &jobs_->at(source) : nullptr;
}

bool QueueJobRows::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!jobs_ || sourceRow < 0 || sourceRow >= jobs_->count()) return false;
    const auto& status = jobs_->at(sourceRow).status;
    // A generating job is no longer queued, so it drops out of the pending rows when it starts;
    // the panel shows it through refreshActive().
    return place_ == QueueSection::pending ? status.is(Kind::queued) : status.isFinished();
}

QVariant QueueJobRows::data(const QModelIndex& index, int role) const {
    // Lower roles belong to the job list and pass through. This relies on TitleRole being the
    // lowest role added here and lying above those of the list.
    if (role < TitleRole) return QSortFilterProxyModel::data(index, role);
    const GenerationJob* job = index.isValid() ? jobAt(index.row()) : nullptr;
    if (!job) return {};
    const Kind kind = job->status.kind;
    switch (role) {
        case TitleRole:
            return versionText(QString::fromStdString(job->displayLabel));
        case LengthTextRole:
            return lengthAndTempoText(job->parameters.duration, job->parameters.bpm);
        case BadgeColorRole:
            return queueTintColor(badgeTint(place_, kind));
        case StatusSymbolRole:
            return QString::fromLatin1(finishedStatusFace(kind).symbol);
        case StatusColorRole:
            return queueTintColor(finishedStatusFace(kind).tint);
        case DetailRole:
            // Hands the view a plain word for the kind of detail to show. The failure text itself
            // comes from failureMessage().
            switch (finishedDetail(kind)) {
                case FinishedDetail::failure:
                    return QStringLiteral("failure");
                case FinishedDetail::cancelled:
                    return QStringLiteral("cancelled");
                case FinishedDetail::none:
                    return QString();
            }
            return QString();
        default:
            return {};
    }
}

QHash<int, QByteArray> QueueJobRows::roleNames() const {
    // The same names before and after the list is set, so a view bound early keeps them.
    static const QHash<int, QByteArray> names = [] {
        // A temporary empty list supplies the base names, so they do not depend on a source model
        // being set.
        QHash<int, QByteArray> n = GenerationJobListModel().roleNames();
        n.insert(TitleRole, "title");
        n.insert(LengthTextRole, "lengthText");
        n.insert(BadgeColorRole, "badgeColor");
        n.insert(StatusSymbolRole, "statusSymbol");
        n.insert(StatusColorRole, "statusColor");
        n.insert(DetailRole, "detail");
        return n;
    }();
    return names;
}

QueuePanelPresenter::QueuePanelPresenter(QObject* parent) : QObject(parent) {}

QueuePanelPresenter::QueuePanelPresenter(generation::GenerationQueue* queue, QObject* parent)
    : QObject(parent) {
    setQueue(queue);
}

QueuePanelPresenter::~QueuePanelPresenter() {
    // Disconnected by hand because QObject drops connections only after this class's members are
    // destroyed, and the slots use those members.
    for (auto& c : observers_)
        disconnect(c);
}

generation::GenerationQueue* QueuePanelPresenter::queue() const {
    return queue_.data();
}

QObject* QueuePanelPresenter::queueObject() const {
    return queue_.data();
}

// An object of another type casts to null, which detaches the panel from its queue.
void QueuePanelPresenter::setQueueObject(QObject* o) {
    setQueue(qobject_cast<generation::GenerationQueue*>(o));
}

// Old connections go first, then both proxies get the new list, then the new signals are hooked
// up. A null queue leaves the sections empty and the header blank.
void QueuePanelPresenter::setQueue(generation::GenerationQueue* q) {
    if (q == queue_) return;
    for (auto& c : observers_)
        disconnect(c);
    observers_.clear();
    queue_ = q;
    GenerationJobListModel* jobs = q ? q->jobList() : nullptr;
    pending_.setJobs(jobs);
    finished_.setJobs(jobs);
    if (q) {
        observers_.push_back(connect(q, &generation::GenerationQueue::summaryTextChanged, this,
                                     &QueuePanelPresenter::refreshSummary));
        observers_.push_back(connect(q, &generation::GenerationQueue::isProcessingChanged, this,
                                     &QueuePanelPresenter::refreshSummary));
        observers_.push_back(connect(q, &generation::GenerationQueue::activeJobChanged, this,
                                     &QueuePanelPresenter::refreshActive));
        // The list's one signal after each change, the proxies already updated.
        observers_.push_back(connect(jobs, &GenerationJobListModel::changed, this,
                                     &QueuePanelPresenter::refreshCounts));
        observers_.push_back(connect(q, &QObject::destroyed, this, [this] { setQueue(nullptr); }));
    }
    emit queueChanged();
    // A new queue sends no signal for what it already holds, so all three cached values are read
    // once here.
    refreshSummary();
    refreshCounts();
    refreshActive();
}

void QueuePanelPresenter::setAvailableWidth(double w) {
    // NaN never equals itself, so without the second test a repeated NaN width would count as a
    // change every time.
    if (w == width_ || (std::isnan(w) && std::isnan(width_))) return;
    // Taken before width_ changes, to compare with the answers for the new width. Many widths can
    // share one layout, and gridChanged is kept for those that do not.
    const bool regular = regularHeader(), adaptive = adaptiveColumns();
    const SectionGrid old = grid_;
    width_ = w;
    grid_ = sectionGrid(w);
    emit availableWidthChanged();
    if (regular != regularHeader() || adaptive != adaptiveColumns() ||
        old.columns != grid_.columns || old.cellWidth != grid_.cellWidth)
        emit gridChanged();
}

void QueuePanelPresenter::refreshSummary() {
    // Starts from a copy because clearFinished belongs to refreshCounts() and must keep its value
    // here.
    Header h = header_;
    h.summary = queue_ ? queue_->summaryText() : QString();
    h.cancelAll = queue_ && queue_->isProcessing();
    if (h == header_) return;
    header_ = std::move(h);
    emit headerChanged();
}

void QueuePanelPresenter::refreshCounts() {
    const Sections s{pending_.count(), finished_.count()};
    if (s != sections_) {
        sections_ = s;
        emit sectionsChanged();
    }
    // The header needs only whether anything is finished. Going from 0 to 1 finished job emits
    // both signals; going from 1 to 2 emits sectionsChanged alone.
    if (header_.clearFinished != (s.finished > 0)) {
        header_.clearFinished = s.finished > 0;
        emit headerChanged();
    }
}

// Copies the job's label, message and status out of the queue, so the getters below never hold a
// pointer into it. The status is part of the comparison, so progress alone is enough to announce a
// change.
void QueuePanelPresenter::refreshActive() {
    std::optional<Active> a;
    if (queue_)
        if (auto job = queue_->activeJob())
            a = Active{job->id, QString::fromStdString(job->displayLabel),
                       QString::fromStdString(job->progressMessage), job->status};
    if (a == active_) return;
    active_ = std::move(a);
    emit activeJobChanged();
}

// Uses the cached count, so the caption changes together with sectionsChanged and not before it.
QString QueuePanelPresenter::pendingCaption() const {
    return sectionCaption(QueueSection::pending, sections_.pending);
}

QString QueuePanelPresenter::finishedCaption() const {
    return sectionCaption(QueueSection::finished, sections_.finished);
}

QString QueuePanelPresenter::activeJobId() const {
    return active_ ? active_->id.toString(QUuid::WithoutBraces) : QString();
}

QString QueuePanelPresenter::activeLabel() const {
    return active_ ? active_->label : QString();
}

QString QueuePanelPresenter::activeTitle() const {
    return active_ ? generatingText(active_->label) : QString();
}

QString QueuePanelPresenter::activeMessage() const {
    return active_ ? active_->message : QString();
}

// An active job can hold another status, and then the bar reads 0 and the percent text is empty.
bool QueuePanelPresenter::activeIsGenerating() const {
    return active_ && active_->status.is(Kind::generating);
}

double QueuePanelPresenter::activeProgress() const {
    return activeIsGenerating() ? barValue(active_->status.progress) : 0.0;
}

QString QueuePanelPresenter::activePercent() const {
    return activeIsGenerating() ? percentText(active_->status.progress) : QString();
}

QColor QueuePanelPresenter::activeBadgeColor() const {
    // The colour is fixed to the generating one, whatever status the active job holds.
    return queueTintColor(badgeTint(QueueSection::active, Kind::generating));
}

void QueuePanelPresenter::cancelAll() {
    if (queue_) queue_->stopProcessing();
}

void QueuePanelPresenter::clearFinished() {
    if (queue_) queue_->clearCompleted();
}

void QueuePanelPresenter::removeJob(const QString& jobId) {
    const QUuid id(jobId);
    // Text that is no valid id parses to a null QUuid and is ignored.
    if (queue_ && !id.isNull()) queue_->removeJob(id);
}

// The result points to the queue's own job, so the callers read it at once. It is null for a bad
// id, an unknown job or no queue.
const GenerationJob* QueuePanelPresenter::findJob(const QString& jobId) const {
    const QUuid id(jobId);
    return queue_ && !id.isNull() ? queue_->jobs().find(id) : nullptr;
}

// The message is returned for failed jobs only; any other status gives an empty string even if its
// message is set.
QString QueuePanelPresenter::failureMessage(const QString& jobId) const {
    const GenerationJob* job = findJob(jobId);
    return job && job->status.is(Kind::failed) ? QString::fromStdString(job->status.message)
                                               : QString();
}

// Returns true only if text was handed to the clipboard, so the view can tell whether to confirm
// the copy.
bool QueuePanelPresenter::copyError(const QString& jobId) {
    const GenerationJob* job = findJob(jobId);
    if (!job || !job->status.is(Kind::failed)) return false;
    copyPlainText(QString::fromStdString(job->status.message));
    return true;
}

}  // namespace velkor::create
