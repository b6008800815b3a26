// The Catalogue section's state over the real store and bridge with the
// scripted back end: the load on appearance and its order, the content by
// the store's state, the detail panel's place, the page links, both unpublish
// confirmations, and the search focus request.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QSignalSpy>

#include "catalogue_rig.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/publishing_host.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::backend::testing::wait_until;
using Kind = CatalogueLoadState::Kind;

namespace {

// The three tracks differ in what the tests need: "a" has a page address, "b" only a slug, and "c"
// a genre. Tests append further script lines to this text, so one scenario can answer several
// kinds of request.
const std::string kThree = catalogueAnswer(
    nlohmann::json::array({siteEntry("a", "Alpha", {{"page_url", "https://site.example/t/alpha"}}),
                           siteEntry("b", "Beta", {{"track_slug", "abc"}}),
                           siteEntry("c", "Gamma", {{"genre", "Rock"}})}),
    3);

}  // namespace

// Both the requests and their order matter: the catalogue is asked for first, and the profiles
// only if the store does not hold them yet.
TEST(CataloguePresenter, TheFirstAppearanceLoadsTheCatalogueThenTheProfiles) {
    struct Case {
        const char* name;
        bool profilesFirst;  // the profiles already loaded before the section appears
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"profiles not loaded", false, {"fetch_catalogue", "list_artist_profiles"}},
        {"profiles loaded", true, {"fetch_catalogue"}},
    };
    for (const Case& c : cases) {
        CatalogueRig rig(kThree + kNoProfiles);
        if (c.profilesFirst) {
            // Loads the profiles through the store before the presenter is shown, so that the
            // appearance finds them present.
            rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
            ASSERT_TRUE(rig.store->profilesLoaded()) << c.name;
        }
        // Taken after the optional preload, so that the preload's own request is not counted among
        // those the appearance causes.
        const std::size_t before = rig.siteCalls().size();
        rig.presenter->setShown(true);
        ASSERT_TRUE(wait_until([&] { return rig.siteCalls().size() == before + c.calls.size(); }))
            << c.name;
        // A request having been sent does not mean it has been answered, so the state is waited
        // for separately before the contents are examined.
        ASSERT_TRUE(wait_until([&] {
            return rig.store->profilesLoaded() && rig.store->catalogueState().kind == Kind::loaded;
        })) << c.name;
        const auto calls = rig.siteCalls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + std::ptrdiff_t(before), calls.end()),
                  c.calls)
            << c.name;
        EXPECT_EQ(rig.heldIds(), (std::vector<std::string>{"a", "b", "c"})) << c.name;
        EXPECT_FALSE(rig.presenter->showsEmptyState()) << c.name;
        // Appearing again in `loaded` fetches nothing.
        rig.presenter->setShown(false);
        rig.presenter->setShown(true);
        QCoreApplication::processEvents();
        rig.fetch();  // a fetch of the test's own, answered after anything the view sent
        // The extra one is the test's own fetch. Any request caused by the second appearance would
        // have gone out before it and raised the count further.
        EXPECT_EQ(rig.siteCalls().size(), before + c.calls.size() + 1) << c.name;
    }
}

// Appearing starts a load from the idle state but not from the failed one; otherwise each visit to
// the section would repeat a request that has just failed. After a failure, only an explicit load
// asks again.
TEST(CataloguePresenter, AFailedLoadIsNotRetriedByAppearing) {
    CatalogueRig rig("on fetch_catalogue error {\"code\":-1,\"message\":\"site down\"}\n" +
                     std::string(kNoProfiles));
    rig.presenter->setShown(true);
    ASSERT_TRUE(wait_until([&] { return rig.store->catalogueState().kind == Kind::failed; }));
    // The profiles are requested even though the catalogue failed, so one failed load does not
    // hold back the other.
    ASSERT_TRUE(wait_until([&] { return rig.sent("list_artist_profiles") == 1; }));
    rig.presenter->setShown(false);
    rig.presenter->setShown(true);
    // Serves as a marker: once this later request has been answered, a retry caused by the second
    // appearance would already be in the count checked next.
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    EXPECT_EQ(rig.sent("fetch_catalogue"), 1u);
    EXPECT_TRUE(rig.presenter->showsEmptyState());
    EXPECT_FALSE(rig.presenter->showsLoading());
    // "Load Catalogue" asks again, for the catalogue alone.
    rig.presenter->loadCatalogue();
    ASSERT_TRUE(wait_until([&] { return rig.sent("fetch_catalogue") == 2; }));
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    // One request came from the first appearance and two from the test itself. Neither the second
    // appearance nor the explicit catalogue load added another.
    EXPECT_EQ(rig.sent("list_artist_profiles"), 3u) << "the appearance's and the test's two";
}

