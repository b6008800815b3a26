#include "velkor/library/autocomplete.hpp"

namespace velkor::library {

QStringList autocompleteMatches(const QStringList& suggestions, const QString& text) {
    if (text.isEmpty()) return suggestions;
    const QString typed = text.toLower();
    QStringList out;
    for (const QString& s : suggestions) {
        if (!s.contains(text, Qt::CaseInsensitive)) continue;
        // What is typed already is never offered again.
        if (s.toLower() == typed) continue;
        out.append(s);
    }
    return out;
}

}  // namespace velkor::library
