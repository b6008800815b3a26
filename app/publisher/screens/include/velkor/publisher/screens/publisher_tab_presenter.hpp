#pragma once
// The Publisher tab without Quick: the signed-out panel or the signed-in
// sidebar, the selected section and what the detail column shows, the
// sidebar's badges, the account line, the sign-in error row and the
// unreachable-site banner; the tab's appearance and disappearance (the
// site's minute check and the first loads) and the Refresh command. The tab
// holds no data of its own: every load is the store's, started and never
// awaited by the presenter.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/publisher/screens/publisher_section.hpp"

namespace velkor::publisher::screens {

using OptionalCandidate = std::optional<PublishCandidate>;

class PublisherTabPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's publisher store, library store and bridge (QML hands them down).
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged FINAL)
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY libraryChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY backendChanged FINAL)
    // The sidebar's selection by title; "" for none.
    Q_PROPERTY(QString selectedSection READ selectedSectionTitle WRITE setSelectedSectionTitle
                   NOTIFY selectedSectionChanged FINAL)
    // The screen the detail column shows: the selection's, the publish queue without one.
    Q_PROPERTY(QString detailSection READ detailSection NOTIFY selectedSectionChanged FINAL)
    // Their places in sidebar order: the selection's (-1 for none) and the detail's.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedSectionChanged FINAL)
    Q_PROPERTY(int detailIndex READ detailIndex NOTIFY selectedSectionChanged FINAL)
    // The four titles, in sidebar order.
    Q_PROPERTY(QStringList sections READ sections CONSTANT FINAL)
    // Handed down to the publish queue, which sets them; the tab only keeps them.
    Q_PROPERTY(bool showTrackPicker READ showTrackPicker WRITE setShowTrackPicker NOTIFY
                   showTrackPickerChanged FINAL)
    Q_PROPERTY(velkor::publisher::screens::OptionalCandidate editingCandidate READ
                   editingCandidate WRITE setEditingCandidate NOTIFY editingCandidateChanged FINAL)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY signInChanged FINAL)
    // The panel's error row: shown while the last sign-in failed, with its message.
    Q_PROPERTY(bool signInFailed READ signInFailed NOTIFY signInChanged FINAL)
    Q_PROPERTY(QString signInError READ signInError NOTIFY signInChanged FINAL)
    Q_PROPERTY(bool showServerWarning READ showServerWarning NOTIFY showServerWarningChanged FINAL)
    // 0: no badge.
    Q_PROPERTY(int catalogueBadge READ catalogueBadge NOTIFY badgesChanged FINAL)
    Q_PROPERTY(int profilesBadge READ profilesBadge NOTIFY badgesChanged FINAL)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY accountLineChanged FINAL)
    // The tab's root on screen (visible in an exposed window).
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged FINAL)

  public:
    explicit PublisherTabPresenter(QObject* parent = nullptr);
    ~PublisherTabPresenter() override;

    PublisherStore* store() const { return store_; }
    void setStore(PublisherStore* store);
    void setLibrary(library::LibraryStore* library);
    void setBackend(backend::BackendViewModel* backend);
    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* store) { setStore(qobject_cast<PublisherStore*>(store)); }
    QObject* libraryObject() const { return library_; }
    void setLibraryObject(QObject* library) {
        setLibrary(qobject_cast<library::LibraryStore*>(library));
    }
    QObject* backendObject() const { return backend_; }
    void setBackendObject(QObject* backend) {
        setBackend(qobject_cast<backend::BackendViewModel*>(backend));
    }

    const std::optional<PublisherSection>& selectedSection() const { return selected_; }
    void setSelectedSection(std::optional<PublisherSection> section);
    QString selectedSectionTitle() const { return selected_ ? rawValue(*selected_) : QString(); }
    void setSelectedSectionTitle(const QString& title) {
        setSelectedSection(sectionFromRawValue(title));
    }
    QString detailSection() const {
        return rawValue(selected_.value_or(PublisherSection::publish));
    }
    static QStringList sections();
    int selectedIndex() const { return int(sections().indexOf(selectedSectionTitle())); }
    int detailIndex() const { return int(sections().indexOf(detailSection())); }
    // A sidebar row's symbol and tooltip by its title; "" for any other text.
    Q_INVOKABLE QString iconOf(const QString& title) const;
    Q_INVOKABLE QString tooltipOf(const QString& title) const;
    bool showTrackPicker() const { return showTrackPicker_; }
    void setShowTrackPicker(bool shown);
    const OptionalCandidate& editingCandidate() const { return editingCandidate_; }
    void setEditingCandidate(OptionalCandidate candidate);

    bool isSignedIn() const;
    bool signInFailed() const;
    QString signInError() const;
    bool showServerWarning() const { return store_ && !store_->serverReachable(); }
    // The sidebar badge of a section: the count of its list, none for 0.
    std::optional<qint64> badgeCount(PublisherSection section) const;
    int catalogueBadge() const { return int(badgeCount(PublisherSection::catalogue).value_or(0)); }
    int profilesBadge() const { return int(badgeCount(PublisherSection::profiles).value_or(0)); }
    // The account's name, else its e-mail, else the site's display name.
    QString accountLine() const;
    bool shown() const { return shown_; }
    // Coming on screen checks the site now and every minute while signed in and
    // starts the first loads; going off stops the check whatever the sign-in.
    void setShown(bool shown);

    // The panel's sign-in button: the browser opens, the panel stays.
    Q_INVOKABLE void signIn();
    // The error row's Retry: back to signed out; nothing starts.
    Q_INVOKABLE void dismissSignInError();
    // Sign Out, at once and without asking; the selection stays.
    Q_INVOKABLE void signOut();
    // The banner's Retry: the minute check started anew with a check now.
    Q_INVOKABLE void retryServerCheck();
    // The Refresh command: the selected section's data loaded again.
    Q_INVOKABLE void refresh();

  signals:
    void storeChanged();
    void libraryChanged();
    void backendChanged();
    void selectedSectionChanged();
    void showTrackPickerChanged();
    void editingCandidateChanged();
    void signInChanged();
    void showServerWarningChanged();
    void badgesChanged();
    void accountLineChanged();
    void shownChanged();

  private:
    void appeared();
    void disappeared();

    QPointer<PublisherStore> store_;
    QPointer<library::LibraryStore> library_;
    QPointer<backend::BackendViewModel> backend_;
    std::optional<PublisherSection> selected_ = PublisherSection::publish;
    bool showTrackPicker_ = false;
    OptionalCandidate editingCandidate_;
    bool shown_ = false;
    std::vector<QMetaObject::Connection> watches_;
    QMetaObject::Connection refreshWatch_;
};

}  // namespace velkor::publisher::screens
