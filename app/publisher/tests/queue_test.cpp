// The publish queue over the real bridge and the scripted back-end double:
// queuing once per track, which candidates a run publishes and in what order,
// the catalogue fetched after, the flags and texts a run leaves, publishing
// past a duplicate warning, and a run that follows its candidates by id while
// the user changes the queue under it.

#include <gtest/gtest.h>

#include <map>

#include "publish_rig.hpp"
#include "velkor/foundation/publishing_host.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::testing;

namespace {

// A library track with a recognisable id: 0000000N-....
library::Track numbered(int n, const std::string& title) {
    library::Track t;
    // The number is padded to eight decimal digits, so 1 gives
    // 00000001-AAAA-4BBB-8CCC-000000000000. It must fit in eight digits, since text that is no
    // valid UUID gives a null id, and tracks would then share one.
    t.id = QUuid(QStringLiteral("%1-AAAA-4BBB-8CCC-000000000000").arg(n, 8, 10, QChar('0')));
    t.title = title;
    // The rig writes only night.wav, so no audio file stands behind this name; the conversion is
    // answered by the script.
    t.audioFileName = title + ".wav";
    return t;
}

PublishCandidate candidateOf(const library::Track& t, PublishStatus status = {}) {
    PublishCandidate c = PublishCandidate::from(t);
    // Keeps request_isrc out of what these candidates send.
    c.requestISRC = false;
    c.status = std::move(status);
    return c;
}

// The site's answer to the publish of `t`: its own site id "t-" + title.
std::string publishes(const library::Track& t) {
    // The answer is tied to the track's id and not to the order of requests, so a publish out of
    // turn still gets its own track's site id. The title goes into the JSON unescaped, so it must
    // hold no quotes or backslashes.
    return "on publish_track@studio_track_id=" + studioTrackIdText(t.id) +
           " result {\"track_id\":\"t-" + t.title + "\",\"track_slug\":\"" + t.title +
           "\",\"url\":\"https://site/t/" + t.title + "\"}\n";
}

const char* const kEmptyCatalogue =
    "on fetch_catalogue result {\"data\":{\"tracks\":[],\"total\":0}}\n";

// The titles whose publish the double was asked for, in order.
std::vector<std::string> publishedTitles(const PipelineRig& rig,
                                         const std::vector<library::Track>& tracks) {
    std::vector<std::string> out;
    for (const auto& p : rig.paramsOfAll("publish_track")) {
        const std::string id = p.value("studio_track_id", "");
        // An id that matches none of the tracks stays in the list as "?", so an unexpected publish
        // shows up in the comparison instead of vanishing. A track published twice is listed
        // twice.
        std::string title = "?";
        for (const auto& t : tracks)
            if (studioTrackIdText(t.id) == id) title = t.title;
        out.push_back(title);
    }
    return out;
}

// Keyed by title, so the queue's titles must differ or one candidate would hide another. Statuses
// that statusName does not know, such as ready and unpublished, all read "other".
std::map<std::string, std::string> statusesByTitle(const PipelineRig& rig) {
    std::map<std::string, std::string> out;
    for (const auto& c : rig.store->candidates())
        out[c.title] = statusName(c.status);
    return out;
}

}  // namespace

TEST(PublishQueue, AddingQueuesEachTrackOnce) {
    PipelineRig rig("");
    const auto a = numbered(1, "A"), b = numbered(2, "B"), c = numbered(3, "C");
    int changes = 0;
    QObject::connect(rig.store.get(), &PublisherStore::candidatesChanged, [&] { ++changes; });
    rig.store->addCandidates({a});
    rig.store->addCandidates({a});
    EXPECT_EQ(rig.store->candidates().size(), 1u) << "one track added twice in two calls";
    EXPECT_EQ(changes, 1) << "a call adding nothing announces nothing";
    // A is already queued and is skipped; C and B are appended in the order given, not by number,
    // under a single change signal.
    rig.store->addCandidates({c, a, b});
    std::vector<std::string> titles;
    for (const auto& x : rig.store->candidates())
        titles.push_back(x.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "C", "B"})) << "only the new, in order given";
    EXPECT_EQ(changes, 2) << "appended in one change";
    for (const auto& x : rig.store->candidates())
        EXPECT_EQ(x.status, PublishStatus{}) << x.title;
}