// Goes through each entry point that would normally send a request. Without a sign-in the store
// must stay idle, and not turn to failed, with no change signalled to the view.
TEST(CataloguePresenter, WithoutASignInNothingIsSentOrChanged) {
    CatalogueRig rig(kThree + kNoProfiles, /*signedIn=*/false);
    QSignalSpy content(rig.presenter.get(), &CataloguePresenter::contentChanged);
    rig.presenter->setShown(true);
    rig.presenter->loadCatalogue();
    rig.presenter->requestUnpublish("a");
    rig.presenter->confirmUnpublish();
    // A request of the test's own, answered after anything the section would have sent.
    rig.vm->call("__release", std::nullopt, 30);
    // Gives queued signals and replies several turns of the event loop, so that a late effect
    // would be seen by the checks below.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(rig.siteCalls().empty());
    EXPECT_EQ(rig.store->catalogueState().kind, Kind::idle);
    EXPECT_TRUE(rig.store->catalogueTracks().empty());
    EXPECT_TRUE(rig.presenter->showsEmptyState());
    EXPECT_EQ(content.count(), 0);
}

// The two flags depend on the held tracks as well as on the load state. Loading with nothing held
// sets both, and loaded with no tracks still counts as empty.
TEST(CataloguePresenter, ContentFollowsTheStore) {
    struct Case {
        const char* name;
        std::string scenario;
        bool hold;  // the fetch stays out
        Kind state;
        bool empty, loading;
    };
    const std::vector<Case> cases = {
        {"idle", "", false, Kind::idle, true, false},
        {"loading", catalogueAnswer(nlohmann::json::array(), 0, "on fetch_catalogue hold\n"), true,
         Kind::loading, true, true},
        {"loaded nothing", catalogueAnswer(nlohmann::json::array(), 0), false, Kind::loaded, true,
         false},
        {"failed", "on fetch_catalogue error {\"code\":-1,\"message\":\"down\"}\n", false,
         Kind::failed, true, false},
        {"loaded tracks", kThree, false, Kind::loaded, false, false},
    };
    for (const Case& c : cases) {
        CatalogueRig rig(c.scenario);
        // The idle row needs no request at all: it checks the presenter as it stands before
        // anything has been fetched.
        if (c.state != Kind::idle) {
            auto f = rig.store->fetchCatalogue(rig.vm.get(), &rig.lib);
            ASSERT_TRUE(wait_until([&] { return rig.store->catalogueState().kind == c.state; }))
                << c.name;
            // A held fetch cannot complete before it is released, so waiting for it here would
            // block. For that row the reply is let go further down, after the loading state has
            // been checked.
            if (!c.hold) rig.finish(f);
        }
        EXPECT_EQ(rig.presenter->showsEmptyState(), c.empty) << c.name;
        EXPECT_EQ(rig.presenter->showsLoading(), c.loading) << c.name;
        if (c.hold) {
            rig.release();
            ASSERT_TRUE(wait_until([&] { return rig.store->catalogueState().kind == Kind::loaded; }));
            EXPECT_FALSE(rig.presenter->showsLoading()) << c.name;
            EXPECT_TRUE(rig.presenter->showsEmptyState()) << c.name;
        }
    }
    // Tracks on screen stay while a reload runs.
    CatalogueRig rig(kThree + "on fetch_catalogue hold\n");
    CatalogueTrack one;
    one.trackId = "x";
    // Puts one track into the store without a request, so that the load that follows counts as a
    // reload over existing content.
    rig.store->setCatalogueForTesting({one});
    auto reload = rig.store->fetchCatalogue(rig.vm.get(), &rig.lib);
    ASSERT_TRUE(wait_until([&] { return rig.store->catalogueState().kind == Kind::loading; }));
    // The state is loading, as in the table, but a track is held, so neither the empty state nor
    // the loading state replaces the list.
    EXPECT_FALSE(rig.presenter->showsEmptyState());
    EXPECT_FALSE(rig.presenter->showsLoading());
    rig.release();
    rig.finish(reload);
    // The reply replaces the seeded track instead of adding to it: three tracks from the script
    // and no "x".
    EXPECT_EQ(rig.presenter->tracks().size(), 3u);
}

