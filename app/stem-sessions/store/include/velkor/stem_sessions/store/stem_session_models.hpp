#pragma once
// A stem session as "stem_sessions.json" keeps it: the session, its stems
// with their mix settings and provenance, and its append-only history; the
// rule for which stems are heard and the texts of the gain and pan readouts.
//
// Reading takes kinds strictly: a member of the wrong kind fails its
// document, null counts as absent, unknown members are ignored. Ids read in
// either letter case (8-4-4-4-12, no braces) and are written upper case;
// dates are ISO 8601 in UTC with whole seconds, and a date with a fraction
// does not read. Writing sorts every object's members and indents by two.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/library/track.hpp"

namespace velkor::stem_sessions::store {

using generation::params::DecodeError;

struct StemOriginOp {
    QUuid id;
    QDateTime timestamp;
    QString action;
    QString detail;
    bool operator==(const StemOriginOp&) const = default;
};

struct SessionStem {
    QUuid id;
    // The session folder's name, "/", and the copy's file name.
    QString fileName;
    QString displayName;
    double gainDB = 0;
    bool muted = false;
    bool solo = false;
    double pan = 0;
    std::optional<QUuid> sourceTrackId;
    std::optional<library::GenerationParams> generationParams;
    bool operator==(const SessionStem&) const = default;
};

struct StemSessionDocument {
    QUuid id;
    QString name;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::vector<SessionStem> stems;
    double masterGainDB = 0;
    std::vector<StemOriginOp> originOps;
    bool operator==(const StemSessionDocument&) const = default;
};

// The mix rule and the readouts.
struct StemMix {
    // Whether any stem of the session is soloed.
    static bool hasSolo(const std::vector<SessionStem>& stems);
    // Muted, or silenced by another stem's solo; solo never overrides mute.
    static bool isEffectivelyMuted(const SessionStem& stem, bool sessionHasSolo) {
        return stem.muted || (sessionHasSolo && !stem.solo);
    }
    // "-∞ dB" at -60 and below (and for NaN), else "+3.0 dB", "0.0 dB", "-12.0 dB".
    static QString formatDB(double gainDB);
    // "C" under half a percent, else "L25" or "R100" (beyond ±1 reads as 100).
    static QString formatPan(double pan);
};

// The canonical id text: 36 characters, upper case, no braces.
QString uuidText(const QUuid& id);
// What the store puts before a stem's copied file name: the first eight
// digits of the stem's id in lower case and an underscore.
QString stemFilePrefix(const QUuid& stemID);

// When a date member is absent or null; asked once for each such member.
using Now = std::function<QDateTime()>;

std::expected<StemOriginOp, DecodeError> decodeStemOriginOp(const nlohmann::json& j,
                                                            std::string_view path = {});
std::expected<SessionStem, DecodeError> decodeSessionStem(const nlohmann::json& j,
                                                          std::string_view path = {});
// `now` defaults to the current time in UTC.
std::expected<StemSessionDocument, DecodeError> decodeStemSessionDocument(
    const nlohmann::json& j, std::string_view path = {}, const Now& now = {});

nlohmann::json encodeStemOriginOp(const StemOriginOp& op);
nlohmann::json encodeSessionStem(const SessionStem& stem);
nlohmann::json encodeStemSessionDocument(const StemSessionDocument& document);

// The index file: the documents that read, in file order, and how many
// elements did not. Fails only when the text is no JSON or no array.
struct StemSessionIndex {
    std::vector<StemSessionDocument> documents;
    std::size_t skipped = 0;
};
std::expected<StemSessionIndex, std::string> decodeStemSessionIndex(std::string_view text,
                                                                    const Now& now = {});
// The index file's text, in the given order.
std::string encodeStemSessionIndex(const std::vector<StemSessionDocument>& documents);

}  // namespace velkor::stem_sessions::store
