/*
 * Keeps the assistant's route card in step with the settings: refreshRoute reads endpoint and
 * model from the defaults, has the router choose a route and announces the resulting face if it
 * differs from the last one.
 */
#include "velkor/settings/ai/vantorel_route_card.hpp"

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/vantorel_routing.hpp"

namespace velkor::settings::ai {

VantorelRouteCardPresenter::VantorelRouteCardPresenter(QObject* parent) : QObject(parent) {
    // The signal reports changes to any default, so the prefix limits refreshes to the assistant's
    // own keys.
    defaultsLink_ = connect(&foundation::DefaultsChanges::shared(),
                            &foundation::DefaultsChanges::changed, this, [this](const QString& key) {
                                if (key.startsWith(QLatin1String("vantorel."))) refreshRoute();
                            });
}

VantorelRouteCardPresenter::~VantorelRouteCardPresenter() {
    disconnect(defaultsLink_);
}

// Only stores the pointer; the card keeps its old face until refreshRoute runs next.
void VantorelRouteCardPresenter::setSettings(ai_settings::LLMProviderSettings* settings) {
    settings_ = settings;
}

void VantorelRouteCardPresenter::refreshRoute() {
    if (!settings_) return;
    // The assistant's own endpoint and model, as the store's defaults hold them now.
    const auto& d = settings_->userDefaults();
    const std::string endpoint = d.utf8Value(assistant::VantorelConfig::kEndpointKey);
    const std::string model = d.utf8Value(assistant::VantorelConfig::kModelKey);
    const auto inputs = assistant::VantorelRouter::inputs(
        *settings_, assistant::VantorelConfig::isConfigured(endpoint, model), model,
        settings_->homeFolder());
    RouteCardFace face = routeCardFace(assistant::VantorelRouter::route(inputs));
    // An unchanged face sends no signal, however often the defaults change.
    if (face == route_) return;
    route_ = std::move(face);
    emit routeChanged();
}

}  // namespace velkor::settings::ai
