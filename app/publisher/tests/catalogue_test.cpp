// The published catalogue over the real bridge and the scripted back-end
// double: one page fetched and matched to the library, the field comparison,
// an edit's request and its outcome, taking a track down, and nothing at all
// while signed out.

#include <gtest/gtest.h>

#include <set>

#include "publish_rig.hpp"
#include "velkor/backend/backend_calls.hpp"
#include "velkor/backend/json_rpc_client.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::testing;

namespace {

using Kind = CatalogueLoadState::Kind;

// One catalogue entry as the back end sends it.
nlohmann::json siteTrack(const std::string& id, const std::string& studioId,
                         const std::string& title = "Song") {
    // An empty studio id stands for a site track with no counterpart in the library.
    return {{"track_id", id}, {"studio_track_id", studioId}, {"title", title}};
}

// Builds one line of the double's script. Naming a user ties the answer to requests with that
// keycloak_id, which lets one script answer two sign-ins differently; without it the answer serves
// any user. dump() without an indent puts the JSON on a single line, so the rule ends at the
// newline added here.
std::string fetchAnswer(const nlohmann::json& result, const std::string& who = {}) {
    return "on fetch_catalogue" + (who.empty() ? "" : "@keycloak_id=" + who) + " result " +
           result.dump() + "\n";
}

library::Track libraryTrack(const char* id, const std::string& title) {
    library::Track t;
    t.id = QUuid(QString::fromLatin1(id));
    t.title = title;
    t.audioFileName = title + ".wav";
    return t;
}

// Upper case without braces, the form that the lookup by library track compares with. The matching
// test derives its lower-case and braced variants from these.
const char* const kA = "11111111-AAAA-4BBB-8CCC-000000000001";
const char* const kB = "22222222-AAAA-4BBB-8CCC-000000000002";
const char* const kC = "33333333-AAAA-4BBB-8CCC-000000000003";

// Taken from the error itself, so the expected text follows a change of its wording.
std::string invalidText() {
    return backend::BackendError(backend::RPCClientError::invalid()).description();
}

}  // namespace

