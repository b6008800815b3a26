#pragma once
// The AI settings page's state and actions ("LLM & Models" in the settings
// window): the page's own fields, the texts the page shows, and the checks
// that talk to the back end (chat connection, restart with the settings as
// they stand, system information, the generation engine's test and install,
// the self-hosted server's test). Each check is a task on the GUI thread that
// holds the page weakly: leaving the page cancels none, a check that ends
// after the page went writes nothing. GUI thread only.

#include <QObject>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/backend/backend_calls.hpp"
#include "velkor/generation/models/generation_model_store.hpp"
#include "velkor/settings/ai/account_section.hpp"
#include "velkor/settings/ai/advanced_settings_group.hpp"
#include "velkor/settings/ai/dit_models_card.hpp"
#include "velkor/settings/ai/generation_engine_section.hpp"
#include "velkor/settings/ai/language_models_section.hpp"
#include "velkor/settings/ai/local_models.hpp"
#include "velkor/settings/ai/mcp_integration_card.hpp"
#include "velkor/settings/ai/mlx_models_section.hpp"
#include "velkor/settings/ai/model_rows.hpp"
#include "velkor/settings/ai/parameter_extraction_section.hpp"
#include "velkor/settings/ai/publishing_server_section.hpp"
#include "velkor/settings/ai/vantorel_route_card.hpp"

namespace velkor::foundation {
class Scheduler;
}
namespace velkor::backend {
class BackendViewModel;
class DownloadManager;
}