TEST(PublishQueue, PublishAllStartsOnlyTheReadyUnpublishedAndFailedInQueueOrder) {
    // The three kinds that may start stand between others that may not, so the expected order
    // failed, unpublished, ready can only come from walking the queue, not from grouping by
    // status.
    const std::vector<std::pair<std::string, PublishStatus>> kinds = {
        {"checking", {PublishStatus::CheckingDuplicates{}}},
        {"failed", {PublishStatus::Failed{"Upload failed: x"}}},
        {"published", {PublishStatus::Published{"t-old", "old", std::nullopt}}},
        {"unpublished", {PublishStatus::Unpublished{}}},
        {"duplicate", {PublishStatus::DuplicateWarning{{DuplicateMatch{"m", "Old", "Ada", 0.9}}}}},
        {"converting", {PublishStatus::Converting{0.5}}},
        {"ready", {PublishStatus::ReadyToPublish{}}},
        {"uploading", {PublishStatus::Uploading{0.5}}},
        {"fingerprinting", {PublishStatus::Fingerprinting{}}},
    };
    std::vector<library::Track> tracks;
    std::vector<PublishCandidate> queue;
    std::string scenario = std::string(kConverted) + kPrinted + kNoMatches + kEmptyCatalogue;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        tracks.push_back(numbered(int(i) + 1, kinds[i].first));
        queue.push_back(candidateOf(tracks.back(), kinds[i].second));
        // Every track gets an answer, also those that must not start, so one started by mistake
        // would publish and appear in the list of titles.
        scenario += publishes(tracks.back());
    }
    PipelineRig rig(scenario);
    rig.store->signInForTesting({"kc-ada", "acc-1"});
    rig.store->setCandidatesForTesting(queue);
    std::vector<std::string> names;
    QObject::connect(rig.store.get(), &PublisherStore::currentPublishingTrackNameChanged, [&] {
        names.push_back(rig.store->currentPublishingTrackName().value_or("(none)"));
    });
    std::vector<bool> flags;
    // Exactly one true and one false are expected for three publishes: the flag spans the whole
    // run and does not drop between candidates.
    QObject::connect(rig.store.get(), &PublisherStore::isPublishingChanged,
                     [&] { flags.push_back(rig.store->isPublishing()); });

    await(rig.store->publishAll(rig.vm.get(), &rig.lib));
    EXPECT_EQ(publishedTitles(rig, tracks),
              (std::vector<std::string>{"failed", "unpublished", "ready"}));
    EXPECT_EQ(names, (std::vector<std::string>{"failed", "unpublished", "ready", "(none)"}));
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    // A run over the whole queue clears the step text at its end, while a single run leaves it.
    EXPECT_FALSE(rig.store->currentPublishingStep().has_value());
    const auto now = statusesByTitle(rig);
    for (const char* done : {"failed", "unpublished", "ready", "published"})
        EXPECT_EQ(now.at(done), "published") << done;
    // The skipped candidates are compared by their whole status, so a changed progress of 0.5 or a
    // lost match would fail too, not only a change of kind.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto& name = kinds[i].first;
        if (name == "failed" || name == "unpublished" || name == "ready") continue;
        EXPECT_EQ(rig.store->candidates()[i].status, kinds[i].second) << name << " left alone";
    }
    // Each published candidate carries its own site id.
    EXPECT_EQ(std::get<PublishStatus::Published>(rig.store->candidates()[1].status.value).trackId,
              "t-failed");
    // Three tracks were published but the catalogue is asked for once, at the end of the run.
    EXPECT_EQ(rig.paramsOfAll("fetch_catalogue").size(), 1u);
    EXPECT_EQ(rig.methods().back(), "fetch_catalogue") << "fetched after the last publish";
}