TEST(PublishedCatalogue, FetchOutcomes) {
    // As many entries as one request asks for. Their studio ids are empty, so none of them can
    // match the library.
    nlohmann::json fifty = nlohmann::json::array();
    for (int i = 0; i < 50; ++i)
        fifty.push_back(siteTrack("s" + std::to_string(i), ""));
    struct Case {
        const char* name;
        std::string answer;  // for the user "kc-new"
        CatalogueLoadState state;
        std::size_t held;  // tracks held afterwards
    };
    // The number in the loaded state is the total the site reports, not the tracks received: 120
    // with 50 held, and 0 with one held when no total is sent. Tracks outside "data" are not read,
    // which makes that answer invalid. The failing rows hold 2, the tracks of the earlier fetch.
    const std::vector<Case> cases = {
        {"a page of 50 from 120", fetchAnswer({{"data", {{"tracks", fifty}, {"total", 120}}}}, "kc-new"),
         {Kind::loaded, 120, {}}, 50},
        {"no total", fetchAnswer({{"data", {{"tracks", {siteTrack("s1", "")}}}}}, "kc-new"),
         {Kind::loaded, 0, {}}, 1},
        {"no data", fetchAnswer({{"tracks", fifty}, {"total", 3}}, "kc-new"),
         {Kind::failed, 0, invalidText()}, 2},
        {"an error", "on fetch_catalogue@keycloak_id=kc-new error {\"code\":-1,\"message\":\"site down\"}\n",
         {Kind::failed, 0, "Server error (-1): site down"}, 2},
        {"a 401", "on fetch_catalogue@keycloak_id=kc-new error {\"code\":-1,\"message\":\"HTTP 401\"}\n",
         {Kind::failed, 0, "Server error (-1): HTTP 401"}, 2},
    };
    for (const Case& c : cases) {
        // A first fetch (as "kc-old") holds two tracks and marks one as in the library.
        PipelineRig rig(fetchAnswer({{"data",
                                      {{"tracks",
                                        {siteTrack("old-1", studioTrackIdText(QUuid(kA))),
                                         siteTrack("old-2", "")}},
                                       {"total", 2}}}},
                                    "kc-old") +
                        c.answer);
        // Its id is that of "old-1", so the first fetch leaves exactly one mark; "old-2" has no
        // studio id and gets none.
        rig.setLibrary({libraryTrack(kA, "Song")});
        rig.store->signInForTesting({"kc-old", "acc-old"});
        await(rig.store->fetchCatalogue(rig.vm.get(), &rig.lib));
        const ImportStates before = rig.store->importStates();
        ASSERT_EQ(before.size(), 1u) << c.name;
        // Changing the user selects the answer under test. The tracks and marks of the first fetch
        // outlast the new sign-in, which the failing cases rely on.
        rig.store->signInForTesting({"kc-new", "acc-new"});
        // The log baseline, the cleared toasts and the connection below all come after the first
        // fetch, so they see only the second one.
        const std::size_t logged = rig.log.lines().size();
        rig.toasts.clear();
        std::vector<Kind> seen;
        QObject::connect(rig.store.get(), &PublisherStore::catalogueStateChanged,
                         [&] { seen.push_back(rig.store->catalogueState().kind); });
        await(rig.store->fetchCatalogue(rig.vm.get(), &rig.lib));

        EXPECT_EQ(rig.store->catalogueState(), c.state) << c.name;
        // Exactly two changes, first to loading and then to the outcome; the kind is read while
        // the signal is delivered.
        EXPECT_EQ(seen, (std::vector<Kind>{Kind::loading, c.state.kind})) << c.name;
        EXPECT_EQ(rig.store->catalogueTracks().size(), c.held) << c.name;
        const auto asked = rig.paramsOfAll("fetch_catalogue");
        ASSERT_EQ(asked.size(), 2u) << c.name << ": one request per fetch";
        // Even with a total of 120 only the first page is requested: offset 0, limit 50, and no
        // second call for the rest.
        EXPECT_EQ(asked[1],
                  (nlohmann::json{{"keycloak_id", "kc-new"}, {"offset", 0}, {"limit", 50},
                                  {"access_token", "acc-new"}}))
            << c.name;
        // A failed fetch shows in the state alone. The earlier tracks and marks stay, and a 401
        // does not sign the user out here, unlike one that answers an edit.
        if (c.state.kind == Kind::failed) {
            EXPECT_EQ(rig.store->catalogueTracks()[0].trackId, "old-1") << c.name;
            EXPECT_EQ(rig.store->importStates(), before) << c.name;
            EXPECT_TRUE(rig.toasts.empty()) << c.name;
            EXPECT_EQ(rig.log.lines().size(), logged) << c.name << ": no log line";
            EXPECT_TRUE(rig.store->authState().isAuthenticated()) << c.name << ": no sign-out";
        } else {
            // "old-1" is not on the new page, yet its mark remains, so importStates may name a
            // track that catalogueTracks no longer has.
            EXPECT_EQ(rig.store->importStates(), before)
                << c.name << ": the entry of a track no longer held stays";
        }
    }
}

