/*
 * Turns raw track values into what a track row and its menu show: artist and album parts, tempo,
 * duration and date texts, menu entries and the address of the published page. The functions share
 * no state. Where a value may have nothing to show, the result is an optional, or a placeholder in
 * the case of the duration.
 */
#include "velkor/library/dialogs/track_row_faces.hpp"

#include <cmath>

#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::library::dialogs {

namespace {

// A whole 64-bit number for `v` truncated toward zero, else none (NaN,
// infinities and values past ±2^63 have none).
std::optional<qint64> wholeSeconds(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    // The bounds are ±2^63, both exact as doubles. The lower one still fits a qint64, the upper
    // one does not, hence < on one side and >= on the other. Converting a value outside them would
    // be undefined behaviour.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
    return qint64(t);
}

// Accepts complete http and https addresses with a host; relative ones and other schemes such as
// "file" or "mailto" are turned down.
bool webAddress(const QUrl& u) {
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.isRelative() && (scheme == "http" || scheme == "https") &&
           !u.host().isEmpty();
}

}  // namespace

// Two kinds of nothing are kept apart: none when both values are absent, an empty list when they
// are present but blank. The dash appears only between two names, so "A" with a blank album gives
// just "A".
std::optional<QStringList> artistAlbumItems(const std::optional<std::string>& artist,
                                            const std::optional<std::string>& album) {
    if (!artist && !album) return std::nullopt;
    const bool hasArtist = artist && !artist->empty();
    const bool hasAlbum = album && !album->empty();
    QStringList items;
    if (hasArtist) items << QString::fromStdString(*artist);
    if (hasArtist && hasAlbum) items << QStringLiteral("—");
    if (hasAlbum) items << QString::fromStdString(*album);
    return items;
}

// The tempo is cut, not rounded: 127.9 reads "127 BPM". NaN, infinities and values too large for a
// whole number give no chip.
std::optional<QString> tempoChipText(const std::optional<double>& bpm) {
    if (!bpm) return std::nullopt;
    const auto n = wholeSeconds(*bpm);
    if (!n) return std::nullopt;
    return QString::number(*n) + QStringLiteral(" BPM");
}

// Minutes are not folded into hours: 125.7 seconds gives "2:05" and 3725 gives "62:05". The
// fraction goes before the sign is checked, so -0.4 reads "0:00" while -1 reads "--:--".
QString rowDurationText(double seconds) {
    const auto s = wholeSeconds(seconds);
    if (!s || *s < 0) return QStringLiteral("--:--");
    return QString::asprintf("%lld:%02lld", static_cast<long long>(*s / 60),
                             static_cast<long long>(*s % 60));
}

QString rowDateText(const QDateTime& createdAt, const QLocale& locale) {
    return foundation::dateText(createdAt, foundation::DateStyle::abbreviated,
                                foundation::TimeStyle::short_, locale);
}

QString publishedDateText(const QDateTime& publishedAt, const QLocale& locale) {
    return foundation::dateText(publishedAt, foundation::DateStyle::medium,
                                foundation::TimeStyle::omitted, locale);
}

// Lists the row's menu from top to bottom. Entries made by call() carry an action name and those
// made by post() a notification name; the other name stays empty, and a separator has neither. The
// fixed part ends with a separator, which relies on both branches below adding entries after it.
std::vector<TrackMenuEntry> trackMenuEntries(bool isPublished, const QString& host) {
    namespace n = foundation::notification;
    auto call = [](const char* label, const char* symbol, const char* action,
                   bool destructive = false) {
        return TrackMenuEntry{false, QString::fromUtf8(label), QString::fromUtf8(symbol),
                              destructive, QString::fromUtf8(action), {}};
    };
    auto post = [](QString label, const char* symbol, const char* name, bool destructive = false) {
        return TrackMenuEntry{false, std::move(label), QString::fromUtf8(symbol), destructive, {},
                              QString::fromUtf8(name)};
    };
    const TrackMenuEntry separator{true, {}, {}, false, {}, {}};
    std::vector<TrackMenuEntry> out{
        call("Edit Track Info", "pencil", "edit"),
        call("Open in Studio", "slider.horizontal.below.rectangle", "openInStudio"),
        call("Split into Stems", "wand.and.rays", "separateIntoStems"),
        call("Send to Studio", "waveform.badge.plus", "sendToStudio"),
        call("Move to Artist/Album", "folder", "moveTrack"),
        call("Auto-name Track", "sparkles", "autoName"),
        post(QStringLiteral("Analyze with Engineer"), "tuningfork", n::analyzeWithEngineer),
        call("Duplicate Track", "doc.on.doc", "copy"),
        separator,
        call("Export Audio File", "square.and.arrow.down", "exportAudio"),
        call("Show in Files", "folder", "reveal"),
        separator,
        call("Delete Track", "trash", "deleteTrack", true),
        separator,
    };
    // Either branch adds two entries, so the menu has 16 in both cases, separators included.
    if (isPublished) {
        out.push_back(post(QStringLiteral("Update on ") + host, "arrow.triangle.2.circlepath",
                           n::updatePublishedTrack));
        out.push_back(post(QStringLiteral("Unpublish"), "icloud.slash", n::unpublishTrack, true));
    } else {
        out.push_back(
            post(QStringLiteral("Publish to ") + host, "icloud.and.arrow.up", n::publishTrack));
        out.push_back(post(QStringLiteral("Add to Publish Queue"), "text.badge.plus",
                           n::stageForPublish));
    }
    return out;
}

// The configured address counts only if it is https and has a host; an empty, malformed or plain
// http one falls back to the given host.
QUrl publisherSiteUrl(const QString& host) {
    const QUrl built(publisher::configuredSiteAddress());
    if (built.scheme() == "https" && !built.host().isEmpty()) return built;
    return QUrl(QStringLiteral("https://") + host);
}

// A page address that is given wins over the slug. Otherwise the page is built below the site's
// own path: with the path "/app/" and the slug "a/b", it becomes "/app/track/a%2Fb". Both ways end
// in the same webAddress() check.
std::optional<QUrl> trackPageAddress(const QString& pageUrl, const QString& trackSlug,
                                     const QUrl& site) {
    QUrl address;
    if (!pageUrl.isEmpty()) {
        // Strict parsing leaves a malformed address invalid instead of repairing it, and the check
        // at the end then returns none.
        address = QUrl(pageUrl, QUrl::StrictMode);
    } else {
        // A URL reads "." and ".." (however encoded) as steps, never as
        // names: such a slug has no page of its own.
        if (trackSlug == QStringLiteral(".") || trackSlug == QStringLiteral("..")) return std::nullopt;
        // One path segment: "/", "?" and "#" in a slug stay inside it.
        QString path = site.path();
        if (path.endsWith('/')) path.chop(1);
        address = site;
        // The site's own query and fragment do not belong to the track's page.
        address.setQuery(QString());
        address.setFragment(QString());
        // The slug is already percent-encoded. In setPath()'s default mode the "%" would itself be
        // encoded, turning "%2F" into "%252F".
        address.setPath(path + QStringLiteral("/track/") +
                            QString::fromLatin1(QUrl::toPercentEncoding(trackSlug)),
                        QUrl::StrictMode);
    }
    if (!webAddress(address)) return std::nullopt;
    return address;
}

QString starTooltip(int star) {
    return QStringLiteral("Rate %1 star(s)").arg(star);
}

QString ratingDescription(int rating) {
    return QStringLiteral("%1 out of 5 stars").arg(rating);
}

}  // namespace velkor::library::dialogs