// The presenter keeps the selected id and looks the track up in the full catalogue. The panel
// therefore depends on whether the store holds the track and not on whether the current filter
// shows it.
TEST(CataloguePresenter, TheDetailPanelFollowsTheSelectedIdInTheWholeCatalogue) {
    CatalogueRig rig(kThree);
    rig.fetch();
    rig.presenter->selectTrack("c");
    EXPECT_TRUE(rig.presenter->showsDetailPanel());
    EXPECT_EQ(rig.presenter->detailTitle(), "Gamma");
    // Hidden by the search: the panel stays.
    rig.presenter->setSearchText("alp");
    EXPECT_EQ(rig.presenter->filteredCount(), 1);
    EXPECT_TRUE(rig.presenter->showsDetailPanel());
    // Gone from the catalogue: no panel, the id kept; back again: the panel again.
    auto tracks = rig.store->catalogueTracks();
    // A copy, not a reference, because the element is removed from the vector on the next line and
    // put back later.
    const CatalogueTrack gamma = tracks.back();
    tracks.pop_back();
    // Created after the selection was made, so the count of one below stands for the loss of the
    // track alone.
    QSignalSpy detail(rig.presenter.get(), &CataloguePresenter::detailChanged);
    rig.store->setCatalogueForTesting(tracks);
    EXPECT_FALSE(rig.presenter->showsDetailPanel());
    EXPECT_EQ(rig.presenter->selectedTrackId(), QString("c"));
    EXPECT_EQ(detail.count(), 1);
    tracks.push_back(gamma);
    rig.store->setCatalogueForTesting(tracks);
    EXPECT_TRUE(rig.presenter->showsDetailPanel());
    // A tick never touches the single selection, a click never the batch.
    rig.presenter->setSelectionMode(true);
    rig.presenter->setTicked("a", true);
    EXPECT_EQ(rig.presenter->selectedTrackId(), QString("c"));
    rig.presenter->selectTrack("b");
    // After a click on "b" the batch still holds just "a", so the two selections are kept in
    // separate places.
    EXPECT_EQ(rig.presenter->selectedTrackIds(), (std::set<QString>{"a"}));
}

