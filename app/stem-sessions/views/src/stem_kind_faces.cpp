/*
 * Gives a stem's kind its label and theme colour, and sums up a stem list as one line of distinct
 * labels.
 */
#include "velkor/stem_sessions/views/stem_kind_faces.hpp"

#include <QStringList>

#include "velkor/stem_sessions/store/stem_breakout.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::stem_sessions::views {

using engine_client::StudioStemKind;

// A stem without a kind is read as imported; both leave the switch and end as "Audio".
QString stemKindLabel(std::optional<StudioStemKind> kind) {
    switch (kind.value_or(StudioStemKind::imported)) {
        case StudioStemKind::vocals:
            return QStringLiteral("Vocals");
        case StudioStemKind::drums:
            return QStringLiteral("Drums");
        case StudioStemKind::bass:
            return QStringLiteral("Bass");
        case StudioStemKind::other:
            return QStringLiteral("Other");
        case StudioStemKind::imported:
            break;
    }
    return QStringLiteral("Audio");
}

// Parallel to stemKindLabel: a kind added to one switch needs its case in the other, or it falls
// through to the imported face there.
QColor stemKindColor(std::optional<StudioStemKind> kind) {
    switch (kind.value_or(StudioStemKind::imported)) {
        case StudioStemKind::vocals:
            return theme::studio_token("stemVocals");
        case StudioStemKind::drums:
            return theme::studio_token("stemDrums");
        case StudioStemKind::bass:
            return theme::studio_token("stemBass");
        case StudioStemKind::other:
            return theme::studio_token("stemOther");
        case StudioStemKind::imported:
            break;
    }
    return theme::studio_token("stemImported");
}

// Labels keep the order of first appearance and repeats are dropped: vocals, drums, vocals gives
// "Vocals, Drums". An empty list gives an empty text.
QString stemPartsSummary(const std::vector<store::SessionStem>& stems) {
    QStringList labels;
    for (const store::SessionStem& s : stems) {
        const QString label = stemKindLabel(store::StemKindInference::kind(s));
        if (!labels.contains(label)) labels << label;
    }
    return labels.join(QStringLiteral(", "));
}

}  // namespace velkor::stem_sessions::views
