#pragma once
// The artist profiles screen without Quick: its rows over the store's
// profiles, the header's count and New Profile rule, the content state and
// the three things it presents (the new-profile sheet, the edit sheet's copy,
// the delete confirmation). Every change to the profiles is the store's: the
// screen starts the store's tasks and never waits for them.

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/publisher/screens/artist_profile_draft.hpp"

namespace velkor::publisher::screens {

// One row a profile, in the store's order, keyed by id: a list that changes
// moves, inserts, removes and updates rows, never resets them.
class ArtistProfileRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the artist profiles screen's rows")
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        AvatarLetterRole,
        ActiveRole,
        WebsiteRole,
        ChipsRole,  // the first three platforms' labels
    };
    explicit ArtistProfileRows(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows to `profiles` with `selected` marked active.
    void apply(const std::vector<ArtistProfile>& profiles, const OptionalText& selected);
    const std::vector<ArtistProfile>& profiles() const { return rows_; }

  private:
    std::vector<ArtistProfile> rows_;
    OptionalText selected_;
};

class ArtistProfilesPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's publisher store and bridge (QML hands them down).
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY backendChanged FINAL)
    Q_PROPERTY(velkor::publisher::screens::ArtistProfileRows* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(QString countText READ countText NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool canCreateProfile READ canCreateProfile NOTIFY headerChanged FINAL)
    Q_PROPERTY(velkor::publisher::screens::ArtistProfilesPresenter::ContentState contentState READ contentState NOTIFY contentStateChanged FINAL)
    Q_PROPERTY(bool showNewProfileSheet READ showNewProfileSheet WRITE setShowNewProfileSheet
                   NOTIFY showNewProfileSheetChanged FINAL)
    Q_PROPERTY(velkor::publisher::screens::ArtistProfileDraft* editingProfile READ editingProfile
                   NOTIFY editingProfileChanged FINAL)
    Q_PROPERTY(bool hasProfileToDelete READ hasProfileToDelete NOTIFY profileToDeleteChanged FINAL)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY profileToDeleteChanged FINAL)

  public:
    enum class ContentState { Loading, Empty, List };
    Q_ENUM(ContentState)

    explicit ArtistProfilesPresenter(QObject* parent = nullptr);
    ~ArtistProfilesPresenter() override;

    PublisherStore* store() const { return store_; }
    void setStore(PublisherStore* store);
    // The bridge every store operation is given (the application's own).
    void setBackend(backend::BackendViewModel* backend);
    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* store) { setStore(qobject_cast<PublisherStore*>(store)); }
    QObject* backendObject() const { return backend_; }
    void setBackendObject(QObject* backend) {
        setBackend(qobject_cast<backend::BackendViewModel*>(backend));
    }

    ArtistProfileRows* rows() { return &rows_; }
    // "N/M profiles".
    QString countText() const;
    // New Profile: while fewer profiles than the site allows.
    bool canCreateProfile() const;
    ContentState contentState() const;
    bool showNewProfileSheet() const { return showNewProfileSheet_; }
    void setShowNewProfileSheet(bool shown);
    ArtistProfileDraft* editingProfile() const { return editing_.get(); }
    bool hasProfileToDelete() const { return profileToDelete_.has_value(); }
    // The confirmation's message; "" while nothing waits.
    QString deleteMessage() const;
    const std::optional<ArtistProfile>& profileToDelete() const { return profileToDelete_; }

    // Each appearance: a list is fetched while none has arrived.
    Q_INVOKABLE void appeared();
    // Always fetches (no guard against a fetch still out).
    Q_INVOKABLE void refresh();
    // The new-profile sheet's name, already cleaned: created as given.
    Q_INVOKABLE void createProfile(const QString& name);
    // The row's profile made the active one, at once; nothing is sent.
    Q_INVOKABLE void selectProfile(int row);
    // Opens the edit sheet on a copy of the row's profile.
    Q_INVOKABLE void editProfile(int row);
    // Save: the copy as it stands goes to the store, and the sheet closes.
    Q_INVOKABLE void saveEditedProfile();
    // Any other closing of the edit sheet: the copy is dropped.
    Q_INVOKABLE void closeEditSheet();
    // Asks before deleting the row's profile.
    Q_INVOKABLE void requestDelete(int row);
    // "Delete": the delete starts and the confirmation closes at once.
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

  signals:
    void storeChanged();
    void backendChanged();
    void headerChanged();
    void contentStateChanged();
    void showNewProfileSheetChanged();
    void editingProfileChanged();
    void profileToDeleteChanged();

  private:
    void follow();
    void storeMoved();
    std::optional<ArtistProfile> profileAt(int row) const;

    QPointer<PublisherStore> store_;
    QPointer<backend::BackendViewModel> backend_;
    ArtistProfileRows rows_;
    QString countText_;
    bool canCreate_ = false;
    ContentState content_ = ContentState::Loading;
    bool showNewProfileSheet_ = false;
    std::unique_ptr<ArtistProfileDraft> editing_;
    std::optional<ArtistProfile> profileToDelete_;
    std::vector<QMetaObject::Connection> watches_;
};

}  // namespace velkor::publisher::screens
