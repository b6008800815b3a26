/*
 * Guesses a stem's kind by searching its names for known fragments, and works out the solo flags a
 * click changes. Both are stateless: the solo plan is only a list of changes, for the caller to
 * apply and to pass to actionName for its undo label.
 */
#include "velkor/stem_sessions/store/stem_breakout.hpp"

#include <algorithm>

namespace velkor::stem_sessions::store {

using engine_client::StudioStemKind;

const std::array<StemKindInference::Row, 4>& StemKindInference::table() {
    // Fragments must be lower case, since they are compared with a lower-cased name.
    static const std::array<Row, 4> rows{{
        {StudioStemKind::vocals,
         {"vocal", "vox", "voice", "acapella", "acappella", "sing", "lead"}},
        {StudioStemKind::drums, {"drum", "percussion", "perc", "kick", "snare", "hat", "beat"}},
        {StudioStemKind::bass, {"bass", "sub", "808"}},
        {StudioStemKind::other,
         {"other", "instrumental", "instrument", "inst", "backing", "melody", "guitar", "piano",
          "keys", "synth", "string", "horn", "pad"}},
    }};
    return rows;
}

std::optional<StudioStemKind> StemKindInference::kind(const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    const QString lower = name.toLower();
    // Row order outranks position in the name: "Bass Drum" gives drums, because that row is tried
    // before bass.
    for (const auto& row : table())
        for (const auto fragment : row.fragments)
            if (lower.contains(QLatin1StringView(fragment.data(), qsizetype(fragment.size()))))
                return row.kind;
    return std::nullopt;
}

std::optional<StudioStemKind> StemKindInference::kind(const SessionStem& stem) {
    // The file name counts only when the display name has no fragment: "Stem 1" stored as
    // "1a2b3c4d_vocals.wav" gives vocals.
    if (auto k = kind(stem.displayName)) return k;
    // Only the name the file came with: the session's folder and the id
    // prefix are random digits, and one holding "808" would read as bass.
    QStringView name(stem.fileName);
    if (const qsizetype slash = name.lastIndexOf(QLatin1Char('/')); slash >= 0)
        name = name.mid(slash + 1);
    // The match is case-sensitive and relies on stemFilePrefix being lower case; a name without
    // the prefix is searched whole.
    if (const QString prefix = stemFilePrefix(stem.id); name.startsWith(prefix))
        name = name.mid(prefix.size());
    return kind(name.toString());
}

std::vector<StemSoloPlan::Change> StemSoloPlan::changes(const std::vector<SessionStem>& stems,
                                                        const QUuid& tapped, bool additive) {
    const auto it = std::find_if(stems.begin(), stems.end(),
                                 [&](const SessionStem& s) { return s.id == tapped; });
    if (it == stems.end()) return {};
    if (additive) return {{tapped, !it->solo}};
    std::vector<Change> out;
    // The tapped stem goes first because actionName reads the front entry: with A soloed, tapping
    // B gives B on, A off, and "Solo B".
    if (!it->solo) out.push_back({tapped, true});
    for (const auto& s : stems)
        if (s.solo && s.id != tapped) out.push_back({s.id, false});
    // The only soloed stem tapped again: solo goes off.
    if (out.empty()) out.push_back({tapped, false});
    return out;
}

QString StemSoloPlan::actionName(const std::vector<Change>& changes, const QString& stemName) {
    if (changes.empty()) return QStringLiteral("Solo Stem");
    return (changes.front().solo ? QStringLiteral("Solo ") : QStringLiteral("Unsolo ")) + stemName;
}

}  // namespace velkor::stem_sessions::store
