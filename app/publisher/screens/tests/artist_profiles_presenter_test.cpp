// The artist profiles screen's presenter over the real store, the real bridge
// and the scripted back end: the header and content states, the rows as the
// store's list changes, and what each button sends (or does not send).

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "account_rig.hpp"
#include "velkor/publisher/screens/artist_profiles_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::publisher::testing::AccountRig;
namespace bt = velkor::backend::testing;
using State = ArtistProfilesPresenter::ContentState;

namespace {

// Drives ArtistProfilesPresenter with the store and bridge of an AccountRig, and checks both what
// the screen would show and what was sent. Each test gives Screen a scenario text whose lines say
// how the back end answers a method. Requests go from the presenter over the bridge, replies land
// in the store, and the presenter's rows follow the store's list. Replies arrive later, so tests
// wait for a condition before they compare. A delete takes two calls, requestDelete and then
// confirmDelete, while edits go through a draft. listing builds the usual list reply.
std::string listing(const std::string& profiles, int limit = 5) {
    return R"(on list_artist_profiles result {"data":{"profiles":)" + profiles +
           R"(,"maxArtists":)" + std::to_string(limit) + "}}\n";
}

// The first profile has five links, more than the chips can show. The other two lack website and
// socialLinks, so absent fields must read as empty.
const std::string kThree =
    R"([{"id":"p1","artistName":"björk","website":"https://b.example","socialLinks":{"youtube":"y","bandcamp":"b","x":"x","instagram":"i","tiktok":"t"}},{"id":"p2","artistName":"Vale"},{"id":"p3","artistName":"ßand"}])";

// Members are destroyed in reverse order, so the presenter goes before the rig that holds the
// store and bridge it was given. Keep rig declared first.
struct Screen {
    AccountRig rig;
    ArtistProfilesPresenter presenter;
    int resets = 0;

