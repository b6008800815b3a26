#pragma once
// The first-run setup wizard's frame: the one set of state every page reads
// and writes, the step order, the header's step line, the footer's Next
// label and enabled state, what Next, Back and the final button do, what
// happens each time the wizard is shown (the machine's memory, the
// memory-based defaults, the local models already in the model cache) and
// what the final button hands to the AI provider settings. The stores are
// handed in; the download manager is the bridge's own. A new presenter is
// made each time the wizard opens, so its state lives as long as the sheet.
// GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/setup_wizard/ace_step_faces.hpp"
#include "velkor/setup_wizard/llm_step_faces.hpp"
#include "velkor/setup_wizard/summary_faces.hpp"
#include "velkor/studio/copilot/config_form.hpp"
#include "velkor/assistant/http_exchange.hpp"
#include "velkor/assistant/vantorel_diagnostics.hpp"

namespace velkor::setup_wizard {

class SetupWizardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's stores, set by the view.
    Q_PROPERTY(QObject* llmSettings READ llmSettingsObject WRITE setLlmSettingsObject NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(QObject* publisherStore READ publisherObject WRITE setPublisherObject NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(
        QObject* backend READ backendObject WRITE setBackendObject NOTIFY storesChanged FINAL)
    // The bridge's download manager, for the pages.
    Q_PROPERTY(QObject* downloadManager READ downloadManagerObject NOTIFY storesChanged FINAL)

    Q_PROPERTY(int totalSteps READ totalSteps CONSTANT FINAL)
    Q_PROPERTY(int currentStep READ currentStep NOTIFY currentStepChanged FINAL)
    Q_PROPERTY(bool aceStepDetected READ aceStepDetected WRITE setAceStepDetected NOTIFY
                   aceStepDetectedChanged FINAL)
    Q_PROPERTY(bool isInstallingACEStep READ isInstallingACEStep WRITE setInstallingACEStep NOTIFY
                   isInstallingACEStepChanged FINAL)
    // Empty while there is none.
    Q_PROPERTY(QString installationProgress READ installationProgressText WRITE
                   setInstallationProgressText NOTIFY installationProgressChanged FINAL)
    Q_PROPERTY(bool hasInstallationProgress READ hasInstallationProgress NOTIFY
                   installationProgressChanged FINAL)
    // The raw value of the chosen chat provider ("mlx_local", "openrouter").
    Q_PROPERTY(QString selectedLLMProvider READ selectedLLMProviderRaw WRITE
                   setSelectedLLMProviderRaw NOTIFY selectedLLMProviderChanged FINAL)
    Q_PROPERTY(QString selectedMLXModel READ selectedMLXModel WRITE setSelectedMLXModel NOTIFY
                   selectedMLXModelChanged FINAL)
    Q_PROPERTY(QString openRouterAPIKey READ openRouterAPIKey WRITE setOpenRouterAPIKey NOTIFY
                   openRouterAPIKeyChanged FINAL)
    Q_PROPERTY(int systemRAM READ systemRAM NOTIFY systemRAMChanged FINAL)
    Q_PROPERTY(int memoryForDefaultsGB READ memoryForDefaultsGB NOTIFY systemRAMChanged FINAL)
    Q_PROPERTY(QString selectedACEModelID READ selectedACEModelID WRITE setSelectedACEModelID NOTIFY
                   selectedACEModelIDChanged FINAL)
    // Stored settings: read from and written to the user defaults.
    Q_PROPERTY(QString vantorelEndpoint READ vantorelEndpoint WRITE setVantorelEndpoint NOTIFY
                   vantorelEndpointChanged FINAL)
    Q_PROPERTY(QString vantorelModel READ vantorelModel WRITE setVantorelModel NOTIFY
                   vantorelModelChanged FINAL)
    Q_PROPERTY(QString vantorelAPIKey READ vantorelAPIKey WRITE setVantorelAPIKey NOTIFY
                   vantorelAPIKeyChanged FINAL)
    Q_PROPERTY(bool vantorelKeyPresent READ vantorelKeyPresent WRITE setVantorelKeyPresent NOTIFY
                   vantorelKeyPresentChanged FINAL)
    Q_PROPERTY(bool vantorelProbing READ vantorelProbing WRITE setVantorelProbing NOTIFY
                   vantorelProbingChanged FINAL)
    // The assistant step: the last test's outcome as the result view reads it,
    // the key field's placeholder, and the keyring's refusal (empty when none).
    Q_PROPERTY(
        QVariantMap vantorelOutcome READ vantorelOutcome NOTIFY vantorelProbeOutcomeChanged FINAL)
    Q_PROPERTY(QString vantorelKeyPlaceholder READ vantorelKeyPlaceholder NOTIFY
                   vantorelKeyPresentChanged FINAL)
    Q_PROPERTY(QString vantorelKeyError READ vantorelKeyError NOTIFY vantorelKeyErrorChanged FINAL)
    // A key save or removal is waiting for the keyring.
    Q_PROPERTY(bool vantorelSaving READ vantorelSaving NOTIFY vantorelSavingChanged FINAL)

    // The welcome, account and completion pages.
    Q_PROPERTY(QString siteName READ siteName CONSTANT FINAL)
    Q_PROPERTY(QVariantList featureRows READ featureRows CONSTANT FINAL)
    Q_PROPERTY(velkor::setup_wizard::AccountFaces accountFaces READ accountFaces NOTIFY
                   accountChanged FINAL)
    Q_PROPERTY(QVariantList completionRows READ completionRows NOTIFY summaryChanged FINAL)

    // The header and footer.
    Q_PROPERTY(QString stepText READ stepText NOTIFY currentStepChanged FINAL)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY currentStepChanged FINAL)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY currentStepChanged FINAL)
    Q_PROPERTY(bool isLastStep READ isLastStep NOTIFY currentStepChanged FINAL)
    Q_PROPERTY(QString nextButtonLabel READ nextButtonLabel NOTIFY footerChanged FINAL)
    Q_PROPERTY(bool canProceed READ canProceed NOTIFY footerChanged FINAL)

