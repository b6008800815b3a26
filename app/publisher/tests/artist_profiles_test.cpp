// The account's artist profiles over the real bridge and the scripted back
// end: the list with the site's limit and the selection it keeps, create,
// edit and delete with what each request carries, their failures, and
// nothing at all while signed out.

#include <gtest/gtest.h>

#include "account_rig.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::testing;
namespace foundation = velkor::foundation;

namespace {

// The two records spell the name key differently, artistName and artist_name, so a test that reads
// this list covers both. The limit of 3 differs from the 5 a store holds before a list arrives, so
// seeing 3 proves that the answer was read.
const char* const kTwo =
    R"({"data":{"profiles":[{"id":"p1","artistName":"Ada","website":"https://ada.example","socialLinks":{"instagram":"https://i/ada"}},{"id":"p2","artist_name":"Vale"}],"maxArtists":3}})";

// The trailing newline ends the scenario line, so a test can append another "on ..." rule straight
// after it, as the create, edit and delete tests do.
std::string listing(const std::string& result) {
    return "on list_artist_profiles result " + result + "\n";
}

std::vector<std::string> idsOf(const std::vector<ArtistProfile>& profiles) {
    std::vector<std::string> out;
    for (const auto& p : profiles)
        out.push_back(p.id);
    return out;
}

// Website and links stay empty, so the result equals a decoded record that carried just an id and
// a name: profile("p2", "Vale") matches {"id":"p2","artistName":"Vale"}.
ArtistProfile profile(std::string id, std::string name) {
    return {std::move(id), std::move(name), "", {}};
}

}  // namespace

TEST(ArtistProfilesList, DecodesTheProfilesInOrderAndAsksWithTheSession) {
    AccountRig rig(listing(kTwo));
    rig.signIn();
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    const std::vector<ArtistProfile> want{
        {"p1", "Ada", "https://ada.example", {{"instagram", "https://i/ada"}}},
        {"p2", "Vale", "", {}}};
    EXPECT_EQ(rig.store->artistProfiles(), want);
    EXPECT_EQ(rig.store->maxArtists(), 3);
    EXPECT_TRUE(rig.store->profilesLoaded());
    EXPECT_EQ(rig.methods(), std::vector<std::string>{"list_artist_profiles"});
    EXPECT_EQ(rig.paramsOf("list_artist_profiles"),
              nlohmann::json({{"keycloak_id", "kc-ada"}, {"access_token", "acc-1"}}));
    EXPECT_TRUE(rig.toasts.empty());
}

// A limit of 1 or more is taken as sent, so 3 gives 3, while 0 and -2 fall back to 5. The key may
// be written maxArtists or max_artists.
TEST(ArtistProfilesList, TheLimitIsTheSitesWhenAtLeastOneElseFive) {
    const std::vector<std::pair<std::string, qint64>> cases{
        {R"({"profiles":[],"maxArtists":3})", 3},
        {R"({"profiles":[],"max_artists":4})", 4},
        // Neither key: the bridge reads 1, which is a limit of at least one.
        {R"({"profiles":[]})", 1},
        {R"({"profiles":[],"maxArtists":0})", 5},
        {R"({"profiles":[],"maxArtists":-2})", 5},
    };
    for (const auto& [data, want] : cases) {
        AccountRig rig(listing(R"({"data":)" + data + "}"));
        rig.signIn();
        rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
        EXPECT_EQ(rig.store->maxArtists(), want) << data;
        // An empty list is still a loaded one: the flag tells that an answer came, not that there
        // are profiles.
        EXPECT_TRUE(rig.store->profilesLoaded()) << data;
    }
}

// The 7 is skipped instead of failing the whole answer, and its neighbours a and b close up in
// their order.
TEST(ArtistProfilesList, ANumberAmongTheProfilesIsDropped) {
    AccountRig rig(listing(R"({"data":{"profiles":[{"id":"a"},7,{"id":"b"}],"maxArtists":5}})"));
    rig.signIn();
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    EXPECT_EQ(idsOf(rig.store->artistProfiles()), (std::vector<std::string>{"a", "b"}));
}