// What counts is whether the queue holds a published candidate when the run ends, not whether this
// run published one. In the second case A fails, yet B, published before, is enough for a fetch.
TEST(PublishQueue, TheCatalogueIsFetchedAfterARunOnlyWhenACandidateIsPublished) {
    const auto a = numbered(1, "A"), b = numbered(2, "B");
    const std::string failing =
        std::string(kConverted) + kPrinted + kNoMatches + kEmptyCatalogue +
        "on publish_track error {\"code\":-1,\"message\":\"rejected\"}\n";
    struct Case {
        const char* name;
        std::vector<PublishCandidate> queue;
        bool fetched;
    };
    const Case cases[] = {
        {"every pipeline fails", {candidateOf(a), candidateOf(b)}, false},
        {"one published in an earlier run",
         {candidateOf(a), candidateOf(b, {PublishStatus::Published{"t-b", "b", std::nullopt}})},
         true},
        {"only a duplicate warning",
         {candidateOf(a, {PublishStatus::DuplicateWarning{}})}, false},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the recorded requests apart, so the count of fetches
        // belongs to this case alone.
        PipelineRig rig(failing);
        rig.store->signInForTesting({"kc-ada", "acc-1"});
        rig.store->setCandidatesForTesting(c.queue);
        await(rig.store->publishAll(rig.vm.get(), &rig.lib));
        EXPECT_EQ(rig.paramsOfAll("fetch_catalogue").size(), c.fetched ? 1u : 0u) << c.name;
        EXPECT_FALSE(rig.store->isPublishing()) << c.name;
        EXPECT_FALSE(rig.store->currentPublishingTrackName().has_value()) << c.name;
        EXPECT_FALSE(rig.store->currentPublishingStep().has_value()) << c.name;
        // Compares two yes-or-no answers: the first candidate ends as a failed upload exactly when
        // it began with the default status. The one with a duplicate warning is never started, so
        // both sides are false for it.
        EXPECT_EQ(statusName(rig.store->candidates()[0].status).rfind("failed: Upload failed", 0) ==
                      0,
                  c.queue[0].status == PublishStatus{})
            << c.name;
    }
}

TEST(PublishQueue, SingleRunsLeaveTheTextsAndFetchOnlyAfterPublishing) {
    const auto a = numbered(1, "A"), b = numbered(2, "B");
    // A is accepted and B rejected, so one scenario covers a single run that ends in each way.
    PipelineRig rig(std::string(kConverted) + kPrinted + kNoMatches + kEmptyCatalogue +
                    publishes(a) +
                    "on publish_track@studio_track_id=" + studioTrackIdText(b.id) +
                    " error {\"code\":-1,\"message\":\"rejected\"}\n");
    rig.store->signInForTesting({"kc-ada", "acc-1"});
    rig.store->setCandidatesForTesting({candidateOf(a), candidateOf(b)});
    std::vector<bool> flags;
    QObject::connect(rig.store.get(), &PublisherStore::isPublishingChanged,
                     [&] { flags.push_back(rig.store->isPublishing()); });

    // B stands second and is published first, while A waits untouched. The argument is a newly
    // built candidate; the outcome is read from the queued one.
    await(rig.store->publishSingle(candidateOf(b), rig.vm.get(), &rig.lib));
    EXPECT_EQ(statusName(rig.store->candidates()[1].status).rfind("failed: ", 0), 0u);
    EXPECT_TRUE(rig.paramsOfAll("fetch_catalogue").empty()) << "not published: no fetch";
    await(rig.store->publishSingle(candidateOf(a), rig.vm.get(), &rig.lib));
    EXPECT_EQ(statusName(rig.store->candidates()[0].status), "published");
    EXPECT_EQ(rig.paramsOfAll("fetch_catalogue").size(), 1u);
    // Each single run raises and lowers the flag itself, hence two pairs.
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(rig.store->currentPublishingStep(),
              "Uploading to " + velkor::foundation::publishingHost().toStdString() + "...")
        << "the last step's text stays";
    EXPECT_FALSE(rig.store->currentPublishingTrackName().has_value());

    // A candidate that is not queued: nothing happens.
    const std::size_t asked = rig.requests().size();
    // The track was never queued: the call finishes without a request and without raising the
    // flag, which stays at four recorded changes.
    await(rig.store->publishSingle(candidateOf(numbered(9, "Z")), rig.vm.get(), &rig.lib));
    EXPECT_EQ(rig.requests().size(), asked);
    EXPECT_EQ(flags.size(), 4u);
}