    // The generation engine step: what it shows, and its model rows in order.
    Q_PROPERTY(
        velkor::setup_wizard::AceStepFaces aceFaces READ aceFaces NOTIFY aceFacesChanged FINAL)
    Q_PROPERTY(QAbstractItemModel* aceModelRows READ aceModelRows CONSTANT FINAL)
    // The language model step: what it shows.
    Q_PROPERTY(
        velkor::setup_wizard::LlmStepFaces llmFaces READ llmFaces NOTIFY llmFacesChanged FINAL)
    Q_PROPERTY(QString openRouterKeyPlaceholder READ openRouterKeyPlaceholder CONSTANT FINAL)

  public:
    static constexpr int kTotalSteps = 6;
    enum Step {
        welcomeStep,
        accountStep,
        aceStepInstallStep,
        llmConfigStep,
        vantorelStep,
        completeStep
    };
    Q_ENUM(Step)

    static constexpr const char* kLargeLocalModel =
        "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit";
    static constexpr const char* kSmallLocalModel = "mlx-community/granite-4.0-h-micro-4bit";
    static constexpr const char* kLargeACEModel = "acestep-5Hz-lm-1.7B";
    static constexpr const char* kSmallACEModel = "acestep-5Hz-lm-0.6B";
    // The final button's label.
    static constexpr const char* kFinishLabel = "Start Creating Music!";
    // The keyring refused the assistant's key; neither text carries the key.
    static constexpr const char* kKeyNotStoredText =
        "The key could not be stored in the keyring. It is still in the field; try again, or "
        "clear the field to go on without it.";
    static constexpr const char* kKeyNotRemovedText =
        "The stored key could not be removed from the keyring.";

    using ACEModels = std::map<QString, ai_settings::LLMSettingsView::ModelInfo>;

    explicit SetupWizardPresenter(QObject* parent = nullptr);
    ~SetupWizardPresenter() override;

    ai_settings::LLMProviderSettings* llmSettings() const { return settings_; }
    void setLlmSettings(ai_settings::LLMProviderSettings* settings);
    publisher::PublisherStore* publisherStore() const { return publisher_; }
    void setPublisherStore(publisher::PublisherStore* store);
    backend::BackendViewModel* backend() const { return backend_; }
    void setBackend(backend::BackendViewModel* bridge);
    backend::DownloadManager* downloadManager() const;

    int totalSteps() const { return kTotalSteps; }
    int currentStep() const { return currentStep_; }
    bool aceStepDetected() const { return aceStepDetected_; }
    void setAceStepDetected(bool v);
    bool isInstallingACEStep() const { return isInstallingACEStep_; }
    void setInstallingACEStep(bool v);
    const std::optional<QString>& installationProgress() const { return installationProgress_; }
    void setInstallationProgress(std::optional<QString> v);
    ai_settings::LLMProvider selectedLLMProvider() const { return selectedLLMProvider_; }
    void setSelectedLLMProvider(ai_settings::LLMProvider v);
    QString selectedMLXModel() const { return selectedMLXModel_; }
    void setSelectedMLXModel(const QString& v);
    QString openRouterAPIKey() const { return openRouterAPIKey_; }
    void setOpenRouterAPIKey(const QString& v);
    int systemRAM() const { return systemRAM_; }
    const ACEModels& availableACEModels() const { return availableACEModels_; }
    void setAvailableACEModels(ACEModels models);
    QString selectedACEModelID() const { return selectedACEModelID_; }
    void setSelectedACEModelID(const QString& v);
    QString vantorelEndpoint() const;
    void setVantorelEndpoint(const QString& v);
    QString vantorelModel() const;
    void setVantorelModel(const QString& v);
    QString vantorelAPIKey() const { return vantorelAPIKey_; }
    void setVantorelAPIKey(const QString& v);
    bool vantorelKeyPresent() const { return vantorelKeyPresent_; }
    void setVantorelKeyPresent(bool v);
    bool vantorelProbing() const { return vantorelProbing_; }
    void setVantorelProbing(bool v);
    const std::optional<assistant::VantorelProbeOutcome>& vantorelProbeOutcome() const {
        return vantorelProbeOutcome_;
    }
    void setVantorelProbeOutcome(std::optional<assistant::VantorelProbeOutcome> v);

