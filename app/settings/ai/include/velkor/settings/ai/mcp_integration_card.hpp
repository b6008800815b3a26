#pragma once
// The "MCP Integration" card: the configuration an outside MCP client starts
// the back end's own MCP server with, copied on request. Made and handed out
// by the page; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::settings::ai {

class McpIntegrationCardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")

  public:
    explicit McpIntegrationCardPresenter(QObject* parent = nullptr);

    // The store the configuration is written from; set by the page with its own.
    void setSettings(ai_settings::LLMProviderSettings* settings);

    // "Copy MCP Config": the configuration text replaces the clipboard's.
    Q_INVOKABLE void copyMcpConfig();
    QString mcpConfigText() const;

  private:
    QPointer<ai_settings::LLMProviderSettings> settings_;
};

}  // namespace velkor::settings::ai
