/*
 * Turns one catalogue track into the texts of a detail view. catalogueDetailFaces() fills in the
 * title, byline, rows and labels once, and the two list methods pass the rows on as label and
 * value maps that QML can read. Rows keep the order in which they are pushed, and a row whose
 * value is missing is left out, except for the play count.
 */
#include "velkor/publisher/catalogue/catalogue_detail.hpp"

#include <QVariantMap>

#include <cmath>

#include "velkor/foundation/date_text.hpp"

namespace velkor::publisher::catalogue {

namespace {

QVariantList catDetailRowMaps(const std::vector<CatalogueDetailRow>& rows) {
    QVariantList out;
    for (const auto& r : rows)
        out.push_back(QVariantMap{{QStringLiteral("label"), r.label},
                                  {QStringLiteral("value"), r.value}});
    return out;
}

}  // namespace

QVariantList CatalogueDetailFaces::detailRowList() const {
    return catDetailRowMaps(detailRows);
}

QVariantList CatalogueDetailFaces::statRowList() const {
    return catDetailRowMaps(statRows);
}

// Cuts fractions off and has no hours part: 185.7 becomes 185, then 185 / 60 = 3 and 185 % 60 = 5,
// giving "3:05"; 3725 gives "62:05".
QString catalogueDurationText(double seconds) {
    // 2^63: the first value a 64-bit count of seconds cannot hold.
    constexpr double limit = 9223372036854775808.0;
    // Tested before the cast, because converting NaN, an infinity or a value beyond the 64-bit
    // range to an integer is undefined.
    if (!std::isfinite(seconds) || seconds >= limit || seconds <= -limit)
        return QStringLiteral("--:--");
    const auto whole = static_cast<long long>(std::trunc(seconds));
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

CatalogueDetailFaces catalogueDetailFaces(const CatalogueTrack& t,
                                          const std::optional<std::string>& profileName,
                                          const QString& siteName, const QLocale& locale) {
    CatalogueDetailFaces f;
    f.trackId = QString::fromStdString(t.trackId);
    f.artworkUrl = QString::fromStdString(t.artworkUrl);
    f.title = QString::fromStdString(t.title);
    f.artworkName = QStringLiteral("Artwork for ") + f.title;
    // An empty profile name counts as none.
    if (profileName && !profileName->empty()) {
        // The profile name wins over the track's artist, and the role differs so that a view can
        // tell which one it got. With neither, byline and role both stay empty.
        f.byline = QString::fromStdString(*profileName);
        f.bylineRole = QStringLiteral("blue");
    } else if (!t.artist.empty()) {
        f.byline = QString::fromStdString(t.artist);
        f.bylineRole = QStringLiteral("secondary");
    }
    f.album = QString::fromStdString(t.album);

    const auto text = [&](const char* label, const std::string& value) {
        // An empty value adds no row, so the view needs no test of its own.
        if (!value.empty()) f.detailRows.push_back({label, QString::fromStdString(value)});
    };
    text("Genre", t.genre);
    text("Subgenre", t.subgenre);
    text("BPM", t.bpm);
    text("Key", t.musicalKey);
    // Zero, a negative value and NaN all fail this test and add no row; an infinite duration
    // passes it and reads "--:--".
    if (t.duration > 0) f.detailRows.push_back({"Duration", catalogueDurationText(t.duration)});
    text("Mood", t.mood);
    text("Language", t.language);
    if (t.isExplicit) f.detailRows.push_back({"Content", "Explicit"});

    // Pushed without a test: a track with no plays shows 0.
    f.statRows.push_back({"Plays", QString::number(t.playCount)});
    // asprintf formats in the C locale: one digit after a point, never a comma.
    if (t.rating > 0) f.statRows.push_back({"Rating", QString::asprintf("%.1f", t.rating)});
    if (t.publishedAt)
        f.statRows.push_back(
            {"Published", foundation::dateText(*t.publishedAt, foundation::DateStyle::long_,
                                               foundation::TimeStyle::short_, locale)});
    f.hasLossless = t.hasLossless;
    f.viewOnText = QStringLiteral("View on ") + siteName;
    f.unpublishHelp = QStringLiteral("Remove this track from ") + siteName;
    return f;
}

}  // namespace velkor::publisher::catalogue