TEST(PublishedCatalogue, MatchingMarksTracksFromTheLibrary) {
    const std::string lowerB = QString::fromLatin1(kB).toLower().toStdString();
    // QUuid would itself read a braced text, but the catalogue does not count it as a match:
    // "site-c" is missing from the marks expected below although its track is in the library.
    const std::string bracedC = "{" + std::string(kC) + "}";
    nlohmann::json tracks = nlohmann::json::array();
    // A: the same metadata once trimmed; B: a lower-case id and another title; C: braces.
    tracks.push_back({{"track_id", "site-a"},
                      {"studio_track_id", kA},
                      {"title", "  Night Drive\n"},
                      {"artist", "Ada"},
                      {"bpm", 120},
                      {"musical_key", "A minor "}});
    // The lower-case id still finds its track, and the other title makes the metadata differ. The
    // four entries after it get no mark: a braced id, a malformed one, an empty one, and a valid
    // one that the library lacks.
    tracks.push_back(siteTrack("site-b", lowerB, "Elsewhere"));
    tracks.push_back(siteTrack("site-c", bracedC));
    tracks.push_back(siteTrack("site-x", "not-a-uuid"));
    tracks.push_back(siteTrack("site-e", ""));
    tracks.push_back(siteTrack("site-n", "44444444-AAAA-4BBB-8CCC-000000000004"));
    // No user is named in the answer, so it serves both fetches of this test.
    PipelineRig rig(fetchAnswer({{"data", {{"tracks", tracks}, {"total", 6}}}}));
    library::Track a = libraryTrack(kA, "Night Drive");
    a.artist = "Ada";
    // Equal to the site's 120 once cut to a whole number. The blank mood likewise equals the
    // site's missing one, so this track counts as unchanged.
    a.bpm = 120.9;
    a.key = "A minor";
    a.mood = "  ";
    rig.setLibrary({a, libraryTrack(kB, "Day Drive"), libraryTrack(kC, "Song")});
    rig.store->signInForTesting({"kc-ada", "acc-1"});

    // Without a library nothing is marked.
    await(rig.store->fetchCatalogue(rig.vm.get(), nullptr));
    EXPECT_EQ(rig.store->catalogueTracks().size(), 6u);
    EXPECT_TRUE(rig.store->importStates().empty());

    await(rig.store->fetchCatalogue(rig.vm.get(), &rig.lib));
    // The flag beside the library id tells whether the metadata differ: false for A, whose fields
    // agree after trimming and cutting, and true for B with its other title.
    const ImportStates want = {
        {"site-a", {CatalogueImportState::AlreadyExists{QUuid(kA), false}}},
        {"site-b", {CatalogueImportState::AlreadyExists{QUuid(kB), true}}},
    };
    EXPECT_EQ(rig.store->importStates(), want);

    // The lookup compares the upper-case text exactly.
    const auto found = rig.store->catalogueTrackForLibraryTrack(QUuid(kA));
    // Stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->trackId, "site-a");
    // Both tracks are in the library, and B is even marked, but the catalogue holds their ids in
    // lower case and in braces. Matching ignores case; this lookup does not, so a mark does not
    // promise that it finds the track.
    EXPECT_FALSE(rig.store->catalogueTrackForLibraryTrack(QUuid(kB)).has_value());
    EXPECT_FALSE(rig.store->catalogueTrackForLibraryTrack(QUuid(kC)).has_value());
    // The ids come back as the site wrote them, neither normalised nor checked, so a text that is
    // no UUID is in the set too.
    EXPECT_EQ(rig.store->publishedStudioTrackIds(),
              (std::set<std::string>{kA, lowerB, bracedC, "not-a-uuid",
                                     "44444444-AAAA-4BBB-8CCC-000000000004"}))
        << "empty ids left out";
}

