// The publish queue without Quick, over the real store, library and bridge
// with the scripted back end: the library import browser's rows and "Add",
// the candidate list following the queue row by row with its actions, the
// publish gate with its sheet, the "PublishSelected" command, the toolbar's
// rules, the run's progress and the queue summary.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "publish_rig.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/publisher/screens/publish_queue_presenter.hpp"
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using namespace velkor::publisher::testing;

namespace {

// An empty catalogue as a script line, for the scenarios that run publishes and are put together
// by hand. Like the other script parts it ends in a newline so that the parts can simply be
// joined.
const char* const kQueueCatalogue = "on fetch_catalogue result {\"data\":{\"tracks\":[],\"total\":0}}\n";

// The id is built from the number, so 1 gives 00000001-AAAA-4BBB-8CCC-000000000000. It has to be
// known in advance because the script names tracks by id before the rig exists. Equal numbers mean
// the same track, which the rename and queue tests rely on.
library::Track queueTrack(int n, const std::string& title, std::int64_t rating = 0) {
    library::Track t;
    t.id = QUuid(QStringLiteral("%1-AAAA-4BBB-8CCC-000000000000").arg(n, 8, 10, QChar('0')));
    t.title = title;
    t.audioFileName = title + ".wav";
    t.rating = rating;
    return t;
}

// Complete but for what a case takes away: artist, genre, its own artwork, two minutes.
PublishCandidate queueCandidate(const library::Track& t, PublishStatus status = {}) {
    // The artwork goes onto a copy of the track before the candidate is made from it, since the
    // check reads it from the candidate's source track and the caller's track must stay as it is.
    library::Track source = t;
    source.customArtworkFileName = "cover.png";
    PublishCandidate c = PublishCandidate::from(source);
    c.artist = "Ada";
    c.genre = "Pop";
    c.duration = 120;
    c.requestISRC = false;
    c.status = std::move(status);
    return c;
}

// Answers publish_track for this one track id, so several tracks in one script each get their own
// reply. A track titled "A" comes back with id "t-A" and slug "A". The title is put into the JSON
// as it is, so it must not hold quotes or backslashes.
std::string queuePublishes(const library::Track& t) {
    return "on publish_track@studio_track_id=" + studioTrackIdText(t.id) +
           " result {\"track_id\":\"t-" + t.title + "\",\"track_slug\":\"" + t.title +
           "\",\"url\":\"https://site/t/" + t.title + "\"}\n";
}

// A reply without a track id, which the store takes as a failed publish: the toolbar test counts
// these tracks as failed.
std::string queueFails(const library::Track& t) {
    return "on publish_track@studio_track_id=" + studioTrackIdText(t.id) + " result {}\n";
}

// Adds the tab and the queue presenter to the pipeline rig. The queue is held by pointer so that a
// test can drop it in the middle of a run, as leaving the section does.
struct QueueRig : PipelineRig {
    PublisherTabPresenter tab;
    std::unique_ptr<PublishQueuePresenter> queue = std::make_unique<PublishQueuePresenter>();

    explicit QueueRig(const std::string& scenario) : PipelineRig(scenario) {
        // Signed in before the presenters are connected, so they start out with an account in
        // place.
        store->signInForTesting({"kc-ada", "acc-1"});
        tab.setStore(store.get());
        wire(*queue);
    }
    // The queue presenter goes first, while the tab, the store, the library and the bridge it was
    // given still exist.
    ~QueueRig() { queue.reset(); }
    // Also used for further presenters on the same store, which stand in for a second window or
    // for coming back to the section.
    void wire(PublishQueuePresenter& q) {
        q.setStore(store.get());
        q.setLibrary(&lib);
        q.setBackend(vm.get());
        q.setTab(&tab);
    }
    // Counts the requests of one method that the back end has received so far, over the whole life
    // of the rig and not per run.
    std::size_t sent(const std::string& method) const { return paramsOfAll(method).size(); }
    std::string statusOf(std::size_t i) const { return statusName(store->candidates().at(i).status); }
    // The whole look of a row comes as one map under a single role, so spinner, icon, badge and
    // buttons are read from the same snapshot.
    QVariantMap frameAt(int row) const {
        auto* m = queue->candidateList();
        return m->data(m->index(row), PublishCandidateListModel::FrameRole).toMap();
    }
    QVariant importRole(int row, int role) const {
        auto* m = queue->libraryImport();
        return m->data(m->index(row), role);
    }
};

}  // namespace