    explicit Screen(const std::string& scenario) : rig(scenario) {
        rig.signIn();
        presenter.setBackend(rig.vm.get());
        presenter.setStore(rig.store.get());
        // Connected after both setters, so a reset they cause is not counted. The lambda captures
        // this, so a Screen must stay where it was built.
        QObject::connect(presenter.rows(), &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    void load() {
        // Fetches through the store, not through appeared(), so tests that start from a filled
        // list do not depend on the first-appearance logic.
        rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    }
    QVariant at(int row, int role) {
        return presenter.rows()->data(presenter.rows()->index(row), role);
    }
    std::vector<bool> active() {
        std::vector<bool> out;
        for (int i = 0; i < presenter.rows()->rowCount(); ++i)
            out.push_back(at(i, ArtistProfileRows::ActiveRole).toBool());
        return out;
    }
    std::size_t sent(const std::string& method) const {
        const auto m = rig.methods();
        return std::size_t(std::count(m.begin(), m.end(), method));
    }
    bool waitSent(const std::string& method, std::size_t n) {
        // Waits for at least n requests, so a surplus one would not fail here. Tests that need the
        // exact number also compare sent().
        return bt::wait_until([&] { return sent(method) >= n; });
    }
};

}  // namespace

TEST(ArtistProfilesScreen, FirstAppearanceShowsLoadingAndFetchesOnce) {
    // The hold line keeps the reply back until the __release call below, which leaves time to
    // check the Loading state while the request is open.
    Screen s(listing("[]") + "on list_artist_profiles hold\n");
    EXPECT_EQ(s.presenter.contentState(), State::Loading);
    // Before the first reply the limit already reads as five and creating is allowed.
    EXPECT_EQ(s.presenter.countText(), "0/5 profiles");
    EXPECT_TRUE(s.presenter.canCreateProfile());
    s.presenter.appeared();
    ASSERT_TRUE(s.waitSent("list_artist_profiles", 1));
    EXPECT_EQ(s.presenter.contentState(), State::Loading);
    s.rig.vm->call("__release", std::nullopt, 30);
    ASSERT_TRUE(bt::wait_until([&] { return s.rig.store->profilesLoaded(); }));
    EXPECT_EQ(s.presenter.contentState(), State::Empty);
    // Loaded: a later appearance shows the list without asking again.
    s.presenter.appeared();
    s.presenter.appeared();
    EXPECT_EQ(s.sent("list_artist_profiles"), 1u);
}

TEST(ArtistProfilesScreen, AFailedFirstLoadStaysLoadingUntilAFetchSucceeds) {
    // Each "next" line answers one request, in order. The first reply has no "data" member, so
    // that fetch fails and raises a toast; the second is a valid empty list.
    Screen s(R"(on list_artist_profiles next {"no":"data"})"
             "\n"
             R"(on list_artist_profiles next {"data":{"profiles":[],"maxArtists":5}})"
             "\n");
    s.presenter.appeared();
    ASSERT_TRUE(s.waitSent("list_artist_profiles", 1));
    ASSERT_TRUE(bt::wait_until([&] { return !s.rig.toasts.empty(); }));
    EXPECT_EQ(s.presenter.contentState(), State::Loading);
    // Nothing has been loaded yet, so this appearance asks again, unlike one after a successful
    // load. Its reply is what ends Loading.
    s.presenter.appeared();
    ASSERT_TRUE(bt::wait_until([&] { return s.rig.store->profilesLoaded(); }));
    EXPECT_EQ(s.presenter.contentState(), State::Empty);
}

TEST(ArtistProfilesScreen, RowsShowNameLetterWebsiteAndThreeChips) {
    Screen s(listing(kThree));
    s.load();
    ASSERT_EQ(s.presenter.rows()->rowCount(), 3);
    EXPECT_EQ(s.presenter.contentState(), State::List);
    EXPECT_EQ(s.presenter.countText(), "3/5 profiles");
    EXPECT_EQ(s.at(0, ArtistProfileRows::AvatarLetterRole).toString(), "B");
    EXPECT_EQ(s.at(2, ArtistProfileRows::AvatarLetterRole).toString(), "SS");
    EXPECT_EQ(s.at(0, ArtistProfileRows::WebsiteRole).toString(), "https://b.example");
    EXPECT_EQ(s.at(1, ArtistProfileRows::WebsiteRole).toString(), "");
    // The sorted keys are bandcamp, instagram, tiktok, x, youtube; the first three are kept and
    // then turned into labels.
    EXPECT_EQ(s.at(0, ArtistProfileRows::ChipsRole).toStringList(),
              (QStringList{"Bandcamp", "Instagram", "Tiktok"}));
    EXPECT_TRUE(s.at(1, ArtistProfileRows::ChipsRole).toStringList().isEmpty());
    // The store selected the first listed profile.
    EXPECT_EQ(s.active(), (std::vector<bool>{true, false, false}));
}

TEST(ArtistProfilesScreen, SelectMovesTheBadgeAtOnceAndSendsNothing) {
    Screen s(listing(kThree));
    s.load();
    QSignalSpy changed(s.presenter.rows(), &QAbstractItemModel::dataChanged);
    // Taking the size of the back end's whole input catches a request of any method, not just an
    // expected one.
    const std::size_t before = s.rig.fake.input().size();
    s.presenter.selectProfile(2);
    EXPECT_EQ(s.rig.store->selectedProfileId(), "p3");
    EXPECT_EQ(s.active(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(changed.count(), 2);  // the row that lost the badge and the one that got it
    EXPECT_EQ(s.rig.fake.input().size(), before);
    // An unknown selection: no row is active.
    s.rig.store->setSelectedProfileId("elsewhere");
    EXPECT_EQ(s.active(), (std::vector<bool>{false, false, false}));
    // The badge moves through dataChanged alone, which lets a view keep its delegates.
    EXPECT_EQ(s.resets, 0);
}

TEST(ArtistProfilesScreen, AFullListDisablesNewProfileUntilADeleteIsConfirmed) {
    // Runs once with five profiles and once with six, both against a limit of five. One delete
    // leaves four, which allows a new profile, or five, which is still full; hence the later
    // comparison with six.empty().
    for (const std::string six : {"", R"(,{"id":"f"})"}) {
        Screen s(listing(R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"},{"id":"e"})" + six + "]") +
                 "on delete_artist_profile hold\n");
        s.load();
        EXPECT_FALSE(s.presenter.canCreateProfile()) << six;
        const std::size_t rows = s.rig.store->artistProfiles().size();
        s.presenter.requestDelete(0);
        ASSERT_TRUE(s.presenter.hasProfileToDelete());
        s.presenter.confirmDelete();
        // The confirmation closes before the site answers.
        EXPECT_FALSE(s.presenter.hasProfileToDelete());
        EXPECT_EQ(s.presenter.deleteMessage(), "");
        ASSERT_TRUE(s.waitSent("delete_artist_profile", 1));
        // While the reply is held the row is still there: the store removes it on the answer, not
        // on the request.
        EXPECT_EQ(s.rig.store->artistProfiles().size(), rows);
        s.rig.vm->call("__release", std::nullopt, 30);
        ASSERT_TRUE(bt::wait_until([&] { return s.rig.store->artistProfiles().size() < rows; }));
        EXPECT_EQ(s.presenter.canCreateProfile(), six.empty()) << six;
        EXPECT_EQ(s.rig.paramsOf("delete_artist_profile").value("profile_id", ""), "a");
    }
}

TEST(ArtistProfilesScreen, ARefusedDeleteKeepsTheRowAndTheSession) {
    Screen s(listing(kThree) +
             R"(on delete_artist_profile error {"code":-1,"message":"HTTP 401"})" + "\n");
    s.load();
    s.presenter.requestDelete(1);
    EXPECT_EQ(s.presenter.deleteMessage(),
              "Are you sure you want to delete the profile \"Vale\"? Tracks using this profile "
              "must be reassigned first.");
    s.presenter.confirmDelete();
    ASSERT_TRUE(bt::wait_until([&] { return !s.rig.toasts.empty(); }));
    EXPECT_EQ(s.presenter.rows()->rowCount(), 3);
    EXPECT_EQ(s.rig.toasts.back().text, "Failed to delete profile");
    // The error text speaks of a 401, yet a refused delete must not sign the user out.
    EXPECT_TRUE(s.rig.store->authState().isAuthenticated());
}

TEST(ArtistProfilesScreen, CancellingTheConfirmationSendsNothing) {
    Screen s(listing(kThree));
    s.load();
    s.presenter.requestDelete(0);
    s.presenter.cancelDelete();
    EXPECT_FALSE(s.presenter.hasProfileToDelete());
    // After the cancel no profile is pending, so confirming has nothing to delete and returns
    // without a request.
    s.presenter.confirmDelete();
    EXPECT_EQ(s.sent("delete_artist_profile"), 0u);
}

TEST(ArtistProfilesScreen, TwoQuickRefreshesAskTwiceAndTheLaterReplyStays) {
    Screen s(R"(on list_artist_profiles next {"data":{"profiles":[{"id":"old"}],"maxArtists":5}})"
             "\n"
             R"(on list_artist_profiles next {"data":{"profiles":[{"id":"new"},{"id":"two"}],"maxArtists":5}})"
             "\n");
    // Both calls run before any reply is handled, so the second must not be swallowed because the
    // first is still open.
    s.presenter.refresh();
    s.presenter.refresh();
    // The replies differ in length, one profile and then two, so a size of two shows that the
    // second was applied.
    ASSERT_TRUE(bt::wait_until([&] { return s.rig.store->artistProfiles().size() == 2; }));
    EXPECT_EQ(s.sent("list_artist_profiles"), 2u);
    EXPECT_EQ(s.at(0, ArtistProfileRows::IdRole).toString(), "new");
    EXPECT_EQ(s.resets, 0);
}

TEST(ArtistProfilesScreen, CreateSendsTheNameAndTheNewRowArrivesActive) {
    // The reply spells the name differently from what is typed below, so the sent parameter and
    // the returned profile cannot be mistaken for each other.
    Screen s(listing(kThree) +
             R"(on create_artist_profile result {"data":{"id":"p9","artistName":"my artist"}})" +
             "\n");
    s.load();
    s.presenter.setShowNewProfileSheet(true);
    s.presenter.createProfile("My Artist");
    ASSERT_TRUE(bt::wait_until([&] { return s.presenter.rows()->rowCount() == 4; }));
    EXPECT_EQ(s.rig.paramsOf("create_artist_profile").value("artist_name", ""), "My Artist");
    // The new profile is appended as the last row and takes the selection from the first one.
    EXPECT_EQ(s.active(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(s.presenter.countText(), "4/5 profiles");
}

TEST(ArtistProfilesScreen, SavingTheEditSheetSendsTheCopyAndClosingDropsIt) {
    Screen s(listing(kThree));
    s.load();
    s.presenter.editProfile(1);
    ASSERT_NE(s.presenter.editingProfile(), nullptr);
    EXPECT_EQ(s.presenter.editingProfile()->artistName(), "Vale");
    s.presenter.editingProfile()->setArtistName(" Renamed ");
    // Closing throws the draft away: the store still has "Vale" and no update was sent.
    s.presenter.closeEditSheet();
    EXPECT_EQ(s.presenter.editingProfile(), nullptr);
    EXPECT_EQ(s.rig.store->artistProfiles()[1].artistName, "Vale");
    EXPECT_EQ(s.sent("update_artist_profile"), 0u);

    s.presenter.editProfile(1);
    // This pointer is for use before the save only; afterwards editingProfile() is null.
    ArtistProfileDraft* draft = s.presenter.editingProfile();
    draft->setArtistName(" Renamed ");
    draft->setNewLinkKey("Bandcamp");
    draft->setNewLinkValue("https://b");
    draft->addLink();
    s.presenter.saveEditedProfile();
    EXPECT_EQ(s.presenter.editingProfile(), nullptr);
    ASSERT_TRUE(s.waitSent("update_artist_profile", 1));
    ASSERT_TRUE(bt::wait_until([&] { return !s.rig.toasts.empty(); }));
    // Compares the whole parameter object, so a lost or extra field fails too. The name keeps its
    // spaces, the link key is lower-cased, and an empty website is sent as an empty string instead
    // of being left out.
    EXPECT_EQ(s.rig.paramsOf("update_artist_profile"),
              nlohmann::json({{"profile_id", "p2"},
                              {"keycloak_id", "kc-ada"},
                              {"artist_name", " Renamed "},
                              {"website", ""},
                              {"social_links", {{"bandcamp", "https://b"}}},
                              {"access_token", "acc-1"}}));
    // The toast was awaited first, so by now the row shows the saved name, without a model reset.
    EXPECT_EQ(s.at(1, ArtistProfileRows::NameRole).toString(), " Renamed ");
    EXPECT_EQ(s.resets, 0);
}
