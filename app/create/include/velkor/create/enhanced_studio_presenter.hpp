#pragma once
// The Create tab's workspace: the parameter record being edited, the version
// cards of this and earlier runs, the demonstration sections, the playback
// position and the two alerts; the generation run (checks, jobs and cards on
// the targets the generation mode picks, completion into staging tracks,
// mirroring of the queue's states, stop); parameter hand-offs from other
// tabs; and the refresh of the model availability store. One per workspace
// view (the main window's Create tab and the pop-out window each make their
// own) over the application's stores, which it holds by `QPointer`. GUI
// thread only; no Quick.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/create/music_parameters_model.hpp"
#include "velkor/create/variant_list_model.hpp"
#include "velkor/foundation/json_value.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"
#include "velkor/generation/generation_job.hpp"
#include "velkor/generation/remote/remote_generation_service.hpp"
#include "velkor/player/audio_player.hpp"

namespace velkor::ai_settings {
class LLMProviderSettings;
}
namespace velkor::backend {
class BackendViewModel;
}
namespace velkor::foundation {
class Scheduler;
class ToastManager;
}
namespace velkor::generation::models {
class ModelAvailabilityManager;
}
namespace velkor::generation::remote {
class ServerPoolManager;
}
namespace velkor::generation {
class GenerationQueue;
class SessionStore;
}  // namespace velkor::generation
namespace velkor::library {
class LibraryStore;
}  // namespace velkor::library
namespace velkor::handoff {
class StudioCoordinator;
}
namespace velkor::stem_sessions::store {
class StemSessionStore;
}

