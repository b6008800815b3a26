/*
 * Builds the JSON text an MCP client needs to start the studio's Python server, by joining fixed
 * pieces of indented JSON with three values that are each escaped and quoted first.
 */
#include "velkor/settings/ai/mcp_client_config.hpp"

namespace velkor::settings::ai {

QString jsonStringLiteral(const QString& value) {
    QString out;
    // Room for the text and its two quotes; each escape makes the result longer, and the string
    // then grows by itself.
    out.reserve(value.size() + 2);
    out += u'"';
    for (const QChar c : value) {
        switch (c.unicode()) {
            case u'"':
                out += QLatin1String("\\\"");
                break;
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\b':
                out += QLatin1String("\\b");
                break;
            case u'\f':
                out += QLatin1String("\\f");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            default:
                if (c.unicode() < 0x20)
                    out += QString::asprintf("\\u%04x", unsigned(c.unicode()));
                else
                    out += c;
        }
    }
    out += u'"';
    return out;
}

QString mcpClientConfigText(const QString& provider, const QString& serverURL,
                            const QString& serverKey) {
    // The fixed pieces hold no quotes around the three values, because jsonStringLiteral adds
    // them. A value pasted in without it could end the string early at a quote or a backslash.
    return QStringLiteral(
               "{\n"
               "  \"mcpServers\": {\n"
               "    \"velkor-music-studio\": {\n"
               "      \"command\": \"python\",\n"
               "      \"args\": [\"-m\", \"velkor_backend.mcp_server\"],\n"
               "      \"env\": {\n"
               "        \"LLM_PROVIDER\": ") +
           jsonStringLiteral(provider) + QStringLiteral(",\n        \"ACE_STEP_SERVER_URL\": ") +
           jsonStringLiteral(serverURL) +
           QStringLiteral(",\n        \"ACE_STEP_SERVER_API_KEY\": ") +
           jsonStringLiteral(serverKey) +
           QStringLiteral(
               "\n"
               "      }\n"
               "    }\n"
               "  }\n"
               "}");
}

}  // namespace velkor::settings::ai