TEST(ArtistProfilesList, KeepsTheSelectionOnAListedProfile) {
    struct Case {
        OptionalText before;
        std::string result;
        OptionalText after;
    };
    const char* const empty = R"({"data":{"profiles":[],"maxArtists":5}})";
    const std::vector<Case> cases{
        {std::nullopt, kTwo, "p1"},       // nothing selected: the first
        {"p2", kTwo, "p2"},               // a known one stays
        {"gone", kTwo, "p1"},             // one the site no longer has: the first
        {"gone", empty, std::nullopt},    // ... or none with an empty list
        {std::nullopt, empty, std::nullopt},
        {"P2", kTwo, "p1"},               // ids are exact text
    };
    for (const auto& c : cases) {
        AccountRig rig(listing(c.result));
        rig.signIn();
        // The store takes an id it has no profile for, which lets "gone" and "P2" be planted
        // before the first list arrives. The fetch then compares the selection with the new list
        // and falls back to the first entry, or to none.
        rig.store->setSelectedProfileId(c.before);
        rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
        EXPECT_EQ(rig.store->selectedProfileId(), c.after)
            << c.before.value_or("(none)") << " " << c.result;
    }
}

TEST(ArtistProfilesList, AFailureChangesNothingAndLoadedStaysTrue) {
    // The second list's answer lacks "data": the bridge's invalid response.
    AccountRig rig("on list_artist_profiles next " + std::string(kTwo) +
                   "\non list_artist_profiles next {\"ok\":true}\n");
    rig.signIn();
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    // Selects the second profile because a fetch picks p1 when nothing valid is selected; p2
    // surviving shows that the failed call did not choose again.
    rig.store->setSelectedProfileId("p2");
    const auto before = rig.store->artistProfiles();
    int loadedChanges = 0;
    // Connected after the first load, so its change to true is not counted. Zero then means the
    // flag did not drop to false and come back while the second call ran.
    QObject::connect(rig.store.get(), &PublisherStore::profilesLoadedChanged,
                     [&] { ++loadedChanges; });
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    EXPECT_EQ(rig.store->artistProfiles(), before);
    EXPECT_EQ(rig.store->maxArtists(), 3);
    EXPECT_TRUE(rig.store->profilesLoaded());
    EXPECT_EQ(loadedChanges, 0);
    EXPECT_EQ(rig.store->selectedProfileId(), "p2");
    EXPECT_TRUE(rig.logged("[ERROR] Failed to fetch artist profiles: Invalid response from backend."));
    EXPECT_EQ(rig.toasts, (std::vector<Toast>{{"Failed to load artist profiles", ToastStyle::Error}}));
    EXPECT_TRUE(rig.store->authState().isAuthenticated());
}

// The 401 in the message marks the session as dead, although the error code is -32000. The session
// ends, but the profile state is left as it was.
TEST(ArtistProfilesList, ADeadSessionSignsOutAndChangesNothingElse) {
    AccountRig rig(
        R"(on list_artist_profiles error {"code":-32000,"message":"HTTP 401 from site"})"
        "\n");
    rig.signIn();
    // The scripted error brings no list, so this id must survive; a fetch that went on to settle
    // the selection would have replaced or cleared it.
    rig.store->setSelectedProfileId("kept");
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    EXPECT_EQ(rig.store->authState(), AuthState::notAuthenticated());
    EXPECT_TRUE(rig.logged(
        "[ERROR] Failed to fetch artist profiles: Server error (-32000): HTTP 401 from site"));
    // Calling back() on an empty vector is undefined, so the test stops here if no toast came.
    // Comparing the last one leaves room for toasts given before it.
    ASSERT_FALSE(rig.toasts.empty());
    EXPECT_EQ(rig.toasts.back(), (Toast{"Failed to load artist profiles", ToastStyle::Error}));
    EXPECT_FALSE(rig.store->profilesLoaded());
    EXPECT_EQ(rig.store->maxArtists(), 5);
    EXPECT_EQ(rig.store->selectedProfileId(), "kept");
}