namespace velkor::create {

// The fixed texts of the run's alert.
inline constexpr const char* kInstallCheckPrefix = "Could not verify ACE-Step installation: ";
inline constexpr const char* kInstallCheckAdvice =
    "Please check that the backend is running and models are installed. Try restarting the "
    "app, or go to Settings > LLM and click 'Restart Backend'.";
inline constexpr const char* kNotInstalledMessage =
    "ACE-Step models are not installed or configured correctly. Please run the Setup Wizard "
    "from Settings to download the required models.";
inline constexpr const char* kNoSessionAlert = "No session available";
inline constexpr const char* kCancelledMessage = "Cancelled";

// The fixed texts of the enhancement's alert.
inline constexpr const char* kEnhanceNotConnected =
    "Backend is not connected. Please wait for it to start or restart it in Settings.";
inline constexpr const char* kEnhanceFailed =
    "Could not enhance the style description. Check that an LLM provider is configured in "
    "Settings > LLM.";
// The line a version's file outside the staging folder leaves instead of being deleted.
inline constexpr const char* kNotDeletingOutside =
    "Not deleting a file outside the staging folder: ";

// What the workspace reads and drives; every store is the application's.
struct WorkspaceStores {
    library::LibraryStore* library = nullptr;
    player::AudioPlayer* player = nullptr;
    backend::BackendViewModel* backend = nullptr;
    handoff::StudioCoordinator* coordinator = nullptr;
    generation::SessionStore* sessions = nullptr;
    generation::GenerationQueue* queue = nullptr;
    ai_settings::LLMProviderSettings* settings = nullptr;
    generation::remote::ServerPoolManager* serverPool = nullptr;
    generation::models::ModelAvailabilityManager* availability = nullptr;
};

// Where the run's services go and what clock the workspace's timer keeps.
struct WorkspaceSeams {
    foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
    // The cloud service's base address for runs and the availability
    // refresh; empty: the build's `VELKOR_CLOUD_GENERATION_URL`.
    std::string cloudBaseURL;
    // The cloud client's options; the build's public host and converter when
    // `useBuildCloudOptions`.
    generation::cloud::CloudClientOptions cloudOptions;
    bool useBuildCloudOptions = true;
    generation::remote::RemoteServiceSeam remoteSeam;
};

class EnhancedStudioPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's stores, handed down by the window.
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(velkor::player::AudioPlayer* player READ player WRITE setPlayer NOTIFY storesChanged
                   FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* studioCoordinator READ coordinatorObject WRITE setCoordinatorObject NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(QObject* sessionStore READ sessionsObject WRITE setSessionsObject NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(QObject* generationQueue READ queueObject WRITE setQueueObject NOTIFY storesChanged
                   FINAL)
    Q_PROPERTY(QObject* llmSettings READ settingsObject WRITE setSettingsObject NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(QObject* serverPool READ serverPoolObject WRITE setServerPoolObject NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(QObject* modelAvailability READ availabilityObject WRITE setAvailabilityObject
                   NOTIFY storesChanged FINAL)
    // Where extract results become a stem session.
    Q_PROPERTY(QObject* stemSessionStore READ stemSessionStoreObject WRITE setStemSessionStoreObject
                   NOTIFY storesChanged FINAL)

    Q_PROPERTY(velkor::create::MusicParametersModel* parameters READ parametersModel CONSTANT FINAL)
    Q_PROPERTY(velkor::create::VariantListModel* variants READ variantModel CONSTANT FINAL)
    Q_PROPERTY(QVariantList sections READ sectionsList NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(double currentPlaybackTime READ currentPlaybackTime NOTIFY currentPlaybackTimeChanged
                   FINAL)
    // The container's width, set by the view; the hosted views lay out in `availableWidth`.
    Q_PROPERTY(double containerWidth READ containerWidth WRITE setContainerWidth NOTIFY
                   availableWidthChanged FINAL)
    Q_PROPERTY(double availableWidth READ availableWidth NOTIFY availableWidthChanged FINAL)
    Q_PROPERTY(bool isEnhancingCaption READ isEnhancingCaption NOTIFY isEnhancingCaptionChanged
                   FINAL)
    Q_PROPERTY(bool showGenerationError READ showGenerationError WRITE setShowGenerationError NOTIFY
                   showGenerationErrorChanged FINAL)
    Q_PROPERTY(QString generationErrorMessage READ generationErrorMessage NOTIFY
                   generationErrorMessageChanged FINAL)
    Q_PROPERTY(bool showEnhanceError READ showEnhanceError WRITE setShowEnhanceError NOTIFY
                   showEnhanceErrorChanged FINAL)
    Q_PROPERTY(QString enhanceErrorMessage READ enhanceErrorMessage NOTIFY
                   enhanceErrorMessageChanged FINAL)
    // The queue's `isProcessing`, for the header.
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged FINAL)
    // The queue panel shows while the queue holds a job.
    Q_PROPERTY(bool showQueuePanel READ showQueuePanel NOTIFY showQueuePanelChanged FINAL)
    Q_PROPERTY(bool showStemSessionRow READ showStemSessionRow NOTIFY showStemSessionRowChanged
                   FINAL)

  public:
    explicit EnhancedStudioPresenter(QObject* parent = nullptr);
    EnhancedStudioPresenter(WorkspaceStores stores, WorkspaceSeams seams,
                            QObject* parent = nullptr);
    ~EnhancedStudioPresenter() override;

    void setStores(WorkspaceStores stores);
    void setSeams(WorkspaceSeams seams);
    player::AudioPlayer* player() const { return stores_.player.data(); }
    void setPlayer(player::AudioPlayer* p);

    MusicParametersModel* parametersModel() { return &parameters_; }
    const generation::params::MusicParameters& parameters() const { return parameters_.value(); }
    VariantListModel* variantModel() { return &variants_; }
    const std::vector<generation::params::Variant>& variants() const {
        return variants_.variants();
    }
    const std::vector<generation::params::Section>& sections() const { return sections_; }
    QVariantList sectionsList() const;
    double currentPlaybackTime() const { return currentPlaybackTime_; }
    double containerWidth() const { return containerWidth_; }
    void setContainerWidth(double w);
    double availableWidth() const;
    bool isEnhancingCaption() const { return isEnhancingCaption_; }
    bool showGenerationError() const { return showGenerationError_; }
    void setShowGenerationError(bool v);
    QString generationErrorMessage() const { return generationErrorMessage_; }
    bool showEnhanceError() const { return showEnhanceError_; }
    void setShowEnhanceError(bool v);
    QString enhanceErrorMessage() const { return enhanceErrorMessage_; }
    bool isGenerating() const;
    bool showQueuePanel() const;
    bool showStemSessionRow() const;

    // The view became visible in a shown window: the availability refresh runs.
    Q_INVOKABLE void viewShown();

    // The generation run.
    Q_INVOKABLE void generateVariants();
    void proceedWithGeneration();
    void handleJobCompleted(const generation::GenerationJob& job, const QUrl& audioURL,
                            const foundation::JSONValue& metadata);
    void syncVariantStatusFromQueue();
    Q_INVOKABLE void stopGeneration();
    // Awaits each query of the mode in turn; the returned task may be ignored.
    foundation::MainTask refreshModelAvailability();

    // The workspace's own actions.
    // Stops the queue (no cancel request to the back end), drops the finished
    // jobs and the current session, restores the default parameters and
    // sections, empties the versions; pauses the player when it plays one of them.
    Q_INVOKABLE void clearWorkspace();
    // The default parameters, nothing else.
    Q_INVOKABLE void resetParametersForNewSong();
    // Removes the version, its waiting jobs, its staging track, and its file
    // when that lies inside the staging folder.
    Q_INVOKABLE void deleteVariant(const QString& variantId);
    // By value: the caller's card may be an element of the list it empties.
    void deleteVariant(generation::params::Variant variant);
    // Has the back end rewrite the style caption; the returned task may be ignored.
    Q_INVOKABLE void enhanceCaption();
    // The ready versions of an extract run into a new stem session, then the
    // Stems tab with it chosen; a toast either way.
    Q_INVOKABLE void openExtractResultsAsStemSession();
    void setStemSessionStore(stem_sessions::store::StemSessionStore* s);
    // The toasts go to `toasts` (the shared manager when null).
    void setToastManager(foundation::ToastManager* toasts) { toasts_ = toasts; }
    // The enhancement still under way.
    bool enhancing() const { return !enhanceTask_.done(); }

    // The stores as now held, for the views hosted in the workspace.
    generation::GenerationQueue* queue() const;
    generation::SessionStore* sessions() const;
    library::LibraryStore* library() const;
    backend::BackendViewModel* backend() const;
    ai_settings::LLMProviderSettings* settings() const;
    generation::remote::ServerPoolManager* serverPool() const;
    generation::models::ModelAvailabilityManager* availability() const;
    foundation::Scheduler& scheduler() const;

    // The services the last run was handed (tests see which were made).
    bool lastRunMadeRemoteService() const { return lastRemote_; }
    bool lastRunMadeCloudService() const { return lastCloud_; }
    // The installation check still under way.
    bool checkRunning() const { return !checkTask_.done(); }
    // An availability refresh still under way.
    bool refreshing() const;

  signals:
    void storesChanged();
    void sectionsChanged();
    void currentPlaybackTimeChanged();
    void availableWidthChanged();
    void isEnhancingCaptionChanged();
    void showGenerationErrorChanged();
    void generationErrorMessageChanged();
    void showEnhanceErrorChanged();
    void enhanceErrorMessageChanged();
    void isGeneratingChanged();
    void showQueuePanelChanged();
    void showStemSessionRowChanged();

  private:
    QObject* libraryObject() const;
    void setLibraryObject(QObject* o);
    QObject* backendObject() const;
    void setBackendObject(QObject* o);
    QObject* coordinatorObject() const;
    void setCoordinatorObject(QObject* o);
    QObject* sessionsObject() const;
    void setSessionsObject(QObject* o);
    QObject* queueObject() const;
    void setQueueObject(QObject* o);
    QObject* settingsObject() const;
    void setSettingsObject(QObject* o);
    QObject* serverPoolObject() const;
    void setServerPoolObject(QObject* o);
    QObject* availabilityObject() const;
    void setAvailabilityObject(QObject* o);
    QObject* stemSessionStoreObject() const;
    void setStemSessionStoreObject(QObject* o);

    // Connects the observers to the stores as they now are.
    void attach();
    void failRun(const std::string& message);
    void onProgressReport();
    void onPendingParameters();
    void followPlayer();
    void tickPlayback();
    void startRefresh();
    void refreshDerived();
    std::string cloudBaseURL() const;
    void setEnhancing(bool v);
    void failEnhancement(const QString& message);

    static foundation::MainTask checkInstallation(QPointer<EnhancedStudioPresenter> self);
    static foundation::MainTask runRefresh(QPointer<EnhancedStudioPresenter> self);
    static foundation::MainTask runEnhancement(QPointer<EnhancedStudioPresenter> self,
                                               std::string caption);

    struct Held {
        QPointer<library::LibraryStore> library;
        QPointer<player::AudioPlayer> player;
        QPointer<backend::BackendViewModel> backend;
        QPointer<handoff::StudioCoordinator> coordinator;
        QPointer<generation::SessionStore> sessions;
        QPointer<generation::GenerationQueue> queue;
        QPointer<ai_settings::LLMProviderSettings> settings;
        QPointer<generation::remote::ServerPoolManager> serverPool;
        QPointer<generation::models::ModelAvailabilityManager> availability;
    };
    Held stores_;
    QPointer<stem_sessions::store::StemSessionStore> stemSessions_;
    foundation::ToastManager* toasts_ = nullptr;
    WorkspaceSeams seams_;
    std::vector<QMetaObject::Connection> observers_;

    MusicParametersModel parameters_;
    VariantListModel variants_;
    std::vector<generation::params::Section> sections_;
    double currentPlaybackTime_ = 0;
    double containerWidth_ = 0;
    bool isEnhancingCaption_ = false;
    bool showGenerationError_ = false;
    QString generationErrorMessage_;
    bool showEnhanceError_ = false;
    QString enhanceErrorMessage_;

    // What the face last said, to notify only on a real change.
    bool isGenerating_ = false;
    bool showQueuePanel_ = false;
    bool showStemSessionRow_ = false;
    // The back end's last report, so an unchanged one runs nothing.
    double lastProgress_ = 0;
    QString lastMessage_;
    // The 0.05 s position copy, armed only while the player plays.
    std::optional<std::uint64_t> playbackTimer_;
    foundation::MainTask checkTask_;
    foundation::MainTask enhanceTask_;
    std::vector<foundation::MainTask> refreshes_;
    bool lastRemote_ = false;
    bool lastCloud_ = false;
};

}  // namespace velkor::create