TEST(PublishedCatalogue, ComparisonByField) {
    // The two sides share a title and set nothing else, so each row shows only the differences its
    // own change makes.
    library::Track base;
    base.title = "Night Drive";
    CatalogueTrack site;
    site.title = "Night Drive";
    struct Case {
        const char* name;
        std::function<void(library::Track&, CatalogueTrack&)> change;
        std::vector<std::array<std::string, 3>> diffs;  // field, library, site
    };
    // Both sides are trimmed before they are compared, and an unset library field counts as empty
    // text. The values reported are texts in every case, the bpm included.
    const std::vector<Case> cases = {
        {"alike", [](auto&, auto&) {}, {}},
        {"title padded with spaces and a line break",
         [](auto& l, auto&) { l.title = "  Night Drive\n"; }, {}},
        {"no library mood", [](auto&, auto& s) { s.mood = "calm"; }, {{"mood", "", "calm"}}},
        {"blank on both sides",
         [](auto& l, auto& s) {
             // Different white space on the two sides trims to the same empty text, so there is
             // nothing to report.
             l.artist = " \t";
             s.artist = "\n";
         },
         {}},
        {"bpm 120.9 against 120",
         [](auto& l, auto& s) {
             // The library's number is cut to "120" and then compared as text. That is why the
             // site's "120" agrees while "120.0" in the next row is a difference.
             l.bpm = 120.9;
             s.bpm = "120";
         },
         {}},
        {"bpm 120.9 against 120.0",
         [](auto& l, auto& s) {
             l.bpm = 120.9;
             s.bpm = "120.0";
         },
         {{"bpm", "120", "120.0"}}},
        {"a bpm without a whole form is absent",
         [](auto& l, auto&) { l.bpm = std::numeric_limits<double>::infinity(); }, {}},
        {"a bpm beyond 64 bits against the site's",
         [](auto& l, auto& s) {
             // Converting a double outside the integer's range is undefined in C++, so such a
             // value is treated as absent, just as infinity is. The library side is then empty and
             // the site's "5" stands against it.
             l.bpm = 1e300;
             s.bpm = "5";
         },
         {{"bpm", "", "5"}}},
        {"case counts", [](auto& l, auto&) { l.title = "night drive"; },
         {{"title", "night drive", "Night Drive"}}},
        {"key against the musical key",
         [](auto& l, auto& s) {
             // The field is called differently on the two sides; the difference is reported under
             // the library's name, "key".
             l.key = "C major";
             s.musicalKey = "C minor";
         },
         {{"key", "C major", "C minor"}}},
        {"all eight in order",
         [](auto& l, auto& s) {
             // All compared fields differ at once, which fixes both the complete list and its
             // order from title to mood.
             l.title = "T1";
             l.artist = "A1";
             l.album = "Al1";
             l.genre = "G1";
             l.lyrics = "L1";
             l.bpm = 90;
             l.key = "K1";
             l.mood = "M1";
             s.mood = "M2";
             s.musicalKey = "K2";
             s.bpm = "91";
             s.lyrics = "L2";
             s.genre = "G2";
             s.album = "Al2";
             s.artist = "A2";
             s.title = "T2";
         },
         {{"title", "T1", "T2"},
          {"artist", "A1", "A2"},
          {"album", "Al1", "Al2"},
          {"genre", "G1", "G2"},
          {"lyrics", "L1", "L2"},
          {"bpm", "90", "91"},
          {"key", "K1", "K2"},
          {"mood", "M1", "M2"}}},
    };
    for (const Case& c : cases) {
        library::Track l = base;
        CatalogueTrack s = site;
        c.change(l, s);
        const auto got = PublisherStore::computeDiffs(l, s);
        std::vector<std::array<std::string, 3>> fields;
        // The ids are new on each call, so they are kept out of the expected values and checked
        // only for being set and distinct.
        std::set<QUuid> ids;
        for (const MetadataDiff& d : got) {
            fields.push_back({d.fieldName, d.localValue, d.serverValue});
            ids.insert(d.id);
            EXPECT_FALSE(d.id.isNull()) << c.name;
        }
        EXPECT_EQ(fields, c.diffs) << c.name;
        EXPECT_EQ(ids.size(), got.size()) << c.name << ": a new id for each";
    }
}