// clearAuth() ends the session without emptying the account data, so code that shows profiles must
// not take their presence as a sign that someone is signed in.
TEST(ArtistProfilesList, SigningOutKeepsProfilesLimitAndSelection) {
    AccountRig rig(listing(kTwo));
    rig.signIn();
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    rig.store->clearAuth();
    EXPECT_EQ(idsOf(rig.store->artistProfiles()), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(rig.store->maxArtists(), 3);
    EXPECT_EQ(rig.store->selectedProfileId(), "p1");
    EXPECT_TRUE(rig.store->profilesLoaded());
}

TEST(ArtistProfilesCreate, AppendsTheSitesRecordSelectsItAndToastsTheNameAskedFor) {
    // Five of five listed: a sixth is still asked for.
    AccountRig rig(
        listing(R"({"data":{"profiles":[{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"},{"id":"e"}],"maxArtists":5}})") +
        R"(on create_artist_profile result {"data":{"id":"new","artistName":"my artist"}})" +
        "\n");
    rig.signIn();
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    // The request carries "My Artist" and the scripted record answers "my artist", which tells the
    // two sources apart: the list keeps the site's spelling, the toast the one asked for.
    rig.finish(rig.store->createArtistProfile("My Artist", rig.vm.get()));
    // Six entries stand under a limit of 5: the store does not hold createArtistProfile() to
    // maxArtists(), so a caller that wants the limit kept must check it first.
    EXPECT_EQ(idsOf(rig.store->artistProfiles()),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "new"}));
    EXPECT_EQ(rig.store->artistProfiles().back().artistName, "my artist");
    EXPECT_EQ(rig.store->selectedProfileId(), "new");
    EXPECT_EQ(rig.paramsOf("create_artist_profile"),
              nlohmann::json(
                  {{"keycloak_id", "kc-ada"}, {"artist_name", "My Artist"}, {"access_token", "acc-1"}}));
    EXPECT_EQ(rig.toasts, (std::vector<Toast>{{"Profile created: My Artist", ToastStyle::Success}}));
}

TEST(ArtistProfilesCreate, FailuresLogToastAndSignOutOnlyForADeadSession) {
    struct Case {
        std::string scenario;
        std::string why;
        bool signedOut;
    };
    // The first answer is no error but lacks "data", which is enough to fail the call. The other
    // two share code -1, so the text 401 in the message alone decides that the user is signed out.
    const std::vector<Case> cases{
        {R"(on create_artist_profile result {"id":"no-data"})", "Invalid response from backend.",
         false},
        {R"(on create_artist_profile error {"code":-1,"message":"limit reached"})",
         "Server error (-1): limit reached", false},
        {R"(on create_artist_profile error {"code":-1,"message":"401 Unauthorized"})",
         "Server error (-1): 401 Unauthorized", true},
    };
    for (const auto& c : cases) {
        AccountRig rig(c.scenario + "\n");
        rig.signIn();
        rig.finish(rig.store->createArtistProfile("Ada", rig.vm.get()));
        EXPECT_TRUE(rig.store->artistProfiles().empty()) << c.why;
        EXPECT_EQ(rig.store->selectedProfileId(), std::nullopt) << c.why;
        EXPECT_TRUE(rig.logged("[ERROR] Failed to create artist profile: " + c.why)) << c.why;
        ASSERT_FALSE(rig.toasts.empty());
        EXPECT_EQ(rig.toasts.back(), (Toast{"Failed to create profile", ToastStyle::Error}));
        EXPECT_EQ(rig.store->authState().isAuthenticated(), !c.signedOut) << c.why;
    }
}

