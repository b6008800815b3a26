/*
 * Turns the state of an account model into the strings, flags and maps that a sign-in view reads,
 * and passes the view's actions back to that model. Free functions work out what to show for a
 * model resolution as a plain ResolutionFaces value, and resolutionMap flattens it for the view.
 * Most getters read the account at call time, so the presenter itself keeps little more than the
 * account, the showing flag, a cached override flag and the running refresh. Account signals end
 * in a single changed signal, after which the getters give new answers. The account may be absent,
 * so the getters test for it first.
 */
#include "velkor/account/orbanth_sign_in_section.hpp"

#include <QUrl>

#include <type_traits>
#include <variant>

#include "velkor/foundation/quoted.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/view/probe_outcome.hpp"

namespace velkor::account {

namespace VantorelConfig = assistant::VantorelConfig;

namespace {

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

std::string stored_endpoint() {
    return foundation::app_defaults().utf8Value(VantorelConfig::kEndpointKey);
}

}  // namespace

// Free wins over a price label, so a free model that also has a label shows just FREE. With
// neither, the bare name is returned, and an empty display name falls back to the id.
std::string menuLabel(const VantorelGatewayModel& model) {
    std::string label = model.displayName.empty() ? model.id : model.displayName;
    if (model.isFree) return label + " \u2014 FREE";
    if (model.priceLabel) return label + " \u2014 " + *model.priceLabel;
    return label;
}

std::string creditsText(double credits) {
    // QString's printf formats in the C locale.
    return QString::asprintf("Credits: $%.2f", credits).toStdString();
}

// The checks run in order of priority: a reconcile in progress hides an older resolution, a
// missing resolution returns the default-constructed faces, and otherwise the visit below fills
// them in by case. allModels feeds just the full menu of a chooser; the short candidate list comes
// from the resolution.
ResolutionFaces resolutionFaces(bool reconciling, const std::optional<VantorelModelResolution>& r,
                                const std::vector<VantorelGatewayModel>& allModels) {
    ResolutionFaces f;
    if (reconciling) {
        f.kind = ResolutionFaces::Kind::checking;
        f.text = "Checking which models your account serves\u2026";
        return f;
    }
    if (!r) return f;
    // Shared by the Ambiguous, NotServed and Unset cases, which differ in wording and candidates.
    // The candidates are taken by value, so the resolution being visited keeps its own list.
    auto chooser = [&](std::string headline, std::string detail,
                       std::vector<VantorelGatewayModel> candidates) {
        f.kind = ResolutionFaces::Kind::chooser;
        f.icon = "exclamationmark.triangle.fill";
        f.headline = std::move(headline);
        f.detail = std::move(detail);
        f.candidates = std::move(candidates);
        // An empty catalog gets no menu, so the title cannot read "All 0 models"; twelve models
        // give "All 12 models on your account".
        f.showMenu = !allModels.empty();
        if (f.showMenu) {
            f.menuTitle = "All " + std::to_string(allModels.size()) + " models on your account";
            for (const auto& m : allModels)
                f.menuItems.emplace_back(m.id, menuLabel(m));
        }
    };
    // There is no final else, so Served matches no branch and leaves the faces at their defaults:
    // a model that is already served needs no message. A new alternative would also compile and
    // show nothing until it gets a branch here.
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, VantorelModelResolution::Adopted>) {
                f.kind = ResolutionFaces::Kind::notice;
                f.icon = "arrow.triangle.2.circlepath";
                f.text = "Vantorel's model was " + foundation::quoted(c.from) +
                         "; your account serves it as " + foundation::quoted(c.to) +
                         ", so that is what is set now.";
            } else if constexpr (std::is_same_v<C, VantorelModelResolution::Ambiguous>) {
                chooser("Your account serves " + foundation::quoted(c.configured) +
                            " on more than one machine.",
                        "They are the same model with different routing, cost, and speed, so "
                        "Vantorel will not pick for you.",
                        c.candidates);
            } else if constexpr (std::is_same_v<C, VantorelModelResolution::NotServed>) {
                chooser("Your account does not serve " + foundation::quoted(c.configured) + ".",
                        "Vantorel is signed in and the gateway is reachable, but that model id "
                        "would fail on the first turn. Pick one your account actually offers:",
                        c.candidates);
            } else if constexpr (std::is_same_v<C, VantorelModelResolution::Unset>) {
                chooser("No model is set for Vantorel yet.", "Pick one your account serves:",
                        c.candidates);
            } else if constexpr (std::is_same_v<C, VantorelModelResolution::Undetermined>) {
                // A notice and not a chooser, because the resolver returns this case when the
                // model list is empty or cut short. Its reason is shown word for word.
                f.kind = ResolutionFaces::Kind::notice;
                f.icon = "questionmark.circle";
                f.text = c.reason;
            }
        },
        r->value);
    return f;
}