TEST(PublishedCatalogue, EditSendsTheChangeableFieldsAsTexts) {
    PipelineRig rig("on update_published_track result {\"ok\":true}\n");
    rig.store->signInForTesting({"kc-ada", "acc-1"});
    CatalogueTrack held;
    held.trackId = "site-7";
    held.title = "Old";
    CatalogueTrack other;
    other.trackId = "site-8";
    other.title = "Other";
    rig.store->setCatalogueForTesting({held, other});

    // Starts as a copy so that the track id stays the same: the id decides which held entry the
    // edit replaces.
    CatalogueTrack edited = held;
    edited.title = "New";
    edited.energy = 0.7;
    edited.bpm = "121";
    edited.lyrics = "la";
    // This field and the five after it have no key in the request checked below; they change only
    // in the list held here.
    edited.trackSlug = "new-slug";
    edited.duration = 200;
    edited.studioTrackId = kA;
    edited.audioUrl = "https://site/a.m4a";
    edited.parentTrackId = "p-1";
    edited.hasLossless = true;
    await(rig.store->updateCatalogueTrack(edited, rig.vm.get()));
    const auto sent = rig.paramsOfAll("update_published_track");
    ASSERT_EQ(sent.size(), 1u);
    std::set<std::string> keys;
    // Numbers and flags must arrive as texts as well, hence "0.7" for the energy and "false" for
    // the explicit flag.
    for (const auto& [k, v] : sent[0].items()) {
        keys.insert(k);
        EXPECT_TRUE(v.is_string()) << k;
    }
    // The set is exact. Texts left empty, such as the genre, are still sent under their keys,
    // whereas the ISRC, the credits and the artist profile are left out while they are not set.
    EXPECT_EQ(keys, (std::set<std::string>{"track_id", "keycloak_id", "title", "genre", "artist",
                                           "album", "bpm", "musical_key", "lyrics",
                                           "description", "backstory", "backstory_visibility",
                                           "subgenre", "mood", "energy", "language", "explicit",
                                           "tags", "access_token"}));
    EXPECT_EQ(sent[0]["track_id"], "site-7");
    EXPECT_EQ(sent[0]["keycloak_id"], "kc-ada");
    EXPECT_EQ(sent[0]["title"], "New");
    EXPECT_EQ(sent[0]["bpm"], "121");
    EXPECT_EQ(sent[0]["energy"], "0.7");
    EXPECT_EQ(sent[0]["explicit"], "false");
    EXPECT_EQ(sent[0]["backstory_visibility"], "public");
    // After a success the held entry becomes the edited track as a whole, unsent fields included,
    // in its old place; the other entry is untouched.
    EXPECT_EQ(rig.store->catalogueTracks(), (std::vector<CatalogueTrack>{edited, other}));
    EXPECT_TRUE(rig.toasts.empty());

    // The optional keys, when given.
    CatalogueTrack full = held;
    // A whole number keeps one decimal in the text form: 1 is written "1.0".
    full.energy = 1;
    full.isrc = "USRC17607839";
    full.artistProfileId = "prof-1";
    full.isExplicit = true;
    full.credits = {library::Credit{QUuid::createUuid(), "Ada", "producer", "Ada"}};
    // Builds the request without sending it, so the optional fields can be checked without another
    // call over the bridge.
    const auto u = PublisherStore::catalogueUpdate(full, {"kc-ada", ""});
    ASSERT_TRUE(u.energy.has_value());
    EXPECT_EQ(backend::energy_text(*u.energy), "1.0");
    EXPECT_EQ(u.isrc, "USRC17607839");
    EXPECT_EQ(u.artistProfileId, "prof-1");
    EXPECT_EQ(u.isExplicit, true);
    EXPECT_EQ(u.credits, PublisherStore::encodeCredits(full.credits));
    EXPECT_FALSE(u.syncedLyrics.has_value());
}