    QVariantMap vantorelOutcome() const;
    QString vantorelKeyPlaceholder() const;
    QString vantorelKeyError() const { return vantorelKeyError_; }
    bool vantorelSaving() const { return keyWrites_.saving(); }
    // The assistant's save rule: endpoint and model trimmed at once, a
    // non-blank typed key into the keyring without waiting for it; the key
    // reads as stored only once the item holds it, and the last save wins.
    Q_INVOKABLE void saveVantorel();
    // "Test connection": saves, then, once the save has landed, one probe at
    // a time; returns at once.
    Q_INVOKABLE void testVantorel();
    // "Remove stored key", without waiting; it overrides a save still waiting.
    Q_INVOKABLE void removeVantorelKey();
    // How the probe reaches the network (tests hand in their own).
    void setVantorelHttpSeam(assistant::HttpSeam seam) { vantorelSeam_ = std::move(seam); }
    const assistant::HttpSeam& vantorelHttpSeam() const { return vantorelSeam_; }

    QString siteName() const;
    QVariantList featureRows() const { return featureRowList(siteName()); }
    AccountFaces accountFaces() const;
    CompletionState completionState() const;
    QVariantList completionRows() const { return completionRowList(completionState(), siteName()); }
    // The account page's sign-in button.
    Q_INVOKABLE void signIn();

    // The machine's installed memory in bytes, through the AI provider settings.
    std::uint64_t installedMemory() const;
    // `systemRAM` when above 0, else the installed memory in whole GiB.
    int memoryForDefaultsGB() const;

    QString stepText() const;
    QString pageTitle() const;
    static QString titleOfStep(int step);
    // The title a step's page shows (empty past the last step).
    Q_INVOKABLE QString stepTitle(int step) const { return titleOfStep(step); }
    bool showsBack() const { return currentStep_ > 0; }
    bool isLastStep() const { return currentStep_ == kTotalSteps - 1; }
    QString nextButtonLabel() const;
    bool canProceed() const;

    // The Next button's action on steps 0 to 4.
    Q_INVOKABLE void handleNext();
    // One step back; nothing on step 0.
    Q_INVOKABLE void back();
    // Each time the wizard is shown.
    Q_INVOKABLE void appeared();
    // The provider, local model and OpenRouter key to the AI provider
    // settings, then one save whose keys reach the keyring as it answers.
    Q_INVOKABLE void applySettings();
    // The final button: applySettings(), then `complete`, then `dismiss`.
    Q_INVOKABLE void finish();

    // `systemRAM` from the installed memory.
    void detectHardware();
    // Every local model already in the model cache into the download manager.
    void checkDownloadedModels();
    // Whether `id`'s folder exists in the home folder's model cache (counted).
    bool checkModelDownloaded(const QString& id) const;
    // The generation engine's detection, as a task nobody keeps: on a later
    // turn of the event loop, then the model list when the engine was found.
    foundation::MainTask checkForACEStep();

    // The generation engine step.
    const AceStepFaces& aceFaces() const { return faces_; }
    settings::ai::AvailableModelRows* aceModelRows() { return &rows_; }
    // The back end's list of the engine's language models, as a task.
    Q_INVOKABLE void loadACEModels();
    // "Install Automatically".
    Q_INVOKABLE void installACEStepAutomatically();
    // "Download Selected Model" and a row's "Download".
    Q_INVOKABLE void downloadACEModel(const QString& modelId);
    // "I've Installed It - Check Again".
    Q_INVOKABLE void checkAgain();
    // "Copy Command": the manual command replaces the clipboard's text.
    Q_INVOKABLE void copyCommand();
    // The language model step.
    const LlmStepFaces& llmFaces() const { return llmFaces_; }
    QString openRouterKeyPlaceholder() const {
        return QString::fromLatin1(kOpenRouterKeyPlaceholder);
    }
    // The step's faces again, with the twelve downloaded tests: each time the
    // page is shown and, while it is, on every change of what they are made of.
    Q_INVOKABLE void refreshLlm();
    // A row's or the extraction box's "Download": starts and returns at once;
    // the result lands in the download manager also after the wizard closed.
    Q_INVOKABLE void downloadMLXModel(const QString& modelId);
    // "Get API Key from OpenRouter": the provider's key page in the browser.
    Q_INVOKABLE void openOpenRouterKeyPage();
    // The scheduler of the delayed "Check Again" message (the process-wide one when null).
    void setScheduler(foundation::Scheduler* scheduler) { scheduler_ = scheduler; }
    // Where the step's standard-output lines go (standard output when empty).
    void setPrint(std::function<void(const std::string&)> print) { print_ = std::move(print); }
    void print(const std::string& line) const;