TEST(LibraryImportList, ListsEveryTrackWithItsDetailsAndQueuedState) {
    QueueRig rig(happy());
    // Opened first, because the browser does not follow the library while it is closed.
    rig.queue->setShowLibraryImport(true);
    auto* browser = rig.queue->libraryImport();
    rig.setLibrary({});
    EXPECT_EQ(browser->count(), 0);
    EXPECT_EQ(browser->countText(), "0 tracks");

    library::Track a = queueTrack(1, "Alpha", 3);
    a.artist = "";
    // The tempo is cut to a whole number, so 127.9 must show as 127 and not 128. A track without
    // one shows no text at all.
    a.bpm = 127.9;
    library::Track b = queueTrack(2, "Beta");
    b.artist = "Bo";
    b.genre = "House";
    rig.setLibrary({a});
    EXPECT_EQ(browser->countText(), "1 tracks");
    // Created after the first fill; at the end it must still be empty, which shows that library
    // and queue changes go through as row updates and not as resets that would lose the scroll
    // position.
    QSignalSpy resets(browser, &QAbstractItemModel::modelReset);
    rig.setLibrary({a, b});
    EXPECT_EQ(browser->countText(), "2 tracks");
    using R = LibraryImportListModel;
    EXPECT_EQ(rig.importRole(0, R::ArtistRole).toString(), "");
    EXPECT_EQ(rig.importRole(0, R::GenreRole).toString(), "");
    EXPECT_EQ(rig.importRole(0, R::BpmTextRole).toString(), "127 BPM");
    EXPECT_EQ(rig.importRole(0, R::RatingRole).toInt(), 3);
    EXPECT_EQ(rig.importRole(1, R::ArtistRole).toString(), "Bo");
    EXPECT_EQ(rig.importRole(1, R::GenreRole).toString(), "House");
    EXPECT_EQ(rig.importRole(1, R::BpmTextRole).toString(), "");
    EXPECT_EQ(rig.importRole(1, R::RatingRole).toInt(), 0);

    // "Add": one candidate at the end, the button disabled; another route adds nothing.
    rig.store->setCandidatesForTesting({queueCandidate(queueTrack(9, "Queued"))});
    QSignalSpy changed(browser, &QAbstractItemModel::dataChanged);
    // The row number refers to the library list, while the new candidate goes to the end of the
    // queue, behind the one already there.
    browser->add(1);
    ASSERT_EQ(rig.store->candidates().size(), 2u);
    EXPECT_EQ(rig.store->candidates()[1].id, b.id);
    EXPECT_TRUE(rig.importRole(1, R::QueuedRole).toBool());
    EXPECT_FALSE(rig.importRole(0, R::QueuedRole).toBool());
    ASSERT_EQ(changed.size(), 1) << "only that row";
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    // The track is offered twice more, through the store and through the browser. It is known by
    // its id, so the queue stays at two.
    rig.store->addCandidates({b});
    browser->add(1);
    EXPECT_EQ(rig.store->candidates().size(), 2u);

    // Removing the candidate enables "Add" again.
    const PublishCandidate added = rig.store->candidates()[1];
    // Taken out directly in the store and not through the browser, so the row has to follow the
    // store's own signal.
    rig.store->removeCandidate(added);
    EXPECT_FALSE(rig.importRole(1, R::QueuedRole).toBool());
    EXPECT_EQ(resets.size(), 0);
}

