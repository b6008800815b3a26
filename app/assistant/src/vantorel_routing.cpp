/*
 * Decides which model may operate the app and words the choice, or the refusal, for the user. The
 * inputs() functions read the settings, the stored defaults and the model cache into one
 * VantorelRoutingInputs; route() then decides from that value alone, without touching disk or
 * settings. Its order is the assistant's own endpoint, the chat provider if remote and usable, the
 * selected local model, then the default local model. If none fits, refusal() explains why and
 * attaches two offers, whose texts come from title() and detail().
 */
#include "velkor/assistant/vantorel_routing.hpp"

#include <QDir>

#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_existence_probe.hpp"
#include "velkor/assistant/copilot_backend.hpp"

namespace velkor::assistant {

using foundation::trim_white;

std::string VantorelOperatorOffer::title() const {
    if (kind == Kind::downloadTheLocalModel) return "Download Qwen3 30B A3B";
    return "Connect a remote endpoint";
}

// approximateGigabytes appears only in the download text; the remote offer carries 0 there.
std::string VantorelOperatorOffer::detail() const {
    if (kind == Kind::downloadTheLocalModel)
        return "Settings \u203a LLM & Models, under MLX Models. About " +
               std::to_string(approximateGigabytes) +
               " GB to download and roughly 20 GB of memory while it runs, so it needs a "
               "computer with room for it. Nothing is fetched until you press it.";
    return "Settings \u203a Vantorel. Any OpenAI-compatible endpoint works: your own server, a "
           "gateway, or a cloud key. It uses no memory on this computer.";
}

// A refused route has no model to name, so it leaves the switch and returns the refusal's
// headline.
std::string VantorelOperatorRoute::summary() const {
    switch (kind) {
        case Kind::remote:
            return model + " \u2014 " +
                   (source.kind == VantorelRouteSource::Kind::copilotEndpoint
                        ? "Settings \u203a Vantorel"
                        : "Settings \u203a LLM & Models");
        case Kind::local:
            return model + " \u2014 on this computer";
        case Kind::refused:
            break;
    }
    return refusal.headline;
}

namespace VantorelCapabilities {
// The list holds a single id, the default operator model. An id added here becomes eligible in
// route(), but it must also be found in the cache.
const std::set<std::string>& operatorCapableLocalModels() {
    static const std::set<std::string> ids = {std::string(kDefaultOperatorModel)};
    return ids;
}
// Surrounding white space is ignored; an id outside the list counts as chat only.
Capability capability(std::string_view modelID) {
    return operatorCapableLocalModels().contains(trim_white(modelID)) ? Capability::operatesTheApp
                                                                      : Capability::chatOnly;
}
}  // namespace VantorelCapabilities

namespace VantorelLocalModelInventory {
// Follows the Hugging Face cache layout, where each slash of the id becomes two dashes:
// "mlx-community/abc" gives "models--mlx-community--abc". An empty home means the user's own.
QString cachePath(std::string_view id, const QString& home) {
    QString folder =
        QStringLiteral("models--") + QString::fromUtf8(id.data(), qsizetype(id.size()))
                                         .replace(QLatin1Char('/'), QStringLiteral("--"));
    const QString base = home.isEmpty() ? QDir::homePath() : home;
    return base + QStringLiteral("/.cache/huggingface/hub/") + folder;
}
bool isDownloaded(std::string_view id, const QString& home) {
    return library::FileExistenceProbe::shared().exists(cachePath(id, home));
}
// Looks up at most two models, the default and the selected one, rather than listing the cache.
// Ids go into the set trimmed.
std::set<std::string> routableDownloads(std::string_view selected, const QString& home) {
    std::set<std::string> out;
    const std::string def(VantorelCapabilities::kDefaultOperatorModel);
    if (isDownloaded(def, home)) out.insert(def);
    const std::string trimmed = trim_white(selected);
    // The default model was looked at already: no second check for it.
    if (!trimmed.empty() && trimmed != def && isDownloaded(trimmed, home)) out.insert(trimmed);
    return out;
}
}  // namespace VantorelLocalModelInventory

namespace VantorelRouter {

namespace {
// Strips spaces and tabs only; line breaks stay. A blank string has no first character to keep and
// returns empty.
std::string trim_spaces_tabs(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}
}  // namespace

// Providers served from an endpoint are judged by their address, which must not be blank; the
// others need a stored API key.
bool hasCredential(LLMProvider provider, const ai_settings::LLMProviderSettings& settings) {
    if (ai_settings::served_from_endpoint(provider))
        return !trim_spaces_tabs(settings.primaryEndpointURL().toStdString()).empty();
    return !settings.getAPIKey(provider).empty();
}

// The cache is consulted only when the chat provider is the local one. For other providers the set
// stays empty, so route() has no local model to fall back on.
VantorelRoutingInputs inputs(const ai_settings::LLMProviderSettings& settings,
                             bool copilotEndpointConfigured, const std::string& copilotModel,
                             const QString& home) {
    VantorelRoutingInputs in;
    in.chatProvider = settings.primaryProvider();
    in.chatModel = settings.primaryModel().toStdString();
    in.chatProviderHasCredential = hasCredential(in.chatProvider, settings);
    if (in.chatProvider == LLMProvider::mlxLocal)
        in.downloadedLocalModels =
            VantorelLocalModelInventory::routableDownloads(in.chatModel, home);
    in.copilotEndpointConfigured = copilotEndpointConfigured;
    in.copilotModel = copilotModel;
    return in;
}

// Starts from the settings' own inputs and overlays the agent's choices. An agent without a
// provider keeps the primary provider and its credential, and only the model may change.
VantorelRoutingInputs inputs(const chat::ChatAgent& agent,
                             const ai_settings::LLMProviderSettings& settings,
                             const QString& home) {
    const std::string copilotModel = foundation::app_defaults()
                                         .stringValue(VantorelConfig::kModelKey)
                                         .value_or(QString())
                                         .toStdString();
    VantorelRoutingInputs in = inputs(settings, VantorelConfig::isConfigured(), copilotModel, home);
    const std::string model = agent.resolvedModel(settings);
    if (!agent.provider) {
        // With the same model the first lookup still holds, so the cache is not checked again.
        if (model == in.chatModel) return in;
        in.chatModel = model;
        if (in.chatProvider == LLMProvider::mlxLocal)
            in.downloadedLocalModels = VantorelLocalModelInventory::routableDownloads(model, home);
        return in;
    }
    in.chatProvider = *agent.provider;
    in.chatModel = model;
    in.chatProviderHasCredential = hasCredential(in.chatProvider, settings);
    // Assigned in both cases: the set may still hold downloads found for a local primary provider,
    // and those must not carry over to an agent with a remote one.
    in.downloadedLocalModels = in.chatProvider == LLMProvider::mlxLocal
                                   ? VantorelLocalModelInventory::routableDownloads(model, home)
                                   : std::set<std::string>{};
    return in;
}

// The first match wins, so a configured assistant endpoint overrides the chat settings. The local
// provider is kept out of the credential test because its models must also pass the capability and
// download checks below.
VantorelOperatorRoute route(const VantorelRoutingInputs& in) {
    if (in.copilotEndpointConfigured)
        return VantorelOperatorRoute::remote(in.copilotModel,
                                             VantorelRouteSource::copilotEndpoint());
    if (in.chatProvider != LLMProvider::mlxLocal && in.chatProviderHasCredential)
        return VantorelOperatorRoute::remote(in.chatModel,
                                             VantorelRouteSource::chat(in.chatProvider));
    // The id is compared here as written, while the set holds trimmed ids. A default id with stray
    // spaces therefore misses this test and is caught by the next one.
    if (VantorelCapabilities::capability(in.chatModel) ==
            VantorelCapabilities::Capability::operatesTheApp &&
        in.downloadedLocalModels.contains(in.chatModel))
        return VantorelOperatorRoute::local(in.chatModel);
    const std::string def(VantorelCapabilities::kDefaultOperatorModel);
    // Covers a chat-only selection while the default model is on disk: the default operates
    // instead of a refusal.
    if (in.downloadedLocalModels.contains(def)) return VantorelOperatorRoute::local(def);
    return VantorelOperatorRoute::refused(refusal(in));
}

// Names the selected model by the part after its last slash, so "mlx-community/abc" reads "abc is
// a chat model". A blank selection gets its own clause.
VantorelOperatorRefusal refusal(const VantorelRoutingInputs& in) {
    const std::string model = trim_white(in.chatModel);
    std::string clause;
    if (model.empty()) {
        clause = "No model is selected";
    } else {
        const auto slash = model.rfind('/');
        clause =
            (slash == std::string::npos ? model : model.substr(slash + 1)) + " is a chat model";
    }
    VantorelOperatorRefusal r;
    r.headline = "Vantorel cannot operate the Studio";
    r.detail = "Vantorel drives every tool and every undoable action in this app. " + clause +
               ", and a chat model handed that surface invents tool names instead of running "
               "them \u2014 so the Studio would look broken rather than tell you why. Either "
               "route below fixes it.";
    // The remote offer comes first and needs no model or size; 17 is the gigabyte figure that
    // detail() prints for the download.
    r.offers = {{VantorelOperatorOffer::Kind::connectARemoteEndpoint, {}, 0},
                {VantorelOperatorOffer::Kind::downloadTheLocalModel,
                 std::string(VantorelCapabilities::kDefaultOperatorModel), 17}};
    return r;
}

}  // namespace VantorelRouter

}  // namespace velkor::assistant