// A cleared field goes out as "" or {} rather than being left out. Values are not tidied either:
// the spaces around " Ada " stay, and so does the link "x" with its empty address.
TEST(ArtistProfilesEdit, SendsEveryFieldEveryTime) {
    struct Case {
        ArtistProfile edited;
        nlohmann::json params;
    };
    const std::vector<Case> cases{
        {{"p1", "Ada", "", {}},
         {{"profile_id", "p1"},
          {"keycloak_id", "kc-ada"},
          {"artist_name", "Ada"},
          {"website", ""},
          {"social_links", nlohmann::json::object()},
          {"access_token", "acc-1"}}},
        {{"p1", " Ada ", "https://ada.example", {{"instagram", "https://i/ada"}, {"x", ""}}},
         {{"profile_id", "p1"},
          {"keycloak_id", "kc-ada"},
          {"artist_name", " Ada "},
          {"website", "https://ada.example"},
          {"social_links", {{"instagram", "https://i/ada"}, {"x", ""}}},
          {"access_token", "acc-1"}}},
    };
    for (const auto& c : cases) {
        AccountRig rig("");
        rig.signIn();
        rig.finish(rig.store->updateArtistProfile(c.edited, rig.vm.get()));
        EXPECT_EQ(rig.paramsOf("update_artist_profile"), c.params);
    }
}

// Ids may repeat in a list, and an edit touches the first match alone: of the two p1 entries the
// one named Ada changes and Twin stays as it was.
TEST(ArtistProfilesEdit, ReplacesTheFirstWithThatIdOrLeavesTheList) {
    AccountRig rig(listing(
        R"({"data":{"profiles":[{"id":"p1","artistName":"Ada"},{"id":"p2","artistName":"Vale"},{"id":"p1","artistName":"Twin"}],"maxArtists":5}})"));
    rig.signIn();
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    const ArtistProfile edited{"p1", "Ada Vale", "https://ada.example", {{"bandcamp", "https://b"}}};
    rig.finish(rig.store->updateArtistProfile(edited, rig.vm.get()));
    EXPECT_EQ(rig.store->artistProfiles(),
              (std::vector<ArtistProfile>{edited, profile("p2", "Vale"), profile("p1", "Twin")}));
    const auto before = rig.store->artistProfiles();
    int changes = 0;
    QObject::connect(rig.store.get(), &PublisherStore::artistProfilesChanged, [&] { ++changes; });
    // With no entry of that id the request still goes out and still ends in a success toast, but
    // the list stays equal and artistProfilesChanged is not emitted.
    rig.finish(rig.store->updateArtistProfile(profile("elsewhere", "Other"), rig.vm.get()));
    EXPECT_EQ(rig.store->artistProfiles(), before);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(rig.methods(), (std::vector<std::string>{"list_artist_profiles",
                                                       "update_artist_profile",
                                                       "update_artist_profile"}));
    EXPECT_EQ(rig.toasts, (std::vector<Toast>{{"Profile updated: Ada Vale", ToastStyle::Success},
                                              {"Profile updated: Other", ToastStyle::Success}}));
}

TEST(ArtistProfilesEdit, AFailureKeepsTheListAndADeadSessionSignsOut) {
    // The messages are built as std::string because the expected log line below joins a literal to
    // the message with +, which two plain C strings cannot do.
    for (const auto& [message, signedOut] :
         {std::pair{std::string("site down"), false}, std::pair{std::string("HTTP 401"), true}}) {
        // The message is pasted into the JSON unescaped, so a new case must not contain quotes or
        // backslashes.
        AccountRig rig(listing(kTwo) + R"(on update_artist_profile error {"code":-1,"message":")" +
                       message + "\"}\n");
        rig.signIn();
        rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
        const auto before = rig.store->artistProfiles();
        rig.finish(rig.store->updateArtistProfile(profile("p1", "Renamed"), rig.vm.get()));
        EXPECT_EQ(rig.store->artistProfiles(), before) << message;
        EXPECT_TRUE(
            rig.logged("[ERROR] Failed to update artist profile: Server error (-1): " + message));
        ASSERT_FALSE(rig.toasts.empty());
        EXPECT_EQ(rig.toasts.back(), (Toast{"Failed to update profile", ToastStyle::Error}));
        EXPECT_EQ(rig.store->authState().isAuthenticated(), !signedOut) << message;
    }
}