// Closed, or on a tab not in front, the browser leaves its rows alone through
// library and queue changes, and shows them right the moment it opens.
TEST(LibraryImportList, WaitsWhileOffScreenAndIsRightWhenShown) {
    struct Case {
        const char* what;
        bool shown, open;
    };
    // Hiding the screen is tried with the panel open and with it closed. In the second case both
    // switches have to be on again before the rows may change.
    for (const Case c : {Case{"off screen", false, true}, Case{"off screen and closed", false, false}}) {
        SCOPED_TRACE(c.what);
        QueueRig rig(happy());
        auto* browser = rig.queue->libraryImport();
        const library::Track a = queueTrack(1, "Alpha", 2), b = queueTrack(2, "Beta"),
                             d = queueTrack(3, "Delta", 4);
        rig.queue->setShowLibraryImport(true);
        // One row is loaded while the browser is visible, so there is an old state whose survival
        // can be checked afterwards.
        rig.setLibrary({a});
        ASSERT_EQ(browser->count(), 1);
        rig.queue->setShown(c.shown);
        rig.queue->setShowLibraryImport(c.open);

        // Created after the browser is hidden, so they record just what happens while it should be
        // still.
        QSignalSpy inserted(browser, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(browser, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(browser, &QAbstractItemModel::dataChanged);
        QSignalSpy counted(browser, &LibraryImportListModel::countChanged);
        // Same id with a new title, so this is a change to an existing row and not a new track.
        library::Track renamed = a;
        renamed.title = "Alpha Two";
        rig.setLibrary({renamed, b, d});
        rig.store->setCandidatesForTesting({queueCandidate(d)});
        // The same three tracks in another order. On opening, the rows must match this last
        // library, not the one set before it.
        rig.setLibrary({b, renamed, d});
        // The sum is zero only if none of the four signals came, so a row inserted and removed
        // again would show too.
        EXPECT_EQ(inserted.size() + removed.size() + changed.size() + counted.size(), 0);
        EXPECT_EQ(browser->count(), 1) << "the rows as last shown";

        rig.queue->setShown(true);
        rig.queue->setShowLibraryImport(true);
        using R = LibraryImportListModel;
        ASSERT_EQ(browser->count(), 3);
        EXPECT_EQ(browser->countText(), "3 tracks");
        EXPECT_EQ(rig.importRole(0, R::TitleRole).toString(), "Beta");
        EXPECT_EQ(rig.importRole(1, R::TitleRole).toString(), "Alpha Two");
        EXPECT_EQ(rig.importRole(1, R::RatingRole).toInt(), 2);
        EXPECT_EQ(rig.importRole(2, R::TitleRole).toString(), "Delta");
        EXPECT_FALSE(rig.importRole(0, R::QueuedRole).toBool());
        // Delta was queued while the browser was hidden, so the queued state as well as the rows
        // must be caught up on opening.
        EXPECT_TRUE(rig.importRole(2, R::QueuedRole).toBool());

        // Shown, it follows each change again.
        inserted.clear();
        rig.setLibrary({b, renamed, d, queueTrack(4, "Echo")});
        EXPECT_EQ(inserted.size(), 1);
        EXPECT_EQ(browser->count(), 4);
    }
}

TEST(PublishCandidateList, FollowsTheQueueRowByRowAndRunsItsActions) {
    const auto a = queueTrack(1, "A"), b = queueTrack(2, "B"), c = queueTrack(3, "C");
    // The hold keeps the upload of B unanswered until release(), which gives the test time to look
    // at the row in the middle of it; the reply that follows it in the script then completes the
    // upload.
    QueueRig rig(std::string(kConverted) + kPrinted + kNoMatches + kQueueCatalogue +
                 "on publish_track@studio_track_id=" + studioTrackIdText(b.id) + " hold\n" +
                 queuePublishes(b));
    auto* list = rig.queue->candidateList();
    // Watching from before the first fill, so filling the list must already go through inserted
    // rows and not a reset.
    QSignalSpy resets(list, &QAbstractItemModel::modelReset);
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    rig.store->setCandidatesForTesting({queueCandidate(a), queueCandidate(b), queueCandidate(c)});
    ASSERT_EQ(list->count(), 3);

    // Edit hands the row's candidate to the tab; nothing else moves.
    list->edit(0);
    ASSERT_TRUE(rig.tab.editingCandidate());
    EXPECT_EQ(rig.tab.editingCandidate()->id, a.id);
    EXPECT_EQ(rig.sent("publish_track"), 0u);

    // Publish returns at once; the held upload shows in that one row.
    changed.clear();
    list->publish(1);
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("publish_track") == 1; }));
    EXPECT_TRUE(rig.frameAt(1).value("spinner").toBool());
    EXPECT_EQ(rig.frameAt(1).value("iconAccessibleName").toString(), "Uploading");
    EXPECT_TRUE(rig.frameAt(1).value("buttons").toList().isEmpty());
    // The loop would also pass with no changes at all, so the check after it makes sure that there
    // was at least one.
    for (const auto& args : changed) EXPECT_EQ(args[0].toModelIndex().row(), 1);
    EXPECT_FALSE(changed.isEmpty());

    // Remove takes a row out at once, while the run goes on.
    list->remove(2);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(removed.size(), 1);
    rig.release();
    ASSERT_TRUE(bt::wait_until([&] { return !rig.store->isPublishing(); }));
    EXPECT_EQ(rig.frameAt(1).value("badgeText").toString(), "Published");
    // Still one upload: neither the removal nor the release caused a second.
    EXPECT_EQ(rig.sent("publish_track"), 1u);
    EXPECT_EQ(resets.size(), 0);
}

TEST(PublishCandidateList, PublishAnywaySkipsTheDuplicateLookup) {
    const auto a = queueTrack(1, "A");
    QueueRig rig(std::string(kConverted) + kPrinted + kNoMatches + kQueueCatalogue +
                 queuePublishes(a));
    // The candidate starts in the state that a found duplicate leaves behind, so no earlier lookup
    // shows up in the request counts.
    rig.store->setCandidatesForTesting(
        {queueCandidate(a, {PublishStatus::DuplicateWarning{{DuplicateMatch{"m", "Old", "", 0.9}}}})});
    rig.queue->candidateList()->publishAnyway(0);
    ASSERT_TRUE(bt::wait_until([&] { return rig.statusOf(0) == "published"; }));
    EXPECT_EQ(rig.sent("publish_track"), 1u);
    // The script does hold a reply for the lookup, so a zero here means that it was not asked for,
    // not that it failed.
    EXPECT_EQ(rig.sent("fingerprint_lookup"), 0u);
}

