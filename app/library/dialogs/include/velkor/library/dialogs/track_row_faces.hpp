#pragma once
// What one library track row and its star rating show, as plain values:
// computed without Quick, so that every text, chip and menu entry is checked
// by table, and the QML only places them.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace velkor::library::dialogs {

// The artist and album line: none when neither is present (even empty), else
// its items: the artist when not empty, "—" when both are not empty, the
// album when not empty (so the line may be laid out with no item).
std::optional<QStringList> artistAlbumItems(const std::optional<std::string>& artist,
                                            const std::optional<std::string>& album);

// The tempo chip: "<n> BPM", n the tempo truncated toward zero; none when
// the tempo is absent, not finite or has no whole 64-bit value.
std::optional<QString> tempoChipText(const std::optional<double>& bpm);

// "%d:%02d" of the whole seconds (no hour field); "--:--" for a length that
// is not finite, negative or beyond 64-bit seconds.
QString rowDurationText(double seconds);

// The row's date: the abbreviated date style with the short time.
QString rowDateText(const QDateTime& createdAt, const QLocale& locale = QLocale::system());
// The popover's "Published" value: the medium date style without time.
QString publishedDateText(const QDateTime& publishedAt, const QLocale& locale = QLocale::system());

// One entry of the row's "more" menu, or a separator. `action` names the
// row's signal (`edit`, `openInStudio`, …, `reveal` for Show in Files);
// `notification` is set instead when the entry posts one.
struct TrackMenuEntry {
    bool separator = false;
    QString label;
    QString symbol;
    bool destructive = false;
    QString action;
    QString notification;
    bool operator==(const TrackMenuEntry&) const = default;
};
// The entries in their order; the last group follows `isPublished`, and the
// two site entries end with `host`.
std::vector<TrackMenuEntry> trackMenuEntries(bool isPublished, const QString& host);

// The publishing site's address: the build's site address when it is an
// https address with a host, else "https://" + `host`.
QUrl publisherSiteUrl(const QString& host);
// A published track's page: `pageUrl` when it is not empty, else the site's
// "/track/" and the slug encoded as one path segment. None unless the result
// is an absolute http or https address with a host: a page address from the
// site must not open a local file or start a program.
std::optional<QUrl> trackPageAddress(const QString& pageUrl, const QString& trackSlug,
                                     const QUrl& site);

// The star rating: star `star` (1 to 5) is filled when it is at most `rating`.
inline bool starFilled(int star, int rating) { return star <= rating; }
// "Rate 3 star(s)".
QString starTooltip(int star);
// "4 out of 5 stars": the number received, whatever it is.
QString ratingDescription(int rating);

}  // namespace velkor::library::dialogs