  signals:
    void storesChanged();
    void currentStepChanged();
    void aceStepDetectedChanged();
    void isInstallingACEStepChanged();
    void installationProgressChanged();
    void selectedLLMProviderChanged();
    void selectedMLXModelChanged();
    void openRouterAPIKeyChanged();
    void systemRAMChanged();
    void availableACEModelsChanged();
    void selectedACEModelIDChanged();
    void vantorelEndpointChanged();
    void vantorelModelChanged();
    void vantorelAPIKeyChanged();
    void vantorelKeyPresentChanged();
    void vantorelProbingChanged();
    void vantorelProbeOutcomeChanged();
    void vantorelKeyErrorChanged();
    void vantorelSavingChanged();
    void accountChanged();
    void summaryChanged();
    void footerChanged();
    void aceFacesChanged();
    void llmFacesChanged();
    // The final button ran: the shell's completion, then the sheet closes.
    void complete();
    void dismiss();

  private:
    QObject* llmSettingsObject() const;
    void setLlmSettingsObject(QObject* o);
    QObject* publisherObject() const;
    void setPublisherObject(QObject* o);
    QObject* backendObject() const;
    void setBackendObject(QObject* o);
    QObject* downloadManagerObject() const;
    QString installationProgressText() const { return installationProgress_.value_or(QString()); }
    void setInstallationProgressText(const QString& v);
    bool hasInstallationProgress() const { return installationProgress_.has_value(); }
    QString selectedLLMProviderRaw() const;
    void setSelectedLLMProviderRaw(const QString& raw);

    template <class T>
    bool put(T& field, T value, void (SetupWizardPresenter::*signal)());
    // A stored assistant field read again after a write anywhere.
    void adoptStored(QString& cache, const QString& key, void (SetupWizardPresenter::*signal)());
    void setCurrentStep(int step);
    // The footer's signal, only when its label or enabled state moved.
    void refreshFooter();
    // The engine step's faces and rows again; a signal only when they moved.
    void refreshAce();
    void setVantorelKeyError(const QString& text);
    // saveVantorel()'s work; `thenProbe`: the connection test follows once
    // the key has landed.
    void saveVantorelFields(bool thenProbe);
    // The connection test, unless one is running.
    void startVantorelProbe();
    foundation::Scheduler& sched() const {
        return scheduler_ ? *scheduler_ : foundation::app_scheduler();
    }

    QPointer<ai_settings::LLMProviderSettings> settings_;
    QPointer<publisher::PublisherStore> publisher_;
    QPointer<backend::BackendViewModel> backend_;
    QMetaObject::Connection publisherLink_;
    QMetaObject::Connection settingsLink_;
    QMetaObject::Connection downloadsLink_;
    foundation::Scheduler* scheduler_ = nullptr;
    std::function<void(const std::string&)> print_;
    AceStepFaces faces_;
    LlmStepFaces llmFaces_;
    settings::ai::AvailableModelRows rows_;

    int currentStep_ = 0;
    bool aceStepDetected_ = false;
    bool isInstallingACEStep_ = false;
    std::optional<QString> installationProgress_;
    ai_settings::LLMProvider selectedLLMProvider_ = ai_settings::LLMProvider::mlxLocal;
    QString selectedMLXModel_;
    QString openRouterAPIKey_;
    int systemRAM_ = 0;
    ACEModels availableACEModels_;
    QString selectedACEModelID_;
    QString vantorelAPIKey_;
    bool vantorelKeyPresent_ = false;
    bool keyPresenceKnown_ = false;
    // What the user defaults hold under the assistant's two keys.
    QString endpoint_;
    QString model_;
    bool vantorelProbing_ = false;
    QString vantorelKeyError_;
    studio::KeyringWrites keyWrites_;
    bool probeAfterSave_ = false;  // a Test is waiting for its save to land
    assistant::HttpSeam vantorelSeam_;
    QMetaObject::Connection accountLinks_[3];
    std::optional<assistant::VantorelProbeOutcome> vantorelProbeOutcome_;

    QString shownLabel_;
    bool shownCanProceed_ = true;
};

}  // namespace velkor::setup_wizard