TEST(PublishCandidateList, OpensOnlyALivePagesValidAddressOnce) {
    std::vector<QUrl> opened;
    // The opener is replaced for the whole program, so no real browser starts. The lambda refers
    // to the local list by reference and must not stay installed beyond this test.
    velkor::foundation::install_url_opener([&](const QUrl& u) {
        opened.push_back(u);
        return false;  // the result is not looked at
    });
    QueueRig rig(happy());
    const auto a = queueTrack(1, "A"), b = queueTrack(2, "B"), c = queueTrack(3, "C");
    rig.store->setCandidatesForTesting(
        {queueCandidate(a, {PublishStatus::Published{"t", "night-drive", std::nullopt}}),
         queueCandidate(b, {PublishStatus::Published{"t", "bad slug%zz", std::nullopt}}),
         queueCandidate(c)});
    // In turn: a published page with a good slug, one whose slug is not a valid address, a
    // candidate that is not published, and a row that does not exist. Just the first may open
    // something.
    for (int row : {0, 1, 2, 7}) rig.queue->candidateList()->openPage(row);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(rig.store->config().siteURL.toString() + "/track/night-drive"));
    // Takes the lambda out again before the list it writes to is destroyed.
    velkor::foundation::install_url_opener({});
}

TEST(PublishQueueGate, ChecksEveryEligibleCandidateBeforeABatch) {
    using P = PublishStatus;
    struct Case {
        const char* name;
        // One edit per eligible candidate, so the length of this list is also the number of
        // results and of uploads expected. An edit that does nothing stands for a complete
        // candidate.
        std::vector<std::function<void(PublishCandidate&)>> edits;
        bool sheet;
        bool hasErrors;
    };
    const auto noGenre = [](PublishCandidate& c) { c.genre = "  "; };
    const auto noTitle = [](PublishCandidate& c) { c.title = ""; };
    const auto noArtwork = [](PublishCandidate& c) { c.sourceTrack.customArtworkFileName.reset(); };
    const auto whole = [](PublishCandidate&) {};
    const std::vector<Case> cases = {
        {"blank genre", {noGenre}, true, false},
        {"only the artwork note", {noArtwork}, false, false},
        {"a title and a genre missing", {noTitle, noGenre}, true, true},
        {"one error among clean ones", {whole, noTitle, whole}, true, true},
        {"all clean", {whole, whole}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = std::string(kConverted) + kPrinted + kNoMatches + kQueueCatalogue;
        std::vector<PublishCandidate> queue;
        for (std::size_t i = 0; i < c.edits.size(); ++i) {
            const auto t = queueTrack(int(i) + 1, "T" + std::to_string(i));
            // Each track gets a reply, even where the sheet should stop the batch, so a publish
            // that slipped through would run and be seen in the counts.
            script += queuePublishes(t);
            queue.push_back(queueCandidate(t));
            c.edits[i](queue.back());
        }
        // A published one is not checked: it is not eligible.
        const auto done = queueTrack(50, "Done");
        queue.push_back(queueCandidate(done, {P::Published{"t", "d", std::nullopt}}));
        // Blank on purpose: if the published track were checked after all, its missing title would
        // be an error and raise the sheet even in the clean cases.
        queue.back().title = "";
        QueueRig rig(script);
        rig.store->setCandidatesForTesting(queue);
        rig.queue->publishAll();
        // The results are kept whether or not a sheet is shown, one for each eligible candidate.
        EXPECT_EQ(rig.queue->preflightResults().size(), c.edits.size());
        EXPECT_EQ(rig.queue->showPreflightSheet(), c.sheet);
        EXPECT_EQ(rig.queue->preflightSheet().value("hasErrors").toBool(), c.hasErrors);
        if (c.sheet) {
            // Nothing is sent until the sheet lets it go; Cancel lets nothing go.
            EXPECT_FALSE(rig.store->isPublishing());
            rig.queue->cancelSheet();
            EXPECT_FALSE(rig.queue->showPreflightSheet());
            // Gives work that was queued by mistake a chance to run, so the zero below does not
            // merely mean "not yet".
            QCoreApplication::processEvents();
            EXPECT_EQ(rig.sent("convert_audio_for_publish"), 0u);
            continue;
        }
        ASSERT_TRUE(bt::wait_until([&] { return rig.sent("publish_track") == c.edits.size(); }));
        // The last request being sent is not the end of the run. Waiting for the end keeps the rig
        // from being torn down under it.
        ASSERT_TRUE(bt::wait_until([&] { return !rig.store->isPublishing(); }));
    }
}

TEST(PublishQueueGate, PublishAnywayFromTheSheetPublishesTheWholeBatch) {
    const auto a = queueTrack(1, "A"), b = queueTrack(2, "B"), c = queueTrack(3, "C");
    QueueRig rig(std::string(kConverted) + kPrinted + kNoMatches + kQueueCatalogue +
                 queuePublishes(a) + queuePublishes(b) + queuePublishes(c));
    auto ca = queueCandidate(a), cb = queueCandidate(b);
    // Two of three lack a genre, so the sheet speaks of two tracks, yet proceeding has to send all
    // three: the warnings do not filter the batch.
    ca.genre = cb.genre = "";
    rig.store->setCandidatesForTesting({ca, cb, queueCandidate(c)});
    rig.queue->publishAll();
    ASSERT_TRUE(rig.queue->showPreflightSheet());
    EXPECT_EQ(rig.queue->preflightSheet().value("subtitle").toString(), "2 tracks have warnings");
    rig.queue->proceed();
    EXPECT_FALSE(rig.queue->showPreflightSheet());
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("publish_track") == 3; }));
    ASSERT_TRUE(bt::wait_until([&] { return !rig.store->isPublishing(); }));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rig.statusOf(i), "published");
}