TEST(PublishQueue, RetryAndClearChangeOnlyWhatTheyName) {
    PipelineRig rig("");
    const auto a = numbered(1, "A"), b = numbered(2, "B"), c = numbered(3, "C");
    // No candidate here has failed, so the first retry must leave the list alone and stay silent.
    const std::vector<PublishCandidate> calm = {
        candidateOf(a, {PublishStatus::DuplicateWarning{}}),
        candidateOf(b, {PublishStatus::Published{"t-b", "b", std::nullopt}}), candidateOf(c)};
    rig.store->setCandidatesForTesting(calm);
    int changes = 0;
    QObject::connect(rig.store.get(), &PublisherStore::candidatesChanged, [&] { ++changes; });
    rig.store->retryFailed();
    EXPECT_EQ(rig.store->candidates(), calm) << "no failures: nothing changes";
    EXPECT_EQ(changes, 0);

    std::vector<PublishCandidate> failing = calm;
    // A's duplicate warning is replaced by a failure, so after the retry A is back at the default
    // status, not at the warning it had before.
    failing[0].status = {PublishStatus::Failed{"x"}};
    failing[2].status = {PublishStatus::Failed{"y"}};
    rig.store->setCandidatesForTesting(failing);
    rig.store->retryFailed();
    // "other" alone would not tell ready from unpublished, so A's status is also compared exactly
    // below.
    EXPECT_EQ(statusesByTitle(rig), (std::map<std::string, std::string>{
                                        {"A", "other"}, {"B", "published"}, {"C", "other"}}));
    EXPECT_EQ(rig.store->candidates()[0].status, PublishStatus{});
    EXPECT_TRUE(rig.requests().empty()) << "a retry starts nothing";

    // Only B, the published one, leaves; the two reset candidates stay in their order.
    rig.store->clearCompleted();
    ASSERT_EQ(rig.store->candidates().size(), 2u);
    EXPECT_EQ(rig.store->candidates()[0].title, "A");
    EXPECT_EQ(rig.store->candidates()[1].title, "C");
    rig.store->removeCandidate(candidateOf(a));
    ASSERT_EQ(rig.store->candidates().size(), 1u);
    EXPECT_EQ(rig.store->candidates()[0].title, "C");
}

TEST(PublishQueue, PublishedAnywayFailedAndRetriedSkipsTheDuplicateCheck) {
    const auto a = numbered(1, "A");
    // The first publish is answered with an empty result, which has no track id and counts as a
    // failed upload; the second gets a full answer. The lookup is scripted to find no matches, so
    // a duplicate check run by mistake would pass unnoticed but for the last expectation.
    PipelineRig rig(std::string(kConverted) + kPrinted + kNoMatches + kEmptyCatalogue +
                    "on publish_track next {}\n"
                    "on publish_track next "
                    "{\"track_id\":\"t-a\",\"track_slug\":\"a\",\"url\":\"https://site/t/a\"}\n");
    rig.store->signInForTesting({"kc-ada", "acc-1"});
    rig.store->setCandidatesForTesting(
        {candidateOf(a, {PublishStatus::DuplicateWarning{{DuplicateMatch{"m", "Old", "", 0.9}}}})});
    await(rig.store->publishAnywaySkippingDuplicateCheck(candidateOf(a), rig.vm.get(), &rig.lib));
    ASSERT_EQ(statusName(rig.status()).rfind("failed: Upload failed", 0), 0u)
        << statusName(rig.status());
    // The choice to skip is kept on the queued candidate and outlives the failure. The retry
    // resets the status only, so the later run over the whole queue, which is not told to skip
    // anything, still honours it.
    EXPECT_TRUE(rig.store->candidates()[0].skipDuplicateCheck);
    rig.store->retryFailed();
    await(rig.store->publishAll(rig.vm.get(), &rig.lib));
    EXPECT_EQ(statusName(rig.status()), "published");
    EXPECT_EQ(rig.paramsOfAll("publish_track").size(), 2u);
    // Two runs, two fingerprints: skipping leaves out the lookup, not the fingerprint itself.
    EXPECT_EQ(rig.paramsOfAll("compute_fingerprint").size(), 2u) << "still fingerprinted";
    EXPECT_TRUE(rig.paramsOfAll("fingerprint_lookup").empty()) << "never checked for duplicates";
}

