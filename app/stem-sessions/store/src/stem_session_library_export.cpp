/*
 * Turns a bounced stem session into a library track that remembers where it came from. The bounce
 * is copied into a folder under the library's audio directory, and the track gets the session's
 * name, its length as read from the copy, and metadata with the session's stems and history as
 * JSON text. The stem records in that metadata are written and read by the session document's own
 * coder, less the identity and file of each stem.
 */
#include "velkor/stem_sessions/store/stem_session_library_export.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "velkor/media/reader.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

namespace velkor::stem_sessions::store {

using Json = nlohmann::json;

// Leaves out the id and file name, which mean something only inside the session.
StemProvenance StemProvenance::of(const SessionStem& s) {
    return {s.displayName, s.gainDB, s.muted, s.solo, s.pan, s.sourceTrackId, s.generationParams};
}

namespace {

SessionStem as_stem(const StemProvenance& p) {
    SessionStem s;
    s.displayName = p.displayName;
    s.gainDB = p.gainDB;
    s.muted = p.muted;
    s.solo = p.solo;
    s.pan = p.pan;
    s.sourceTrackId = p.sourceTrackId;
    s.generationParams = p.generationParams;
    return s;
}

// Compact, keys sorted (the JSON object's own order); none when the text
// would not be UTF-8.
std::optional<std::string> compact(const Json& j) {
    // dump() throws on bytes that are not UTF-8. The caller then leaves out that one key and the
    // rest of the metadata is kept.
    try {
        return j.dump();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The stem's own coder, so the values and dates are written as the session
// document writes them.
Json encodeStemProvenance(const StemProvenance& p) {
    // The two keys removed are those as_stem() had no value for.
    Json o = encodeSessionStem(as_stem(p));
    o.erase("id");
    o.erase("fileName");
    return o;
}

std::expected<StemProvenance, DecodeError> decodeStemProvenance(const Json& j) {
    // The stem decoder is called here only for its error, so that both report a wrong type in the
    // same words.
    if (!j.is_object()) return std::unexpected(decodeSessionStem(j).error());
    // The stem decoder refuses a record without these two keys, so they are put into a copy; of()
    // drops them again and their values do not reach the result.
    Json withIdentity = j;
    withIdentity["id"] = uuidText(QUuid()).toStdString();
    withIdentity["fileName"] = "";
    auto stem = decodeSessionStem(withIdentity);
    if (!stem) return std::unexpected(stem.error());
    return StemProvenance::of(*stem);
}

QString StemSessionLibraryExportError::description() const {
    if (kind == Kind::bounceFileMissing)
        return QStringLiteral("The bounced audio file could not be found.");
    return detail;
}

namespace StemSessionLibraryExport {

library::TextMap provenanceMetadata(const StemSessionDocument& d) {
    library::TextMap map{{"stemSessionId", uuidText(d.id).toStdString()},
                         {"stemSessionName", d.name.toStdString()},
                         {"stemSessionStemCount", std::to_string(d.stems.size())}};
    Json ops = Json::array();
    for (const StemOriginOp& op : d.originOps)
        ops.push_back(encodeStemOriginOp(op));
    if (auto text = compact(ops)) map["stemSessionOriginOps"] = *text;
    Json stems = Json::array();
    for (const SessionStem& s : d.stems)
        stems.push_back(encodeStemProvenance(StemProvenance::of(s)));
    if (auto text = compact(stems)) map["stemSessionStems"] = *text;
    return map;
}

// Copies the file and returns the record; adding it to the library is left to the caller. Nothing
// can fail once the copy is made, so an error return leaves no track behind, at most the folder.
std::expected<library::Track, StemSessionLibraryExportError> makeTrack(
    const StemSessionDocument& d, const QString& bouncePath, const QString& audioDirectory,
    const QDateTime& now) {
    using Error = StemSessionLibraryExportError;
    if (!QFileInfo(bouncePath).isFile())
        return std::unexpected(Error{Error::Kind::bounceFileMissing, {}});
    const QString folder = QDir(audioDirectory).filePath(QStringLiteral("StemBounces"));
    if (!QDir().mkpath(folder))
        return std::unexpected(Error{Error::Kind::fileSystem,
                                     QStringLiteral("Could not create the folder ") + folder});
    QString extension = QFileInfo(bouncePath).suffix();
    if (extension.isEmpty()) extension = QStringLiteral("wav");

    library::Track track;
    track.id = QUuid::createUuid();
    // Eight characters of the track's id keep bounces of one session apart: "My Mix" becomes
    // something like "3f2a9c10_My_Mix.wav".
    const QString name = uuidText(track.id).left(8).toLower() + "_" +
                         StemSessionStore::sanitizedBaseName(d.name) + "." + extension;
    const QString copy = QDir(folder).filePath(name);
    QFile source(bouncePath);
    if (!source.copy(copy))
        return std::unexpected(Error{Error::Kind::fileSystem, source.errorString()});

    // A copy that cannot be opened as audio still becomes a track, with its duration left at the
    // default. 441000 frames at 44100 give 10 seconds.
    if (auto reader = media::AudioFileReader::open(copy.toStdString())) {
        const auto rate = (*reader)->info().sample_rate;
        if (rate > 0) track.duration = double((*reader)->length_frames()) / rate;
    }
    const std::size_t count = d.stems.size();
    track.title = d.name.toStdString();
    track.caption = "Bounced from stem session \"" + d.name.toStdString() + "\" (" +
                    std::to_string(count) + (count == 1 ? " stem)" : " stems)");
    // Relative to the audio directory, so the folder name here must match the one created above.
    track.audioFileName = "StemBounces/" + name.toStdString();
    track.createdAt = library::LibraryDate::fromDateTime(now);
    track.rating = 0;
    track.extendedMetadata = provenanceMetadata(d);
    return track;
}

}  // namespace StemSessionLibraryExport

}  // namespace velkor::stem_sessions::store