TEST(PublishQueueGate, PublishSelectedRunsOneGateForOnePress) {
    const auto a = queueTrack(1, "A"), b = queueTrack(2, "B");
    // Only the upload of A is held, which keeps the run alive for as long as the test needs to
    // post the command during it.
    QueueRig rig(std::string(kConverted) + kPrinted + kNoMatches + kQueueCatalogue +
                 "on publish_track@studio_track_id=" + studioTrackIdText(a.id) + " hold\n" +
                 queuePublishes(a) + queuePublishes(b));
    // One centre is shared by the whole program, so a single post reaches both queue screens, and
    // one of them alone may act on it.
    auto& center = velkor::foundation::NotificationCenter::shared();
    const QString name = velkor::foundation::notification::publishSelected;
    // A second main window's queue screen on the same store.
    PublishQueuePresenter second;
    rig.wire(second);
    // Which of the two screens takes the command is left open, so the tests add both counts and
    // look at the sum.
    QSignalSpy firstResults(rig.queue.get(), &PublishQueuePresenter::preflightResultsChanged);
    QSignalSpy secondResults(&second, &PublishQueuePresenter::preflightResultsChanged);

    // Nothing eligible: nothing.
    rig.store->setCandidatesForTesting(
        {queueCandidate(a, {PublishStatus::Published{"t", "a", std::nullopt}})});
    center.post(name);
    // No eligible candidate means no check at all, and so no change of results either.
    EXPECT_EQ(firstResults.size() + secondResults.size(), 0);

    // A warning: one sheet for one post, the results replaced each time.
    auto warned = queueCandidate(a);
    warned.genre = "";
    rig.store->setCandidatesForTesting({warned, queueCandidate(b)});
    center.post(name);
    EXPECT_EQ(firstResults.size() + secondResults.size(), 1);
    // Unequal flags mean that exactly one of the two has its sheet up.
    EXPECT_NE(rig.queue->showPreflightSheet(), second.showPreflightSheet());
    PublishQueuePresenter& raised = rig.queue->showPreflightSheet() ? *rig.queue : second;
    // Each finding gets an id when it is made. Remembering the first one allows the second check
    // to be told from a repeat of the old results, as everything else in them would be equal.
    const QUuid firstIssue = raised.preflightResults().at(0).issues.at(0).id;
    raised.cancelSheet();
    center.post(name);
    EXPECT_EQ(firstResults.size() + secondResults.size(), 2);
    // Looked up again, since the second post need not be taken by the same screen as the first.
    PublishQueuePresenter& again = rig.queue->showPreflightSheet() ? *rig.queue : second;
    ASSERT_EQ(again.preflightResults().size(), 2u);
    EXPECT_NE(again.preflightResults().at(0).issues.at(0).id, firstIssue) << "checked afresh";

    // Proceeding starts the run; during it the command does nothing.
    again.proceed();
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("publish_track") == 1; }));
    ASSERT_TRUE(rig.store->isPublishing());
    // While A is held the run is under way: no new results and no sheet, on either screen.
    center.post(name);
    EXPECT_EQ(firstResults.size() + secondResults.size(), 2);
    EXPECT_FALSE(rig.queue->showPreflightSheet() || second.showPreflightSheet());
    rig.release();
    ASSERT_TRUE(bt::wait_until([&] { return !rig.store->isPublishing(); }));
    // One upload each for A and B, so neither the extra posts nor the second screen doubled
    // anything.
    EXPECT_EQ(rig.sent("publish_track"), 2u);
}

