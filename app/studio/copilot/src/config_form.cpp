#include "velkor/studio/copilot/config_form.hpp"

#include <utility>

#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/assistant/copilot_backend.hpp"

namespace velkor::studio {

using namespace assistant;

namespace {
void store(const char* key, const std::string& text) {
    foundation::app_defaults().setValue(QString::fromLatin1(key), QString::fromStdString(text));
}

// Whether a key is stored is the keychain's, not a form's: a key saved or
// removed in any form (or anywhere else) shows in every open one at once.
template <typename Form>
void follow_keychain(Form* form, bool& keyPresent, foundation::StudioKeychainItem& (*item)()) {
    QObject::connect(&foundation::NotificationCenter::shared(),
                     &foundation::NotificationCenter::posted, form,
                     [form, &keyPresent, item](const QString& name) {
                         if (name != QLatin1String(foundation::notification::keychainItemChanged))
                             return;
                         const bool now = item().knownValue().has_value();
                         if (now == keyPresent) return;
                         keyPresent = now;
                         emit form->changed();
                     });
}
}  // namespace

VantorelConfigFormPresenter::VantorelConfigFormPresenter(HttpSeam seam, QObject* parent)
    : QObject(parent),
      seam_(std::move(seam)),
      keyPresent_(VantorelKeychain::item().knownValue().has_value()) {
    follow_keychain(this, keyPresent_, &VantorelKeychain::item);
}

VantorelConfigFormPresenter::~VantorelConfigFormPresenter() {
    flashTask_.cancel();
    probeTask_.cancel();
}

std::string VantorelConfigFormPresenter::endpoint() const {
    return foundation::app_defaults().utf8Value(VantorelConfig::kEndpointKey);
}
void VantorelConfigFormPresenter::setEndpoint(const std::string& text) {
    store(VantorelConfig::kEndpointKey, text);
    emit changed();
}
std::string VantorelConfigFormPresenter::model() const {
    return foundation::app_defaults().utf8Value(VantorelConfig::kModelKey);
}
void VantorelConfigFormPresenter::setModel(const std::string& text) {
    store(VantorelConfig::kModelKey, text);
    emit changed();
}
void VantorelConfigFormPresenter::setApiKey(std::string key) {
    apiKey_ = std::move(key);
    emit changed();
}
std::string VantorelConfigFormPresenter::keyPrompt() const {
    return keyPresent_ ? kKeyStoredPrompt : kKeyOptionalPrompt;
}

void storeVantorelFields() {
    auto& defaults = foundation::app_defaults();
    store(VantorelConfig::kEndpointKey,
          foundation::trim_white(defaults.utf8Value(VantorelConfig::kEndpointKey)));
    store(VantorelConfig::kModelKey,
          foundation::trim_white(defaults.utf8Value(VantorelConfig::kModelKey)));
}

KeyringWrites::KeyringWrites() = default;

KeyringWrites::~KeyringWrites() {
    // Answers still on their way find nobody to tell.
    state_->gone = true;
    task_.cancel();
}

void KeyringWrites::save(foundation::StudioKeychainItem& item, const std::string& key,
                         Landed landed) {
    begin(item.setLater(key), false, std::move(landed));
}

void KeyringWrites::remove(foundation::StudioKeychainItem& item, Landed landed) {
    begin(item.deleteLater(), true, std::move(landed));
}

void KeyringWrites::overtake() {
    if (state_->saving && state_->removal) return;
    ++state_->asked;
    state_->saving = false;
}

void KeyringWrites::begin(QFuture<bool> answer, bool removal, Landed landed) {
    ++state_->asked;
    state_->saving = true;
    state_->removal = removal;
    task_ = await(state_, std::move(answer), std::move(landed));
}

foundation::MainTask KeyringWrites::await(std::shared_ptr<State> state, QFuture<bool> answer,
                                          Landed landed) {
    const std::uint64_t mine = state->asked;
    const bool agreed = co_await answer;
    if (state->gone || mine != state->asked) co_return;
    state->saving = false;
    landed(agreed);
}

void VantorelConfigFormPresenter::commit() {
    // The endpoint and model are stored at once; a typed key goes to the
    // keyring without waiting for it, and a later Save wins over this one.
    const std::string key = foundation::trim_white(apiKey_);
    storeVantorelFields();
    if (key.empty()) {
        keyWrites_.overtake();
        // A removal still waiting stays the last write: the test follows it,
        // or it would send the key being removed.
        probeAfterRemoval_ = keyWrites_.saving();
        saved();
        return;
    }
    probeAfterRemoval_ = false;
    keyWrites_.save(VantorelKeychain::item(), key, [this, key](bool stored) {
        // A failed write keeps the typed key in the field and tells the truth
        // about the store; a key typed meanwhile stays.
        keyPresent_ = stored || VantorelKeychain::item().knownValue().has_value();
        if (stored && KeyringWrites::stillTyped(apiKey_, key)) apiKey_.clear();
        saved();
    });
    emit changed();
}

void VantorelConfigFormPresenter::saved() {
    flashTask_.cancel();
    savedFlash_ = true;
    flashTask_ = flash();
    emit changed();
    if (!probeAfterRemoval_) runProbe();
}

foundation::MainTask VantorelConfigFormPresenter::flash() {
    // Owned weakly: a form gone before the wait ends is not touched.
    co_await foundation::delay(kSavedFlashSeconds,
                               seam_.scheduler ? *seam_.scheduler : foundation::app_scheduler());
    savedFlash_ = false;
    emit changed();
}

void VantorelConfigFormPresenter::runProbe() {
    if (probing_) return;
    probing_ = true;
    probeOutcome_.reset();
    ++probesStarted_;
    emit changed();
    probeTask_ = probe(foundation::trim_white(endpoint()), foundation::trim_white(model()));
}

foundation::MainTask VantorelConfigFormPresenter::probe(std::string endpoint, std::string model) {
    // Probing shows while a locked keyring has not answered yet.
    const std::optional<std::string> key = co_await VantorelKeychain::item().valueLater();
    QFuture<VantorelProbeOutcome> run = VantorelConnectionProbe::run(endpoint, model, key, seam_);
    VantorelProbeOutcome outcome = co_await run;
    probeOutcome_ = std::move(outcome);
    probing_ = false;
    emit changed();
}

void VantorelConfigFormPresenter::removeKey() {
    // The keyring answers later (a locked one asks first): the removal wins
    // over a Save still waiting, and a later Save wins over it.
    probeAfterRemoval_ = false;
    const std::string typed = apiKey_;
    keyWrites_.remove(VantorelKeychain::item(), [this, typed](bool removed) {
        // A refusal leaves the key stored, and the form says so.
        if (removed) keyPresent_ = false;
        // A key typed since the click stays.
        if (removed && apiKey_ == typed) apiKey_.clear();
        emit changed();
        if (std::exchange(probeAfterRemoval_, false)) runProbe();
    });
    emit changed();
}

TarvixSettingsSectionPresenter::~TarvixSettingsSectionPresenter() = default;

TarvixSettingsSectionPresenter::TarvixSettingsSectionPresenter(HttpSeam seam, QObject* parent)
    : QObject(parent),
      catalog_(std::move(seam)),
      base_(TarvixConfig::base()),
      keyPresent_(TarvixKeychain::item().knownValue().has_value()) {
    follow_keychain(this, keyPresent_, &TarvixKeychain::item);
    connect(&catalog_, &TarvixAgentCatalog::changed, this,
            &TarvixSettingsSectionPresenter::changed);
}

void TarvixSettingsSectionPresenter::setBase(std::string b) {
    base_ = std::move(b);
    emit changed();
}
void TarvixSettingsSectionPresenter::setApiKey(std::string key) {
    apiKey_ = std::move(key);
    emit changed();
}
std::string TarvixSettingsSectionPresenter::keyPrompt() const {
    return keyPresent_ ? kKeyStoredPrompt : "Tarvix-minted key (name it velkor-studio)";
}
std::string TarvixSettingsSectionPresenter::basePrompt() const {
    return TarvixConfig::defaultBase();
}

void TarvixSettingsSectionPresenter::commitBase() {
    store(TarvixConfig::kBaseKey, foundation::trim_white(base_));
}

void TarvixSettingsSectionPresenter::saveKey() {
    commitBase();
    const std::string key = foundation::trim_white(apiKey_);
    if (key.empty()) {
        keyWrites_.overtake();
        emit changed();
        // A removal still waiting refreshes the agents once it has landed.
        if (!keyWrites_.saving()) catalog_.refresh();
        return;
    }
    // The keyring answers later (a locked one asks first); a later Save wins.
    keyWrites_.save(TarvixKeychain::item(), key, [this, key](bool stored) {
        keyPresent_ = stored || TarvixKeychain::item().knownValue().has_value();
        if (stored && KeyringWrites::stillTyped(apiKey_, key)) apiKey_.clear();
        emit changed();
        catalog_.refresh();
    });
    emit changed();
}

void TarvixSettingsSectionPresenter::removeKey() {
    // As the endpoint form's: nothing waits on the keyring, the last write wins.
    const std::string typed = apiKey_;
    keyWrites_.remove(TarvixKeychain::item(), [this, typed](bool removed) {
        if (removed) keyPresent_ = false;
        if (removed && apiKey_ == typed) apiKey_.clear();
        emit changed();
        catalog_.refresh();
    });
    emit changed();
}

void TarvixSettingsSectionPresenter::refreshAgents() {
    if (keyPresent_) catalog_.refresh();
}

TarvixSettingsSectionPresenter::Status TarvixSettingsSectionPresenter::status() const {
    using K = Status::Kind;
    if (keyWrites_.saving()) return {K::saving, "Saving key\u2026"};
    if (catalog_.loading()) return {K::loading, "Loading agents\u2026"};
    if (!keyPresent_) return {K::notConfigured, "Not configured - no Tarvix key."};
    if (catalog_.error()) return {K::error, *catalog_.error()};
    if (!catalog_.agents().empty())
        return {K::agents, std::to_string(catalog_.agents().size()) + " Tarvix agent(s):"};
    return {K::nothing, {}};
}

std::optional<std::string> TarvixSettingsSectionPresenter::descriptionLine(const TarvixAgent& a) {
    if (!a.description || a.description->empty()) return std::nullopt;
    return "\u2014 " + *a.description;
}

}  // namespace velkor::studio