TEST(PublishQueue, ARunFollowsItsCandidatesWhileTheQueueChanges) {
    const auto a = numbered(1, "A"), b = numbered(2, "B"), c = numbered(3, "C"),
               d = numbered(4, "D");
    // A's publish is held until the double is released, which keeps the run waiting in the middle
    // of an upload while the queue is changed. B has an answer too, so its absence later can only
    // come from its removal.
    PipelineRig rig(std::string(kConverted) + kPrinted + kNoMatches + kEmptyCatalogue +
                    "on publish_track@studio_track_id=" + studioTrackIdText(a.id) + " hold\n" +
                    publishes(a) + publishes(b) + publishes(c));
    rig.store->signInForTesting({"kc-ada", "acc-1"});
    // D stands first and already published so that clearing it moves A from place 1 to 0 during
    // A's own upload.
    rig.store->setCandidatesForTesting(
        {candidateOf(d, {PublishStatus::Published{"t-D", "D", std::nullopt}}), candidateOf(a),
         candidateOf(b), candidateOf(c)});
    QFuture<void> run = rig.store->publishAll(rig.vm.get(), &rig.lib);
    // The changes below must not begin until the upload has been asked for; before that the run
    // would not yet be waiting on the held answer.
    ASSERT_TRUE(bt::wait_until([&] { return rig.paramsOfAll("publish_track").size() == 1; }));
    ASSERT_TRUE(std::holds_alternative<PublishStatus::Uploading>(
        rig.store->candidates()[1].status.value));
    EXPECT_TRUE(rig.store->isPublishing());
    EXPECT_EQ(rig.store->currentPublishingTrackName(), "A");

    // The same track asked for again, from the queue screen or the Library tab: nothing.
    const std::size_t before = rig.requests().size();
    const auto queueNow = rig.store->candidates();
    // Both calls finish while the first run is still waiting, so they are turned away and not
    // queued behind it.
    await(rig.store->publishSingle(candidateOf(a), rig.vm.get(), &rig.lib));
    await(rig.store->publishAnywaySkippingDuplicateCheck(candidateOf(a), rig.vm.get(), &rig.lib));
    EXPECT_EQ(rig.requests().size(), before);
    EXPECT_EQ(rig.store->candidates(), queueNow);
    // A call that was turned away must not lower the flag, which belongs to the run still going.
    EXPECT_TRUE(rig.store->isPublishing());

    // The user removes the next candidate and clears the published one.
    rig.store->removeCandidate(candidateOf(b));
    rig.store->clearCompleted();
    rig.release();
    await(run);
    // C is still reached after the removal of B, and D, published from the start, is not sent
    // again.
    EXPECT_EQ(publishedTitles(rig, {a, b, c, d}), (std::vector<std::string>{"A", "C"}));
    ASSERT_EQ(rig.store->candidates().size(), 2u);
    EXPECT_EQ(rig.store->candidates()[0].status,
              (PublishStatus{PublishStatus::Published{"t-A", "A", std::nullopt}}));
    EXPECT_EQ(rig.store->candidates()[1].status,
              (PublishStatus{PublishStatus::Published{"t-C", "C", std::nullopt}}));
    EXPECT_FALSE(rig.store->isPublishing());
    // The two calls turned away add no fetch of their own.
    EXPECT_EQ(rig.paramsOfAll("fetch_catalogue").size(), 1u);
}

TEST(PublishQueue, SignedOutNoRunTouchesTheQueueOrItsFlags) {
    const auto a = numbered(1, "A");
    // The script would let a publish succeed from end to end, so nothing but the missing sign-in
    // holds these runs back.
    PipelineRig rig(happy());
    const std::vector<PublishCandidate> queue = {
        candidateOf(a, {PublishStatus::DuplicateWarning{}})};
    // Set before the signals are connected, so this change is not counted.
    rig.store->setCandidatesForTesting(queue);
    int changes = 0;
    // The signals can share one loop because their member pointers have the same type; one with
    // other parameters would not fit the list.
    for (auto signal : {&PublisherStore::candidatesChanged, &PublisherStore::isPublishingChanged,
                        &PublisherStore::currentPublishingTrackNameChanged,
                        &PublisherStore::currentPublishingStepChanged,
                        &PublisherStore::catalogueChanged, &PublisherStore::catalogueStateChanged})
        QObject::connect(rig.store.get(), signal, [&] { ++changes; });
    await(rig.store->publishAll(rig.vm.get(), &rig.lib));
    await(rig.store->publishSingle(candidateOf(a), rig.vm.get(), &rig.lib));
    // The candidate holds a duplicate warning, the very state this call is meant for, and it still
    // does nothing while signed out.
    await(rig.store->publishAnywaySkippingDuplicateCheck(candidateOf(a), rig.vm.get(), &rig.lib));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(rig.store->candidates(), queue);
    EXPECT_TRUE(rig.requests().empty());
}