// Passing this as the context object ends the connection when the presenter is destroyed, so the
// lambda cannot run on a dead object.
OrbanthSignInSectionPresenter::OrbanthSignInSectionPresenter(QObject* parent) : QObject(parent) {
    // The Advanced form writes the endpoint without telling the account model.
    connect(&foundation::DefaultsChanges::shared(), &foundation::DefaultsChanges::changed, this,
            [this](const QString& key) {
                if (key == QLatin1String(VantorelConfig::kEndpointKey)) recomputeOverride();
            });
}

OrbanthSignInSectionPresenter::~OrbanthSignInSectionPresenter() {
    refresh_.cancel();
}

// The old account is disconnected and its refresh cancelled before the pointer changes, and the
// new one is wired up before anything is announced. An object of another type casts to null and so
// clears the account.
void OrbanthSignInSectionPresenter::setAccount(QObject* account) {
    auto* model = qobject_cast<OrbanthAccountModel*>(account);
    if (model == account_) return;
    // Null for signal and slot removes whatever connections run from the old account to this
    // presenter and leaves its other receivers alone. Without this the old account would keep
    // raising changed.
    if (account_) disconnect(account_, nullptr, this, nullptr);
    refresh_.cancel();
    account_ = model;
    if (model) {
        // Signal is joined straight to signal. A getter that starts to show another account
        // property needs that property's signal in this list, or the view will not learn that it
        // changed.
        for (auto signal :
             {&OrbanthAccountModel::busyChanged, &OrbanthAccountModel::userCodeChanged,
              &OrbanthAccountModel::verificationURLChanged, &OrbanthAccountModel::emailChanged,
              &OrbanthAccountModel::tierChanged, &OrbanthAccountModel::creditsChanged,
              &OrbanthAccountModel::errorChanged, &OrbanthAccountModel::probingChanged,
              &OrbanthAccountModel::reconcilingModelChanged,
              &OrbanthAccountModel::probeOutcomeChanged,
              &OrbanthAccountModel::modelResolutionChanged,
              &OrbanthAccountModel::servedModelsChanged})
            connect(model, signal, this, &OrbanthSignInSectionPresenter::changed);
        // Kept out of the list above because the cached override flag must be worked out again
        // first; recomputeOverride then emits changed itself.
        connect(model, &OrbanthAccountModel::signedInChanged, this,
                &OrbanthSignInSectionPresenter::recomputeOverride);
    }
    // Set before the signals go out, so a slot that reads the flag in response sees the value for
    // the new account.
    override_ = model && model->manualEndpointOverridesAccount();
    emit accountChanged();
    emit changed();
    // Swapping accounts while the section is visible does not go through setShowing, so the
    // refresh for the new account has to start here.
    if (showing_) startRefresh();
}

// Ties the status refresh to visibility. A repeated value is dropped, so showing the section twice
// does not restart a refresh that is under way.
void OrbanthSignInSectionPresenter::setShowing(bool showing) {
    if (showing == showing_) return;
    showing_ = showing;
    emit showingChanged();
    if (showing)
        startRefresh();
    else
        refresh_.cancel();
}

// Cancelling first keeps at most one refresh held. Storing the new task in refresh_ is what lets
// hiding, an account swap or the destructor stop it.
void OrbanthSignInSectionPresenter::startRefresh() {
    refresh_.cancel();
    if (account_) refresh_ = account_->refreshStatus();
}

void OrbanthSignInSectionPresenter::recomputeOverride() {
    override_ = account_ && account_->manualEndpointOverridesAccount();
    emit changed();
}

// Signed in is tested before the user code, so a code that is still set after sign-in does not
// hold the section in the waiting state.
QString OrbanthSignInSectionPresenter::body() const {
    if (!account_) return QStringLiteral("signedOut");
    if (account_->signedIn()) return QStringLiteral("signedIn");
    if (account_->userCode()) return QStringLiteral("waiting");
    return QStringLiteral("signedOut");
}

QString OrbanthSignInSectionPresenter::firstRow() const {
    if (!account_ || !account_->email()) return QStringLiteral("Signed in");
    return qtext(*account_->email());
}

QString OrbanthSignInSectionPresenter::tierText() const {
    if (!account_ || !account_->tier()) return {};
    return QStringLiteral("Tier: ") + qtext(*account_->tier());
}

