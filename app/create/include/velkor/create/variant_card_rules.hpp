#pragma once
// The version card's rules that need no window: the duration, tempo,
// progress and rating texts, the volume control's texts, the decorative
// waveform's bar heights, the version's staging track, the export's file
// name and its outcome messages.

#include <QString>

#include <array>
#include <optional>
#include <string>

#include "velkor/generation/params/session_records.hpp"

namespace velkor::create {

// "%d:%02d" of whole minutes and seconds, the fraction dropped; a duration
// that is not finite or below zero shows "0:00".
QString formatDuration(double seconds);
// The tempo pill: the whole part and " BPM".
QString bpmPillText(double bpm);
// The rating row's accessibility value: "<rating> out of 5 stars".
QString ratingValueText(std::int64_t rating);
// Whether star i (0 to 4) is a filled yellow star for the rating.
bool starIsFilled(int index, std::int64_t rating);

// The volume control's accessibility value ("70 percent") and tooltip
// ("Volume: 70%"), from the player's volume.
QString volumeValueText(double volume);
QString volumeTooltip(double volume);

// The 40 bar heights every mini waveform of this run shows, each from 8 to
// 32, drawn once per process from the system's random source.
inline constexpr int kMiniWaveformBars = 40;
const std::array<double, kMiniWaveformBars>& miniWaveformHeights();

// The first staging track of the session whose variantId is the version's id
// (exact equality), as a copy; none without a session or a match.
std::optional<generation::params::StagingTrack> stagingTrackFor(
    const std::optional<generation::params::StudioSession>& session, const std::string& variantId);

// Seconds since the epoch in fixed notation with the fewest digits that read
// back exactly, ".0" added when there is no fraction: 1700000000.25 gives
// "1700000000.25", 1700000000 gives "1700000000.0".
std::string exportSecondsText(double secondsSinceEpoch);
// The exported file's name in the data folder: the title (or, when empty,
// "export_<id>_<seconds>"), every "/" as "-", then "." and the format in
// lower case.
QString exportFileName(const QString& title, const QString& id, double secondsSinceEpoch,
                       const QString& format);

// The cloud service's public site in the share tooltip: the setting when it
// is an https address, else the scheme and host of the service's https base
// address; empty when neither is.
QString cloudSiteAddress(const QString& siteSetting, const QString& cloudURL);
// The build's site (`VELKOR_CLOUD_SITE_URL`, else from `VELKOR_CLOUD_GENERATION_URL`).
QString cloudSiteAddress();
// "Share to <site> — coming soon!".
QString shareTooltip(const QString& site);

// The Keep switch's tooltip: why it is disabled without a staging track, what it does with one.
QString keepTooltip(bool hasStagingTrack);

// "Exported Version <label> as <FORMAT>" and "Export failed: <description>".
QString exportSuccessMessage(const QString& label, const QString& format);
QString exportFailureMessage(const QString& description);

}  // namespace velkor::create
