// One track to the publishing site: the local back end converts and
// fingerprints it, the site is asked for duplicates, one "publish_track"
// request sends everything, and the ISRC is reconciled afterwards. Also the
// parameter set, the credits' encoding and the ISRC left to attach.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QStringDecoder>
#include <QTimeZone>

#include <cmath>

#include <nlohmann/json.hpp>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/json_rpc_client.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/decimal_text.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/publisher/publisher_store.hpp"

#include "store_task.hpp"

namespace velkor::publisher {

namespace {

namespace AppLog = foundation::AppLog;
using foundation::JSONValue;
using foundation::Toasts::Style;

// The timed lyrics' text: a file that is missing, unreadable or not UTF-8 sends none.
std::optional<std::string> readLyricsFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    // The decoder's call returns a lazy result, and storing it in a QString is what runs the
    // conversion. With auto here, hasError would be asked before anything had been decoded.
    const QString text = decode(bytes);
    if (decode.hasError()) return std::nullopt;
    return text.toStdString();
}

// What the site returned for the track's ISRC: "isrc" as text, else "isrcFormatted".
std::optional<std::string> returnedIsrc(const JSONObject& result) {
    // A value of another kind, such as null, moves on to the next key. An empty text does not: it
    // is returned, and callers have to test for it.
    for (const char* key : {"isrc", "isrcFormatted"}) {
        const auto it = result.find(key);
        if (it != result.end())
            if (const auto* text = std::get_if<std::string>(&it->second.value)) return *text;
    }
    return std::nullopt;
}

// Null means missing or not a text. The pointer leads into the object and must not outlive it.
const std::string* publishedText(const JSONObject& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : std::get_if<std::string>(&it->second.value);
}

}  // namespace

std::optional<std::string> PublisherStore::bpmText(double bpm) {
    const double whole = std::trunc(bpm);
    // 2^63 is exact as a double; [-2^63, 2^63) is what 64 bits hold.
    constexpr double limit = 9223372036854775808.0;
    // Truncation leaves NaN and infinity as they are, so testing the truncated value is enough to
    // keep them from the cast.
    if (!std::isfinite(whole) || whole < -limit || whole >= limit) return std::nullopt;
    return std::to_string(static_cast<std::int64_t>(whole));
}

// Gives one string that holds a JSON array. An empty list gives nullopt, so the request has no
// "credits" key instead of an empty array.
std::optional<std::string> PublisherStore::encodeCredits(
    const std::vector<library::Credit>& credits) {
    if (credits.empty()) return std::nullopt;
    nlohmann::json list = nlohmann::json::array();
    for (const library::Credit& c : credits)
        list.push_back(library::encodeCredit(c));
    // Building the list does not check the texts' encoding; dump does, and throws on bad UTF-8.
    // The credits are then left out as a whole and the publish goes on.
    try {
        return list.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // a text that is not UTF-8
    }
}

// Gives the ISRC that still has to be attached, trimmed. With " X " on the candidate and nothing
// returned it is "X"; a blank candidate ISRC needs no follow-up.
std::optional<std::string> PublisherStore::isrcNeedingFollowUp(
    const std::string& candidateISRC, const std::optional<std::string>& returnedISRC) {
    const QString c = QString::fromStdString(candidateISRC).trimmed();
    if (c.isEmpty()) return std::nullopt;
    // Any returned ISRC that is not blank ends the matter, even one that differs from the
    // candidate's.
    if (returnedISRC && !QString::fromStdString(*returnedISRC).trimmed().isEmpty())
        return std::nullopt;
    return c.toStdString();
}

