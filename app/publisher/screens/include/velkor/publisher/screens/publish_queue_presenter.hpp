#pragma once
// The publish queue screen without Quick: its view state (the pre-flight
// sheet with the results it shows, the library import browser's panel), the
// toolbar's rules, the run's progress, the queue summary's counts, and the
// publish gate that the Publish All button and the "PublishSelected" command
// run. Every change is the store's; a run is started and never awaited.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/foundation/keyed_rows.hpp"
#include "velkor/publisher/screens/publish_queue_lists.hpp"

namespace velkor::publisher::screens {

class PublisherTabPresenter;

// The profile picker's items: "No Profile" (id "") first, then each artist
// profile by id in the store's order.
class ProfileChoiceModel : public foundation::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the publish queue's profile picker")
  public:
    enum Role { ProfileIdRole = Qt::UserRole + 1, NameRole };
    explicit ProfileChoiceModel(QObject* parent = nullptr) : KeyedListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void apply(const std::vector<ArtistProfile>& profiles);
    // The row of a profile id; 0 for none, -1 for an id no row has.
    int indexOf(const OptionalText& id) const;
    // The id of a row; none for "No Profile" and outside the list.
    OptionalText idAt(int row) const;

  private:
    struct Row {
        QString key;
        QString name;
    };
    std::vector<Row> rows_;
};

class PublishQueuePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged FINAL)
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY libraryChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY backendChanged FINAL)
    // The Publisher tab: `showTrackPicker` and `editingCandidate` are its.
    Q_PROPERTY(QObject* tab READ tabObject WRITE setTabObject NOTIFY tabChanged FINAL)
    // The section on screen: only then does the screen answer "PublishSelected".
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(velkor::publisher::screens::PublishCandidateListModel* candidateList READ
                   candidateList CONSTANT FINAL)
    Q_PROPERTY(velkor::publisher::screens::LibraryImportListModel* libraryImport READ libraryImport
                   CONSTANT FINAL)
    Q_PROPERTY(velkor::publisher::screens::ProfileChoiceModel* profiles READ profiles CONSTANT FINAL)

    // View state.
    Q_PROPERTY(bool showPreflightSheet READ showPreflightSheet WRITE setShowPreflightSheet NOTIFY
                   showPreflightSheetChanged FINAL)
    Q_PROPERTY(bool showLibraryImport READ showLibraryImport WRITE setShowLibraryImport NOTIFY
                   showLibraryImportChanged FINAL)
    // The sheet's faces over the last results (preflightSheetMap).
    Q_PROPERTY(QVariantMap preflightSheet READ preflightSheet NOTIFY preflightResultsChanged FINAL)

    // The queue and the toolbar.
    Q_PROPERTY(bool hasCandidates READ hasCandidates NOTIFY queueChanged FINAL)
    Q_PROPERTY(int eligibleCount READ eligibleCount NOTIFY queueChanged FINAL)
    Q_PROPERTY(QString publishAllText READ publishAllText NOTIFY queueChanged FINAL)
    Q_PROPERTY(bool canPublishAll READ canPublishAll NOTIFY queueChanged FINAL)
    Q_PROPERTY(bool showRetryFailed READ showRetryFailed NOTIFY queueChanged FINAL)
    Q_PROPERTY(bool showClearPublished READ showClearPublished NOTIFY queueChanged FINAL)
    Q_PROPERTY(bool showProfilePicker READ showProfilePicker NOTIFY profilesChanged FINAL)
    Q_PROPERTY(int profileIndex READ profileIndex WRITE setProfileIndex NOTIFY profilesChanged FINAL)
    Q_PROPERTY(QString shareTooltip READ shareTooltip CONSTANT FINAL)
    Q_PROPERTY(QString thirdStepText READ thirdStepText CONSTANT FINAL)

    // The run.
    Q_PROPERTY(bool isPublishing READ isPublishing NOTIFY queueChanged FINAL)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY queueChanged FINAL)
    Q_PROPERTY(int publishedCount READ publishedCount NOTIFY queueChanged FINAL)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY queueChanged FINAL)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY queueChanged FINAL)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY queueChanged FINAL)
    Q_PROPERTY(QString progressAccessibleValue READ progressAccessibleValue NOTIFY queueChanged FINAL)
    Q_PROPERTY(QString progressCountText READ progressCountText NOTIFY queueChanged FINAL)
    Q_PROPERTY(QString failedText READ failedText NOTIFY queueChanged FINAL)
    Q_PROPERTY(bool hasCurrentTrack READ hasCurrentTrack NOTIFY runTextsChanged FINAL)
    Q_PROPERTY(QString currentTrackName READ currentTrackName NOTIFY runTextsChanged FINAL)
    Q_PROPERTY(bool hasCurrentStep READ hasCurrentStep NOTIFY runTextsChanged FINAL)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY runTextsChanged FINAL)

  public:
    explicit PublishQueuePresenter(QObject* parent = nullptr);
    ~PublishQueuePresenter() override;

    void setStore(PublisherStore* store);
    void setLibrary(library::LibraryStore* library);
    void setBackend(backend::BackendViewModel* backend);
    void setTab(PublisherTabPresenter* tab);
    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* o) { setStore(qobject_cast<PublisherStore*>(o)); }
    QObject* libraryObject() const { return library_; }
    void setLibraryObject(QObject* o) { setLibrary(qobject_cast<library::LibraryStore*>(o)); }
    QObject* backendObject() const { return backend_; }
    void setBackendObject(QObject* o) { setBackend(qobject_cast<backend::BackendViewModel*>(o)); }
    QObject* tabObject() const;
    void setTabObject(QObject* o);

    bool shown() const { return shown_; }
    void setShown(bool shown);

    PublishCandidateListModel* candidateList() { return &candidates_; }
    LibraryImportListModel* libraryImport() { return &libraryImport_; }
    ProfileChoiceModel* profiles() { return &profiles_; }

    bool showPreflightSheet() const { return showPreflightSheet_; }
    void setShowPreflightSheet(bool shown);
    bool showLibraryImport() const { return showLibraryImport_; }
    void setShowLibraryImport(bool shown);
    const std::vector<PreflightResult>& preflightResults() const { return preflightResults_; }
    QVariantMap preflightSheet() const { return preflightSheet_; }

    // Unpublished, ready and failed candidates, in queue order.
    std::vector<PublishCandidate> eligibleCandidates() const;
    // The library's tracks rated 1 or more, in library order.
    std::vector<library::Track> starredTracks() const;

    bool hasCandidates() const { return totalCount() > 0; }
    int eligibleCount() const { return int(eligibleCandidates().size()); }
    QString publishAllText() const { return QStringLiteral("Publish All (%1)").arg(eligibleCount()); }
    bool canPublishAll() const { return eligibleCount() > 0 && !isPublishing(); }
    bool showRetryFailed() const { return failedCount() > 0; }
    bool showClearPublished() const { return publishedCount() > 0; }
    bool showProfilePicker() const { return store_ && !store_->artistProfiles().empty(); }
    int profileIndex() const;
    void setProfileIndex(int index);
    static QString shareTooltip();
    static QString thirdStepText();

    bool isPublishing() const { return store_ && store_->isPublishing(); }
    int totalCount() const { return store_ ? int(store_->candidates().size()) : 0; }
    int publishedCount() const;
    int failedCount() const;
    int pendingCount() const { return totalCount() - publishedCount() - failedCount(); }
    double progressValue() const;
    QString progressAccessibleValue() const;
    QString progressCountText() const;
    QString failedText() const { return QStringLiteral("%1 failed").arg(failedCount()); }
    bool hasCurrentTrack() const { return store_ && store_->currentPublishingTrackName(); }
    QString currentTrackName() const;
    bool hasCurrentStep() const { return store_ && store_->currentPublishingStep(); }
    QString currentStep() const;

    // "Add Starred Tracks": every starred track into the queue (also none).
    Q_INVOKABLE void addStarredTracks();
    // "Pick Tracks...": the tab's `showTrackPicker` set; nothing else.
    Q_INVOKABLE void pickTracks();
    // "Import from Library": the browser's panel opened or closed.
    Q_INVOKABLE void toggleLibraryImport() { setShowLibraryImport(!showLibraryImport_); }
    Q_INVOKABLE void retryFailed();
    Q_INVOKABLE void clearPublished();
    // "Publish All": the publish gate.
    Q_INVOKABLE void publishAll() { runGate(); }
    // The sheet's "Publish Anyway": the sheet closed, then the run started.
    Q_INVOKABLE void proceed();
    // The sheet's "Cancel" and Escape: closed, nothing started.
    Q_INVOKABLE void cancelSheet() { setShowPreflightSheet(false); }

    // The "PublishSelected" command: nothing off screen, during a run or with
    // nothing eligible, else the gate.
    void answerPublishSelected();

  signals:
    void storeChanged();
    void libraryChanged();
    void backendChanged();
    void tabChanged();
    void shownChanged();
    void showPreflightSheetChanged();
    void showLibraryImportChanged();
    void preflightResultsChanged();
    void queueChanged();
    void runTextsChanged();
    void profilesChanged();

  private:
    // Checks every eligible candidate; raises the sheet for an error or a
    // warning, else starts the run.
    void runGate();
    void startRun();
    void setPreflightResults(std::vector<PreflightResult> results);
    void followImportBrowserShowing();

    QPointer<PublisherStore> store_;
    QPointer<library::LibraryStore> library_;
    QPointer<backend::BackendViewModel> backend_;
    QPointer<QObject> tab_;
    PublishCandidateListModel candidates_;
    LibraryImportListModel libraryImport_;
    ProfileChoiceModel profiles_;
    bool shown_ = true;
    bool showPreflightSheet_ = false;
    bool showLibraryImport_ = false;
    std::vector<PreflightResult> preflightResults_;
    QVariantMap preflightSheet_;
    std::vector<QMetaObject::Connection> watches_;
    QMetaObject::Connection notificationWatch_;
};

}  // namespace velkor::publisher::screens
