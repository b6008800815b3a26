#include "velkor/library/autocomplete.hpp"

namespace velkor::library {

namespace {

// The one letter whose lower case is longer than itself (İ becomes i and a
// combining dot); every other keeps its length under `toLower`.
constexpr char16_t kLowerGrows = 0x0130;

}  // namespace

QStringList autocompleteMatches(const QStringList& suggestions, const QString& text) {
    if (text.isEmpty()) return suggestions;
    const QString typed = text.toLower();
    const bool typedGrows = text.contains(QChar(kLowerGrows));
    QStringList out;
    for (const QString& s : suggestions) {
        if (!s.contains(text, Qt::CaseInsensitive)) continue;
        // What is typed already is never offered again. Lower-cased forms of
        // different lengths differ: only a same-length entry is lower-cased.
        const bool mayEqual =
            s.size() == text.size() || typedGrows || s.contains(QChar(kLowerGrows));
        if (mayEqual && s.toLower() == typed) continue;
        out.append(s);
    }
    return out;
}

}  // namespace velkor::library