TEST(PublishedCatalogue, EditOfATrackNoLongerHeldAndFailures) {
    struct Case {
        const char* name;
        std::string scenario;
        bool failed;
        bool signedOut;
    };
    // Both errors carry the code -1, so only the message tells the 401 apart from the other
    // failure.
    const Case cases[] = {
        {"success of a track no longer held", "on update_published_track result {}\n", false, false},
        {"a 401", "on update_published_track error {\"code\":-1,\"message\":\"HTTP 401\"}\n", true,
         true},
        {"another error", "on update_published_track error {\"code\":-1,\"message\":\"busy\"}\n",
         true, false},
    };
    for (const Case& c : cases) {
        PipelineRig rig(c.scenario);
        rig.store->signInForTesting({"kc-ada", "acc-1"});
        CatalogueTrack other;
        other.trackId = "site-8";
        rig.store->setCatalogueForTesting({other});
        rig.toasts.clear();
        CatalogueTrack gone;
        // The failing rows edit the entry that is held, where a change applied too early would
        // show. The successful row uses an id that is not held, which must not add an entry.
        gone.trackId = c.failed ? "site-8" : "site-gone";
        gone.title = "Changed";
        await(rig.store->updateCatalogueTrack(gone, rig.vm.get()));
        EXPECT_EQ(rig.paramsOfAll("update_published_track").size(), 1u) << c.name;
        // The list is the same in all three cases: a failure applies nothing, and a success
        // without a matching entry is dropped silently.
        EXPECT_EQ(rig.store->catalogueTracks(), std::vector<CatalogueTrack>{other}) << c.name;
        EXPECT_EQ(rig.store->authState().isAuthenticated(), !c.signedOut) << c.name;
        if (c.failed) {
            const std::string why = std::string("Server error (-1): ") +
                                    (c.signedOut ? "HTTP 401" : "busy");
            EXPECT_TRUE(rig.logged("[ERROR] Failed to update catalogue track: " + why)) << c.name;
            // Reading the last toast of an empty list would be undefined, so the test stops here
            // if none was shown.
            ASSERT_FALSE(rig.toasts.empty()) << c.name;
            EXPECT_EQ(rig.toasts.back(), "Failed to update track metadata") << c.name;
            EXPECT_EQ(foundation::ToastManager::shared().currentStyle(),
                      foundation::Toasts::Style::Error)
                << c.name;
        } else {
            EXPECT_TRUE(rig.toasts.empty()) << c.name;
        }
    }
}

