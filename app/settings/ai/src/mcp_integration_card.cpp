/*
 * Gives the settings card its MCP client configuration, built afresh from the current settings at
 * each request, and copies that same text to the clipboard.
 */
#include "velkor/settings/ai/mcp_integration_card.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/settings/ai/mcp_client_config.hpp"

namespace velkor::settings::ai {

McpIntegrationCardPresenter::McpIntegrationCardPresenter(QObject* parent) : QObject(parent) {}

void McpIntegrationCardPresenter::setSettings(ai_settings::LLMProviderSettings* settings) {
    settings_ = settings;
}

QString McpIntegrationCardPresenter::mcpConfigText() const {
    if (!settings_) return {};
    return mcpClientConfigText(ai_settings::rawValue(settings_->primaryProvider()),
                               settings_->aceStepServerURL(), settings_->aceStepServerAPIKey());
}

void McpIntegrationCardPresenter::copyMcpConfig() {
    // mcpConfigText gives an empty string without settings; copying that would replace whatever
    // the person has on the clipboard.
    if (!settings_) return;
    QGuiApplication::clipboard()->setText(mcpConfigText(), QClipboard::Clipboard);
}

}  // namespace velkor::settings::ai
