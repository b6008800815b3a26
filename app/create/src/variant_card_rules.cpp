/*
 * Supplies the texts, lookups and file names for the variant card, without touching the card's
 * state. Numbers are cut to whole values or percentages by shared helpers before being worded. The
 * one lasting value is the set of random bar heights, made on first use and then reused. Export
 * names and the cloud site address are built from their parts here, with fallbacks for an empty
 * title or an unusable address.
 */
#include "velkor/create/variant_card_rules.hpp"

#include "velkor/foundation/decimal_text.hpp"

#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <charconv>

#include "velkor/create/queue_panel_rules.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"
#include "velkor/player/volume_display.hpp"

namespace velkor::create {

// Minutes are not split into hours: 125 gives "2:05" and 3725 gives "62:05". The seconds are
// padded to two digits.
QString formatDuration(double seconds) {
    // A length below zero is no length: never "-1:-1".
    const std::int64_t s = std::max<std::int64_t>(wholePart(seconds), 0);
    return QString::asprintf("%lld:%02lld", static_cast<long long>(s / 60),
                             static_cast<long long>(s % 60));
}

QString bpmPillText(double bpm) {
    return QString::number(wholePart(bpm)) + QStringLiteral(" BPM");
}

QString ratingValueText(std::int64_t rating) {
    return QString::number(rating) + QStringLiteral(" out of 5 stars");
}

// Index counts from 0, so a rating of 3 fills indexes 0, 1 and 2. A rating of 0 or less fills
// none, and one above the star count fills the whole row.
bool starIsFilled(int index, std::int64_t rating) {
    return index < rating;
}

QString volumeValueText(double volume) {
    return QString::number(player::volumePercent(volume)) + QStringLiteral(" percent");
}

QString volumeTooltip(double volume) {
    return QStringLiteral("Volume: ") + QString::number(player::volumePercent(volume)) +
           QLatin1Char('%');
}

// Heights run from 8 up to just under 32 and stay the same for the life of the process, so
// repaints do not make the bars jump.
const std::array<double, kMiniWaveformBars>& miniWaveformHeights() {
    // A function-local static is initialised once, also on concurrent first use.
    static const std::array<double, kMiniWaveformBars> heights = [] {
        std::array<double, kMiniWaveformBars> h{};
        auto* random = QRandomGenerator::system();
        // bounded(24.0) is [0, 24); the closed top end has no weight a user could see.
        for (double& v : h) v = 8.0 + random->bounded(24.0);
        return h;
    }();
    return heights;
}

// Returns a copy of the first track with this variant id, or nothing if there is no session or no
// match.
std::optional<generation::params::StagingTrack> stagingTrackFor(
    const std::optional<generation::params::StudioSession>& session, const std::string& variantId) {
    if (!session) return std::nullopt;
    for (const auto& track : session->stagingTracks)
        if (track.variantId == variantId) return track;
    return std::nullopt;
}

std::string exportSecondsText(double secondsSinceEpoch) {
    const std::string s = foundation::fixedDecimalWithFraction(secondsSinceEpoch);
    // Keeps the export name from ending in a bare underscore when the number yields no text.
    return s.empty() ? "0.0" : s;
}

// "Mix/One" with format "WAV" gives "Mix-One.wav". An empty title falls back to the id and the
// time, which helps keep unnamed exports apart. The slash is replaced after the name is chosen, so
// this covers the id too.
QString exportFileName(const QString& title, const QString& id, double secondsSinceEpoch,
                       const QString& format) {
    QString base = title.isEmpty() ? QStringLiteral("export_") + id + QLatin1Char('_') +
                                         QString::fromStdString(exportSecondsText(secondsSinceEpoch))
                                   : title;
    // One file name, never a sub-folder.
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    return base + QLatin1Char('.') + format.toLower();
}

// A usable https setting wins and is returned exactly as given. Otherwise the site is derived from
// the service URL by keeping scheme and authority, so a port stays while path and query are
// dropped. If neither is https with a host, the result is empty.
QString cloudSiteAddress(const QString& siteSetting, const QString& cloudURL) {
    const auto https = [](const QUrl& u) {
        return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty();
    };
    if (https(QUrl(siteSetting))) return siteSetting;
    const QUrl service(cloudURL);
    if (!https(service)) return {};
    return service.scheme() + QStringLiteral("://") + service.authority(QUrl::FullyEncoded);
}

// Applies the rule above to the site set at build time and the default service URL. The macro must
// expand to a string literal for QStringLiteral to accept it.
QString cloudSiteAddress() {
    return cloudSiteAddress(QStringLiteral(VELKOR_CLOUD_SITE_URL),
                            QString::fromStdString(generation::cloud::cloudGenerationDefaultURL()));
}

QString shareTooltip(const QString& site) {
    return QStringLiteral("Share to ") + site + QStringLiteral(" \u2014 coming soon!");
}

QString keepTooltip(bool hasStagingTrack) {
    return hasStagingTrack ? QStringLiteral("Toggle to mark this track for saving to your library")
                           : QStringLiteral("Generate track first to enable Keep toggle");
}

// The format is upper case in the message, while exportFileName() uses lower case for the
// extension.
QString exportSuccessMessage(const QString& label, const QString& format) {
    return QStringLiteral("Exported Version ") + label + QStringLiteral(" as ") + format.toUpper();
}

QString exportFailureMessage(const QString& description) {
    return QStringLiteral("Export failed: ") + description;
}

}  // namespace velkor::create