TEST(PublishQueueToolbar, CountsShowsAndHidesByTheQueue) {
    using P = PublishStatus;
    const auto a = queueTrack(1, "A"), b = queueTrack(2, "B"), c = queueTrack(3, "C");
    // A and B fail by their own replies; the general hold catches the remaining track, C, and
    // keeps the second run open.
    QueueRig rig(std::string(kConverted) + kPrinted + kNoMatches + kQueueCatalogue +
                 queueFails(a) + queueFails(b) + "on publish_track hold\n");
    PublishQueuePresenter& q = *rig.queue;
    // Everything published: 0 and disabled, Clear shown, then the empty panel.
    rig.store->setCandidatesForTesting({queueCandidate(a, {P::Published{"t", "a", std::nullopt}}),
                                        queueCandidate(b, {P::Published{"t", "b", QDateTime::currentDateTime()}})});
    EXPECT_EQ(q.publishAllText(), "Publish All (0)");
    EXPECT_FALSE(q.canPublishAll());
    EXPECT_TRUE(q.showClearPublished());
    EXPECT_FALSE(q.showRetryFailed());
    q.clearPublished();
    EXPECT_FALSE(q.hasCandidates());
    EXPECT_FALSE(q.showClearPublished());

    // A run with two failures: "Publish All (2)" once it has ended.
    rig.store->setCandidatesForTesting({queueCandidate(a), queueCandidate(b)});
    EXPECT_EQ(q.publishAllText(), "Publish All (2)");
    q.publishAll();
    // Waits for the start before waiting for the end; otherwise the second wait could pass before
    // the run had begun.
    ASSERT_TRUE(bt::wait_until([&] { return rig.store->isPublishing(); }));
    EXPECT_FALSE(q.canPublishAll());
    ASSERT_TRUE(bt::wait_until([&] { return !rig.store->isPublishing(); }));
    EXPECT_EQ(q.failedCount(), 2);
    // The same text as before the run for another reason: failed tracks are eligible again, so the
    // two failures count like two fresh tracks.
    EXPECT_EQ(q.publishAllText(), "Publish All (2)");
    EXPECT_TRUE(q.canPublishAll());
    EXPECT_TRUE(q.showRetryFailed());

    // Retry and Clear stay offered during a run.
    rig.store->setCandidatesForTesting({queueCandidate(a, {P::Failed{"x"}}),
                                        queueCandidate(b, {P::Published{"t", "b", std::nullopt}}),
                                        queueCandidate(c)});
    q.publishAll();
    // The failed one failed again, the published one stays; the third is held.
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("publish_track") == 4; }));
    ASSERT_TRUE(rig.store->isPublishing());
    EXPECT_TRUE(q.showRetryFailed());
    EXPECT_TRUE(q.showClearPublished());
    q.clearPublished();
    // Clearing during the run takes out B alone; the failed A and the working C stay.
    EXPECT_EQ(rig.store->candidates().size(), 2u);
    rig.release();
    ASSERT_TRUE(bt::wait_until([&] { return !rig.store->isPublishing(); }));
}

TEST(PublishQueueToolbar, ProfilePickerTrackPickerAndStarredTracks) {
    QueueRig rig(happy());
    PublishQueuePresenter& q = *rig.queue;
    EXPECT_FALSE(q.showProfilePicker());
    // Without any profiles the model still holds its "No Profile" entry, which is why it has one
    // row while the picker is hidden.
    EXPECT_EQ(q.profiles()->rowCount(), 1);

    // "Pick Tracks..." sets the tab's flag and nothing else.
    const auto queueBefore = rig.store->candidates();
    q.pickTracks();
    EXPECT_TRUE(rig.tab.showTrackPicker());
    EXPECT_FALSE(q.showLibraryImport());
    EXPECT_EQ(rig.store->candidates(), queueBefore);

    // Starred tracks: rating 1 or more, library order, once.
    const auto none = queueTrack(1, "Unrated"), one = queueTrack(2, "One", 1),
               five = queueTrack(3, "Five", 5);
    // An unrated library comes first, to show that the action then leaves the queue untouched,
    // down to the change signal.
    rig.setLibrary({none});
    QSignalSpy queueChanges(rig.store.get(), &PublisherStore::candidatesChanged);
    q.addStarredTracks();
    EXPECT_EQ(queueChanges.size(), 0) << "nothing rated: nothing changes";
    // The unrated track stands between the rated ones, and the higher rating comes first in the
    // library, so the queue of five then one follows library order and not the ids.
    rig.setLibrary({five, none, one});
    q.addStarredTracks();
    ASSERT_EQ(rig.store->candidates().size(), 2u);
    EXPECT_EQ(rig.store->candidates()[0].id, five.id);
    EXPECT_EQ(rig.store->candidates()[1].id, one.id);
    // A second press finds both tracks queued already and adds neither.
    q.addStarredTracks();
    EXPECT_EQ(rig.store->candidates().size(), 2u);

    // "Import from Library" flips the panel on each press.
    q.toggleLibraryImport();
    EXPECT_TRUE(q.showLibraryImport());
    q.toggleLibraryImport();
    EXPECT_FALSE(q.showLibraryImport());
}