// Only assembles the request; nothing is checked or sent here. Some keys are written whatever they
// hold, while most go through the two helpers and appear only when they have content.
JSONObject PublisherStore::publishParameters(const PublishCandidate& c, const PublishInputs& in) {
    JSONObject p;
    // An empty text leaves its key out, so the receiver sees a missing field and not a blank one.
    const auto text = [&p](const char* key, const std::string& value) {
        if (!value.empty()) p[key] = value;
    };
    const auto maybe = [&text](const char* key, const std::optional<std::string>& value) {
        if (value) text(key, *value);
    };
    // These four are written even when empty, unlike the texts that follow.
    p["m4a_path"] = in.m4aPath;
    p["keycloak_id"] = in.keycloakId;
    p["title"] = c.title;
    p["studio_track_id"] = studioTrackIdText(c.id);
    text("artist", c.artist);
    text("genre", c.genre);
    text("album", c.album);
    if (c.bpm) maybe("bpm", bpmText(*c.bpm));
    maybe("musical_key", c.musicalKey);
    text("lyrics", c.lyrics);
    p["duration"] = foundation::decimalWithFraction(c.duration);
    maybe("fingerprint", in.fingerprint);
    if (c.sourceTrack.generationParams) {
        try {
            text("generation_params",
                 library::encodeGenerationParams(*c.sourceTrack.generationParams).dump());
        } catch (const nlohmann::json::exception&) {
            // Not encodable: the publish goes on without it.
        }
    }
    // The candidate's own profile takes precedence over the one selected in the store. The choice
    // depends on presence alone: an id that is present but empty is then dropped by the helper,
    // without a return to the selection.
    maybe("artist_profile_id", c.artistProfileId ? c.artistProfileId : in.selectedProfileId);
    maybe("artwork_path", in.artworkPath);
    maybe("parent_track_id", c.parentTrackId);
    maybe("lyrics_lrc", in.lyricsLrc);
    maybe("album_artwork_path", in.albumArtworkPath);
    text("audio_path", in.flacPath);
    // The same file as m4a_path, under a second key.
    text("stream_path", in.m4aPath);
    text("stream_low_path", in.m4aLowPath);
    text("description", c.description);
    text("backstory", c.backstory);
    text("backstory_visibility", c.backstoryVisibility);
    text("subgenre", c.subgenre);
    text("mood", c.mood);
    if (c.energy) p["energy"] = foundation::decimalWithFraction(*c.energy);
    text("language", c.language);
    // Sent as a text and not as a Boolean; explicitFlag in the models reads this form as well.
    p["explicit"] = std::string(c.isExplicit ? "true" : "false");
    text("tags", c.tags);
    maybe("credits", encodeCredits(c.credits));
    // The conversion to UTC makes the ISO text end in "Z", so the moment is clear without a local
    // zone: 14:00 at +02:00 is sent as 12:00:00Z.
    if (c.scheduledAt)
        p["scheduled_at"] = c.scheduledAt->toUTC().toString(Qt::ISODate).toStdString();
    // The two keys exclude each other: a new ISRC is requested only when the candidate brings
    // none.
    if (!c.isrc.empty())
        p["isrc"] = c.isrc;
    else if (c.requestISRC)
        p["request_isrc"] = true;
    maybe("access_token", in.accessToken);
    return p;
}

// Finds the candidate by id and not by index, because the list may have changed while publishTrack
// was suspended. An id that is no longer there changes nothing, and setting an equal status emits
// no signal.
void PublisherStore::setCandidateStatus(const QUuid& id, PublishStatus status) {
    for (PublishCandidate& c : candidates_)
        if (c.id == id) {
            if (c.status == status) return;
            c.status = std::move(status);
            emit candidatesChanged();
            return;
        }
}

void PublisherStore::setPublishingStep(std::string step) {
    assign(currentPublishingStep_, OptionalText(std::move(step)),
           &PublisherStore::currentPublishingStepChanged);
}

// Replaces the whole list and signals every time, without comparing it with the old one.
void PublisherStore::setCandidatesForTesting(std::vector<PublishCandidate> candidates) {
    candidates_ = std::move(candidates);
    emit candidatesChanged();
}

