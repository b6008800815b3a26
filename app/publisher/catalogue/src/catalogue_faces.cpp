/*
 * Works out the short texts and flags for catalogue cards, album headers and the track menu. Card
 * durations pass through one checked conversion to whole seconds. Dates are first reduced to a
 * calendar day in a given zone and then written for a locale. Album headers follow the same split:
 * albumHeaderFigures() needs no locale, and albumHeaderValues() adds the date span to its result.
 * The functions keep no state, and an unusable duration or date gives an empty text.
 */
#include "velkor/publisher/catalogue/catalogue_faces.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "velkor/foundation/date_text.hpp"
#include "velkor/publisher/catalogue/catalogue_list_model.hpp"

namespace velkor::publisher::catalogue {

// Drops the fraction towards zero; NaN, infinities and values outside the 64-bit range give no
// result, so the cast is defined for whatever reaches it.
std::optional<std::int64_t> catalogueWholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double whole = std::trunc(seconds);
    // 2^63 is exact as a double; everything below it converts.
    constexpr double limit = 9223372036854775808.0;
    // The two ends differ on purpose: -2^63 is itself a 64-bit value, while 2^63 is one past the
    // largest.
    if (whole >= limit || whole < -limit) return std::nullopt;
    return std::int64_t(whole);
}

std::string catalogueBadgeDuration(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, is turned away together
    // with zero and negative values.
    if (!(seconds > 0)) return {};
    const std::optional<std::int64_t> s = catalogueWholeSeconds(seconds);
    if (!s) return {};
    // "m:ss" in one short string: every card and album row makes one.
    char text[32];
    // The largest count of minutes, (2^63 - 1) / 60, has 18 digits, so 24 characters hold it and
    // the buffer still has room for ":ss". A duration of 185.7 gives 3 minutes and a rest of 5, so
    // "3:05"; 0.4 gives "0:00".
    char* end = std::to_chars(text, text + 24, *s / 60).ptr;
    const int rest = int(*s % 60);
    *end++ = ':';
    *end++ = char('0' + rest / 10);
    *end++ = char('0' + rest % 10);
    return std::string(text, end);
}

QString catalogueBadgeDurationText(double seconds) {
    const std::string text = catalogueBadgeDuration(seconds);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::int64_t catalogueSaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    // A sum overflows only when both numbers have the same sign, so the sign of b tells which end
    // was passed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

CatalogueCardFaces catalogueCardFaces(const CatalogueTrack& t) {
    CatalogueCardFaces f;
    // A count of zero leaves the text empty, which also keeps it from turning the badge on below.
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
    // The group without a name still needs a key to remember its collapsed state by.
    return name.empty() ? QStringLiteral("__singles__") : QString::fromStdString(name);
}

QString catalogueDayText(const QDate& day, const QLocale& locale) {
    if (!day.isValid()) return {};
    // `dateText` reads local time: noon of the day keeps that day.
    return foundation::dateText(QDateTime(day, QTime(12, 0)), foundation::DateStyle::medium,
                                foundation::TimeStyle::omitted, locale);
}

QDate catalogueDayIn(const QDateTime& moment, const QTimeZone& zone) {
    if (!moment.isValid() || !zone.isValid()) return {};
    constexpr qint64 msPerDay = 86'400'000;
    // The zone's offset is taken at this very moment, so summer time counts. For 23:00 on 31
    // December 1969 in UTC, local is -3,600,000: the division gives 0, the negative remainder
    // takes one off, and day -1 is 31 December.
    const qint64 local = moment.toMSecsSinceEpoch() + qint64(zone.offsetFromUtc(moment)) * 1000;
    // Days before 1970 round down, as the calendar does.
    const qint64 days = local / msPerDay - (local % msPerDay < 0 ? 1 : 0);
    return QDate(1970, 1, 1).addDays(days);
}

QString catalogueMediumDate(const QDateTime& moment, const QTimeZone& zone, const QLocale& locale) {
    if (!moment.isValid()) return {};
    return catalogueDayText(catalogueDayIn(moment, zone), locale);
}

AlbumHeaderValues albumHeaderFigures(const AlbumViewGroup& group, const QTimeZone& zone) {
    AlbumHeaderValues v;
    v.title = group.name.empty() ? QStringLiteral("Singles") : QString::fromStdString(group.name);
    v.countText = catalogueTrackCountText(int(group.tracks.size()));
    // The earliest and the latest moment; equal moments fall on one day.
    const QDateTime* first = nullptr;
    const QDateTime* last = nullptr;
    bool genreFound = false;
    for (const CatalogueTrack* t : group.tracks) {
        // Saturates, so a huge total stops at the 64-bit limit instead of wrapping to the other
        // sign.
        v.totalPlays = catalogueSaturatingAdd(v.totalPlays, t->playCount);
        // The first track with a genre, in the group's order, speaks for the album.
        if (!genreFound && !t->genre.empty()) {
            v.genre = QString::fromStdString(t->genre);
            genreFound = true;
        }
        if (const auto& at = t->publishedAt) {
            if (!first || *at < *first) first = &*at;
            if (!last || !(*at < *last)) last = &*at;
        }
    }
    // first and last are set together, so one test covers both. With no published track the two
    // days stay unset and albumDateSpan() returns an empty text.
    if (first) {
        v.firstDay = catalogueDayIn(*first, zone);
        v.lastDay = catalogueDayIn(*last, zone);
    }
    return v;
}

QString albumDateSpan(const std::optional<QDate>& first, const std::optional<QDate>& last,
                      const QLocale& locale) {
    if (!first || !last) return {};
    // Days are compared, not moments: two tracks published at 09:00 and 17:00 of one day show a
    // single date, not a span.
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