TEST(PublishQueueToolbar, TheProfilePickerWritesTheStoresSelection) {
    QueueRig rig(std::string("on list_artist_profiles result {\"data\":{\"profiles\":[{\"id\":\"p1\",\"artistName\":\"Ada\"},{\"id\":\"p2\",\"artistName\":\"Vale\"}],\"maxArtists\":5}}\n"));
    PublishQueuePresenter& q = *rig.queue;
    await(rig.store->fetchArtistProfiles(rig.vm.get()));
    ASSERT_TRUE(q.showProfilePicker());
    auto* m = q.profiles();
    // Two profiles plus the leading "No Profile" entry, so a profile's row is its place in the
    // store's list plus one.
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->data(m->index(0), ProfileChoiceModel::NameRole).toString(), "No Profile");
    EXPECT_EQ(m->data(m->index(2), ProfileChoiceModel::NameRole).toString(), "Vale");
    EXPECT_EQ(q.profileIndex(), 1) << "the store made the first profile active";
    // Row 2 is the second profile, "p2"; row 0 stands for no selection and clears it.
    q.setProfileIndex(2);
    EXPECT_EQ(rig.store->selectedProfileId(), "p2");
    q.setProfileIndex(0);
    EXPECT_EQ(rig.store->selectedProfileId(), std::nullopt);
    EXPECT_EQ(q.profileIndex(), 0);
}

TEST(PublishQueueProgress, CountsTheWholeQueueAndFollowsTheRun) {
    using P = PublishStatus;
    const auto a = queueTrack(1, "A"), b = queueTrack(2, "B"), c = queueTrack(3, "C"),
               d = queueTrack(4, "D"), e = queueTrack(5, "E");
    QueueRig rig(std::string(kConverted) + kPrinted + kNoMatches + kQueueCatalogue +
                 "on publish_track hold\n" + queuePublishes(e));
    PublishQueuePresenter& q = *rig.queue;
    // An empty queue must give plain zero and not the result of dividing zero by zero.
    EXPECT_EQ(q.progressValue(), 0.0) << "an empty queue";
    EXPECT_EQ(q.totalCount(), 0);
    // Three of the five are published, so the bar stands at 3 / 5 = 0.6. The one dated two days
    // ahead counts as published already, while the failed one counts in the total but not as
    // progress.
    rig.store->setCandidatesForTesting(
        {queueCandidate(a, {P::Published{"t", "a", std::nullopt}}),
         queueCandidate(b, {P::Published{"t", "b", QDateTime::currentDateTime().addDays(2)}}),
         queueCandidate(c, {P::Published{"t", "c", std::nullopt}}),
         queueCandidate(d, {P::Failed{"no"}}), queueCandidate(e)});
    EXPECT_DOUBLE_EQ(q.progressValue(), 0.6);
    EXPECT_EQ(q.progressCountText(), "3/5 published");
    EXPECT_EQ(q.failedText(), "1 failed");
    EXPECT_EQ(q.progressAccessibleValue(), "3 of 5 published");

    // The current track and step follow the store during a held upload.
    rig.store->setCandidatesForTesting({queueCandidate(e)});
    QSignalSpy texts(&q, &PublishQueuePresenter::runTextsChanged);
    q.publishAll();
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("publish_track") == 1; }));
    EXPECT_TRUE(q.isPublishing());
    EXPECT_TRUE(q.hasCurrentTrack());
    EXPECT_EQ(q.currentTrackName(), "E");
    ASSERT_TRUE(q.hasCurrentStep());
    // Only the start of the text is compared, as the rest names the place uploaded to.
    EXPECT_TRUE(q.currentStep().startsWith("Uploading to ")) << q.currentStep().toStdString();
    EXPECT_FALSE(texts.isEmpty());

    // Leaving the section: the screen goes, the run goes on; back, it shows the run.
    rig.queue.reset();
    PublishQueuePresenter back;
    // A presenter connected in the middle of a run has to read the present state at once, as the
    // signals that announced the track and the step are long past.
    rig.wire(back);
    EXPECT_TRUE(back.isPublishing());
    EXPECT_EQ(back.currentTrackName(), "E");
    rig.release();
    ASSERT_TRUE(bt::wait_until([&] { return !back.isPublishing(); }));
    // The track and the step are cleared when the run ends, and a screen that did not start it
    // must drop them too.
    EXPECT_FALSE(back.hasCurrentTrack());
    EXPECT_FALSE(back.hasCurrentStep());
    EXPECT_EQ(back.publishedCount(), 1);
}

