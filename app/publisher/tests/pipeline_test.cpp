// One candidate through the publish pipeline, over the real bridge and the
// scripted back-end double (virtual time for its time-outs): the statuses and
// step texts in order, what each request carries, what a failure leaves, and
// the ISRC's way back into the library and the file's tags.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include <memory>

#include "backend_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/publisher/publisher_store.hpp"

using namespace velkor::publisher;
namespace foundation = velkor::foundation;
namespace library = velkor::library;
namespace backend = velkor::backend;
namespace bt = velkor::backend::testing;


#include "publish_rig.hpp"

using namespace velkor::publisher::testing;

namespace {

// Set during static initialisation, before main creates the application, so publishingHost() has
// to work without one. The last step text of a run names this host.
const std::string kHost = foundation::publishingHost().toStdString();

}  // namespace

// The full successful run, and the baseline for the other tests. Statuses, step texts and back-end
// requests are recorded separately, and each list is compared whole, so an extra, missing or
// swapped entry fails.
TEST(PublishPipeline, RunsEveryStepInOrderAndSendsWhatItFound) {
    PipelineRig rig(happy());
    rig.finish(rig.run(rig.candidate()));
    EXPECT_EQ(rig.statuses,
              (std::vector<std::string>{"converting", "fingerprinting", "checkingDuplicates",
                                        "uploading", "published"}));
    // One more entry than the working statuses: the single status "uploading" covers two texts,
    // first the general one and then the one with the host's name.
    EXPECT_EQ(rig.steps,
              (std::vector<std::string>{"Converting audio...", "Computing fingerprint...",
                                        "Checking for duplicates...", "Uploading to server...",
                                        "Uploading to " + kHost + "..."}));
    // The third value is the release date, absent because the candidate was not scheduled.
    EXPECT_EQ(rig.status(),
              (PublishStatus{PublishStatus::Published{"t-9", "night-drive", std::nullopt}}));
    EXPECT_EQ(rig.methods(),
              (std::vector<std::string>{"convert_audio_for_publish", "compute_fingerprint",
                                        "fingerprint_lookup", "publish_track"}));
    // Conversion reads the library's own file, while the fingerprint is taken from the FLAC named
    // in the conversion's answer. That makes the order of the first two requests a real
    // dependency.
    EXPECT_EQ(rig.paramsOf("convert_audio_for_publish").value("source_path", ""),
              (rig.files.audioDirectory() + "/night.wav").toStdString());
    EXPECT_EQ(rig.paramsOf("compute_fingerprint").value("audio_path", ""), "/conv/a.flac");
    const auto lookup = rig.paramsOf("fingerprint_lookup");
    EXPECT_EQ(lookup.value("keycloak_id", ""), "kc-ada");
    EXPECT_EQ(lookup.value("access_token", ""), "acc-1");
    const auto sent = rig.paramsOf("publish_track");
    EXPECT_EQ(sent.value("fingerprint", ""), "AQADtMmybfGO8NCNEESLnzHyXNOHeHnG");
    // The timed lyrics come from night.lrc, which lies beside the audio file in the library.
    EXPECT_EQ(sent.value("lyrics_lrc", ""), "[00:01.00]la la\n");
    EXPECT_EQ(sent.value("bpm", ""), "120");
    EXPECT_EQ(sent.value("access_token", ""), "acc-1");
    EXPECT_EQ(sent.value("studio_track_id", ""), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    // No artwork of its own, no album: a generated cover.
    EXPECT_NE(sent.value("artwork_path", "").find("velkor-art-0F8FAD5B"), std::string::npos);
    // Values that do not apply are left out of the request altogether, not sent as null or as
    // empty text.
    EXPECT_FALSE(sent.contains("album_artwork_path"));
    EXPECT_FALSE(sent.contains("isrc"));
    EXPECT_FALSE(sent.contains("request_isrc"));
    EXPECT_TRUE(
        rig.logged("[INFO] Converted Night Drive: 12.5MB -> FLAC 8.0MB + M4A 256k 3.25MB + "
                   "M4A 128k 1.5MB"));
    // The log shows the first 20 characters of the fingerprint and then dots; the upload above
    // carries all 32.
    EXPECT_TRUE(rig.logged("[INFO] Fingerprint computed for Night Drive: AQADtMmybfGO8NCNEESL..."));
    EXPECT_TRUE(rig.logged("[INFO] Published Night Drive -> https://site/t/night-drive"));
    EXPECT_EQ(rig.toast(), "Published: Night Drive");
}

TEST(PublishPipeline, ConversionFailureEndsTheRunWithoutAToast) {
    PipelineRig rig(R"(on convert_audio_for_publish error {"code":-1,"message":"no ffmpeg"})"
                    "\n");
    // A toast put up beforehand makes silence testable: if the failure announced anything,
    // "before" would no longer be the one showing.
    foundation::ToastManager::shared().show("before", foundation::Toasts::Style::Info, 3);
    rig.finish(rig.run(rig.candidate()));
    EXPECT_EQ(rig.statuses,
              (std::vector<std::string>{
                  "converting", "failed: Conversion failed: Server error (-1): no ffmpeg"}));
    // Nothing else is asked of the back end, since the later steps need the converted files.
    EXPECT_EQ(rig.methods(), (std::vector<std::string>{"convert_audio_for_publish"}));
    EXPECT_EQ(rig.toast(), "before");
}

// The limit is inclusive: a similarity of 0.85 stops the run and 0.8499 lets it go on to publish.
TEST(PublishPipeline, DuplicatesFrom085StopTheRunAndBelowGoOn) {
    {
        // Of the three entries only m1 counts. The bare 7 is no match object and is passed over
        // without spoiling the answer, and 0.5 lies under the limit, hence the logged count of 1.
        PipelineRig rig(
            std::string(kConverted) + kPrinted +
            R"(on fingerprint_lookup result {"matches":[{"track_id":"m1","title":"Old","similarity":0.85},7,{"track_id":"m2","similarity":0.5}]})"
            "\n" +
            kPublished);
        rig.finish(rig.run(rig.candidate()));
        const auto* warn = std::get_if<PublishStatus::DuplicateWarning>(&rig.status().value);
        ASSERT_NE(warn, nullptr) << statusName(rig.status());
        ASSERT_EQ(warn->matches.size(), 1u);
        EXPECT_EQ(warn->matches.front().id, "m1");
        EXPECT_TRUE(rig.logged("[INFO] Duplicate check found 1 match(es) for Night Drive"));
        EXPECT_EQ(rig.methods().back(), "fingerprint_lookup") << "nothing published";
    }
    {
        PipelineRig rig(
            std::string(kConverted) + kPrinted +
            R"(on fingerprint_lookup result {"matches":[{"track_id":"m1","similarity":0.8499}]})"
            "\n" +
            kPublished);
        rig.finish(rig.run(rig.candidate()));
        EXPECT_EQ(statusName(rig.status()), "published");
    }
}

// The fingerprint and the duplicate check are aids, not conditions: whichever way they fail, the
// track is still published and one log line says what was missing.
TEST(PublishPipeline, FingerprintAndLookupFailuresOnlyLog) {
    struct Case {
        std::string scenario;
        std::string line;
        bool looked;  // "fingerprint_lookup" was asked
    };
    // Three ways to end up without a fingerprint (an error, a tool that is there but returns none,
    // a tool that is absent) and one failing lookup. Each has its own log line, so the causes can
    // be told apart.
    const Case cases[] = {
        {std::string(kConverted) +
             "on compute_fingerprint error {\"code\":-2,\"message\":\"bad\"}\n" + kPublished,
         "[ERROR] Fingerprint failed for Night Drive: Server error (-2): bad \u2014 continuing "
         "without it",
         false},
        {std::string(kConverted) + "on compute_fingerprint result {\"available\":true}\n" +
             kPublished,
         "[INFO] Fingerprint returned nil for Night Drive \u2014 continuing without it", false},
        {std::string(kConverted) + "on compute_fingerprint result {\"available\":false}\n" +
             kPublished,
         "[INFO] fpcalc not available \u2014 skipping fingerprint for Night Drive", false},
        {std::string(kConverted) + kPrinted +
             "on fingerprint_lookup error {\"code\":-3,\"message\":\"down\"}\n" + kPublished,
         "[ERROR] Duplicate check failed for Night Drive: Server error (-3): down \u2014 "
         "continuing anyway",
         true},
    };
    for (const Case& k : cases) {
        PipelineRig rig(k.scenario);
        rig.finish(rig.run(rig.candidate()));
        EXPECT_EQ(statusName(rig.status()), "published") << k.line;
        EXPECT_TRUE(rig.logged(k.line)) << k.line;
        const auto m = rig.methods();
        // The lookup needs a fingerprint to search for, so it is not asked in the first three
        // cases.
        EXPECT_EQ(std::find(m.begin(), m.end(), "fingerprint_lookup") != m.end(), k.looked)
            << k.line;
        // The same flag serves twice, because both requests depend on the fingerprint alone. In
        // the last case the lookup fails, yet the fingerprint already computed still goes out with
        // the upload.
        EXPECT_EQ(rig.paramsOf("publish_track").contains("fingerprint"), k.looked) << k.line;
    }
}

TEST(PublishPipeline, SkippingTheDuplicateCheckStillSendsTheFingerprint) {
    PipelineRig rig(happy());
    PublishCandidate c = rig.candidate();
    // Leaves out only the lookup and its step text. The fingerprint is computed as before, so the
    // site still receives it for later comparisons.
    c.skipDuplicateCheck = true;
    rig.finish(rig.run(c));
    const auto m = rig.methods();
    EXPECT_EQ(std::find(m.begin(), m.end(), "fingerprint_lookup"), m.end());
    EXPECT_EQ(std::find(rig.steps.begin(), rig.steps.end(), "Checking for duplicates..."),
              rig.steps.end());
    EXPECT_EQ(rig.paramsOf("publish_track").value("fingerprint", ""),
              "AQADtMmybfGO8NCNEESLnzHyXNOHeHnG");
    EXPECT_EQ(statusName(rig.status()), "published");
}

TEST(PublishPipeline, ARefusedOrBrokenUploadFailsCleanly) {
    struct Case {
        std::string publish;  // the scenario's "publish_track" line, or more
        std::string why;
    };
    // The first answer is a refusal by the back end. The second is a result without a url, which
    // is treated as an invalid answer, so the track does not count as published.
    const Case cases[] = {
        {"on publish_track error {\"code\":-4,\"message\":\"HTTP 401\"}\n",
         "Server error (-4): HTTP 401"},
        {"on publish_track result {\"track_id\":\"t-9\",\"track_slug\":\"s\"}\n",
         backend::BackendError(backend::RPCClientError::invalid()).description()},
    };
    for (const Case& k : cases) {
        PipelineRig rig(std::string(kConverted) + kPrinted + kNoMatches + k.publish);
        PublishCandidate c = rig.candidate();
        // With an ISRC on the candidate there would be something to attach or to tag, so its
        // absence from the requests below shows that a failed upload ends the run.
        c.isrc = "GBABC2500001";
        rig.finish(rig.run(c));
        EXPECT_EQ(statusName(rig.status()), "failed: Upload failed: " + k.why);
        EXPECT_EQ(rig.toasts.back(), "Publish failed: Night Drive");
        EXPECT_EQ(rig.toast(), "Publish failed: Night Drive");
        EXPECT_EQ(rig.methods().back(), "publish_track") << "no ISRC call, no re-tag";
        EXPECT_EQ(rig.libraryIsrc(), std::nullopt);
        // A "401" text ends the dead sign-in.
        EXPECT_EQ(rig.store->authState().isAuthenticated(), k.why.find("401") == std::string::npos);
    }
}

TEST(PublishPipeline, AnUploadWithNoAnswerIn180SecondsFails) {
    PipelineRig rig(std::string(kConverted) + kPrinted + kNoMatches + "on publish_track silent\n");
    auto f = rig.run(rig.candidate());
    // Four requests are conversion, fingerprint, lookup and upload, so the silent publish_track is
    // now the one being waited for.
    ASSERT_TRUE(bt::wait_until([&] { return rig.methods().size() == 4; }));
    // The back end having the request does not mean the status has been shown yet. Events are
    // processed until it has, so that the clock moves only from a known point.
    ASSERT_TRUE(bt::wait_until([&] {
        QCoreApplication::processEvents();
        return statusName(rig.status()) == "uploading";
    }));
    // One second short of the limit the upload must still be waiting. The 2 seconds added
    // afterwards make 181, just past 180.
    rig.clock.advance(179);
    QCoreApplication::processEvents();
    EXPECT_EQ(statusName(rig.status()), "uploading");
    rig.clock.advance(2);
    rig.finish(f);
    EXPECT_EQ(statusName(rig.status()),
              "failed: Upload failed: " +
                  backend::BackendError(backend::RPCClientError::timedOut()).description());
    EXPECT_EQ(rig.toast(), "Publish failed: Night Drive");
}

TEST(PublishPipeline, TheBackEndEndingMidUploadFailsIt) {
    // The back end ends on the fourth request, the upload, after the first three were answered as
    // usual.
    PipelineRig rig(std::string(kConverted) + kPrinted + kNoMatches + "exit-after 4 1\n");
    rig.finish(rig.run(rig.candidate()));
    const std::string s = statusName(rig.status());
    // Only the start is compared, because the rest of the text depends on how the bridge reports
    // the lost back end.
    EXPECT_EQ(s.rfind("failed: Upload failed: ", 0), 0u) << s;
    EXPECT_EQ(rig.toast(), "Publish failed: Night Drive");
}

TEST(PublishPipeline, TheCreatorsIsrcIsAttachedWhenTheSiteReturnsNone) {
    PipelineRig rig(happy(std::string(kPublished) + "on update_published_track result {}\n"));
    PublishCandidate c = rig.candidate();
    // The spaces are deliberate. The upload carries the text as typed, while the follow-up
    // request, the log line and the value attached use it trimmed.
    c.isrc = " GBABC2500001 ";
    rig.finish(rig.run(c));
    EXPECT_EQ(rig.paramsOf("publish_track").value("isrc", ""), " GBABC2500001 ");
    const auto update = rig.paramsOf("update_published_track");
    // Compared as a whole object, so the follow-up may hold these four keys and no others. The
    // track id is the one from the upload's answer, which is why attaching has to wait for it.
    EXPECT_EQ(update, (nlohmann::json{{"track_id", "t-9"},
                                      {"keycloak_id", "kc-ada"},
                                      {"isrc", "GBABC2500001"},
                                      {"access_token", "acc-1"}}));
    EXPECT_TRUE(rig.logged("[INFO] Attached creator ISRC GBABC2500001 to published track t-9"));
    EXPECT_EQ(rig.libraryIsrc(), std::nullopt) << "the library keeps what the site returned only";
    const auto m = rig.methods();
    // Tagging the file goes with an ISRC that the site returned. Here it returned none, so the
    // file is left alone.
    EXPECT_EQ(std::find(m.begin(), m.end(), "tag_audio_metadata"), m.end());
}

TEST(PublishPipeline, AFailedAttachWarnsAndTheTrackStaysPublished) {
    PipelineRig rig(happy(std::string(kPublished) +
                          "on update_published_track error {\"code\":-5,\"message\":\"nope\"}\n"));
    PublishCandidate c = rig.candidate();
    c.isrc = "GBABC2500001";
    rig.finish(rig.run(c));
    // The track is already on the site when the attaching fails, so the status must not turn to
    // failed, which would invite a second upload.
    EXPECT_EQ(statusName(rig.status()), "published");
    EXPECT_TRUE(
        rig.logged("[ERROR] Failed to attach ISRC GBABC2500001 after publishing Night Drive: "
                   "Server error (-5): nope"));
    // The warning, then the announcement in its place.
    EXPECT_EQ(rig.toasts,
              (std::vector<std::string>{
                  "Published Night Drive, but its ISRC did not attach \u2014 set it from "
                  "the Catalogue tab",
                  "Published: Night Drive"}));
}

// The answer's isrc is null, so the formatted one is used in its place. It goes to the library and
// into the tags with its hyphens, as the site wrote it.
TEST(PublishPipeline, TheSitesIsrcIsStoredAndTaggedIntoTheFile) {
    PipelineRig rig(
        std::string(kConverted) + kPrinted + kNoMatches +
        R"(on publish_track result {"track_id":"t-9","track_slug":"s","url":"u","isrc":null,"isrcFormatted":"GB-ABC-25-00001"})"
        "\n" +
        "on tag_audio_metadata result {}\n");
    PublishCandidate c = rig.candidate();
    c.isrc = "GBABC2500001";
    rig.finish(rig.run(c));
    const auto m = rig.methods();
    // The candidate has an ISRC of its own, but the site's answer already brought one, so there is
    // nothing left to attach.
    EXPECT_EQ(std::find(m.begin(), m.end(), "update_published_track"), m.end()) << "no follow-up";
    EXPECT_EQ(rig.libraryIsrc(), "GB-ABC-25-00001");
    // The tags go into the library's own file, not into the converted copies that were uploaded.
    const auto tag = rig.paramsOf("tag_audio_metadata");
    EXPECT_EQ(tag.value("file_path", ""),
              (rig.files.audioDirectory() + "/night.wav").toStdString());
    // The ISRC travels with the track's other tags, the tempo as text. An exact comparison also
    // shows that fields without a value are left out.
    EXPECT_EQ(tag.value("metadata", nlohmann::json()), (nlohmann::json{{"isrc", "GB-ABC-25-00001"},
                                                                       {"title", "Night Drive"},
                                                                       {"artist", "Ada"},
                                                                       {"genre", "Synthwave"},
                                                                       {"bpm", "120"}}));
    EXPECT_TRUE(rig.logged("[INFO] Re-tagged audio with ISRC GB-ABC-25-00001 for Night Drive"));
}

TEST(PublishPipeline, AReTagFailureOnlyLogs) {
    PipelineRig rig(
        std::string(kConverted) + kPrinted + kNoMatches +
        R"(on publish_track result {"track_id":"t-9","track_slug":"s","url":"u","isrc":"GBX"})"
        "\n" +
        "on tag_audio_metadata error {\"code\":-6,\"message\":\"locked\"}\n");
    rig.finish(rig.run(rig.candidate()));
    EXPECT_EQ(statusName(rig.status()), "published");
    // The library keeps the ISRC even though the file could not be tagged. "GBX" also shows that
    // the site's value is stored without a check of its form.
    EXPECT_EQ(rig.libraryIsrc(), "GBX");
    EXPECT_TRUE(rig.logged("[ERROR] Failed to re-tag audio with ISRC: Server error (-6): locked"));
    EXPECT_EQ(rig.toast(), "Published: Night Drive");
}

TEST(PublishPipeline, AScheduledReleaseCarriesItsDate) {
    PipelineRig rig(happy());
    PublishCandidate c = rig.candidate();
    // Given in UTC, so the text sent can be compared exactly: 18:00 becomes 2030-03-01T18:00:00Z,
    // in whole seconds.
    const QDateTime when(QDate(2030, 3, 1), QTime(18, 0), QTimeZone::utc());
    c.scheduledAt = when;
    rig.finish(rig.run(c));
    EXPECT_EQ(rig.status(), (PublishStatus{PublishStatus::Published{"t-9", "night-drive", when}}));
    EXPECT_EQ(rig.paramsOf("publish_track").value("scheduled_at", ""), "2030-03-01T18:00:00Z");
    // The expected date is built with the same function and styles as the toast, so the test does
    // not depend on the machine's locale or time zone.
    EXPECT_EQ(rig.toast(), "Scheduled: Night Drive goes live " +
                               foundation::dateText(when, foundation::DateStyle::medium,
                                                    foundation::TimeStyle::short_)
                                   .toStdString() +
                               ".");
}

TEST(PublishPipeline, AParentTrackWithoutItsOwnArtworkSendsNeitherArtworkKey) {
    PipelineRig rig(happy());
    rig.track.album = "Blue";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString picture = rig.home.path() + "/album.png";
    ASSERT_TRUE(image.save(picture, "PNG"));
    // The album really has a picture, so the missing artwork keys below cannot be put down to
    // there being nothing to send.
    rig.lib.setAlbumArtwork("Ada", "Blue", QUrl::fromLocalFile(picture));
    PublishCandidate c = rig.candidate();
    // The album's picture is found through the source track's album, so the candidate's copy of
    // the track has to name it as well.
    c.sourceTrack.album = "Blue";
    // This is the one setting that matters: the next test has the same picture without a parent,
    // and there both artwork keys are sent. With a parent, not even a generated cover goes out.
    c.parentTrackId = "t-parent";
    rig.finish(rig.run(c));
    const auto sent = rig.paramsOf("publish_track");
    EXPECT_FALSE(sent.contains("artwork_path"));
    EXPECT_FALSE(sent.contains("album_artwork_path"));
    EXPECT_EQ(sent.value("parent_track_id", ""), "t-parent");
}

TEST(PublishPipeline, TheAlbumsArtworkGoesBesideTheCover) {
    PipelineRig rig(happy());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString picture = rig.home.path() + "/album.png";
    ASSERT_TRUE(image.save(picture, "PNG"));
    rig.lib.setAlbumArtwork("Ada", "Blue", QUrl::fromLocalFile(picture));
    // The path of the library's own copy, taken from the metadata stored under artist and album.
    // The upload must name that copy and not the picture it was made from.
    const std::string albumFile =
        (rig.files.artworkDirectory() + "/" +
         QString::fromStdString(*rig.lib.albumMetadata()
                                     .at(library::LibraryStore::albumKey("Ada", "Blue"))
                                     .artworkFileName))
            .toStdString();
    PublishCandidate c = rig.candidate();
    c.sourceTrack.album = "Blue";
    // The name edited in the queue and the track's own album differ on purpose: the picture is
    // found under "Blue", while the site is sent the edited name.
    c.album = "Edited In The Queue";
    rig.finish(rig.run(c));
    const auto sent = rig.paramsOf("publish_track");
    // The track has no artwork of its own, so the album's picture serves as its cover too and both
    // keys name the same file.
    EXPECT_EQ(sent.value("artwork_path", ""), albumFile);
    EXPECT_EQ(sent.value("album_artwork_path", ""), albumFile);
    EXPECT_EQ(sent.value("album", ""), "Edited In The Queue");
}

TEST(PublishPipeline, StatusesGoToTheCandidateByIdAndNeverToANewcomer) {
    PipelineRig rig(std::string(kConverted) + kPrinted + kNoMatches + "on publish_track silent\n");
    auto f = rig.run(rig.candidate());
    // The queue is changed only once the upload is waiting for its answer, so the outcome arrives
    // after its candidate has gone.
    ASSERT_TRUE(bt::wait_until([&] { return rig.methods().size() == 4; }));
    // The candidate leaves the queue and another takes its place.
    library::Track other = rig.track;
    // A copy of the same track needs its own id, since statuses find their candidate by id. The
    // position in the queue is the same as before and must not count.
    other.id = QUuid::createUuid();
    other.title = "Other";
    PublishCandidate newcomer = PublishCandidate::from(other);
    rig.store->setCandidatesForTesting({newcomer});
    // Passes the upload's limit of 180 seconds, so the run ends with a failure that no longer has
    // a candidate to go to.
    rig.clock.advance(181);
    rig.finish(f);
    ASSERT_EQ(rig.store->candidates().size(), 1u);
    // The newcomer still has the status it was created with; a store that wrote by position would
    // have marked it as failed.
    EXPECT_EQ(rig.store->candidates().front().status, newcomer.status);
}

TEST(PublishPipeline, ARetryAfterATakenUploadStopsAtTheDuplicateCheck) {
    // The back end reads the upload and ends before answering: the site may hold it.
    PipelineRig rig(std::string(kConverted) + kPrinted + kNoMatches + "exit-after 4 1\n");
    // The site will know the fingerprint. The bridge restarts its back end the
    // moment this one ends, so the next one's script is written now, once this
    // one has read its own.
    ASSERT_TRUE(bt::wait_until([&] { return rig.fake.rpcRuns() == 1; }));
    rig.fake.setScenario(
        std::string(kConverted) + kPrinted +
        R"(on fingerprint_lookup result {"matches":[{"track_id":"t-9","similarity":1.0}]})"
        "\n" +
        kPublished);
    rig.finish(rig.run(rig.candidate()));
    ASSERT_EQ(statusName(rig.status()).rfind("failed: Upload failed: ", 0), 0u);
    // The ended back end's client may not be let go yet: wait for the next one's.
    ASSERT_TRUE(bt::wait_until([&] {
        // Time is moved on in each round because the restart may be waiting on the rig's clock.
        // Both conditions are needed: the second back end has started, and the view model holds a
        // client for it.
        rig.clock.advance(1);
        return rig.fake.rpcRuns() == 2 && rig.vm->hasClient();
    }));
    // Runs the candidate that is still first in the queue, as a retry would, without making a new
    // one. Its fingerprint now matches with a similarity of 1.0, over the limit of 0.85.
    rig.finish(rig.store->publishTrackForTesting(0, "kc-ada", rig.vm.get(), &rig.lib));
    EXPECT_EQ(statusName(rig.status()), "duplicateWarning");
    const auto m = rig.methods();
    // The list of methods spans both back ends, so the one upload counted is the first run's and
    // the retry added none.
    EXPECT_EQ(std::count(m.begin(), m.end(), "publish_track"), 1) << "published once at most";
}

TEST(PublishPipeline, TimedLyricsThatAreNotUtf8AreLeftOut) {
    PipelineRig rig(happy());
    QFile lrc(rig.files.audioDirectory() + "/night.lrc");
    // Replaces the readable lyrics that the rig had put there, the ones the first test sees being
    // sent.
    ASSERT_TRUE(lrc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // In UTF-8 the byte E9 opens a three-byte character, but a line break follows it, so the file
    // cannot be read as UTF-8.
    lrc.write("[00:01.00]caf\xe9\n");
    lrc.close();
    rig.finish(rig.run(rig.candidate()));
    // The lyrics are dropped whole instead of being sent with replacement characters, and the
    // upload goes ahead without them.
    EXPECT_FALSE(rig.paramsOf("publish_track").contains("lyrics_lrc"));
    EXPECT_EQ(statusName(rig.status()), "published");
}
