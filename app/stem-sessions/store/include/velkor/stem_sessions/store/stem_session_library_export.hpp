#pragma once
// A bounced stem session as a library track: the file copied into the
// library's "StemBounces" folder and a new `Track` recording the session's
// identity, its stems' mix and sources and its history as extended metadata.
// Free functions over their arguments: any thread may run them.

#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/library/track.hpp"
#include "velkor/stem_sessions/store/stem_session_models.hpp"

namespace velkor::stem_sessions::store {

// One stem's mix and origin as the library track keeps it (its id and file
// name are not kept).
struct StemProvenance {
    QString displayName;
    double gainDB = 0;
    bool muted = false;
    bool solo = false;
    double pan = 0;
    std::optional<QUuid> sourceTrackId;
    std::optional<library::GenerationParams> generationParams;
    bool operator==(const StemProvenance&) const = default;

    static StemProvenance of(const SessionStem& stem);
};

// The keys in sorted order; absent optionals are left out.
nlohmann::json encodeStemProvenance(const StemProvenance& p);
std::expected<StemProvenance, DecodeError> decodeStemProvenance(const nlohmann::json& j);

struct StemSessionLibraryExportError {
    enum class Kind { bounceFileMissing, fileSystem };
    Kind kind = Kind::bounceFileMissing;
    // The file system's own text for `fileSystem`.
    QString detail;
    // "The bounced audio file could not be found." or the file system's text.
    QString description() const;
};

namespace StemSessionLibraryExport {

// "stemSessionId", "stemSessionName", "stemSessionStemCount",
// "stemSessionOriginOps" and "stemSessionStems" (compact JSON, sorted keys).
library::TextMap provenanceMetadata(const StemSessionDocument& document);

// Copies `bouncePath` to <audioDirectory>/StemBounces/<8 id chars>_<name>.<ext>
// and returns the track for it; the caller adds it to the library.
std::expected<library::Track, StemSessionLibraryExportError> makeTrack(
    const StemSessionDocument& document, const QString& bouncePath, const QString& audioDirectory,
    const QDateTime& now);

}  // namespace StemSessionLibraryExport

}  // namespace velkor::stem_sessions::store
