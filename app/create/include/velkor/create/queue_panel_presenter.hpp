#pragma once
// The Create tab's queue panel over the application's generation queue: the
// header's choice and actions, the section grid from the width, the active
// job's face, and the Pending and Finished rows as two filtered views of the
// queue's job list, so a row keeps its delegate (and with it its hover flag or
// open popover) while other jobs come and go, and a job whose status changes
// moves between them by one removal and one insertion. It changes the queue
// only by stopping it, removing a waiting job and clearing finished jobs.
// GUI thread only; no Quick.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>

#include <optional>

#include "velkor/create/queue_panel_rules.hpp"
#include "velkor/generation/generation_job.hpp"

namespace velkor::generation {
class GenerationQueue;
}

namespace velkor::create {

// The jobs of one section, in queue order, with the faces their rows show.
class QueueJobRows final : public QSortFilterProxyModel {
    Q_OBJECT
    // Named to QML only as the type of the presenter's properties.
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
  public:
    enum Role {
        TitleRole = generation::GenerationJobListModel::IsFinishedRole + 100,
        LengthTextRole,
        BadgeColorRole,
        StatusSymbolRole,
        StatusColorRole,
        DetailRole,
    };

    // `place` is pending (queued jobs) or finished (completed, failed, cancelled).
    explicit QueueJobRows(QueueSection place, QObject* parent = nullptr);
    void setJobs(generation::GenerationJobListModel* jobs);
    QueueSection place() const { return place_; }
    int count() const { return rowCount(); }
    // The job of a row.
    const generation::GenerationJob* jobAt(int row) const;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    QueueSection place_;
    QPointer<generation::GenerationJobListModel> jobs_;
};

class QueuePanelPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QObject* generationQueue READ queueObject WRITE setQueueObject NOTIFY queueChanged FINAL)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY
                   availableWidthChanged FINAL)
    // From the width.
    Q_PROPERTY(bool regularHeader READ regularHeader NOTIFY gridChanged FINAL)
    Q_PROPERTY(bool adaptiveColumns READ adaptiveColumns NOTIFY gridChanged FINAL)
    Q_PROPERTY(int sectionColumnCount READ sectionColumnCount NOTIFY gridChanged FINAL)
    Q_PROPERTY(double sectionCellWidth READ sectionCellWidth NOTIFY gridChanged FINAL)
    // The header.
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool showCancelAll READ showCancelAll NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool showClearFinished READ showClearFinished NOTIFY headerChanged FINAL)
    // The sections.
    Q_PROPERTY(velkor::create::QueueJobRows* pendingJobs READ pendingRows CONSTANT FINAL)
    Q_PROPERTY(velkor::create::QueueJobRows* finishedJobs READ finishedRows CONSTANT FINAL)
    Q_PROPERTY(bool showPending READ showPending NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(bool showFinished READ showFinished NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(QString pendingCaption READ pendingCaption NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(QString finishedCaption READ finishedCaption NOTIFY sectionsChanged FINAL)
    // The active job (the queue's first generating job), signalled only when
    // its id, status, progress or message changes.
    Q_PROPERTY(bool hasActiveJob READ hasActiveJob NOTIFY activeJobChanged FINAL)
    Q_PROPERTY(QString activeJobId READ activeJobId NOTIFY activeJobChanged FINAL)
    Q_PROPERTY(QString activeLabel READ activeLabel NOTIFY activeJobChanged FINAL)
    Q_PROPERTY(QString activeTitle READ activeTitle NOTIFY activeJobChanged FINAL)
    Q_PROPERTY(QString activeMessage READ activeMessage NOTIFY activeJobChanged FINAL)
    Q_PROPERTY(bool activeIsGenerating READ activeIsGenerating NOTIFY activeJobChanged FINAL)
    Q_PROPERTY(double activeProgress READ activeProgress NOTIFY activeJobChanged FINAL)
    Q_PROPERTY(QString activePercent READ activePercent NOTIFY activeJobChanged FINAL)
    // The fixed faces.
    Q_PROPERTY(QColor activeBadgeColor READ activeBadgeColor CONSTANT FINAL)
    Q_PROPERTY(QColor blue READ blue CONSTANT FINAL)
    Q_PROPERTY(QColor red READ red CONSTANT FINAL)

  public:
    explicit QueuePanelPresenter(QObject* parent = nullptr);
    explicit QueuePanelPresenter(generation::GenerationQueue* queue, QObject* parent = nullptr);
    ~QueuePanelPresenter() override;

    generation::GenerationQueue* queue() const;
    void setQueue(generation::GenerationQueue* q);
    QObject* queueObject() const;
    void setQueueObject(QObject* o);

    double availableWidth() const { return width_; }
    void setAvailableWidth(double w);
    bool regularHeader() const { return usesRegularHeader(width_); }
    bool adaptiveColumns() const { return sectionColumns(width_).adaptive; }
    int sectionColumnCount() const { return grid_.columns; }
    double sectionCellWidth() const { return grid_.cellWidth; }

    QString summaryText() const { return header_.summary; }
    bool showCancelAll() const { return header_.cancelAll; }
    bool showClearFinished() const { return header_.clearFinished; }

    QueueJobRows* pendingRows() { return &pending_; }
    QueueJobRows* finishedRows() { return &finished_; }
    bool showPending() const { return sections_.pending > 0; }
    bool showFinished() const { return sections_.finished > 0; }
    QString pendingCaption() const;
    QString finishedCaption() const;

    bool hasActiveJob() const { return active_.has_value(); }
    QString activeJobId() const;
    QString activeLabel() const;
    QString activeTitle() const;
    QString activeMessage() const;
    bool activeIsGenerating() const;
    double activeProgress() const;
    QString activePercent() const;
    QColor activeBadgeColor() const;
    QColor blue() const { return queueTintColor(QueueTint::blue); }
    QColor red() const { return queueTintColor(QueueTint::red); }

    // "Cancel All" and the active card's cancel: the whole queue stops.
    Q_INVOKABLE void cancelAll();
    Q_INVOKABLE void clearFinished();
    // A pending row's remove; the queue removes the job only while it waits.
    Q_INVOKABLE void removeJob(const QString& jobId);
    // "Copy Error": the failure message of that job, exactly as the queue
    // holds it, replaces the clipboard's content as plain text only; false
    // when the job is gone or has not failed.
    Q_INVOKABLE bool copyError(const QString& jobId);
    // The whole failure message of a job, for the popover; empty when none.
    Q_INVOKABLE QString failureMessage(const QString& jobId) const;

  signals:
    void queueChanged();
    void availableWidthChanged();
    void gridChanged();
    void headerChanged();
    void sectionsChanged();
    void activeJobChanged();

  private:
    struct Header {
        QString summary;
        bool cancelAll = false;
        bool clearFinished = false;
        bool operator==(const Header&) const = default;
    };
    struct Sections {
        int pending = 0;
        int finished = 0;
        bool operator==(const Sections&) const = default;
    };
    // What the active card shows; a change of anything else is no change.
    struct Active {
        QUuid id;
        QString label;
        QString message;
        generation::GenerationJobStatus status;
        bool operator==(const Active& o) const {
            return id == o.id && message == o.message && status == o.status;
        }
    };

    void refreshSummary();
    void refreshCounts();
    void refreshActive();
    const generation::GenerationJob* findJob(const QString& jobId) const;

    QPointer<generation::GenerationQueue> queue_;
    std::vector<QMetaObject::Connection> observers_;
    double width_ = 0;
    SectionGrid grid_ = sectionGrid(0);
    QueueJobRows pending_{QueueSection::pending};
    QueueJobRows finished_{QueueSection::finished};
    Header header_;
    Sections sections_;
    std::optional<Active> active_;
};

}  // namespace velkor::create
