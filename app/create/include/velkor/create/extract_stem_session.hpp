#pragma once
// Extract results as a stem session: which versions become stems, their
// display names, the source track and title, and the session's name and
// origin detail. Plain functions over the workspace's values; no Quick.

#include <QString>
#include <QUuid>

#include <optional>
#include <string>
#include <vector>

#include "velkor/generation/params/music_parameters.hpp"
#include "velkor/generation/params/session_records.hpp"
#include "velkor/library/track.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

namespace velkor::create {

inline constexpr const char* kExtractOriginAction = "created-from-extract";
inline constexpr const char* kStemSessionCreated = "Stem session created \u2014 opening Stems tab";
inline constexpr const char* kStemSessionFailed = "Could not create stem session: ";
inline constexpr const char* kStemSessionFailedLog = "Stem session from extract failed: ";

// What `createSession` is asked, but the settings and their time.
struct ExtractStemSessionPlan {
    QString name;
    std::vector<stem_sessions::store::StemSessionStem> stems;
    std::optional<QUuid> sourceTrackId;
    QString originDetail;
    bool operator==(const ExtractStemSessionPlan&) const = default;
};

// Each word's first letter upper case, the rest lower ("vocals, drums" → "Vocals, Drums").
QString capitalizedWords(const QString& text);

// None when no version is ready with a file. A track is the source when its
// file (`audioFolder` joined with `audioFileName`) is exactly `sourceAudioPath`.
std::optional<ExtractStemSessionPlan> extractStemSessionPlan(
    const std::vector<generation::params::Variant>& variants,
    const generation::params::MusicParameters& parameters,
    const std::vector<library::Track>& tracks, const QString& audioFolder);

}  // namespace velkor::create
