#pragma once
// What the grid's cards and the album view's headers and rows show of a
// track or an album, as pure functions of the records (no Quick): the
// duration text, the card's badge, dot, genre capsule and tempo-and-key
// line, an album's header values, and the one track menu the cards and the
// album rows share.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velkor/publisher/catalogue/catalogue_model.hpp"

namespace velkor::publisher::catalogue {

// Whole seconds of a duration, truncated toward zero; none for one that is
// not finite or does not fit 64-bit seconds.
std::optional<std::int64_t> catalogueWholeSeconds(double seconds);
// "%d:%02d" of the whole seconds (minutes not wrapped into hours); empty for
// a duration not above 0 and for one without whole seconds.
QString catalogueBadgeDurationText(double seconds);
// The same text as bytes.
std::string catalogueBadgeDuration(double seconds);
// `a + b` held at the 64-bit limits instead of overflowing.
std::int64_t catalogueSaturatingAdd(std::int64_t a, std::int64_t b);

struct CatalogueCardFaces {
    QString playText;      // the play count, empty below 1
    QString durationText;  // empty without a duration
    bool showsBadge = false;  // a play text or a duration text
    bool isPublished = false;  // green dot; grey without a publish date
    QString genre;        // capsule, empty for none
    QString bpm;          // as stored, empty for none
    QString musicalKey;   // as stored, empty for none
    bool showsTempoKeyLine = false;
    bool operator==(const CatalogueCardFaces&) const = default;
};
CatalogueCardFaces catalogueCardFaces(const CatalogueTrack& t);

// The track menu of the grid's cards and the album rows, in its order.
struct CatalogueMenuEntry {
    enum class Action { edit, open, copyLink, share, none, unpublish };
    QString text;    // empty for the divider
    QString symbol;  // empty for the divider
    Action action = Action::none;
    bool enabled = true;
    bool destructive = false;
    bool isDivider = false;
};
// `siteName`: the publishing site's display name ("Open on " + it).
std::vector<CatalogueMenuEntry> catalogueTrackMenu(const QString& siteName);

// The album view's collapse key of a group: its name, "__singles__" for none.
QString albumCollapseKey(const std::string& name);

// An album header's values, computed from the group at each change.
struct AlbumHeaderValues {
    QString title;        // the name, "Singles" for none
    QString countText;    // "1 track", "12 tracks"
    std::int64_t totalPlays = 0;  // saturating at the 64-bit limits
    QString genre;        // the first non-empty genre in group order, empty for none
    // The earliest and latest publish days in the zone (a stable sort); none without dates.
    std::optional<QDate> firstDay;
    std::optional<QDate> lastDay;
    QString dateSpan;     // one date, "earliest - latest", or empty without dates
    bool operator==(const AlbumHeaderValues&) const = default;
};
// Everything but the date span's text (days only: formatting waits for drawing).
AlbumHeaderValues albumHeaderFigures(const AlbumViewGroup& group, const QTimeZone& zone);
// One day's medium date, or "first - last" for two days; empty without days.
QString albumDateSpan(const std::optional<QDate>& first, const std::optional<QDate>& last,
                      const QLocale& locale);
// The figures with the span's text; dates are compared and shown as calendar days in `zone`.
AlbumHeaderValues albumHeaderValues(const AlbumViewGroup& group, const QTimeZone& zone,
                                    const QLocale& locale);
// The medium date of a calendar day ("Mar 9, 2024").
QString catalogueDayText(const QDate& day, const QLocale& locale);
// The calendar day of `moment` in `zone`, the date `toTimeZone(zone)` has,
// read off the zone's offset without making the converted moment (a redraw
// asks it of every track); an invalid day for an invalid moment or zone.
QDate catalogueDayIn(const QDateTime& moment, const QTimeZone& zone);
// The medium date of `moment`'s calendar day in `zone`.
QString catalogueMediumDate(const QDateTime& moment, const QTimeZone& zone, const QLocale& locale);

}  // namespace velkor::publisher::catalogue
