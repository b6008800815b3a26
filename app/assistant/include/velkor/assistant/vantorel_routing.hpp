#pragma once
// Where the assistant's model would run: the assistant's own endpoint, a
// chat provider that can be reached, a downloaded local model that can call
// tools, or a refusal with a reason and two ways out. A pure decision over a
// snapshot of the settings plus a look at the local model cache; it sends
// nothing and changes no setting.

#include <QString>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/chat/chat_agent.hpp"

namespace velkor::assistant {

using ai_settings::LLMProvider;

struct VantorelRoutingInputs {
    bool copilotEndpointConfigured = false;
    std::string copilotModel;
    LLMProvider chatProvider = LLMProvider::mlxLocal;
    std::string chatModel;
    bool chatProviderHasCredential = false;
    std::set<std::string> downloadedLocalModels;
    bool operator==(const VantorelRoutingInputs&) const = default;
};

struct VantorelRouteSource {
    enum class Kind { chatProvider, copilotEndpoint };
    Kind kind = Kind::copilotEndpoint;
    LLMProvider provider = LLMProvider::mlxLocal;  // chatProvider

    static VantorelRouteSource chat(LLMProvider p) { return {Kind::chatProvider, p}; }
    static VantorelRouteSource copilotEndpoint() { return {Kind::copilotEndpoint, {}}; }
    bool operator==(const VantorelRouteSource&) const = default;
};

struct VantorelOperatorOffer {
    enum class Kind { downloadTheLocalModel, connectARemoteEndpoint };
    Kind kind = Kind::connectARemoteEndpoint;
    std::string id;                // downloadTheLocalModel
    int approximateGigabytes = 0;  // downloadTheLocalModel

    std::string title() const;
    std::string detail() const;
    bool operator==(const VantorelOperatorOffer&) const = default;
};

struct VantorelOperatorRefusal {
    std::string headline;
    std::string detail;
    std::vector<VantorelOperatorOffer> offers;
    bool operator==(const VantorelOperatorRefusal&) const = default;
};

struct VantorelOperatorRoute {
    enum class Kind { remote, local, refused };
    Kind kind = Kind::refused;
    std::string model;           // remote, local
    VantorelRouteSource source;  // remote
    VantorelOperatorRefusal refusal;

    static VantorelOperatorRoute remote(std::string m, VantorelRouteSource s) {
        return {Kind::remote, std::move(m), s, {}};
    }
    static VantorelOperatorRoute local(std::string m) {
        return {Kind::local, std::move(m), {}, {}};
    }
    static VantorelOperatorRoute refused(VantorelOperatorRefusal r) {
        return {Kind::refused, {}, {}, std::move(r)};
    }
    std::string summary() const;
    bool operator==(const VantorelOperatorRoute&) const = default;
};

namespace VantorelCapabilities {
inline constexpr std::string_view kDefaultOperatorModel =
    "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit";
enum class Capability { operatesTheApp, chatOnly };
const std::set<std::string>& operatorCapableLocalModels();
Capability capability(std::string_view modelID);
}  // namespace VantorelCapabilities

// What is downloaded, by looking into the Hugging Face hub cache of the home
// folder (the user's own when `home` is empty). One existence check per id.
namespace VantorelLocalModelInventory {
QString cachePath(std::string_view id, const QString& home = {});
bool isDownloaded(std::string_view id, const QString& home = {});
std::set<std::string> routableDownloads(std::string_view selected, const QString& home = {});
}  // namespace VantorelLocalModelInventory

namespace VantorelRouter {
VantorelRoutingInputs inputs(const ai_settings::LLMProviderSettings& settings,
                             bool copilotEndpointConfigured, const std::string& copilotModel,
                             const QString& home = {});
// The agent's own provider and model where it has them; the assistant's
// endpoint and model from the process-wide settings.
VantorelRoutingInputs inputs(const chat::ChatAgent& agent,
                             const ai_settings::LLMProviderSettings& settings,
                             const QString& home = {});
VantorelOperatorRoute route(const VantorelRoutingInputs& inputs);
VantorelOperatorRefusal refusal(const VantorelRoutingInputs& inputs);
// Whether the provider can be reached with these settings.
bool hasCredential(LLMProvider provider, const ai_settings::LLMProviderSettings& settings);
}  // namespace VantorelRouter

}  // namespace velkor::assistant
