/*
 * Supplies the empty chat's texts from an agent, with a stock question when it has no summary, and
 * the typing dots' fading.
 */
#include "velkor/chat/view/chat_faces.hpp"

#include <algorithm>

namespace velkor::chat::view {

QString emptyStateSummary(const ChatAgent& agent) {
    if (agent.summary.empty()) return QStringLiteral("What kind of music should we create today?");
    return QString::fromStdString(agent.summary);
}

QStringList emptyStateSuggestions(const ChatAgent& agent) {
    QStringList out;
    for (const auto& s : agent.defaultSuggestions()) out << QString::fromStdString(s);
    return out;
}

double typingDotOpacity(int index, int dotCount, double phase) {
    constexpr double dim = 0.3;
    // Adding 3 keeps negative counts in range. Count 4 brightens dot 1 and dims dot 0; halfway
    // both are at 0.65, dot 2 at 0.3.
    const int now = ((dotCount % 3) + 3) % 3;
    const int before = (now + 2) % 3;
    const double t = std::clamp(phase, 0.0, 1.0);
    const double from = index == before ? 1.0 : dim;
    const double to = index == now ? 1.0 : dim;
    return from + (to - from) * t;
}

}  // namespace velkor::chat::view