// Copying and opening follow different rules: any link of a held track can be copied as it stands,
// while only http and https links reach the opener. The rig records the opened addresses, and the
// test reads them from there.
TEST(CataloguePresenter, PageLinksOpenOnlyWebPagesAndCopyAsTheyStand) {
    struct Case {
        const char* name;
        std::string pageUrl, slug;
        QString link;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"the page address", "https://site.example/t/x", "x", "https://site.example/t/x", true},
        {"the slug", "", "abc", "https://127.0.0.1:9/track/abc", true},
        {"neither", "", "", "https://127.0.0.1:9/track/", true},
        {"no address", "::not a url::", "", "::not a url::", false},
        {"a file", "file:///home/ada/.ssh/id_rsa", "", "file:///home/ada/.ssh/id_rsa", false},
        {"another scheme", "velkorstudio://auth/callback", "", "velkorstudio://auth/callback",
         false},
    };
    for (const Case& c : cases) {
        CatalogueRig rig("");
        CatalogueTrack t;
        t.trackId = "p";
        t.pageUrl = c.pageUrl;
        t.trackSlug = c.slug;
        rig.store->setCatalogueForTesting({t});
        EXPECT_EQ(rig.presenter->pageLinkOf("p"), c.link) << c.name;
        // A known text placed on the clipboard first shows that the copy really replaced it, and
        // that nothing was left over from the previous case.
        QGuiApplication::clipboard()->setText("before");
        rig.presenter->copyPageLink("p");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.link) << c.name;
        rig.presenter->openPageLink("p");
        if (c.opens) {
            // Fatal, because the next line reads the first recorded address.
            ASSERT_EQ(rig.opened.size(), 1u) << c.name;
            EXPECT_EQ(rig.opened[0].toString(), c.link) << c.name;
        } else {
            EXPECT_TRUE(rig.opened.empty()) << c.name;
        }
    }
    // An id the catalogue does not hold: nothing copied, nothing opened.
    CatalogueRig rig("");
    QGuiApplication::clipboard()->setText("kept");
    rig.presenter->copyPageLink("missing");
    rig.presenter->openPageLink("missing");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_TRUE(rig.opened.empty());
}

