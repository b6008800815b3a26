#include "velkor/publisher/screens/artist_profile_rules.hpp"

#include <QTextBoundaryFinder>

#include "velkor/library/dialogs/credits_model.hpp"

namespace velkor::publisher::screens {

QString avatarLetter(const QString& name) {
    if (name.isEmpty()) return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : name.size()).toUpper();
}

QString sheetTrim(const QString& text) {
    const auto blank = [](QChar c) {
        return c == QChar(0x0009) || c.category() == QChar::Separator_Space;
    };
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QStringList linkKeys(const SocialLinks& links) {
    // The map orders UTF-8 bytes, which is code point order.
    QStringList out;
    for (const auto& [key, url] : links)
        out.push_back(QString::fromStdString(key));
    return out;
}

QStringList chipKeys(const SocialLinks& links) {
    return linkKeys(links).mid(0, 3);
}

QString platformLabel(const QString& key) {
    // The rest of each word in lower case, as the screens' labels read.
    return library::dialogs::CreditsModel::roleLabel(key.toLower());
}

}  // namespace velkor::publisher::screens