TEST(ArtistProfilesDelete, RemovesEveryEntryWithTheIdAndMovesTheSelection) {
    struct Case {
        std::string listed;
        OptionalText selected;
        std::vector<std::string> after;
        OptionalText selectedAfter;
    };
    const std::vector<Case> cases{
        // Every entry with the id goes; the others keep their order.
        {R"([{"id":"a"},{"id":"x"},{"id":"b"},{"id":"x"}])", "b", {"a", "b"}, "b"},
        // The selected one goes: the first remaining.
        {R"([{"id":"x"},{"id":"a"},{"id":"b"}])", "x", {"a", "b"}, "a"},
        // The selected and only one: nothing left, nothing selected.
        {R"([{"id":"x"}])", "x", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        AccountRig rig(listing(R"({"data":{"profiles":)" + c.listed + R"(,"maxArtists":5}})"));
        rig.signIn();
        rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
        // Replaces the selection the fetch made. In the first case that was "a", so ending on "b"
        // shows that a surviving selection is kept and not reset to the first entry.
        rig.store->setSelectedProfileId(c.selected);
        // Matching goes by id: the name passed here is in no list, yet the entries with id x go,
        // and the toast repeats that name.
        rig.finish(rig.store->deleteArtistProfile(profile("x", "Gone Name"), rig.vm.get()));
        EXPECT_EQ(idsOf(rig.store->artistProfiles()), c.after) << c.listed;
        EXPECT_EQ(rig.store->selectedProfileId(), c.selectedAfter) << c.listed;
        EXPECT_EQ(rig.paramsOf("delete_artist_profile"),
                  nlohmann::json(
                      {{"profile_id", "x"}, {"keycloak_id", "kc-ada"}, {"access_token", "acc-1"}}));
        EXPECT_EQ(rig.toasts,
                  (std::vector<Toast>{{"Profile deleted: Gone Name", ToastStyle::Warning}}));
    }
}

// Delete departs from list, create and edit: a 401 in its message does not end the session.
// Comparing the complete toast list also shows that no other message came with the failure.
TEST(ArtistProfilesDelete, ARefusalForAnEndedSessionKeepsTheUserSignedIn) {
    AccountRig rig(listing(kTwo) +
                   R"(on delete_artist_profile error {"code":-1,"message":"HTTP 401"})" + "\n");
    rig.signIn();
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    rig.finish(rig.store->deleteArtistProfile(profile("p1", "Ada"), rig.vm.get()));
    EXPECT_EQ(idsOf(rig.store->artistProfiles()), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(rig.store->selectedProfileId(), "p1");
    EXPECT_TRUE(rig.store->authState().isAuthenticated());
    EXPECT_TRUE(rig.logged("[ERROR] Failed to delete artist profile: Server error (-1): HTTP 401"));
    EXPECT_EQ(rig.toasts, (std::vector<Toast>{{"Failed to delete profile", ToastStyle::Error}}));
}

TEST(ArtistProfilesSignedOut, NoOperationSendsOrChangesAnything) {
    // The list is scripted although nobody signs in, so a fetch that slipped through would get a
    // good answer and show up as changes.
    AccountRig rig(listing(kTwo));
    rig.store->setSelectedProfileId("mine");
    int changes = 0;
    // The braced list deduces one pointer type, so a signal added here needs the same signature as
    // the others. The connections come after the selection is set, which keeps that change out of
    // the count.
    for (auto signal : {&PublisherStore::artistProfilesChanged, &PublisherStore::maxArtistsChanged,
                        &PublisherStore::profilesLoadedChanged,
                        &PublisherStore::selectedProfileIdChanged})
        QObject::connect(rig.store.get(), signal, [&] { ++changes; });
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    rig.finish(rig.store->createArtistProfile("Ada", rig.vm.get()));
    rig.finish(rig.store->updateArtistProfile(profile("mine", "Ada"), rig.vm.get()));
    rig.finish(rig.store->deleteArtistProfile(profile("mine", "Ada"), rig.vm.get()));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(rig.fake.input().empty());
    EXPECT_TRUE(rig.toasts.empty());
    EXPECT_EQ(rig.store->selectedProfileId(), "mine");
}
