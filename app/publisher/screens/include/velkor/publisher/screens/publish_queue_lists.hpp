#pragma once
// The publish queue's two lists: the queued candidates, one row frame each,
// with the actions a row's buttons call, and the library import browser's
// tracks with whether each is queued. Both follow the stores' change signals
// row by row (inserts, removes, moves, `dataChanged`), never by a reset.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/foundation/keyed_rows.hpp"

namespace velkor::publisher::screens {

class PublisherTabPresenter;

class PublishCandidateListModel : public foundation::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged FINAL)
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY libraryChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY backendChanged FINAL)
    // The Publisher tab, whose `editingCandidate` Edit sets.
    Q_PROPERTY(QObject* tab READ tabObject WRITE setTabObject NOTIFY tabChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

  public:
    enum Role {
        CandidateIdRole = Qt::UserRole + 1,  // the upper-case id text
        FrameRole,                           // frameMap of the row
        ArtworkURLRole,                      // the custom artwork file; empty for none
    };
    explicit PublishCandidateListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }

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

    // The candidate of a row as it was last drawn; none outside the list.
    std::optional<PublishCandidate> candidateAt(int row) const;

    // The row's four callbacks and its open button. Publish and Publish Anyway
    // start the store's run with the candidate as drawn, not awaited; Remove
    // takes it out at once; Edit hands it to the tab.
    Q_INVOKABLE void edit(int row);
    Q_INVOKABLE void publish(int row);
    Q_INVOKABLE void publishAnyway(int row);
    Q_INVOKABLE void remove(int row);
    // Opens the published page when its address is a valid URL; nothing else.
    Q_INVOKABLE void openPage(int row);

  signals:
    void storeChanged();
    void libraryChanged();
    void backendChanged();
    void tabChanged();
    void countChanged();

  private:
    struct Row {
        QUuid key;
        PublishCandidate candidate;
        QUrl artworkURL;
        QVariantMap frame;
    };
    void rebuild();
    QUrl artworkURLOf(const PublishCandidate& candidate) const;

    QPointer<PublisherStore> store_;
    QPointer<library::LibraryStore> library_;
    QPointer<backend::BackendViewModel> backend_;
    QPointer<QObject> tab_;
    QString siteName_;
    QMetaObject::Connection watch_;
    std::vector<Row> rows_;
};

class LibraryImportListModel : public foundation::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged FINAL)
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY libraryChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    // The header's count: "N tracks", plural for any number.
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged FINAL)

  public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,   // empty: not shown
        GenreRole,    // empty: no chip
        BpmTextRole,  // "127 BPM"; empty without a tempo
        RatingRole,
        QueuedRole,
    };
    explicit LibraryImportListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }
    QString countText() const { return QStringLiteral("%1 tracks").arg(rows_.size()); }

    void setStore(PublisherStore* store);
    void setLibrary(library::LibraryStore* library);
    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* o) { setStore(qobject_cast<PublisherStore*>(o)); }
    QObject* libraryObject() const { return library_; }
    void setLibraryObject(QObject* o) { setLibrary(qobject_cast<library::LibraryStore*>(o)); }

    // "Add": the row's track into the queue (the store skips a queued one).
    Q_INVOKABLE void add(int row);

    // Off screen the list does not follow the stores: a change only marks it
    // stale, and it is brought up to date once when it is shown again.
    bool isActive() const { return active_; }
    void setActive(bool active);

  signals:
    void storeChanged();
    void libraryChanged();
    void countChanged();

  private:
    struct Row {
        QUuid key;
        library::Track track;
        bool queued = false;
    };
    void rebuild();

    QPointer<PublisherStore> store_;
    QPointer<library::LibraryStore> library_;
    QMetaObject::Connection storeWatch_;
    QMetaObject::Connection libraryWatch_;
    std::vector<Row> rows_;
    bool active_ = true;
    bool stale_ = false;
};

}  // namespace velkor::publisher::screens
