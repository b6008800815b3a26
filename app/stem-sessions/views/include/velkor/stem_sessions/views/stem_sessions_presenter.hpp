#pragma once
// The Stems tab: which session the editor shows, the tab's one stem engine
// following that choice (stems loaded afresh when the selection or its stem
// files change, only the mix applied when a mix value changes), sessions
// handed over by other tabs, the play/pause hook, the library player and
// the engine pausing each other, the store's errors as toasts, the window's
// undo, and the sources of the rename, delete and split-failure alerts.
// Its reactions run only while the tab is shown. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "velkor/foundation/file_chooser.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/undo_manager.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/stem_sessions/engine/stem_engine.hpp"
#include "velkor/stem_sessions/views/stem_session_list_model.hpp"
#include "velkor/stem_sessions/views/stem_session_values.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

namespace velkor::stem_sessions::run {
class StemSplitLauncher;
}  // namespace velkor::stem_sessions::run

namespace velkor::stem_sessions::views {

// A bounce just written, while its "Bounce Complete" alert is up.
class CompletedBounce {
    Q_GADGET
    QML_VALUE_TYPE(completedBounce)
    Q_PROPERTY(bool active READ active FINAL)
    Q_PROPERTY(QString message READ message FINAL)
  public:
    std::optional<QUuid> sessionID;
    QUrl url;
    bool active() const { return sessionID.has_value(); }
    // "Saved take1.wav. Add a copy to your Library with the session's full provenance?"
    QString message() const;
    bool operator==(const CompletedBounce&) const = default;
};

class StemSessionsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's stores, handed down by the tab.
    Q_PROPERTY(QObject* stemSessionStore READ storeObject WRITE setStoreObject NOTIFY storesChanged
                   FINAL)
    Q_PROPERTY(QObject* coordinator READ coordinatorObject WRITE setCoordinatorObject NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(velkor::player::AudioPlayer* player READ player WRITE setPlayer NOTIFY storesChanged
                   FINAL)
    Q_PROPERTY(QObject* libraryStore READ libraryObject WRITE setLibraryObject NOTIFY storesChanged
                   FINAL)
    // The store as the editor takes it.
    Q_PROPERTY(
        velkor::stem_sessions::store::StemSessionStore* store READ store NOTIFY storesChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::engine::StemEngine* engine READ engine CONSTANT FINAL)
    Q_PROPERTY(velkor::foundation::UndoManager* undoManager READ undoManager CONSTANT FINAL)
    Q_PROPERTY(velkor::stem_sessions::views::StemSessionListModel* sessionList READ sessionList CONSTANT
                   FINAL)
    Q_PROPERTY(velkor::foundation::FileChooser* splitChooser READ splitChooser CONSTANT FINAL)
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool hasSessions READ hasSessions NOTIFY hasSessionsChanged FINAL)
    // The selected session's id text, empty for none.
    Q_PROPERTY(QString selectedSessionID READ selectedSessionIDText WRITE setSelectedSessionIDText
                   NOTIFY selectedSessionIDChanged FINAL)
    // The store holds the selected session: the editor shows, else the placeholder.
    Q_PROPERTY(bool hasSelectedSession READ hasSelectedSession NOTIFY hasSelectedSessionChanged
                   FINAL)
    // The selected session as the store holds it now, for the editor.
    Q_PROPERTY(velkor::stem_sessions::views::StemSessionDocumentValue selectedSession READ
                   selectedSessionValue NOTIFY selectedSessionChanged FINAL)
    Q_PROPERTY(QString renameTargetID READ renameTargetIDText NOTIFY renameTargetIDChanged FINAL)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged FINAL)
    Q_PROPERTY(QString deleteTargetID READ deleteTargetIDText NOTIFY deleteTargetIDChanged FINAL)
    Q_PROPERTY(velkor::stem_sessions::views::CompletedBounce completedBounce READ completedBounce NOTIFY
                   completedBounceChanged FINAL)
    // The choosers of "Add Stems" and of the bounce's destination.
    Q_PROPERTY(velkor::foundation::FileChooser* stemsChooser READ stemsChooser CONSTANT FINAL)
    Q_PROPERTY(velkor::foundation::FileChooser* bounceChooser READ bounceChooser CONSTANT FINAL)

  public:
    static constexpr const char* newSessionName = "New Stem Session";
    static constexpr double toastSeconds = 3;

    // The tab's engine on the application's output (the silent one in the
    // tests' processes); the process's toasts; the data folder as the
    // output root of splits.
    explicit StemSessionsPresenter(QObject* parent = nullptr);
    // Tests: an engine of their own, toasts and a split output root.
    StemSessionsPresenter(std::unique_ptr<engine::StemEngine> engine,
                          foundation::ToastManager* toasts,
                          std::function<QString()> splitOutputRoot, QObject* parent = nullptr);
    ~StemSessionsPresenter() override;

    store::StemSessionStore* store() const { return store_; }
    void setStore(store::StemSessionStore* store);
    handoff::StudioCoordinator* coordinator() const { return coordinator_; }
    void setCoordinator(handoff::StudioCoordinator* coordinator);
    player::AudioPlayer* player() const { return player_; }
    void setPlayer(player::AudioPlayer* player);
    library::LibraryStore* libraryStore() const { return library_; }
    void setLibraryStore(library::LibraryStore* library);

    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* o) { setStore(qobject_cast<store::StemSessionStore*>(o)); }
    QObject* coordinatorObject() const { return coordinator_; }
    void setCoordinatorObject(QObject* o) {
        setCoordinator(qobject_cast<handoff::StudioCoordinator*>(o));
    }
    QObject* libraryObject() const { return library_; }
    void setLibraryObject(QObject* o) { setLibraryStore(qobject_cast<library::LibraryStore*>(o)); }

    engine::StemEngine* engine() const { return engine_.get(); }
    foundation::UndoManager* undoManager() { return &undo_; }
    StemSessionListModel* sessionList() { return &list_; }
    foundation::FileChooser* splitChooser() { return &chooser_; }

    bool isShown() const { return shown_; }
    // Showing takes a handed-over session, else keeps the selection, else
    // selects the first; reloads the engine and installs the play/pause
    // hook. Leaving only withdraws the hook: playback goes on.
    void setShown(bool shown);

    bool hasSessions() const { return store_ && !store_->sessions().empty(); }
    const std::optional<QUuid>& selectedSessionID() const { return selected_; }
    void setSelectedSessionID(std::optional<QUuid> id);
    QString selectedSessionIDText() const;
    void setSelectedSessionIDText(const QString& text);
    std::optional<store::StemSessionDocument> selectedSession() const;
    bool hasSelectedSession() const { return selectedSession().has_value(); }
    StemSessionDocumentValue selectedSessionValue() const;

    const std::optional<QUuid>& renameTargetID() const { return renameTarget_; }
    QString renameTargetIDText() const;
    const QString& renameText() const { return renameText_; }
    void setRenameText(const QString& text);
    const std::optional<QUuid>& deleteTargetID() const { return deleteTarget_; }
    QString deleteTargetIDText() const;

    // The sidebar's actions.
    Q_INVOKABLE void createSession();
    Q_INVOKABLE void separateSongFromFile();
    // "Rename…" and "Delete…" of an entry: the alert's source, the selection untouched.
    Q_INVOKABLE void beginRename(const QString& sessionID);
    Q_INVOKABLE void beginDelete(const QString& sessionID);
    // The alerts' buttons; closing an alert in any way ends in its cancel.
    Q_INVOKABLE void confirmRename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    // The editor's hand-backs. Each reports through a 3-second toast, a
    // failure also as one "[ERROR] " line.
    // Audio files chosen by the user become stems of the selected session.
    Q_INVOKABLE void addStemsFromFiles();
    // The session's mix as passed, bounced to a WAV or M4A file the user names.
    Q_INVOKABLE void bounceSession(const velkor::stem_sessions::views::StemSessionDocumentValue& document);
    // The alert's "Add to Library": a copy made off the GUI thread, added with
    // the session's provenance as it is now.
    Q_INVOKABLE void addBounceToLibrary();
    // The alert closed in any other way.
    Q_INVOKABLE void dismissCompletedBounce();
    // The given stems whose audio opened, handed to the Studio tab.
    Q_INVOKABLE void openInStudio(const velkor::stem_sessions::views::SessionStemListValue& stems);
    void openInStudio(const std::vector<store::SessionStem>& stems,
                      const store::StemSessionDocument& session);

    const CompletedBounce& completedBounce() const { return completedBounce_; }
    foundation::FileChooser* stemsChooser() { return &stemsChooser_; }
    foundation::FileChooser* bounceChooser() { return &bounceChooser_; }
    // The proposed file name: the session's name, "/" and NUL as "-", ".wav".
    static QString proposedBounceName(const QString& sessionName);
    // A chosen destination without a ".wav" or ".m4a" ending gets ".wav".
    static QString bounceDestination(const QString& chosen);
    // The library copy's folder (tests give their own).
    void setAudioDirectoryForTesting(QString folder) { audioDirectory_ = std::move(folder); }

    // The undo keys while the tab is shown.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

  signals:
    void storesChanged();
    void shownChanged();
    void hasSessionsChanged();
    void selectedSessionIDChanged();
    void hasSelectedSessionChanged();
    void selectedSessionChanged();
    void renameTargetIDChanged();
    void renameTextChanged();
    void deleteTargetIDChanged();
    void completedBounceChanged();
    // A library copy ended (added or not): tests wait for it.
    void libraryCopyEnded();

  private:
    // What the engine was last given, compared as values.
    struct MixValue {
        QUuid id;
        double gainDB = 0;
        bool muted = false;
        bool solo = false;
        double pan = 0;
        bool operator==(const MixValue&) const = default;
    };
    struct MixSignature {
        std::vector<MixValue> stems;
        std::optional<double> masterGainDB;  // none without a session
        bool operator==(const MixSignature&) const = default;
    };
    static std::vector<QString> fileSignature(const std::optional<store::StemSessionDocument>& d);
    static MixSignature mixSignature(const std::optional<store::StemSessionDocument>& d);

    void consumePendingSessionID();
    void reloadEngine();
    void installTransportToggle();
    void sessionsChanged();
    void storeErrorChanged();
    void enginePlayingChanged();
    void playerPlayingChanged();
    void noteSelectedPresence();
    foundation::ToastManager& toasts() const;
    void setCompletedBounce(CompletedBounce bounce);
    void bounceEnded(const QUrl& destination, const store::StemSessionDocument& mix,
                     const engine::StemEngine::BounceResult& result);
    // Holds the tab by QPointer: a tab gone meanwhile hears nothing.
    static foundation::MainTask runBounce(QPointer<StemSessionsPresenter> tab, QUrl destination,
                                          store::StemSessionDocument mix);

    std::unique_ptr<engine::StemEngine> engine_;
    foundation::ToastManager* toasts_ = nullptr;
    std::function<QString()> splitOutputRoot_;
    foundation::UndoManager undo_;
    StemSessionListModel list_;
    foundation::FileChooser chooser_;
    foundation::FileChooser stemsChooser_;
    foundation::FileChooser bounceChooser_;
    CompletedBounce completedBounce_;
    std::optional<QString> audioDirectory_;
    run::StemSplitLauncher* launcher_ = nullptr;

    QPointer<store::StemSessionStore> store_;
    QPointer<handoff::StudioCoordinator> coordinator_;
    QPointer<player::AudioPlayer> player_;
    QPointer<library::LibraryStore> library_;
    std::vector<QMetaObject::Connection> storeLinks_;
    std::vector<QMetaObject::Connection> coordinatorLinks_;
    std::vector<QMetaObject::Connection> playerLinks_;

    bool shown_ = false;
    std::optional<QUuid> selected_;
    bool selectedPresent_ = false;
    std::optional<store::StemSessionDocument> shownDocument_;
    bool hadSessions_ = false;
    std::optional<QUuid> renameTarget_;
    QString renameText_;
    std::optional<QUuid> deleteTarget_;
    std::vector<QString> loadedFiles_;
    MixSignature appliedMix_;
};

}  // namespace velkor::stem_sessions::views