TEST(CataloguePresenter, TheSingleConfirmation) {
    // The extra lines script a successful answer but hold it until release is called, which opens
    // a window in which the request has been sent and the store does not yet know the result.
    CatalogueRig rig(kThree + "on unpublish_track result {\"ok\":true}\non unpublish_track hold\n");
    rig.fetch();
    rig.presenter->selectTrack("b");
    // Asking only records which track is meant and prepares the message; nothing is sent until the
    // confirmation.
    rig.presenter->requestUnpublish("b");
    ASSERT_TRUE(rig.presenter->hasTrackToUnpublish());
    EXPECT_EQ(rig.presenter->unpublishMessage(),
              "Are you sure you want to unpublish \"Beta\"? This will remove it from " +
                  velkor::foundation::publishingHost() + ".");
    // Cancel: nothing sent.
    rig.presenter->cancelUnpublish();
    EXPECT_FALSE(rig.presenter->hasTrackToUnpublish());
    // This fetch is answered after anything that cancelling might have sent, so the count of zero
    // on the next line is meaningful.
    rig.fetch();
    EXPECT_EQ(rig.sent("unpublish_track"), 0u);
    // Unpublish: the field clears at once; the track stays until the store's success.
    rig.presenter->requestUnpublish("b");
    rig.presenter->confirmUnpublish();
    EXPECT_FALSE(rig.presenter->hasTrackToUnpublish());
    ASSERT_TRUE(wait_until([&] { return rig.sent("unpublish_track") == 1; }));
    // The list is not changed ahead of the answer: "b" and its panel remain while the request is
    // out, so a refusal would leave nothing to restore.
    EXPECT_EQ(rig.heldIds(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(rig.presenter->showsDetailPanel());
    rig.release();
    ASSERT_TRUE(wait_until([&] { return rig.heldIds().size() == 2; }));
    EXPECT_EQ(rig.heldIds(), (std::vector<std::string>{"a", "c"}));
    // The panel closes because the track has left the store, while the selected id is kept, as it
    // is for any track that disappears from the catalogue.
    EXPECT_FALSE(rig.presenter->showsDetailPanel());
    EXPECT_EQ(rig.presenter->selectedTrackId(), QString("b"));
    EXPECT_EQ(rig.paramsOf("unpublish_track").value("track_id", ""), "b");
}

// A refused track must not stop the batch: "b" fails, "c" is still sent, and only "b" remains in
// the catalogue at the end.
TEST(CataloguePresenter, TheBatchConfirmation) {
    // "b" is refused; the rest go one request at a time.
    CatalogueRig rig(kThree + "on unpublish_track result {\"ok\":true}\n"
                              "on unpublish_track@track_id=b error {\"code\":-1,\"message\":\"no\"}\n");
    rig.fetch();
    rig.presenter->setSelectionMode(true);
    rig.presenter->setTicked("a", true);
    EXPECT_EQ(rig.presenter->batchUnpublishTitle(), "Unpublish 1 Tracks?");
    EXPECT_EQ(rig.presenter->batchUnpublishMessage(),
              "This will remove 1 tracks from " + velkor::foundation::publishingHost() +
                  ". This cannot be undone.");
    // Cancel keeps the selection and selection mode.
    rig.presenter->setShowBatchUnpublishConfirm(true);
    rig.presenter->setShowBatchUnpublishConfirm(false);
    EXPECT_TRUE(rig.presenter->selectionMode());
    EXPECT_EQ(rig.presenter->selectedTrackIds().size(), 1u);

    // "gone" is an id the catalogue does not hold. It can be ticked, but no request is sent for
    // it, as the list of asked ids below shows.
    for (const char* id : {"b", "c", "gone"})
        rig.presenter->setTicked(id, true);
    rig.presenter->setShowBatchUnpublishConfirm(true);
    rig.presenter->confirmBatchUnpublish();
    EXPECT_FALSE(rig.presenter->showBatchUnpublishConfirm());
    // Sent one after another: the next request leaves only once the last has ended.
    ASSERT_TRUE(wait_until([&] { return !rig.presenter->selectionMode(); }));
    EXPECT_TRUE(rig.presenter->selectedTrackIds().empty());
    std::vector<std::string> asked;
    for (const auto& p : rig.paramsOfAll("unpublish_track"))
        asked.push_back(p.value("track_id", ""));
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(rig.heldIds(), (std::vector<std::string>{"b"}));
}

// Each answer is held, so the test decides when a request ends and can see whether the next one
// leaves too early.
TEST(CataloguePresenter, TheBatchSendsOneRequestAtATimeAndRunsOnWithoutThePresenter) {
    CatalogueRig rig(kThree + "on unpublish_track result {\"ok\":true}\non unpublish_track hold\n");
    rig.fetch();
    rig.presenter->setSelectionMode(true);
    rig.presenter->setTicked("a", true);
    rig.presenter->setTicked("c", true);
    rig.presenter->confirmBatchUnpublish();
    ASSERT_TRUE(wait_until([&] { return rig.sent("unpublish_track") == 1; }));
    // Gives a second request every chance to appear before the count is checked; checking at once
    // could pass merely because it had not been sent yet.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rig.sent("unpublish_track"), 1u) << "the second waits for the first";
    // The section closes; the batch goes on.
    rig.presenter.reset();
    rig.release();
    ASSERT_TRUE(wait_until([&] { return rig.sent("unpublish_track") == 2; }));
    // The second request is held like the first and needs a release of its own; after it both "a"
    // and "c" are gone and "b" is left.
    rig.release();
    ASSERT_TRUE(wait_until([&] { return rig.heldIds().size() == 1; }));
    EXPECT_EQ(rig.heldIds(), (std::vector<std::string>{"b"}));
}

TEST(CataloguePresenter, FindInCatalogueFocusesTheSearchOnlyWhileShown) {
    CatalogueRig rig("");
    QSignalSpy asked(rig.presenter.get(), &CataloguePresenter::searchFocusRequested);
    auto& centre = velkor::foundation::NotificationCenter::shared();
    // Posted while the section is hidden, this is dropped and not remembered: the focus is still
    // off once the section has been shown.
    centre.post(velkor::foundation::notification::focusCatalogueSearch);
    EXPECT_FALSE(rig.presenter->isSearchFocused());
    EXPECT_EQ(asked.count(), 0);
    rig.presenter->setShown(true);
    // Another section's request passes through the same shared centre, so the presenter has to
    // react to its own notification name only.
    centre.post("FocusLibrarySearch");
    EXPECT_FALSE(rig.presenter->isSearchFocused());
    centre.post(velkor::foundation::notification::focusCatalogueSearch);
    EXPECT_TRUE(rig.presenter->isSearchFocused());
    // Counts the whole test: one signal for the single request that arrived while the section was
    // shown.
    EXPECT_EQ(asked.count(), 1);
}

// Derived values must follow both sources, the filter and the store, without an explicit refresh,
// and must signal once for each real change.
TEST(CataloguePresenter, DerivationsFollowEveryChangeOfTheStoreAndTheFilter) {
    CatalogueRig rig(kThree);
    rig.fetch();
    EXPECT_EQ(rig.presenter->catalogueSections().size(), 1u);
    EXPECT_EQ(rig.presenter->availableGenres(), (std::vector<std::string>{"Rock"}));
    QSignalSpy derived(rig.presenter.get(), &CataloguePresenter::derivedChanged);
    QSignalSpy filter(rig.presenter.get(), &CataloguePresenter::filterChanged);
    rig.presenter->setGenreFilter(QString("rock"));
    EXPECT_EQ(rig.presenter->filteredCount(), 1);
    // Setting the same value again is the point: neither the filter signal nor, as the final count
    // shows, the derived signal may fire a second time.
    rig.presenter->setGenreFilter(QString("rock"));
    EXPECT_EQ(filter.count(), 1) << "only a real change is signalled";
    // The choices ignore the filter.
    EXPECT_EQ(rig.presenter->availableGenres(), (std::vector<std::string>{"Rock"}));
    auto tracks = rig.store->catalogueTracks();
    // With "rock" as the filter, the first track now matches as well as "c", since case is
    // ignored: the count goes from one to two. The genre choices keep the two spellings apart, in
    // store order.
    tracks[0].genre = "ROCK";
    rig.store->setCatalogueForTesting(tracks);
    EXPECT_EQ(rig.presenter->filteredCount(), 2);
    EXPECT_EQ(rig.presenter->availableGenres(), (std::vector<std::string>{"ROCK", "Rock"}));
    // One signal for setting the genre and one for the changed store; the repeated setting added
    // none.
    EXPECT_EQ(derived.count(), 2);
}

// The edit goes to the back end as one request, and the store applies it to the track it holds
// once the answer is in. The list changes through the store and not through the edit sheet.
TEST(CataloguePresenter, SavingAnEditSendsOneUpdateAndTheListFollowsTheStore) {
    CatalogueRig rig(kThree +
                     "on update_published_track result {\"ok\":true}\non update_published_track hold\n");
    rig.fetch();
    rig.presenter->editTrack("b");
    ASSERT_TRUE(rig.presenter->hasEditingCatalogueTrack());
    EXPECT_EQ(rig.presenter->editingTitle(), "Beta");
    // A copy of the track being edited, so changing its title affects neither the presenter nor
    // the store before it is saved.
    CatalogueTrack edited = *rig.presenter->editingCatalogueTrack();
    edited.title = "Beta (Remastered)";
    rig.presenter->saveEditedTrack(edited);
    ASSERT_TRUE(wait_until([&] { return rig.sent("update_published_track") == 1; }));
    EXPECT_EQ(rig.paramsOf("update_published_track").value("title", ""), "Beta (Remastered)");
    // Nothing shown changes until the store has the answer.
    EXPECT_EQ(rig.presenter->tracks()[1].title, "Beta");
    rig.release();
    ASSERT_TRUE(wait_until([&] { return rig.presenter->tracks()[1].title == "Beta (Remastered)"; }));
    EXPECT_EQ(rig.sent("update_published_track"), 1u);
    // The one fetch is the test's own at the start; the new title reached the list without asking
    // for the catalogue again.
    EXPECT_EQ(rig.sent("fetch_catalogue"), 1u) << "no reload";
    // Closing the sheet is what clears the track being edited.
    rig.presenter->closeEditSheet();
    EXPECT_FALSE(rig.presenter->hasEditingCatalogueTrack());
}