void PublisherStore::setSelectedProfileForTesting(OptionalText profileId) {
    assign(selectedProfileId_, std::move(profileId), &PublisherStore::selectedProfileIdChanged);
}

QFuture<void> PublisherStore::publishTrackForTesting(std::size_t index, std::string keycloakId,
                                                     backend::BackendViewModel* backend,
                                                     library::LibraryStore* library) {
    return runPipeline(index, std::move(keycloakId), backend, library);
}

// A coroutine that runs through the stages in order and gives up the thread at each co_await. Its
// parameters are taken by value because the caller's own may be gone by the time it resumes.
// Backend and library are QPointers, which turn null when their object is destroyed, so they are
// tested again after a wait before they are used. A failed conversion, a close duplicate or a
// failed upload ends the run; a failed fingerprint or lookup does not.
foundation::MainTask PublisherStore::publishTrack(std::size_t index, std::string keycloakId,
                                                  QPointer<backend::BackendViewModel> backend,
                                                  QPointer<library::LibraryStore> library,
                                                  std::shared_ptr<QPromise<void>> done) {
    // As a local of the coroutine it is destroyed on every way out, including the early co_return
    // below.
    Finish finish{std::move(done)};
    if (index >= candidates_.size() || !backend || !library) co_return;
    // A copy, since candidates_ can be replaced during any wait and a reference into it would
    // dangle. Edits made after this point therefore do not reach this run. The title below refers
    // to the copy and lives as long as it does.
    const PublishCandidate c = candidates_[index];
    const std::string& title = c.title;
    const QString sourcePath = QDir(library->fileStore().audioDirectory())
                                   .filePath(QString::fromStdString(c.sourceTrack.audioFileName));

    setPublishingStep("Converting audio...");
    // A fixed mark and not a measurement: the status reads "Converting 50%" until the conversion
    // ends.
    setCandidateStatus(c.id, {PublishStatus::Converting{0.5}});
    const auto converted = co_await backend->convertAudioForPublish(sourcePath.toStdString());
    // Tested before the pointers, so that a failed conversion is recorded even if backend or
    // library has gone; the status belongs to this store.
    if (!converted) {
        setCandidateStatus(
            c.id, {PublishStatus::Failed{"Conversion failed: " + converted.error().description()}});
        co_return;
    }
    // Either object may have been destroyed during the wait. The conversion's result is a local
    // and is not affected.
    if (!backend || !library) co_return;
    const auto mb = [](double v) { return foundation::decimalWithFraction(v); };
    AppLog::info("Converted " + title + ": " + mb(converted->sourceSizeMB) + "MB -> FLAC " +
                 mb(converted->flacSizeMB) + "MB + M4A 256k " + mb(converted->m4aSizeMB) +
                 "MB + M4A 128k " + mb(converted->m4aLowSizeMB) + "MB");

    setPublishingStep("Computing fingerprint...");
    setCandidateStatus(c.id, {PublishStatus::Fingerprinting{}});
    // Stays empty when the fingerprint fails or is unavailable; the request then has no
    // "fingerprint" key and the duplicate check is skipped.
    std::optional<std::string> fingerprint;
    const auto print = co_await backend->computeFingerprint(converted->flacPath);
    if (!backend || !library) co_return;
    bool checkDuplicates = false;
    if (!print) {
        AppLog::error("Fingerprint failed for " + title + ": " + print.error().description() +
                      " \u2014 continuing without it");
    } else if (!print->fingerprint) {
        if (print->available)
            AppLog::info("Fingerprint returned nil for " + title + " \u2014 continuing without it");
        else
            AppLog::info("fpcalc not available \u2014 skipping fingerprint for " + title);
    } else {
        fingerprint = print->fingerprint;
        // Only the first 20 characters go to the log; a shorter fingerprint appears whole.
        const QString head = QString::fromStdString(*fingerprint).left(20);
        AppLog::info("Fingerprint computed for " + title + ": " + head.toStdString() + "...");
        // The check needs both a fingerprint and a candidate that has not opted out of it.
        checkDuplicates = !c.skipDuplicateCheck;
    }

    if (checkDuplicates) {
        setPublishingStep("Checking for duplicates...");
        setCandidateStatus(c.id, {PublishStatus::CheckingDuplicates{}});
        const auto found =
            co_await backend->fingerprintLookup(*fingerprint, keycloakId, accessToken_);
        if (!backend || !library) co_return;
        if (!found) {
            AppLog::error("Duplicate check failed for " + title + ": " +
                          found.error().description() + " \u2014 continuing anyway");
        } else {
            std::vector<DuplicateMatch> close;
            for (const JSONObject& m : *found) {
                DuplicateMatch match = DuplicateMatch::from(m);
                // The limit is inclusive: 0.85 counts as a duplicate and 0.84 does not. Weaker
                // matches are dropped here and are not shown.
                if (match.similarity >= 0.85) close.push_back(std::move(match));
            }
            // One close match ends the run before "publish_track" is sent. The warning carries the
            // matches, and a later run gets past them when skipDuplicateCheck is set on the
            // candidate.
            if (!close.empty()) {
                AppLog::info("Duplicate check found " + std::to_string(close.size()) +
                             " match(es) for " + title);
                setCandidateStatus(c.id, {PublishStatus::DuplicateWarning{std::move(close)}});
                co_return;
            }
        }
    }

    // Gathering runs here on the GUI thread, at once.
    setPublishingStep("Uploading to server...");
    setCandidateStatus(c.id, {PublishStatus::Uploading{0.5}});
    PublishInputs in;
    in.keycloakId = keycloakId;
    in.flacPath = converted->flacPath;
    in.m4aPath = converted->m4aPath;
    in.m4aLowPath = converted->m4aLowPath;
    in.fingerprint = fingerprint;
    if (c.sourceTrack.lrcFileName)
        in.lyricsLrc =
            readLyricsFile(QDir(library->fileStore().audioDirectory())
                               .filePath(QString::fromStdString(*c.sourceTrack.lrcFileName)));
    // A release of a parent track without art of its own takes the parent's on the site.
    if (!(c.parentTrackId && !c.sourceTrack.customArtworkFileName)) {
        in.artworkPath = resolveArtworkPath(c, *library);
        // The album is looked up under the source track's artist and album, not the candidate's
        // fields, because those may have been edited and the library's entries would then not be
        // found.
        if (c.sourceTrack.artist && c.sourceTrack.album) {
            const auto& albums = library->albumMetadata();
            const auto it = albums.find(
                library::LibraryStore::albumKey(*c.sourceTrack.artist, *c.sourceTrack.album));
            if (it != albums.end() && it->second.artworkFileName) {
                const QString path =
                    QDir(library->fileStore().artworkDirectory())
                        .filePath(QString::fromStdString(*it->second.artworkFileName));
                // A file that is recorded but no longer on disk is left out, and the publish goes
                // on without album art.
                if (QFileInfo::exists(path)) in.albumArtworkPath = path.toStdString();
            }
        }
    }
    setPublishingStep("Uploading to " + foundation::publishingHost().toStdString() + "...");
    // Profile and token are read just before sending and not at the start, so a change made during
    // the conversion or the lookup is taken into account.
    in.selectedProfileId = selectedProfileId_;
    in.accessToken = accessToken_;
    const QFuture<backend::RPCResult> sent =
        backend->call("publish_track", JSONValue(publishParameters(c, in)), 180);
    // Waits for completion only; the outcome is read from the same future by call_result
    // afterwards.
    co_await QFuture<void>(sent);
    if (!backend || !library) co_return;
    backend::RPCResult reply = backend::call_result(sent);
    const JSONObject* result = nullptr;
    // This and the three text pointers below lead into reply, which has to stay alive and
    // unchanged while they are used.
    if (reply && reply->result) result = std::get_if<JSONObject>(&reply->result->value);
    const std::string* trackId = result ? publishedText(*result, "track_id") : nullptr;
    const std::string* slug = result ? publishedText(*result, "track_slug") : nullptr;
    const std::string* url = result ? publishedText(*result, "url") : nullptr;
    // A reply counts as success only with all three texts. One that arrives but lacks any of them
    // is reported as an invalid response, while a failed call is reported with its own error.
    if (!trackId || !slug || !url) {
        const std::string why =
            reply ? backend::BackendError(backend::RPCClientError::invalid()).description()
                  : reply.error().description();
        handleBridgeError(why);
        setCandidateStatus(c.id, {PublishStatus::Failed{"Upload failed: " + why}});
        foundation::ToastManager::shared().show(QString::fromStdString("Publish failed: " + title),
                                                Style::Error, 3);
        co_return;
    }
    const std::string publishedId = *trackId;
    const std::string publishedUrl = *url;
    const std::optional<std::string> returned = returnedIsrc(*result);
    // Set before the ISRC work because the release is accepted from here on. Trouble in the steps
    // below is logged or shown as a warning and does not turn the status into Failed.
    setCandidateStatus(c.id, {PublishStatus::Published{publishedId, *slug, c.scheduledAt}});

    // Runs only when the candidate brought an ISRC and the reply to the publish contained none.
    if (const auto attach = isrcNeedingFollowUp(c.isrc, returned)) {
        backend::PublishedTrackUpdate update;
        update.trackId = publishedId;
        update.keycloakId = keycloakId;
        update.isrc = *attach;
        update.accessToken = accessToken_;
        const auto attached = co_await backend->updatePublishedTrack(update);
        if (!backend || !library) co_return;
        if (attached) {
            AppLog::info("Attached creator ISRC " + *attach + " to published track " + publishedId);
        } else {
            handleBridgeError(attached.error().description());
            AppLog::error("Failed to attach ISRC " + *attach + " after publishing " + title + ": " +
                          attached.error().description());
            foundation::ToastManager::shared().show(
                QString::fromStdString("Published " + title +
                                       ", but its ISRC did not attach \u2014 set it from the "
                                       "Catalogue tab"),
                Style::Warning, 3);
        }
    }

    // The library and the audio file take the ISRC from the reply, not the one typed into the
    // candidate. Without a returned one, neither is touched.
    if (returned && !returned->empty()) {
        library->updateTrackISRC(c.id, *returned);
        // If the source file has gone, only the library entry is updated.
        if (QFileInfo::exists(sourcePath)) {
            // ISRC and title are written in any case, the other tags only when the candidate has a
            // value for them.
            std::map<std::string, std::string> tags{{"isrc", *returned}, {"title", c.title}};
            if (!c.artist.empty()) tags["artist"] = c.artist;
            if (!c.album.empty()) tags["album"] = c.album;
            if (!c.genre.empty()) tags["genre"] = c.genre;
            if (c.bpm)
                if (auto bpm = bpmText(*c.bpm)) tags["bpm"] = *bpm;
            const auto tagged = co_await backend->tagAudioMetadata(sourcePath.toStdString(), tags);
            if (tagged)
                AppLog::info("Re-tagged audio with ISRC " + *returned + " for " + title);
            else
                AppLog::error("Failed to re-tag audio with ISRC: " + tagged.error().description());
        }
    }

    // Reached also when attaching the ISRC or tagging the file failed, since the track itself is
    // published by then.
    AppLog::info("Published " + title + " -> " + publishedUrl);
    const QString announced =
        c.scheduledAt ? QString::fromStdString("Scheduled: " + title + " goes live ") +
                            foundation::dateText(*c.scheduledAt, foundation::DateStyle::medium,
                                                 foundation::TimeStyle::short_) +
                            QStringLiteral(".")
                      : QString::fromStdString("Published: " + title);
    foundation::ToastManager::shared().show(announced, Style::Success, 3);
}

}  // namespace velkor::publisher
