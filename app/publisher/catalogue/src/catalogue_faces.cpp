#include "velkor/publisher/catalogue/catalogue_faces.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velkor/foundation/date_text.hpp"
#include "velkor/publisher/catalogue/catalogue_list_model.hpp"

namespace velkor::publisher::catalogue {

std::optional<std::int64_t> catalogueWholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double whole = std::trunc(seconds);
    // 2^63 is exact as a double; everything below it converts.
    constexpr double limit = 9223372036854775808.0;
    if (whole >= limit || whole < -limit) return std::nullopt;
    return std::int64_t(whole);
}

QString catalogueBadgeDurationText(double seconds) {
    if (!(seconds > 0)) return {};
    const std::optional<std::int64_t> s = catalogueWholeSeconds(seconds);
    if (!s) return {};
    return QString::number(*s / 60) + u':' +
           QStringLiteral("%1").arg(*s % 60, 2, 10, QLatin1Char('0'));
}

std::int64_t catalogueSaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

CatalogueCardFaces catalogueCardFaces(const CatalogueTrack& t) {
    CatalogueCardFaces f;
    if (t.playCount >= 1) f.playText = QString::number(t.playCount);
    f.durationText = catalogueBadgeDurationText(t.duration);
    f.showsBadge = !f.playText.isEmpty() || !f.durationText.isEmpty();
    f.isPublished = t.publishedAt.has_value();
    f.genre = QString::fromStdString(t.genre);
    f.bpm = QString::fromStdString(t.bpm);
    f.musicalKey = QString::fromStdString(t.musicalKey);
    f.showsTempoKeyLine = !f.bpm.isEmpty() || !f.musicalKey.isEmpty();
    return f;
}

std::vector<CatalogueMenuEntry> catalogueTrackMenu(const QString& siteName) {
    using A = CatalogueMenuEntry::Action;
    return {
        {QStringLiteral("Edit Metadata"), QStringLiteral("pencil"), A::edit},
        {QStringLiteral("Open on ") + siteName, QStringLiteral("safari"), A::open},
        {QStringLiteral("Copy Link"), QStringLiteral("link"), A::copyLink},
        {QStringLiteral("Share to ZAR Odozu (Coming Soon)"), QStringLiteral("music.note.house"),
         A::share, false},
        {{}, {}, A::none, false, false, true},
        {QStringLiteral("Unpublish"), QStringLiteral("trash"), A::unpublish, true, true},
    };
}

QString albumCollapseKey(const std::string& name) {
    return name.empty() ? QStringLiteral("__singles__") : QString::fromStdString(name);
}

QString catalogueDayText(const QDate& day, const QLocale& locale) {
    if (!day.isValid()) return {};
    // `dateText` reads local time: noon of the day keeps that day.
    return foundation::dateText(QDateTime(day, QTime(12, 0)), foundation::DateStyle::medium,
                                foundation::TimeStyle::omitted, locale);
}

QString catalogueMediumDate(const QDateTime& moment, const QTimeZone& zone, const QLocale& locale) {
    if (!moment.isValid()) return {};
    return catalogueDayText(moment.toTimeZone(zone).date(), locale);
}

AlbumHeaderValues albumHeaderFigures(const AlbumViewGroup& group, const QTimeZone& zone) {
    AlbumHeaderValues v;
    v.title = group.name.empty() ? QStringLiteral("Singles") : QString::fromStdString(group.name);
    v.countText = catalogueTrackCountText(int(group.tracks.size()));
    std::vector<const QDateTime*> dates;
    bool genreFound = false;
    for (const CatalogueTrack* t : group.tracks) {
        v.totalPlays = catalogueSaturatingAdd(v.totalPlays, t->playCount);
        if (!genreFound && !t->genre.empty()) {
            v.genre = QString::fromStdString(t->genre);
            genreFound = true;
        }
        if (t->publishedAt) dates.push_back(&*t->publishedAt);
    }
    if (!dates.empty()) {
        std::stable_sort(dates.begin(), dates.end(),
                         [](const QDateTime* a, const QDateTime* b) { return *a < *b; });
        v.firstDay = dates.front()->toTimeZone(zone).date();
        v.lastDay = dates.back()->toTimeZone(zone).date();
    }
    return v;
}

QString albumDateSpan(const std::optional<QDate>& first, const std::optional<QDate>& last,
                      const QLocale& locale) {
    if (!first || !last) return {};
    if (*first == *last) return catalogueDayText(*first, locale);
    return catalogueDayText(*first, locale) + QStringLiteral(" - ") + catalogueDayText(*last, locale);
}

AlbumHeaderValues albumHeaderValues(const AlbumViewGroup& group, const QTimeZone& zone,
                                    const QLocale& locale) {
    AlbumHeaderValues v = albumHeaderFigures(group, zone);
    v.dateSpan = albumDateSpan(v.firstDay, v.lastDay, locale);
    return v;
}

}  // namespace velkor::publisher::catalogue