TEST(PublishQueueSummary, CountsPendingPublishedAndFailed) {
    using P = PublishStatus;
    QueueRig rig(happy());
    PublishQueuePresenter& q = *rig.queue;
    EXPECT_FALSE(q.hasCandidates());
    const auto t = [](int n) { return queueTrack(n, "T" + std::to_string(n)); };
    // Pending is what is neither published nor failed: here the uploading and the ready track, so
    // 2 + 2 + 1 makes up the five. The dated publish counts as published.
    rig.store->setCandidatesForTesting(
        {queueCandidate(t(1), {P::Published{"t", "a", std::nullopt}}),
         queueCandidate(t(2), {P::Published{"t", "b", QDateTime::currentDateTime().addDays(3)}}),
         queueCandidate(t(3), {P::Failed{"x"}}), queueCandidate(t(4), {P::Uploading{0.4}}),
         queueCandidate(t(5), {P::ReadyToPublish{}})});
    EXPECT_EQ(q.totalCount(), 5);
    EXPECT_EQ(q.pendingCount(), 2);
    EXPECT_EQ(q.publishedCount(), 2);
    EXPECT_EQ(q.failedCount(), 1);

    rig.store->setCandidatesForTesting(
        {queueCandidate(t(1), {P::DuplicateWarning{}}), queueCandidate(t(2))});
    EXPECT_EQ(q.pendingCount(), 2) << "a duplicate warning is pending";
    EXPECT_EQ(q.failedCount(), 0);
    // The queue keeps its size and its ids and only a status changes, from ready to failed. That
    // alone must announce a change and move one track from pending to failed.
    QSignalSpy changes(&q, &PublishQueuePresenter::queueChanged);
    rig.store->setCandidatesForTesting(
        {queueCandidate(t(1), {P::DuplicateWarning{}}), queueCandidate(t(2), {P::Failed{"y"}})});
    EXPECT_FALSE(changes.isEmpty());
    EXPECT_EQ(q.failedCount(), 1);
    EXPECT_EQ(q.pendingCount(), 1);
}

TEST(PublishQueueGate, AScreenOffItsSectionLeavesTheCommandToAShownOne) {
    const auto a = queueTrack(1, "A");
    QueueRig rig(happy());
    PublishQueuePresenter shownElsewhere;
    rig.wire(shownElsewhere);
    // Only this presenter is taken off its section; the other was never hidden and counts as
    // shown.
    rig.queue->setShown(false);
    auto warned = queueCandidate(a);
    // A warning is enough to raise a sheet, so the screen that took the command can be told by it
    // and nothing is published.
    warned.genre = "";
    rig.store->setCandidatesForTesting({warned});
    velkor::foundation::NotificationCenter::shared().post(
        velkor::foundation::notification::publishSelected);
    EXPECT_FALSE(rig.queue->showPreflightSheet());
    // The hidden screen must not even have run the check, which empty results show.
    EXPECT_TRUE(rig.queue->preflightResults().empty());
    EXPECT_TRUE(shownElsewhere.showPreflightSheet());
}

TEST(PublishQueueGate, ProceedingDuringARunStartsNoSecondPipelineOnAWorkingCandidate) {
    const auto a = queueTrack(1, "A");
    QueueRig rig(std::string(kConverted) + kPrinted + kNoMatches + kQueueCatalogue +
                 "on publish_track@studio_track_id=" + studioTrackIdText(a.id) + " hold\n" +
                 queuePublishes(a));
    rig.store->setCandidatesForTesting({queueCandidate(a)});
    rig.queue->publishAll();
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("publish_track") == 1; }));
    // The sheet's proceed does not ask about a run under way: the store keeps the
    // working candidate to its one pipeline.
    rig.queue->proceed();
    // The same store is also asked directly, past the presenter. The future has to finish while
    // the first upload is still held, which shows that the second call passes over the working
    // candidate and does not wait for it.
    QFuture<void> second = rig.store->publishAll(rig.vm.get(), &rig.lib);
    ASSERT_TRUE(bt::wait_until([&] { return second.isFinished(); }));
    // Conversion comes before the upload, so a second pipeline would show here even if it never
    // got as far as sending the track.
    EXPECT_EQ(rig.sent("convert_audio_for_publish"), 1u);
    EXPECT_EQ(rig.sent("publish_track"), 1u);
    rig.release();
    ASSERT_TRUE(bt::wait_until([&] { return !rig.store->isPublishing(); }));
    EXPECT_EQ(rig.statusOf(0), "published");
    // Counted again after the release, in case a second upload had merely been waiting behind the
    // first.
    EXPECT_EQ(rig.sent("publish_track"), 1u);
}
