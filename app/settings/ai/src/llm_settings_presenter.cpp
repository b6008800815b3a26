/*
 * Backs the settings page: it keeps the settings store and the back end, hands them on to the
 * presenters of the page's sections, and turns their changes into signals. setSettings() and
 * setBackend() do the rewiring: they drop the old links, pass the new object on, connect to it,
 * then signal and refresh. A changed field of the store arrives at storeFieldChanged(), and a
 * change in the downloads at the handler set in linkDownloads(). The system info fetch, the
 * connection test and the restart run as tasks that report back through the setters.
 */
#include "velkor/settings/ai/llm_settings_presenter.hpp"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaProperty>

#include <algorithm>

#include "busy_count.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/settings/ai/mcp_client_config.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/vantorel_routing.hpp"

namespace velkor::settings::ai {

namespace {

using backend::BackendViewModel;
using foundation::MainTask;
using Page = QPointer<LLMSettingsPresenter>;
using Bridge = QPointer<BackendViewModel>;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The providers that run without a key.
bool isKeyless(ai_settings::LLMProvider p) {
    // A provider added to the enum counts as needing a key until it is named here.
    return p == ai_settings::LLMProvider::mlxLocal || p == ai_settings::LLMProvider::ollama ||
           p == ai_settings::LLMProvider::lmStudio || p == ai_settings::LLMProvider::customOpenAI;
}

using Busy = BusyCount<LLMSettingsPresenter>;

// The checks are free functions so their tasks hold the page by a weak
// pointer only: a page that goes away cancels nothing and is written no more.

MainTask runSystemInfo(Page page, BackendViewModel::Call<backend::SystemInfo> call) {
    const auto reply = co_await call;
    if (!reply) {
        // A failure is only logged, so the page keeps whatever system info it had.
        foundation::log_line("[LLMSettings] Failed to fetch system info: " +
                             reply.error().description());
        co_return;
    }
    if (page) page->setSystemInfo(*reply);
}

MainTask runConnectionTest(Page page, BackendViewModel::Call<backend::LLMProviderInfo> call) {
    Busy busy(page, &LLMSettingsPresenter::adjustTestingConnection);
    const auto reply = co_await call;
    if (!page) co_return;
    if (reply)
        page->setTestResult("✓ Connected! Using " + text(reply->current) + " with " +
                            QString::number(reply->available.size()) + " provider(s) available");
    else {
        // Most descriptions end their sentence already: one stop, not two.
        QString why = text(reply.error().description());
        // A reason of "Timed out." gives "Connection failed: Timed out. Try saving and restarting
        // the backend first."
        if (why.endsWith('.')) why.chop(1);
        page->setTestResult("✗ Connection failed: " + why +
                            ". Try saving and restarting the backend first.");
    }
}

MainTask runRestart(Page page, Bridge bridge, BackendViewModel::Environment environment,
                    foundation::Scheduler* scheduler) {
    // The back end is started one second after the restart was asked for, and its status is read
    // half a second after that. The page is not needed for the start: if it has gone, the back end
    // still starts and just the report is dropped. The scheduler is a raw pointer used again after
    // the first wait, so it must outlive a pending restart.
    co_await foundation::delay(1.0, *scheduler);
    if (!bridge) co_return;
    bridge->start(environment);
    co_await foundation::delay(0.5, *scheduler);
    if (!bridge || !page) co_return;
    const QString status = bridge->statusMessage();
    if (status.contains("failed"))
        page->setTestResult("✗ Backend restart failed: " + status);
    else
        page->setTestResult("✓ Backend restarted successfully: " + status);
}


template <class T>
bool put(T& field, const T& value) {
    // The result tells a setter whether to signal. The field is written before the caller emits,
    // so a slot that reads the property back gets the new value.
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace


LLMSettingsPresenter::LLMSettingsPresenter(QObject* parent) : QObject(parent) {
    // Runs before a back end is set, so downloadsOf() has to yield a manager for a null one too;
    // setBackend() links again later.
    linkDownloads();
    // The publishing and extraction sections' fields are the store's: they move with it.
    connect(this, &LLMSettingsPresenter::sectionsChanged, &publishing_,
            &PublishingServerSectionPresenter::fieldsChanged);
    connect(this, &LLMSettingsPresenter::sectionsChanged, &extraction_,
            &ParameterExtractionSectionPresenter::fieldsChanged);
    // A new extraction model: an editor showing its prompt shows the new
    // one, and the back end restarts with it.
    connect(&extraction_, &ParameterExtractionSectionPresenter::modelChosen, this, [this] {
        advanced_.extractionModelMoved();
        restartBackend();
    });
}

LLMSettingsPresenter::~LLMSettingsPresenter() = default;

void LLMSettingsPresenter::setScheduler(foundation::Scheduler* scheduler) {
    scheduler_ = scheduler;
    publishing_.setScheduler(scheduler);
}

foundation::Scheduler& LLMSettingsPresenter::sched() const {
    return scheduler_ ? *scheduler_ : foundation::app_scheduler();
}

QObject* LLMSettingsPresenter::settingsObject() const {
    return settings_.data();
}

void LLMSettingsPresenter::setSettingsObject(QObject* settings) {
    // qobject_cast gives null for an object of another class, so passing one clears the store just
    // as passing null does.
    setSettings(qobject_cast<ai_settings::LLMProviderSettings*>(settings));
}

void LLMSettingsPresenter::setSettings(ai_settings::LLMProviderSettings* settings) {
    if (settings_ == settings) return;
    // Both answers are read from the old store, since they can no longer be had once settings_ is
    // replaced.
    const bool couldTest = canTestConnection();
    const bool wasAuto = allowAutoGeneration();
    // The old store's links go first, or its later changes would still reach this page.
    // Disconnecting a handle that was never connected does nothing.
    for (auto& c : settingsLinks_)
        disconnect(c);
    settings_ = settings;
    mlx_.setStores(settings_, backend_);
    extraction_.setSettings(settings_);
    route_.setSettings(settings_);
    mcp_.setSettings(settings_);
    publishing_.setSettings(settings_);
    advanced_.setSettings(settings_);
    if (settings_) {
        using S = ai_settings::LLMProviderSettings;
        settingsLinks_[0] = connect(settings_, &S::allowAutoGenerationChanged, this,
                                    &LLMSettingsPresenter::allowAutoGenerationChanged);
        // The test button follows the keys as they are typed, saved or not.
        auto keys = [this] {
            // When a key's signal arrives, the store already holds the new value, so the earlier
            // answer has to come from cachedCanTest_. That is why each refresh stores its result.
            cachedCanTest_ = refreshCanTest(cachedCanTest_);
        };
        settingsLinks_[1] = connect(settings_, &S::primaryProviderChanged, this, keys);
        settingsLinks_[2] = connect(settings_, &S::primaryAPIKeyChanged, this, keys);
        settingsLinks_[3] = connect(settings_, &S::fallbackProviderChanged, this, keys);
        settingsLinks_[4] = connect(settings_, &S::fallbackAPIKeyChanged, this, keys);
    }
    dit_.setStores(settings_, backend_);
    engine_.setStores(settings_, backend_);
    for (auto& c : routeLinks_)
        disconnect(c);
    routeLinks_.clear();
    // The slot is looked up by its text signature, so renaming storeFieldChanged or taking it out
    // of the slots breaks these links at run time and not when compiling.
    if (settings_) {
        // Every field of the store may move the route (provider, model,
        // endpoint, any key), so the card follows each one's change.
        const QMetaMethod refresh =
            metaObject()->method(metaObject()->indexOfSlot("storeFieldChanged()"));
        const QMetaObject* mo = settings_->metaObject();
        // propertyOffset() skips the properties inherited from base classes, such as QObject's
        // objectName. A property without a notify signal cannot be followed and is passed over.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
            if (const QMetaProperty prop = mo->property(i); prop.hasNotifySignal())
                routeLinks_.push_back(connect(settings_, prop.notifySignal(), this, refresh));
    }
    emit storesChanged();
    emit sectionsChanged();
    engine_.storeMoved();
    // The link made above reports only later changes, so a difference between the old store and
    // the new one has to be announced here.
    if (wasAuto != allowAutoGeneration()) emit allowAutoGenerationChanged();
    cachedCanTest_ = refreshCanTest(couldTest);
    mlx_.refreshLocalModels();
    route_.refreshRoute();
}

QObject* LLMSettingsPresenter::backendObject() const {
    return backend_.data();
}

void LLMSettingsPresenter::setBackendObject(QObject* backend) {
    setBackend(qobject_cast<BackendViewModel*>(backend));
}

void LLMSettingsPresenter::setBackend(BackendViewModel* backend) {
    if (backend_ == backend) return;
    const bool wasConnected = backendConnected();
    disconnect(backendLink_);
    backend_ = backend;
    mlx_.setStores(settings_, backend_);
    languageModels_.setBackend(backend_);
    dit_.setStores(settings_, backend_);
    engine_.setStores(settings_, backend_);
    if (backend_)
        backendLink_ = connect(backend_, &BackendViewModel::isConnectedChanged, this,
                               &LLMSettingsPresenter::backendConnectedChanged);
    emit storesChanged();
    if (wasConnected != backendConnected()) emit backendConnectedChanged();
    // The manager is found through the back end, so this link has to move with it; the refreshes
    // that follow then read the new manager.
    linkDownloads();
    mlx_.refreshLocalModels();
    // Just the rows are rebuilt, for the new manager's download marks; fetching the list is left
    // to loadAvailableModels().
    languageModels_.refreshAvailableRows();
    route_.refreshRoute();
}

backend::DownloadManager& LLMSettingsPresenter::downloads() const {
    return downloadsOf(backend_);
}

void LLMSettingsPresenter::linkDownloads() {
    // Dropping the old link first keeps a single manager feeding the handler, and keeps a repeated
    // call from connecting it twice.
    disconnect(downloadsLink_);
    downloadsLink_ = connect(&downloads(), &backend::DownloadManager::changed, this, [this] {
        mlx_.refreshLocalModels();
        languageModels_.downloadsMoved();
        route_.refreshRoute();
        dit_.downloadsMoved();
    });
}

QObject* LLMSettingsPresenter::publisherObject() const {
    return account_.publisher();
}

void LLMSettingsPresenter::setPublisherObject(QObject* store) {
    setPublisher(qobject_cast<publisher::PublisherStore*>(store));
}

void LLMSettingsPresenter::setPublisher(publisher::PublisherStore* store) {
    if (account_.publisher() == store) return;
    account_.setPublisher(store);
    emit storesChanged();
}

bool LLMSettingsPresenter::refreshCanTest(bool before) {
    // The answer is computed and not stored, so the caller passes in the one from before its
    // change and keeps the one returned.
    const bool now = canTestConnection();
    if (now != before) emit canTestConnectionChanged();
    return now;
}

// ---- fields

void LLMSettingsPresenter::setShowingSaveAlert(bool v) {
    if (put(showingSaveAlert_, v)) emit showingSaveAlertChanged();
}

void LLMSettingsPresenter::setTestResult(std::optional<QString> v) {
    if (put(testResult_, v)) emit testResultChanged();
}

void LLMSettingsPresenter::setSystemInfo(backend::SystemInfo info) {
    if (put(systemInfo_, std::optional(std::move(info)))) emit systemInfoChanged();
}


void LLMSettingsPresenter::adjustTestingConnection(int by) {
    // canTestConnection() depends on testingConnection(), so one step of the count can flip both:
    // with the keys in place, the first turns false as the second turns true.
    const bool was = testingConnection(), couldTest = canTestConnection();
    testingConnection_ += by;
    if (was != testingConnection()) emit testingConnectionChanged();
    cachedCanTest_ = refreshCanTest(couldTest);
}


QString LLMSettingsPresenter::memoryText() const {
    // Empty until system info has arrived; a total of 15.96 shows as "16.0GB RAM".
    return systemInfo_ ? QString::asprintf("%.1f", systemInfo_->totalRAM) + "GB RAM" : QString();
}

QString LLMSettingsPresenter::diskText() const {
    return systemInfo_ ? QString::asprintf("%.1f", systemInfo_->availableDisk) + "GB Free"
                       : QString();
}

bool LLMSettingsPresenter::diskLow() const {
    // Compares the unrounded figure, so 9.97 counts as low although diskText() shows "10.0GB
    // Free". Without system info the answer is false.
    return systemInfo_ && systemInfo_->availableDisk < 10.0;
}

QString LLMSettingsPresenter::architectureText() const {
    return systemInfo_ ? text(systemInfo_->architecture) : QString();
}

void LLMSettingsPresenter::storeFieldChanged() {
    // Reached through the links setSettings() makes to the store's notify signals. Sending
    // sectionsChanged also refreshes the publishing and extraction fields, which the constructor
    // tied to it.
    route_.refreshRoute();
    emit sectionsChanged();
    engine_.storeMoved();
}


// ---- what the page shows of the stores

bool LLMSettingsPresenter::backendConnected() const {
    return backend_ && backend_->isConnected();
}

QString LLMSettingsPresenter::backendStatusText() const {
    return backendConnected() ? QStringLiteral("Backend Connected")
                              : QStringLiteral("Backend Disconnected");
}

bool LLMSettingsPresenter::allowAutoGeneration() const {
    return settings_ && settings_->allowAutoGeneration();
}

void LLMSettingsPresenter::setAllowAutoGeneration(bool on) {
    // The change signal comes from the store through the link made in setSettings(), so none is
    // emitted here. This switch is saved at once and raises no alert, unlike saveSettings().
    if (!settings_ || settings_->allowAutoGeneration() == on) return;
    settings_->setAllowAutoGeneration(on);
    settings_->save();
}

QString LLMSettingsPresenter::modeSymbol() const {
    return allowAutoGeneration() ? QStringLiteral("bolt.fill") : QStringLiteral("hand.raised.fill");
}

QString LLMSettingsPresenter::modeText() const {
    return allowAutoGeneration()
               ? QStringLiteral("Automatic Mode: Vantorel generates music when appropriate")
               : QStringLiteral("Manual Mode: You control when to generate (Recommended)");
}

bool LLMSettingsPresenter::canTestConnection() const {
    return !testingConnection() && hasRequiredKeys();
}

QString LLMSettingsPresenter::testConnectionLabel() const {
    return testingConnection() ? QStringLiteral("Testing...") : QStringLiteral("Test Connection");
}

// ---- actions

void LLMSettingsPresenter::onAppear() {
    // Undone by onDisappear(). The rest runs again on each appearance, and the fetched replies
    // land later through the setters.
    advanced_.setShown(true);
    // A model fetched meanwhile by another tool shows from this drawing on.
    mlx_.refreshLocalModels();
    route_.refreshRoute();
    fetchSystemInfo();
    engine_.checkAceStepStatus();
    dit_.checkDiTModelStatuses();
    languageModels_.loadAvailableModels();
    advanced_.reload();
}

void LLMSettingsPresenter::onDisappear() {
    advanced_.setShown(false);
}

QString LLMSettingsPresenter::fixedFontFamily() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

void LLMSettingsPresenter::fetchSystemInfo() {
    if (!backend_) return;
    runSystemInfo(Page(this), backend_->getSystemInfo());
}

void LLMSettingsPresenter::testConnection() {
    if (!backend_) return;
    setTestResult(std::nullopt);
    // The call carries nothing from the store, so it tests the back end as it is running. That is
    // why the failure text advises saving and restarting first.
    runConnectionTest(Page(this), backend_->listLLMProviders());
}

bool LLMSettingsPresenter::hasRequiredKeys() const {
    // The primary provider must be keyless or have a key, and a fallback is held to the same rule
    // only when one is set. A keyless primary with no fallback passes; a primary with its key and
    // a keyed fallback with an empty one fails.
    if (!settings_) return false;
    if (!isKeyless(settings_->primaryProvider()) && settings_->primaryAPIKey().isEmpty())
        return false;
    const auto fallback = settings_->fallbackProvider();
    if (!fallback || isKeyless(*fallback)) return true;
    return !settings_->fallbackAPIKey().isEmpty();
}

void LLMSettingsPresenter::restartBackend() {
    if (!backend_ || !settings_) return;
    setTestResult(QStringLiteral("Restarting backend..."));
    // Built now: edits made while the restart waits are not part of it.
    auto environment = settings_->getEnvironmentVariables();
    backend_->resetRestartCount();
    // Stopped now, but started again only after the wait in runRestart(). Nothing is saved on the
    // way: the environment comes from the store as it stands, saved or not.
    backend_->stop();
    runRestart(Page(this), Bridge(backend_), std::move(environment), &sched());
}


void LLMSettingsPresenter::saveSettings() {
    if (!settings_) return;
    // Saving leaves the running back end alone; handing it the new values is the work of
    // restartBackend().
    settings_->save();
    setShowingSaveAlert(true);
}

}  // namespace velkor::settings::ai
