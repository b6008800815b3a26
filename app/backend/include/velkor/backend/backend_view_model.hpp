#pragma once
// The application-wide owner of the local back-end process: it has the
// interpreter and the back-end package chosen, launches the child through a
// `JSONRPCClient`, publishes the connection and progress state, restarts the
// child when it dies (within limits), restarts it on request before a
// generation, and stops it at quit. Every back-end call goes through its
// current `client()`. GUI thread only.

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThread>

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velkor/ai_settings/llm_advanced_chat_overrides.hpp"
#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/backend/backend_calls.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/backend/json_rpc_client.hpp"
#include "velkor/backend/python_resolution.hpp"
#include "velkor/backend/stem_separating.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"

namespace velkor::backend {

inline constexpr const char* kBackendModule = "velkor_backend.rpc_server";

// The child's environment: the settings, then PYTHONPATH led by the package
// folder, PYTHONDONTWRITEBYTECODE and PYTORCH_ENABLE_MPS_FALLBACK, then the
// bundled tools the resources hold.
std::map<std::string, std::string> backend_environment(std::map<std::string, std::string> settings,
                                                       const std::string& packageFolder,
                                                       const BackendHost& host);

class BackendViewModel final : public QObject, public StemSeparating {
    Q_OBJECT
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString lastReply READ lastReply NOTIFY lastReplyChanged FINAL)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY isThinkingChanged FINAL)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged FINAL)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isConnectedChanged FINAL)
    Q_PROPERTY(double generationProgress READ generationProgress NOTIFY generationChanged FINAL)
    Q_PROPERTY(QString generationStage READ generationStage NOTIFY generationChanged FINAL)
    Q_PROPERTY(QString generationMessage READ generationMessage NOTIFY generationChanged FINAL)
    Q_PROPERTY(QString partialReply READ partialReply NOTIFY partialReplyChanged FINAL)

  public:
    // Generation parameters handed from chat or the library to the Create tab.
    struct MusicParameters {
        std::string caption;
        int64_t duration = 90;  // seconds
        int64_t variantCount = 1;
        std::optional<int64_t> bpm;
        std::optional<std::string> key;
        std::optional<std::string> lyrics;
        bool operator==(const MusicParameters&) const = default;
    };
    // What the back end made of an existing song.
    struct MusicUnderstanding {
        std::string caption;
        std::string lyrics;
        std::optional<double> bpm;
        std::optional<std::string> key;
        std::optional<double> duration;
        std::optional<std::string> language;       // never empty
        std::optional<std::string> timeSignature;  // never empty
        bool operator==(const MusicUnderstanding&) const = default;
    };
    template <class T>
    using Call = QFuture<std::expected<T, BackendError>>;
    using Done = std::monostate;
    using Environment = std::map<std::string, std::string>;

    // What the store reads of the machine and whom it tells.
    struct Seams {
        BackendHost host;
        foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
        foundation::ToastManager* toasts = nullptr;  // the shared one when null
        DownloadManager* downloads = nullptr;        // the shared one when null
    };

    static constexpr int maxRestarts = 3;

    explicit BackendViewModel(QObject* parent = nullptr);
    explicit BackendViewModel(Seams seams, QObject* parent = nullptr);
    // Ends the children it still owns.
    ~BackendViewModel() override;

    // Keeps the environment, clears the shutdown flag, stops a client still
    // running and launches anew; the outcome shows in `isConnected` and the status.
    void start(Environment environment);
    // Stops the child; its exit is not a crash.
    void stop();
    // Stops, relaunches after 0.5 s and waits up to 10 s for the connection;
    // never fails.
    QFuture<void> restartForGeneration();

    QString statusMessage() const { return status_; }
    QString status() const { return status_; }
    QString lastReply() const { return lastReply_; }
    bool isThinking() const { return isThinking_; }
    bool isConnected() const { return isConnected_; }
    bool isRunning() const { return isConnected_; }
    double generationProgress() const { return generationProgress_; }
    QString generationStage() const { return generationStage_; }
    QString generationMessage() const { return generationMessage_; }
    QString partialReply() const { return partialReply_; }

    // Written by the chat call.
    void setLastReply(QString s);
    void setIsThinking(bool b);
    void setPartialReply(QString s);

    bool intentionalShutdown() const { return intentionalShutdown_; }
    const std::optional<Environment>& lastEnvironment() const { return lastEnvironment_; }
    int restartCount() const { return restartCount_; }
    // The settings page resets it before a manual restart.
    void resetRestartCount() { restartCount_ = 0; }
    // The client of the running child; none before the first launch, after a
    // crash and after `stop()`.
    std::shared_ptr<JSONRPCClient> client() const { return client_; }
    bool hasClient() const { return client_ != nullptr; }
    // A call through the current client; without one it fails at once with
    // "Python backend is not running.".
    QFuture<RPCResult> call(const std::string& method, std::optional<JSONValue> params,
                            double timeoutSeconds);
    // The same, the parameters made and encoded on the client's thread.
    QFuture<RPCResult> callBuilt(const std::string& method, JSONRPCClient::ParamsBuilder build,
                                 double timeoutSeconds);

    // The typed calls. Each fails with `processNotRunning` without a client
    // (nothing sent), passes the transport's errors on unchanged and fails
    // with `invalidResponse` when the result lacks what it needs.

    // One chat turn; the outcome lands in `lastReply`, never as an error.
    // `agentConfig` goes unchanged; each override only when set. The future
    // holds this request's own reply text (so overlapping turns keep theirs
    // apart), or none when nothing was sent because no client exists.
    // The history's request is built and encoded off the GUI thread.
    QFuture<std::optional<QString>> sendChatWithHistory(
        const std::string& message, ChatHistory history,
        std::optional<JSONValue> agentConfig, bool allowAutoGeneration,
        std::optional<ai_settings::LLMAdvancedChatOverrides> advancedOverrides = std::nullopt);
    Call<MusicParameters> extractMusicParameters(ChatHistory history);
    // Empty caption and title are not sent.
    Call<MusicParameters> analyzeAudioFile(const std::string& path, const std::string& caption,
                                           const std::string& title);
    Call<std::string> enhanceCaption(const std::string& caption);
    Call<MusicUnderstanding> understandMusic(const std::string& audioPath);
    Call<TrackName> generateTrackName(const TrackNameRequest& request);

    Call<std::vector<GeneratedAudio>> generateMusic(const GenerateMusicRequest& request);
    Call<GeneratedAudio> generateLego(const GenerateLegoRequest& request);
    Call<GeneratedAudio> importAudio(const std::string& filePath);
    Call<std::string> exportTrack(const ExportTrackRequest& request);
    Call<Done> tagAudioMetadata(const std::string& filePath,
                                const std::map<std::string, std::string>& metadata);
    // The stem split of the studio and the Stems tab: the text members of the
    // result's "stems"; an error as the bridge describes it.
    QFuture<StemExportResult> exportStems(const std::string& filePath,
                                          const std::string& outputDir) override;

    // Where this bridge reports download progress (the shared manager unless
    // the seams name another).
    DownloadManager& downloadManager() const { return downloads(); }

    Call<std::string> unloadLLM();
    Call<std::string> unloadModels();
    Call<std::string> downloadMLXModel(const std::string& model);
    Call<std::map<std::string, ai_settings::LLMSettingsView::ModelInfo>> listAvailableModels();
    Call<std::map<std::string, PlainValue>> downloadModel(const std::string& modelId);
    Call<LLMProviderInfo> listLLMProviders();
    Call<ACEStepTestResult> testAceStepInstallation();
    Call<ACEStepInstallResult> installAceStep();
    Call<RemoteACEStepTestResult> testRemoteACEStep(const std::string& serverURL);
    Call<SystemInfo> getSystemInfo();

    using Token = std::optional<std::string>;
    Call<ArtistProfiles> listArtistProfiles(const std::string& keycloakId,
                                            const Token& accessToken);
    Call<JSONValue::Object> createArtistProfile(const std::string& keycloakId,
                                                const std::string& artistName,
                                                const Token& accessToken);
    Call<Done> updateArtistProfile(const ArtistProfileUpdate& update);
    Call<Done> deleteArtistProfile(const std::string& profileId, const std::string& keycloakId,
                                   const Token& accessToken);
    Call<PublishConversion> convertAudioForPublish(const std::string& sourcePath);
    Call<Fingerprint> computeFingerprint(const std::string& audioPath);
    Call<std::vector<JSONValue::Object>> fingerprintLookup(const std::string& fingerprint,
                                                           const std::string& keycloakId,
                                                           const Token& accessToken);
    Call<std::string> generateLyricsTimestamps(const std::string& audioPath,
                                               const std::string& lyrics,
                                               const std::string& outputPath);
    Call<std::optional<ProvenanceCertificate>> fetchProvenance(const std::string& trackId);
    Call<Catalogue> fetchCatalogue(const std::string& keycloakId, int64_t offset, int64_t limit,
                                   const Token& accessToken);
    Call<Done> updatePublishedTrack(const PublishedTrackUpdate& update);
    Call<Done> unpublishTrack(const std::string& trackId, const std::string& keycloakId,
                              const Token& accessToken);
    Call<JSONValue::Object> fetchCreatorSales(const std::string& keycloakId,
                                              const std::string& view, const std::string& period,
                                              const Token& accessToken);
    Call<JSONValue::Object> fetchCreatorEarnings(const std::string& keycloakId,
                                                 const std::string& view, const Token& accessToken);
    Call<LumbrelHealth> checkLumbrelHealth();
    Call<Artwork> generateTrackArtwork(const ArtworkRequest& request);

  signals:
    void statusChanged();
    void lastReplyChanged();
    void isThinkingChanged();
    void isConnectedChanged();
    void generationChanged();
    void partialReplyChanged();

  private:
    // Sends through the current client and reads the result on this thread.
    template <class T, class Read>
    Call<T> typed(const char* method, std::optional<JSONValue> params, double timeoutSeconds,
                  Read read);

    struct Resolved {
        std::string python;
        std::string packageFolder;
    };
    using Resolution = std::expected<Resolved, ResolutionError>;

    foundation::MainTask launch(uint64_t epoch, Environment environment);
    foundation::MainTask restartTask(std::shared_ptr<QPromise<void>> done);
    QFuture<Resolution> resolveOnWorker();
    void handleProgress(const GenerationProgress& p);
    void handleUnexpectedTermination(int32_t exitCode, const JSONRPCClient* from);
    void performAutoRestart();
    void giveUp();
    void retireClient();
    void setStatus(QString s);
    void setConnected(bool c);
    foundation::Scheduler& sched() const {
        return seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler();
    }
    foundation::ToastManager& toasts() const {
        return seams_.toasts ? *seams_.toasts : foundation::ToastManager::shared();
    }
    DownloadManager& downloads() const {
        return seams_.downloads ? *seams_.downloads : DownloadManager::shared();
    }

    Seams seams_;
    QString status_ = "Starting backend...";
    QString lastReply_;
    bool isThinking_ = false;
    bool isConnected_ = false;
    double generationProgress_ = 0;
    QString generationStage_;
    QString generationMessage_;
    QString partialReply_;

    std::shared_ptr<JSONRPCClient> client_;
    // Stopped clients whose child has not reported its exit yet.
    std::vector<std::shared_ptr<JSONRPCClient>> retired_;
    std::optional<Environment> lastEnvironment_;
    bool intentionalShutdown_ = false;
    int restartCount_ = 0;
    std::optional<double> lastRestartTime_;
    std::optional<foundation::TimerId> restartStabilityTimer_;
    // Moves on every start and stop: a launch or delayed restart of an older
    // epoch is dropped.
    uint64_t epoch_ = 0;
    foundation::MainTask launchTask_;
    foundation::MainTask restartTask_;

    QThread resolveThread_;
    QObject* resolver_ = nullptr;  // lives on `resolveThread_`
};

}  // namespace velkor::backend