TEST(PublishedCatalogue, UnpublishOutcomes) {
    // Two entries with the site id "site-7" and one other, as a fetch brings them.
    const nlohmann::json held = {siteTrack("site-7", "", "Night Drive"), siteTrack("site-8", ""),
                                 siteTrack("site-7", "", "Night Drive (again)")};
    struct Case {
        const char* name;
        std::string scenario;
        CatalogueLoadState after;
        bool removed;
    };
    // The text mentions a 401 on purpose: for an edit such an error ends the session, for taking a
    // track down it must not.
    const std::string fails =
        "on unpublish_track error {\"code\":-1,\"message\":\"HTTP 401 gone wrong\"}\n";
    // The number in the loaded state falls by one for the call, from 3 to 2, although two entries
    // share the id and both go. From 0 it stays 0 instead of going below, and a failed state is
    // left as it is.
    const std::vector<Case> cases = {
        {"loaded(3)", fetchAnswer({{"data", {{"tracks", held}, {"total", 3}}}}),
         {Kind::loaded, 2, {}}, true},
        {"loaded(0)", fetchAnswer({{"data", {{"tracks", held}}}}), {Kind::loaded, 0, {}}, true},
        {"failed",
         fetchAnswer({{"data", {{"tracks", held}, {"total", 3}}}}, "kc-old") +
             "on fetch_catalogue error {\"code\":-1,\"message\":\"down\"}\n",
         {Kind::failed, 0, "Server error (-1): down"}, true},
        {"the call fails", fetchAnswer({{"data", {{"tracks", held}, {"total", 3}}}}) + fails,
         {Kind::loaded, 3, {}}, false},
    };
    for (const Case& c : cases) {
        PipelineRig rig(c.scenario);
        rig.setLibrary({});
        // The "failed" case has tracks only for this user. Its first fetch fills the list, and the
        // one made after the change of user fails, which leaves three tracks held beside a failed
        // state.
        rig.store->signInForTesting({"kc-old", "acc-1"});
        await(rig.store->fetchCatalogue(rig.vm.get(), nullptr));
        rig.store->signInForTesting({"kc-ada", "acc-1"});
        if (c.after.kind == Kind::failed)
            await(rig.store->fetchCatalogue(rig.vm.get(), nullptr));
        ASSERT_EQ(rig.store->catalogueTracks().size(), 3u) << c.name;
        // Copies, because the call below changes the list they are read from.
        const CatalogueTrack t = rig.store->catalogueTracks()[0];
        const CatalogueTrack other = rig.store->catalogueTracks()[1];
        rig.toasts.clear();
        await(rig.store->unpublishCatalogueTrack(t, rig.vm.get()));
        const auto asked = rig.paramsOfAll("unpublish_track");
        ASSERT_EQ(asked.size(), 1u) << c.name;
        // The request names the user signed in now, not the one who fetched the list.
        EXPECT_EQ(asked[0], (nlohmann::json{{"track_id", "site-7"},
                                            {"keycloak_id", "kc-ada"},
                                            {"access_token", "acc-1"}}))
            << c.name;
        EXPECT_EQ(rig.store->catalogueState(), c.after) << c.name;
        EXPECT_TRUE(rig.store->authState().isAuthenticated()) << c.name << ": no sign-out";
        ASSERT_FALSE(rig.toasts.empty()) << c.name;
        if (c.removed) {
            // Removal goes by the site's track id, so both entries with "site-7" disappear and
            // only the other is left.
            EXPECT_EQ(rig.store->catalogueTracks(), std::vector<CatalogueTrack>{other}) << c.name;
            // The title comes from the track that was passed in, not from the second entry with
            // the same id.
            EXPECT_EQ(rig.toasts.back(), "Unpublished: Night Drive") << c.name;
            EXPECT_EQ(foundation::ToastManager::shared().currentStyle(),
                      foundation::Toasts::Style::Warning)
                << c.name;
        } else {
            // Nothing is removed before the back end agrees, so a failed call leaves the list and
            // its count as they were.
            EXPECT_EQ(rig.store->catalogueTracks().size(), 3u) << c.name;
            EXPECT_TRUE(rig.logged("[ERROR] Failed to unpublish track: Server error (-1): HTTP 401 "
                                   "gone wrong"))
                << c.name;
            EXPECT_EQ(rig.toasts.back(), "Unpublish failed: Night Drive") << c.name;
        }
    }
}

TEST(PublishedCatalogue, SignedOutNothingIsAskedOrChanged) {
    // An answer is ready although none should be needed: a fetch that went out by mistake would
    // replace the held track and change the state.
    PipelineRig rig(fetchAnswer({{"data", {{"tracks", {siteTrack("s1", kA)}}, {"total", 1}}}}));
    CatalogueTrack t;
    t.trackId = "site-7";
    rig.store->setCatalogueForTesting({t});
    const auto state = rig.store->catalogueState();
    // The three calls must still return futures that finish when nobody is signed in, or the waits
    // here would not end well.
    await(rig.store->fetchCatalogue(rig.vm.get(), &rig.lib));
    await(rig.store->updateCatalogueTrack(t, rig.vm.get()));
    await(rig.store->unpublishCatalogueTrack(t, rig.vm.get()));
    EXPECT_TRUE(rig.requests().empty());
    EXPECT_EQ(rig.store->catalogueTracks(), std::vector<CatalogueTrack>{t});
    EXPECT_EQ(rig.store->catalogueState(), state);
    EXPECT_TRUE(rig.store->importStates().empty());
}
