#pragma once
// The configuration an outside MCP client starts the back end's own MCP
// server with: thirteen lines of JSON, two spaces a level, the chat provider
// and the self-hosted generation server's address and key as its "env".
// The key travels in the clear, as the client needs it; it is never logged.

#include <QString>

namespace velkor::settings::ai {

// `value` as a JSON string: `"` and `\` escaped, the short escapes for
// backspace, form feed, line feed, carriage return and tab, \u00XX for the
// other control characters, everything else unchanged.
QString jsonStringLiteral(const QString& value);

QString mcpClientConfigText(const QString& provider, const QString& serverURL,
                            const QString& serverKey);

}  // namespace velkor::settings::ai