namespace velkor::publisher {
class PublisherStore;
}

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::settings::ai {

class LLMSettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's stores, set by the window.
    Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY storesChanged
                   FINAL)
    Q_PROPERTY(
        QObject* backend READ backendObject WRITE setBackendObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* publisherStore READ publisherObject WRITE setPublisherObject NOTIFY
                   storesChanged FINAL)
    // The sections with presenters of their own, made with the page.
    Q_PROPERTY(velkor::settings::ai::AccountSectionPresenter* account READ account CONSTANT FINAL)
    Q_PROPERTY(velkor::settings::ai::PublishingServerSectionPresenter* publishing READ publishing
                   CONSTANT FINAL)
    Q_PROPERTY(
        velkor::settings::ai::AdvancedSettingsPresenter* advanced READ advanced CONSTANT FINAL)
    Q_PROPERTY(velkor::settings::ai::MlxModelsSectionPresenter* mlx READ mlx CONSTANT FINAL)
    Q_PROPERTY(velkor::settings::ai::DiTModelsCardPresenter* dit READ dit CONSTANT FINAL)
    Q_PROPERTY(
        velkor::settings::ai::GenerationEngineSectionPresenter* engine READ engine CONSTANT FINAL)
    Q_PROPERTY(velkor::settings::ai::LanguageModelsSectionPresenter* languageModels READ
                   languageModels CONSTANT FINAL)
    Q_PROPERTY(velkor::settings::ai::ParameterExtractionSectionPresenter* extraction READ extraction
                   CONSTANT FINAL)
    Q_PROPERTY(velkor::settings::ai::VantorelRouteCardPresenter* route READ route CONSTANT FINAL)
    Q_PROPERTY(velkor::settings::ai::McpIntegrationCardPresenter* mcp READ mcp CONSTANT FINAL)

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
    // "Primary Model", "Parameter Extraction" and "Fallback Model (Optional)":
    // the store's fields they show and edit, and the menus' entries. Editing
    // a field here changes the store only; nothing saves or logs it.
    Q_PROPERTY(QVariantList providerEntries READ providerEntries CONSTANT FINAL)
    Q_PROPERTY(QString primaryProvider READ primaryProviderRaw NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(QString primaryModel READ primaryModel WRITE setPrimaryModelText NOTIFY sectionsChanged
                   FINAL)
    Q_PROPERTY(QString primaryEndpointURL READ primaryEndpointURL WRITE setPrimaryEndpointURL NOTIFY
                   sectionsChanged FINAL)
    Q_PROPERTY(QString primaryAPIKey READ primaryAPIKey WRITE setPrimaryAPIKey NOTIFY sectionsChanged
                   FINAL)
    // The endpoint's stored key is being read for the field (a locked keyring).
    Q_PROPERTY(bool primaryKeyReading READ primaryKeyReading NOTIFY primaryKeyReadingChanged FINAL)
    Q_PROPERTY(QString primaryModelDescription READ primaryModelDescription NOTIFY sectionsChanged
                   FINAL)
    Q_PROPERTY(QString primaryCapabilityNote READ primaryCapabilityNote NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(bool fallbackEnabled READ fallbackEnabled WRITE setFallbackEnabled NOTIFY
                   sectionsChanged FINAL)
    // The fallback provider, "openrouter" while there is none.
    Q_PROPERTY(QString fallbackProvider READ fallbackProviderRaw NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(QString fallbackModel READ fallbackModel WRITE setFallbackModelText NOTIFY
                   sectionsChanged FINAL)
    Q_PROPERTY(QString fallbackEndpointURL READ fallbackEndpointURL WRITE setFallbackEndpointURL
                   NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(QString fallbackAPIKey READ fallbackAPIKey WRITE setFallbackAPIKey NOTIFY
                   sectionsChanged FINAL)
    Q_PROPERTY(QString fallbackModelDescription READ fallbackModelDescription NOTIFY sectionsChanged
                   FINAL)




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

    explicit LLMSettingsPresenter(QObject* parent = nullptr);
    ~LLMSettingsPresenter() override;

    QObject* settingsObject() const;
    void setSettingsObject(QObject* settings);
    void setSettings(ai_settings::LLMProviderSettings* settings);
    QObject* backendObject() const;
    void setBackendObject(QObject* backend);
    void setBackend(backend::BackendViewModel* backend);
    QObject* publisherObject() const;
    void setPublisherObject(QObject* store);
    void setPublisher(publisher::PublisherStore* store);
    AccountSectionPresenter* account() { return &account_; }
    PublishingServerSectionPresenter* publishing() { return &publishing_; }
    AdvancedSettingsPresenter* advanced() { return &advanced_; }
    MlxModelsSectionPresenter* mlx() { return &mlx_; }
    DiTModelsCardPresenter* dit() { return &dit_; }
    GenerationEngineSectionPresenter* engine() { return &engine_; }
    LanguageModelsSectionPresenter* languageModels() { return &languageModels_; }
    ParameterExtractionSectionPresenter* extraction() { return &extraction_; }
    VantorelRouteCardPresenter* route() { return &route_; }
    McpIntegrationCardPresenter* mcp() { return &mcp_; }
    // The restart's two delays and the sections' checks run here; null: the
    // process-wide scheduler.
    void setScheduler(foundation::Scheduler* scheduler);

    bool showingSaveAlert() const { return showingSaveAlert_; }
    void setShowingSaveAlert(bool v);
    bool testingConnection() const { return testingConnection_ > 0; }
    bool primaryKeyReading() const { return endpointKeyRead_.has_value(); }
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

    // The bridge's download manager, else the shared one.
    backend::DownloadManager& downloads() const;

    QVariantList providerEntries() const;
    QString primaryProviderRaw() const;
    QString primaryModel() const;
    void setPrimaryModelText(const QString& v);
    QString primaryEndpointURL() const;
    void setPrimaryEndpointURL(const QString& v);
    QString primaryAPIKey() const;
    void setPrimaryAPIKey(const QString& v);
    QString primaryModelDescription() const;
    QString primaryCapabilityNote() const;
    bool fallbackEnabled() const;
    QString fallbackProviderRaw() const;
    QString fallbackModel() const;
    void setFallbackModelText(const QString& v);
    QString fallbackEndpointURL() const;
    void setFallbackEndpointURL(const QString& v);
    QString fallbackAPIKey() const;
    void setFallbackAPIKey(const QString& v);
    QString fallbackModelDescription() const;

    // The sections' faces of a provider (its raw value).
    Q_INVOKABLE QString providerLabel(const QString& provider) const;
    Q_INVOKABLE QVariantMap providerCard(const QString& provider) const;
    Q_INVOKABLE QString connectionKindOf(const QString& provider) const;
    Q_INVOKABLE QString keyHintOf(const QString& provider) const;
    // {"id", "displayName", "description"} per preset, in menu order.
    Q_INVOKABLE QVariantList presetEntries(const QString& provider) const;
    // The preset's row in the menu, -1 when the id is none of them.
    Q_INVOKABLE int presetIndex(const QString& provider, const QString& id) const;
    Q_INVOKABLE int providerIndex(const QString& provider) const;

    // The handlers of the user's choices; loading the page or rebuilding a
    // section runs none of them.
    Q_INVOKABLE void changePrimaryProvider(const QString& provider);
    void changePrimaryProvider(ai_settings::LLMProvider p);
    Q_INVOKABLE void changeFallbackProvider(const QString& provider);
    void changeFallbackProvider(ai_settings::LLMProvider p);
    void setFallbackEnabled(bool on);
    // A model menu's choice: written to the role's field ("primary" or
    // "fallback"), then the local model's unload rule.
    Q_INVOKABLE void pickModel(const QString& role, const QString& id);
    // Asks the back end to unload the local model when `provider` is the
    // local one and a set model gives way to another.
    void changeModelSelection(ai_settings::LLMProvider provider, const QString& old,
                              const QString& now);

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
    // "Save Settings": the store saved, then the confirmation.
    Q_INVOKABLE void saveSettings();
    // The editors' and the values' font, the system's fixed font, for the sections.
    static QString fixedFontFamily();

  public slots:
    // A field of the store moved: the route and the sections follow.
    void storeFieldChanged();

  signals:
    void storesChanged();
    void showingSaveAlertChanged();
    void testingConnectionChanged();
    void testResultChanged();
    void systemInfoChanged();
    void backendConnectedChanged();
    void allowAutoGenerationChanged();
    void canTestConnectionChanged();
    void sectionsChanged();
    void primaryKeyReadingChanged();

  public:
    // Written by the checks' tasks (which hold the page weakly).
    void setTestResult(std::optional<QString> v);
    void setSystemInfo(backend::SystemInfo info);
    // The busy counts: a flag reads true while any run of its check is under way.
    void adjustTestingConnection(int by);

  private:
    foundation::Scheduler& sched() const;
    // Signals the test button's change against `before`; returns the new value.
    bool refreshCanTest(bool before);
    // The download manager's links, made again when the bridge changes.
    void linkDownloads();
    // The diffusion models looked up again; true when the findings changed.
    // The endpoint's stored key into the primary field once the keyring
    // answers, unless a key was typed or another provider chosen meanwhile.
    void readEndpointKeyLater();
    void dropEndpointKeyRead();

    QPointer<ai_settings::LLMProviderSettings> settings_;
    // The read under way, by number: a newer one, or a drop, makes its answer stale.
    std::optional<std::uint64_t> endpointKeyRead_;
    std::uint64_t endpointKeyReads_ = 0;
    QPointer<backend::BackendViewModel> backend_;
    foundation::Scheduler* scheduler_ = nullptr;
    QMetaObject::Connection settingsLinks_[6];
    QMetaObject::Connection backendLink_;
    std::vector<QMetaObject::Connection> routeLinks_;
    QMetaObject::Connection downloadsLink_;
    bool cachedCanTest_ = false;

    bool showingSaveAlert_ = false;
    int testingConnection_ = 0;
    std::optional<QString> testResult_;
    std::optional<backend::SystemInfo> systemInfo_;
    AccountSectionPresenter account_;
    AdvancedSettingsPresenter advanced_;
    MlxModelsSectionPresenter mlx_;
    DiTModelsCardPresenter dit_;
    GenerationEngineSectionPresenter engine_;
    LanguageModelsSectionPresenter languageModels_;
    ParameterExtractionSectionPresenter extraction_;
    VantorelRouteCardPresenter route_;
    McpIntegrationCardPresenter mcp_;
    PublishingServerSectionPresenter publishing_;
};

}  // namespace velkor::settings::ai
