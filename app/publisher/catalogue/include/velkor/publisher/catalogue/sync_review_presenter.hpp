#pragma once
// The sync review sheet without Quick: the pairs whose metadata differ,
// recomputed from the publisher store's catalogue and the library at every
// change of either, as keyed rows (a pair's line, then one line per differing
// field); the direction and the ticked pairs of the current showing; and the
// run, one task that pushes the ticked pairs one after another or pulls them
// in one go, reports how many it applied, and fetches the catalogue again.
// The run goes on when the sheet closes.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/keyed_rows.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/catalogue/sync_review.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher::catalogue {

// The sheet's list: for each pair its line (tick box, title, field count),
// then its differing fields, keyed by the pair's id and the difference's id.
class SyncReviewRows : public foundation::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sync review presenter owns its rows.")
  public:
    enum Role {
        IsItemRole = Qt::UserRole + 1,
        ItemIdRole,
        TitleRole,
        FieldCountRole,
        SelectedRole,
        TickNameRole,
        FieldLabelRole,
        LocalTextRole,
        ServerTextRole,
        BandRole,
    };
    struct Row {
        QString itemId;
        QUuid diffId;  // null on a pair's own line
        QString title;
        QString fieldCount;
        bool selected = false;
        QString fieldLabel;
        QString localText;
        QString serverText;
        int band = 0;  // the pair's place, for the alternating backgrounds
        bool operator==(const Row&) const = default;
    };
    using foundation::KeyedListModel::KeyedListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void apply(std::vector<Row> next);
    const std::vector<Row>& rows() const { return rows_; }

  private:
    std::vector<Row> rows_;
};

class SyncReviewPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* publisherStore READ storeObject WRITE setStoreObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(velkor::publisher::catalogue::SyncReviewRows* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged FINAL)
    Q_PROPERTY(QString headerText READ headerText NOTIFY itemsChanged FINAL)
    // 0: push to the site, 1: pull into the library.
    Q_PROPERTY(int direction READ directionIndex WRITE setDirectionIndex NOTIFY directionChanged FINAL)
    Q_PROPERTY(QString directionValue READ directionValue NOTIFY directionChanged FINAL)
    Q_PROPERTY(QString runText READ runText NOTIFY directionChanged FINAL)
    Q_PROPERTY(QString runSymbol READ runSymbol NOTIFY directionChanged FINAL)
    Q_PROPERTY(bool canRun READ canRun NOTIFY runStateChanged FINAL)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY runStateChanged FINAL)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY runStateChanged FINAL)
    Q_PROPERTY(QString resultText READ resultText NOTIFY runStateChanged FINAL)

  public:
    explicit SyncReviewPresenter(QObject* parent = nullptr);
    ~SyncReviewPresenter() override;

    void setStores(PublisherStore* store, library::LibraryStore* library,
                   backend::BackendViewModel* backend);
    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* o);
    QObject* libraryObject() const { return library_; }
    void setLibraryObject(QObject* o);
    QObject* backendObject() const { return backend_; }
    void setBackendObject(QObject* o);

    // The pairs as the stores stand now (computed afresh at each call).
    std::vector<SyncItem> syncItems() const;
    SyncReviewRows* rows() { return &rows_; }
    int itemCount() const { return int(items_.size()); }
    QString headerText() const { return syncHeaderText(items_.size()); }
    SyncDirection direction() const { return choice_->direction(); }
    void setDirection(SyncDirection d) { choice_->setDirection(d); }
    int directionIndex() const { return direction() == SyncDirection::pullToLocal ? 1 : 0; }
    void setDirectionIndex(int i) {
        setDirection(i == 1 ? SyncDirection::pullToLocal : SyncDirection::pushToServer);
    }
    QString directionValue() const;
    QString runText() const;
    QString runSymbol() const;
    const std::set<std::string>& selectedIds() const { return choice_->selectedIds(); }
    bool canRun() const { return !isSyncing_ && !choice_->selectedIds().empty(); }
    bool isSyncing() const { return isSyncing_; }
    bool hasResult() const { return result_.has_value(); }
    std::optional<int> syncResult() const { return result_; }
    QString resultText() const { return result_ ? syncedText(*result_) : QString(); }

    // A new showing: the start values, then every pair listed now ticked.
    // The list follows the stores from here until the sheet is dismissed.
    Q_INVOKABLE void present();
    Q_INVOKABLE void dismissed();
    bool isShown() const { return shown_; }
    Q_INVOKABLE void setSelected(const QString& itemId, bool on);
    // "Select All": every pair listed now.
    Q_INVOKABLE void selectAll();
    // The run button: one task over the pairs as they are now.
    Q_INVOKABLE void run();

    // The end of a run started from `choice`: its count, the button back.
    void runEnded(const SyncChoice* choice, int applied);

  signals:
    void storesChanged();
    void itemsChanged();
    void directionChanged();
    void runStateChanged();

  private:
    void follow();
    void recompute();
    void rebuildRows();
    void setChoice(std::shared_ptr<SyncChoice> choice);
    void setRunState(bool syncing, std::optional<int> result);

    QPointer<PublisherStore> store_;
    QPointer<library::LibraryStore> library_;
    QPointer<backend::BackendViewModel> backend_;
    std::vector<QMetaObject::Connection> watches_;
    std::shared_ptr<SyncChoice> choice_;
    std::vector<QMetaObject::Connection> choiceWatches_;
    std::vector<SyncItem> items_;
    SyncReviewRows rows_;
    bool isSyncing_ = false;
    std::optional<int> result_;
    bool lastCanRun_ = false;
    bool shown_ = false;
};

}  // namespace velkor::publisher::catalogue
