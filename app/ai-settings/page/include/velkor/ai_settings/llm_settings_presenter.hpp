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
    // Signals the test button's change against `before`; returns the new value.
    bool refreshCanTest(bool before);

    QPointer<LLMProviderSettings> settings_;
    QPointer<backend::BackendViewModel> backend_;
    foundation::Scheduler* scheduler_ = nullptr;
    QMetaObject::Connection settingsLinks_[6];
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