// No known balance gives an empty string, while a balance of zero still gives "Credits: $0.00".
QString OrbanthSignInSectionPresenter::creditsLine() const {
    if (!account_ || !account_->credits()) return {};
    return qtext(creditsText(*account_->credits()));
}

QString OrbanthSignInSectionPresenter::pointedText() const {
    if (!account_) return {};
    return qtext("Vantorel is pointed at " + account_->urls().gatewayEndpoint() +
             ". While you are signed in this is the gateway in force; changing the Advanced "
             "endpoint below overrides it.");
}

QString OrbanthSignInSectionPresenter::overrideText() const {
    if (!account_) return {};
    return qtext("Vantorel is signed in with a key from your Orbanth Commander account, but it is "
             "sending that key to " +
             stored_endpoint() + " instead of " + account_->urls().gatewayEndpoint() +
             ". Those are different gateways and they take different kinds of key, so the "
             "request will be refused.");
}

QString OrbanthSignInSectionPresenter::userCode() const {
    return account_ && account_->userCode() ? qtext(*account_->userCode()) : QString();
}

// openSignInPage repeats this same test, so what is offered and what opens cannot disagree.
bool OrbanthSignInSectionPresenter::showOpenPage() const {
    return account_ && account_->verificationURL() &&
           isOpenableVerificationURL(*account_->verificationURL());
}

QString OrbanthSignInSectionPresenter::error() const {
    return account_ && account_->error() ? qtext(*account_->error()) : QString();
}

// This is a hint for the view; signIn does not check it and passes the call on regardless.
bool OrbanthSignInSectionPresenter::signInEnabled() const {
    return account_ && !account_->busy();
}

bool OrbanthSignInSectionPresenter::testEnabled() const {
    return account_ && !account_->probing();
}

bool OrbanthSignInSectionPresenter::probing() const {
    return account_ && account_->probing();
}

QVariantMap OrbanthSignInSectionPresenter::outcome() const {
    if (!account_) return {};
    return assistant::view::probeOutcomeMap(account_->probeOutcome());
}

ResolutionFaces OrbanthSignInSectionPresenter::faces() const {
    if (!account_) return {};
    return resolutionFaces(account_->reconcilingModel(), account_->modelResolution(),
                           account_->servedModels());
}

QVariantMap OrbanthSignInSectionPresenter::resolution() const {
    return resolutionMap(faces());
}

QVariantMap resolutionMap(const ResolutionFaces& f) {
    // Indexed by the numeric value of Kind, so the order here must match the enum, and a new kind
    // needs a new entry.
    static const char* kinds[] = {"nothing", "checking", "notice", "chooser"};
    QVariantList candidates;
    for (const auto& m : f.candidates)
        candidates.push_back(QVariantMap{
            {"id", qtext(m.id)},
            {"isFree", m.isFree},
            {"priceLabel", m.priceLabel ? qtext(*m.priceLabel) : QString()}});
    QVariantList items;
    for (const auto& [id, label] : f.menuItems)
        items.push_back(QVariantMap{{"id", qtext(id)}, {"label", qtext(label)}});
    // The same keys are written for each kind, with empty values where a kind has no use for them,
    // so the reader need not test whether a key exists.
    return {{"kind", QString::fromLatin1(kinds[int(f.kind)])},
            {"icon", qtext(f.icon)},
            {"text", qtext(f.text)},
            {"headline", qtext(f.headline)},
            {"detail", qtext(f.detail)},
            {"candidates", candidates},
            {"showMenu", f.showMenu},
            {"menuTitle", qtext(f.menuTitle)},
            {"menuItems", items}};
}

void OrbanthSignInSectionPresenter::signIn() {
    if (account_) account_->startSignIn();
}
void OrbanthSignInSectionPresenter::cancel() {
    if (account_) account_->cancel();
}
// The check is made again at the time of the call, and it also guarantees that the account and the
// URL exist before both are dereferenced.
void OrbanthSignInSectionPresenter::openSignInPage() {
    // Only the https page the sign-in accepts is offered, so only it opens.
    if (showOpenPage())
        foundation::openUrl(QUrl(qtext(*account_->verificationURL()), QUrl::StrictMode));
}
void OrbanthSignInSectionPresenter::useAccountGateway() {
    if (account_) account_->useAccountGateway();
}
void OrbanthSignInSectionPresenter::select(const QString& id) {
    if (account_) account_->selectModel(id.toStdString());
}
void OrbanthSignInSectionPresenter::testConnection() {
    if (account_) account_->runProbe();
}
void OrbanthSignInSectionPresenter::signOut() {
    if (account_) account_->signOut();
}

}  // namespace velkor::account
