#pragma once
// The AI settings page's state and actions ("LLM & Models" in the settings
// window): the page's own fields, the texts the page shows, and the checks
// that talk to the back end (chat connection, restart with the settings as
// they stand, system information, the generation engine's test and install,
// the self-hosted server's test). Each check is a task on the GUI thread that
// holds the page weakly: leaving the page cancels none, a check that ends
// after the page went writes nothing. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/backend/backend_calls.hpp"

namespace velkor::foundation {
class Scheduler;
}
namespace velkor::backend {
class BackendViewModel;
}

namespace velkor::ai_settings {

class LLMProviderSettings;

// Whether an outcome text reads as a success: it holds the check mark U+2713.
bool isSuccessText(const QString& text);

class LLMSettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's stores, set by the window.
    Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY storesChanged
                   FINAL)
    Q_PROPERTY(
        QObject* backend READ backendObject WRITE setBackendObject NOTIFY storesChanged FINAL)

    // The page's own fields.
    Q_PROPERTY(bool showingSaveAlert READ showingSaveAlert WRITE setShowingSaveAlert NOTIFY
                   showingSaveAlertChanged FINAL)
    Q_PROPERTY(bool testingConnection READ testingConnection NOTIFY testingConnectionChanged FINAL)
    Q_PROPERTY(QString testResult READ testResult NOTIFY testResultChanged FINAL)
    Q_PROPERTY(bool hasTestResult READ hasTestResult NOTIFY testResultChanged FINAL)
    Q_PROPERTY(bool testResultIsSuccess READ testResultIsSuccess NOTIFY testResultChanged FINAL)
    Q_PROPERTY(bool hasSystemInfo READ hasSystemInfo NOTIFY systemInfoChanged FINAL)
    Q_PROPERTY(QString memoryText READ memoryText NOTIFY systemInfoChanged FINAL)
    Q_PROPERTY(QString diskText READ diskText NOTIFY systemInfoChanged FINAL)
    Q_PROPERTY(bool diskLow READ diskLow NOTIFY systemInfoChanged FINAL)
    Q_PROPERTY(QString architectureText READ architectureText NOTIFY systemInfoChanged FINAL)
    Q_PROPERTY(bool testingAceStep READ testingAceStep NOTIFY testingAceStepChanged FINAL)
    Q_PROPERTY(bool installingAceStep READ installingAceStep NOTIFY installingAceStepChanged FINAL)
    Q_PROPERTY(QString aceStepStatusMessage READ aceStepStatusMessage NOTIFY
                   aceStepStatusMessageChanged FINAL)
    Q_PROPERTY(bool aceStepInstalled READ aceStepInstalled NOTIFY aceStepStatusChanged FINAL)
    Q_PROPERTY(QString aceStepVersion READ aceStepVersion NOTIFY aceStepStatusChanged FINAL)
    // The ids of `availableModels()`, in order.
    Q_PROPERTY(QStringList availableModels READ availableModelIds NOTIFY availableModelsChanged FINAL)
    Q_PROPERTY(bool loadingModels READ loadingModels NOTIFY loadingModelsChanged FINAL)
    Q_PROPERTY(QString modelLoadError READ modelLoadError NOTIFY modelLoadErrorChanged FINAL)
    // "chat" or "engineer".
    Q_PROPERTY(QString selectedPromptTarget READ selectedPromptTarget WRITE setSelectedPromptTarget
                   NOTIFY selectedPromptTargetChanged FINAL)
    Q_PROPERTY(QString editedSystemPrompt READ editedSystemPrompt WRITE setEditedSystemPrompt NOTIFY
                   editedSystemPromptChanged FINAL)
    Q_PROPERTY(
        bool testingRemoteServer READ testingRemoteServer NOTIFY testingRemoteServerChanged FINAL)
    Q_PROPERTY(QString remoteServerTestResult READ remoteServerTestResult NOTIFY
                   remoteServerTestResultChanged FINAL)
    Q_PROPERTY(bool testingPublishServer READ testingPublishServer NOTIFY
                   testingPublishServerChanged FINAL)
    Q_PROPERTY(QString publishServerTestResult READ publishServerTestResult NOTIFY
                   publishServerTestResultChanged FINAL)
    // Model id to whether it is installed.
    Q_PROPERTY(
        QVariantMap ditModelStatuses READ ditModelStatuses NOTIFY ditModelStatusesChanged FINAL)
    Q_PROPERTY(bool ditModelStatusesLoaded READ ditModelStatusesLoaded NOTIFY
                   ditModelStatusesChanged FINAL)

    // The "Advanced" section: the prompt picker's entries, the badges, the
    // sampling values with their default lines, all of the current chat model.
    Q_PROPERTY(QStringList promptTargetEntries READ promptTargetEntries NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool advancedSettingsExpanded READ advancedSettingsExpanded WRITE
                   setAdvancedSettingsExpanded NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool advancedIsCustom READ advancedIsCustom NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool customPromptIsActive READ customPromptIsActive NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool temperatureIsCustom READ temperatureIsCustom NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool maxTokensIsCustom READ maxTokensIsCustom NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool topPIsCustom READ topPIsCustom NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool useCustomSystemPrompt READ useCustomSystemPrompt WRITE
                   setUseCustomSystemPrompt NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString customSystemPrompt READ customSystemPrompt WRITE setCustomSystemPrompt
                   NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString customPromptPlaceholder READ customPromptPlaceholder NOTIFY advancedChanged
                   FINAL)
    Q_PROPERTY(double temperature READ temperature WRITE setTemperature NOTIFY advancedChanged FINAL)
    Q_PROPERTY(int maxTokens READ maxTokens WRITE setMaxTokens NOTIFY advancedChanged FINAL)
    Q_PROPERTY(double topP READ topP WRITE setTopP NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString temperatureText READ temperatureText NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString maxTokensText READ maxTokensText NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString topPText READ topPText NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString temperatureDefaultText READ temperatureDefaultText NOTIFY advancedChanged
                   FINAL)
    Q_PROPERTY(QString maxTokensDefaultText READ maxTokensDefaultText NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString topPDefaultText READ topPDefaultText NOTIFY advancedChanged FINAL)
    // The editors' and the values' font: the system's fixed font.
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT FINAL)

    // What the page shows of the stores.
    Q_PROPERTY(bool backendConnected READ backendConnected NOTIFY backendConnectedChanged FINAL)
    Q_PROPERTY(QString backendStatusText READ backendStatusText NOTIFY backendConnectedChanged FINAL)
    Q_PROPERTY(bool allowAutoGeneration READ allowAutoGeneration WRITE setAllowAutoGeneration NOTIFY
                   allowAutoGenerationChanged FINAL)
    Q_PROPERTY(QString modeSymbol READ modeSymbol NOTIFY allowAutoGenerationChanged FINAL)
    Q_PROPERTY(QString modeText READ modeText NOTIFY allowAutoGenerationChanged FINAL)
    Q_PROPERTY(bool canTestConnection READ canTestConnection NOTIFY canTestConnectionChanged FINAL)
    Q_PROPERTY(QString testConnectionLabel READ testConnectionLabel NOTIFY testingConnectionChanged
                   FINAL)

  public:
    using ModelInfo = LLMSettingsView::ModelInfo;
    // Whose prompt the "System Prompt Customization" editor shows.
    enum class PromptTarget { chatModel, engineerModel };
    Q_ENUM(PromptTarget)
    static QString rawValue(PromptTarget t);
    static std::optional<PromptTarget> promptTargetFromRawValue(const QString& raw);
    static constexpr int kMinTokens = 100;
    static constexpr int kMaxTokens = 4000;
    static constexpr int kTokenStep = 50;

    explicit LLMSettingsPresenter(QObject* parent = nullptr);
    ~LLMSettingsPresenter() override;

    QObject* settingsObject() const;
    void setSettingsObject(QObject* settings);
    void setSettings(LLMProviderSettings* settings);
    QObject* backendObject() const;
    void setBackendObject(QObject* backend);
    void setBackend(backend::BackendViewModel* backend);
    // The restart's two delays run here; null: the process-wide scheduler.
    void setScheduler(foundation::Scheduler* scheduler) { scheduler_ = scheduler; }

    bool showingSaveAlert() const { return showingSaveAlert_; }
    void setShowingSaveAlert(bool v);
    bool testingConnection() const { return testingConnection_ > 0; }
    QString testResult() const { return testResult_.value_or(QString()); }
    const std::optional<QString>& testResultValue() const { return testResult_; }
    bool hasTestResult() const { return testResult_.has_value(); }
    bool testResultIsSuccess() const { return isSuccessText(testResult()); }
    const std::optional<backend::SystemInfo>& systemInfo() const { return systemInfo_; }
    bool hasSystemInfo() const { return systemInfo_.has_value(); }
    QString memoryText() const;
    QString diskText() const;
    bool diskLow() const;
    QString architectureText() const;
    bool testingAceStep() const { return testingAceStep_ > 0; }
    bool installingAceStep() const { return installingAceStep_ > 0; }
    QString aceStepStatusMessage() const { return aceStepStatusMessage_.value_or(QString()); }
    const std::optional<QString>& aceStepStatusMessageValue() const {
        return aceStepStatusMessage_;
    }
    bool aceStepInstalled() const { return aceStepStatus_.first; }
    QString aceStepVersion() const { return aceStepStatus_.second; }
    const std::map<std::string, ModelInfo>& availableModels() const { return availableModels_; }
    QStringList availableModelIds() const;
    bool loadingModels() const { return loadingModels_; }
    QString modelLoadError() const { return modelLoadError_.value_or(QString()); }
    QString selectedPromptTarget() const;
    void setSelectedPromptTarget(const QString& raw);
    bool targetsEngineer() const { return engineerTarget_; }
    QString editedSystemPrompt() const { return editedSystemPrompt_; }
    void setEditedSystemPrompt(const QString& v);
    bool testingRemoteServer() const { return testingRemoteServer_ > 0; }
    QString remoteServerTestResult() const { return remoteServerTestResult_.value_or(QString()); }
    const std::optional<QString>& remoteServerTestResultValue() const {
        return remoteServerTestResult_;
    }
    bool testingPublishServer() const { return testingPublishServer_; }
    QString publishServerTestResult() const { return publishServerTestResult_.value_or(QString()); }
    QVariantMap ditModelStatuses() const;
    bool ditModelStatusesLoaded() const { return ditModelStatusesLoaded_; }

    bool backendConnected() const;
    QString backendStatusText() const;
    bool allowAutoGeneration() const;
    // Flips the store's switch and saves the whole store at once.
    void setAllowAutoGeneration(bool on);
    QString modeSymbol() const;
    QString modeText() const;
    bool canTestConnection() const;
    QString testConnectionLabel() const;

    // The page came into view: system information, the engine status, the
    // model lists, the chat model's sampling values and the prompt editor.
    Q_INVOKABLE void onAppear();
    // The page left view; the chat model's change is followed only while shown.
    Q_INVOKABLE void onDisappear();
    Q_INVOKABLE void fetchSystemInfo();
    Q_INVOKABLE void testConnection();
    // Whether every provider in use that needs a key has one.
    Q_INVOKABLE bool hasRequiredKeys() const;
    Q_INVOKABLE void restartBackend();
    Q_INVOKABLE void checkAceStepStatus();
    Q_INVOKABLE void testAceStep();
    Q_INVOKABLE void installAceStep();
    Q_INVOKABLE void testRemoteServer();
    // Filled by the diffusion-model and model-list sections.
    Q_INVOKABLE void checkDiTModelStatuses() {}
    Q_INVOKABLE void loadAvailableModels() {}
    // "Save Settings": the store saved, then the confirmation.
    Q_INVOKABLE void saveSettings();
    // The model whose prompt the editor shows, and whether it is the extraction model.
    std::pair<QString, bool> promptEditorTargetModel() const;
    PromptTarget promptTarget() const {
        return engineerTarget_ ? PromptTarget::engineerModel : PromptTarget::chatModel;
    }
    // "Load Default": the target's stored prompt removed, the store saved.
    Q_INVOKABLE void loadDefaultPrompt();
    // "Save Custom Prompt": the editor's text stored for the target, or the
    // entry removed when it is blank or only the no-prompt sentence.
    Q_INVOKABLE void saveCustomPromptFromEditor();

    QStringList promptTargetEntries() const;
    bool advancedSettingsExpanded() const;
    // Written to the user defaults at once; the rest of the store is not saved.
    void setAdvancedSettingsExpanded(bool open);
    bool advancedIsCustom() const;
    bool customPromptIsActive() const;
    bool temperatureIsCustom() const;
    bool maxTokensIsCustom() const;
    bool topPIsCustom() const;
    // Each edit below is stored at once under the current chat model.
    bool useCustomSystemPrompt() const;
    void setUseCustomSystemPrompt(bool on);
    QString customSystemPrompt() const;
    void setCustomSystemPrompt(const QString& v);
    QString customPromptPlaceholder() const;
    double temperature() const;
    void setTemperature(double v);
    int maxTokens() const;
    // Clamped into 100...4000.
    void setMaxTokens(int v);
    double topP() const;
    void setTopP(double v);
    // The stepper: one step of 50 up (`by` 1) or down (-1), within the bounds.
    Q_INVOKABLE void stepMaxTokens(int by);
    // The number field's text, read as an integer of the system locale and
    // committed clamped; false (nothing committed) when it does not read.
    Q_INVOKABLE bool commitMaxTokensText(const QString& text);
    QString temperatureText() const;
    QString maxTokensText() const;
    QString topPText() const;
    QString temperatureDefaultText() const;
    QString maxTokensDefaultText() const;
    QString topPDefaultText() const;
    static QString fixedFontFamily();
    // "Reset to Defaults": the override off and the sampling values at the
    // chat model's defaults, stored; the prompt table is left alone.
    Q_INVOKABLE void resetAdvancedToDefaults();

  signals:
    void storesChanged();
    void showingSaveAlertChanged();
    void testingConnectionChanged();
    void testResultChanged();
    void systemInfoChanged();
    void testingAceStepChanged();
    void installingAceStepChanged();
    void aceStepStatusMessageChanged();
    void aceStepStatusChanged();
    void availableModelsChanged();
    void loadingModelsChanged();
    void modelLoadErrorChanged();
    void selectedPromptTargetChanged();
    void editedSystemPromptChanged();
    void testingRemoteServerChanged();
    void remoteServerTestResultChanged();
    void testingPublishServerChanged();
    void publishServerTestResultChanged();
    void ditModelStatusesChanged();
    void backendConnectedChanged();
    void allowAutoGenerationChanged();
    void canTestConnectionChanged();
    void advancedChanged();

  public:
    // Written by the checks' tasks (which hold the page weakly).
    void setTestResult(std::optional<QString> v);
    void setSystemInfo(backend::SystemInfo info);
    void setAceStepStatusMessage(std::optional<QString> v);
    void setAceStepStatus(bool installed, const QString& version);
    void setRemoteServerTestResult(std::optional<QString> v);
    // The busy counts: a flag reads true while any run of its check is under way.
    void adjustTestingConnection(int by);
    void adjustTestingAceStep(int by);
    void adjustInstallingAceStep(int by);
    void adjustTestingRemoteServer(int by);

  private:
    foundation::Scheduler& sched() const;
    void primaryModelChanged();
    void refillPromptEditor();
    void storeAdvanced();
    LLMModelDefaults currentDefaults() const;
    // Signals the test button's change against `before`; returns the new value.
    bool refreshCanTest(bool before);

    QPointer<LLMProviderSettings> settings_;
    QPointer<backend::BackendViewModel> backend_;
    foundation::Scheduler* scheduler_ = nullptr;
    QMetaObject::Connection settingsLinks_[16];
    QMetaObject::Connection backendLink_;
    bool shown_ = false;
    bool cachedCanTest_ = false;

    bool showingSaveAlert_ = false;
    int testingConnection_ = 0;
    std::optional<QString> testResult_;
    std::optional<backend::SystemInfo> systemInfo_;
    int testingAceStep_ = 0;
    int installingAceStep_ = 0;
    std::optional<QString> aceStepStatusMessage_;
    std::pair<bool, QString> aceStepStatus_{false, QString()};
    std::map<std::string, ModelInfo> availableModels_;
    bool loadingModels_ = false;
    std::optional<QString> modelLoadError_;
    bool engineerTarget_ = false;
    QString editedSystemPrompt_;
    int testingRemoteServer_ = 0;
    std::optional<QString> remoteServerTestResult_;
    bool testingPublishServer_ = false;
    std::optional<QString> publishServerTestResult_;
    std::map<std::string, bool> ditModelStatuses_;
    bool ditModelStatusesLoaded_ = false;
};

}  // namespace velkor::ai_settings
