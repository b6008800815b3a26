// A catalogue row's faces and actions over the real store, bridge, library
// and player: the import control over every import state and what its click
// starts, the row's texts, the preview button through a download, the
// provenance fetch over the back-end double's replies, and the menu's link.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "preview_rig.hpp"
#include "velkor/publisher/catalogue/catalogue_row.hpp"

using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::backend::ProvenanceCertificate;
using velkor::foundation_testing::spin_until;
using velkor::publisher::CatalogueImportState;
using velkor::publisher::ImportStates;
using Step = CatalogueImportState::Step;
namespace vt = velkor::testing;

namespace {

// Puts row presenters over the rig's store, bridge double, library and player, and checks what
// they show and what their clicks start. A test first holds tracks in the store, then asks for a
// row by track id, acts on it and reads its texts, the store, the log or the calls the double
// received. The rig owns the rows it makes, and as a member of the derived struct the list is
// destroyed before the store and presenter of its bases. The import face, the duration text and
// the short hash are plain functions, tested without a rig.
struct RowRig : PreviewRig {
    std::vector<std::unique_ptr<CatalogueRowPresenter>> rows;
    explicit RowRig(const std::string& scenario = kNoProfiles) : PreviewRig(scenario) {}
    void hold(std::vector<velkor::publisher::CatalogueTrack> tracks) {
        store->setCatalogueForTesting(std::move(tracks));
    }
    // Makes a new presenter at each call, also for an id asked for before. The reference stays
    // good while the list grows, since the list holds pointers, but ends when the list is cleared.
    CatalogueRowPresenter& row(const QString& id) {
        rows.push_back(std::make_unique<CatalogueRowPresenter>());
        rows.back()->setCatalogue(presenter.get());
        rows.back()->setTrackId(id);
        return *rows.back();
    }
    // Copies the whole map, changes one entry and puts the map back, so the states of other tracks
    // stay as they were.
    void importState(const std::string& id, CatalogueImportState s) {
        ImportStates states = store->importStates();
        states[id] = std::move(s);
        store->setImportStatesForTesting(std::move(states));
    }
};

}  // namespace

TEST(CatalogueRow, TheImportControlOverEveryState) {
    const QUuid local = QUuid::createUuid();
    using Action = CatalogueImportAction;
    struct Case {
        const char* name;
        // Empty stands for a track without an entry in the store's map. It must give the same face
        // as an idle entry.
        std::optional<CatalogueImportState> state;
        CatalogueImportFace face;
    };
    // Each face reads: symbol, colour, help, accessible name, whether a click is taken, what the
    // click does, and the library track it applies to. Only the case with differing metadata
    // carries that id, as only its action needs it. The three running steps share one face with an
    // empty symbol.
    const std::vector<Case> cases = {
        {"absent", std::nullopt,
         {"arrow.down.circle", "default", "Import to Library", "Import Dawn to library", true, Action::import, {}}},
        {"idle", CatalogueImportState{Step::idle},
         {"arrow.down.circle", "default", "Import to Library", "Import Dawn to library", true, Action::import, {}}},
        {"failed", CatalogueImportState{CatalogueImportState::Failed{"No audio URL available"}},
         {"exclamationmark.circle.fill", "red", "Import failed: No audio URL available. Click to retry.",
          "Retry import of Dawn", true, Action::import, {}}},
        {"differs", CatalogueImportState{CatalogueImportState::AlreadyExists{local, true}},
         {"arrow.triangle.2.circlepath", "orange", "Update local metadata from server",
          "Update Dawn metadata from server", true, Action::updateMetadata, local}},
        {"same", CatalogueImportState{CatalogueImportState::AlreadyExists{local, false}},
         {"checkmark.circle", "secondary", "Already in library", "Dawn already in library", false, Action::none, {}}},
        {"downloading", CatalogueImportState{Step::downloading},
         {"", "default", "Importing...", "Importing Dawn", false, Action::none, {}}},
        {"converting", CatalogueImportState{Step::converting},
         {"", "default", "Importing...", "Importing Dawn", false, Action::none, {}}},
        {"importing", CatalogueImportState{Step::importing},
         {"", "default", "Importing...", "Importing Dawn", false, Action::none, {}}},
        {"completed", CatalogueImportState{Step::completed},
         {"checkmark.circle.fill", "green", "Imported to library", "Dawn imported", false, Action::none, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(catalogueImportFace(c.state, "Dawn"), c.face);
    }
}

// What a click starts, seen in the store and the library: an import (which
// ends at once for a track without audio), the library copy's metadata
// refreshed, or nothing.
TEST(CatalogueRow, TheImportClickStartsWhatItsFaceSays) {
    RowRig rig;
    velkor::library::Track local;
    local.id = QUuid::createUuid();
    local.title = "Old title";
    rig.lib.addTrack(local);
    // The empty audio address makes the import fail at once, so its result can be read right after
    // the click, with no waiting.
    auto t = previewTrack("t1", "");
    t.title = "Dawn";
    rig.hold({t});
    CatalogueRowPresenter& row = rig.row("t1");
    // Reads the store afresh at each use. It throws if the track has no entry, so it is called
    // only after a click or the helper has made one.
    const auto stateOf = [&] { return rig.store->importStates().at("t1"); };

    row.clickImport();  // absent: the import, failing for want of audio
    EXPECT_EQ(stateOf(), CatalogueImportState{CatalogueImportState::Failed{"No audio URL available"}});
    // A different reason is planted first. Seeing the usual one come back shows that the retry
    // really ran, where an unchanged state would prove nothing.
    rig.importState("t1", {CatalogueImportState::Failed{"earlier"}});
    row.clickImport();  // the retry
    EXPECT_EQ(stateOf(), CatalogueImportState{CatalogueImportState::Failed{"No audio URL available"}});

    // The flag says that the library copy differs. The click must refresh the copy, turning "Old
    // title" into "Dawn", and set the flag to false.
    rig.importState("t1", {CatalogueImportState::AlreadyExists{local.id, true}});
    row.clickImport();
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the macro's argument at the comma.
    EXPECT_EQ(stateOf(), (CatalogueImportState{CatalogueImportState::AlreadyExists{local.id, false}}));
    EXPECT_EQ(rig.lib.tracks().front().title, "Dawn");

    for (const CatalogueImportState s :
         {CatalogueImportState{CatalogueImportState::AlreadyExists{local.id, false}},
          CatalogueImportState{Step::downloading}, CatalogueImportState{Step::completed}}) {
        rig.importState("t1", s);
        // Counted after the state is set and just before the click, so that only lines written by
        // the click itself can make a difference.
        const auto before = rig.log.lines().size();
        row.clickImport();
        EXPECT_EQ(stateOf(), s);
        EXPECT_EQ(rig.log.lines().size(), before) << "not even the store's skip line";
    }
}

TEST(CatalogueRow, DurationTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    // Nothing is shown for zero, negative or not-a-number input. Fractions are cut, so 59.9 gives
    // 0:59, and minutes never turn into hours: 4505 is 75 times 60 plus 5. Infinity and 1e19,
    // which is beyond a signed 64-bit integer, give dashes, while 9.2e18 still fits and is split
    // exactly, leaving 20 seconds.
    const std::vector<std::pair<double, QString>> cases = {
        {0, ""},        {-3, ""},          {std::nan(""), ""}, {59.9, "0:59"},
        {60, "1:00"},   {4505, "75:05"},   {0.4, "0:00"},      {inf, "--:--"},
        {1e19, "--:--"}, {9.2e18, "153333333333333333:20"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(catalogueDurationText(seconds), text) << seconds;
}

TEST(CatalogueRow, TheRowsTexts) {
    RowRig rig(std::string(R"(on list_artist_profiles result {"data":{"profiles":[)"
                           R"({"id":"p1","artist_name":"Nova"},{"id":"p2","artist_name":""}],"maxArtists":5}})") +
               "\n");
    // The profiles are fetched to the end before any row is read, since a row finds the name for a
    // track's profile id among them.
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    auto plain = previewTrack("a", "");
    plain.title = "Dawn";
    // Zero is treated differently in the two fields: a duration of 0 leaves the text empty, but a
    // play count of 0 is shown as "0".
    plain.duration = 0;
    plain.playCount = 0;
    auto full = previewTrack("b", "https://x/b.m4a");
    full.title = "Dusk";
    full.genre = "Ambient";
    full.bpm = "120.5";
    full.musicalKey = "C minor";
    full.duration = 4505;
    full.playCount = 12345;
    // Noon keeps the day at March 5 in any zone less than twelve hours from UTC, so the expected
    // date does not hang on a time near midnight.
    full.publishedAt = QDateTime(QDate(2024, 3, 5), QTime(12, 0), QTimeZone::utc());
    full.artistProfileId = "p1";
    auto emptyProfile = previewTrack("c", "");
    emptyProfile.artistProfileId = "p2";
    auto nobody = previewTrack("d", "");
    nobody.artist = "";
    rig.hold({plain, full, emptyProfile, nobody});

    CatalogueRowPresenter& a = rig.row("a");
    EXPECT_FALSE(a.hasPreview());
    EXPECT_EQ(a.durationText(), "");
    EXPECT_EQ(a.playCountText(), "0");
    EXPECT_EQ(a.dateText(), "");
    // A track without a profile shows its artist instead, and the flag tells the view that this is
    // not a profile name.
    EXPECT_EQ(a.profileText(), "Ada");
    EXPECT_FALSE(a.profileIsName());
    EXPECT_EQ(a.genre(), "");

    CatalogueRowPresenter& b = rig.row("b");
    EXPECT_TRUE(b.hasPreview());
    EXPECT_EQ(b.durationText(), "75:05");
    // The count is written without a thousands separator.
    EXPECT_EQ(b.playCountText(), "12345");
    EXPECT_EQ(b.dateText(), "Mar 5, 2024");
    EXPECT_EQ(b.profileText(), "Nova");
    EXPECT_TRUE(b.profileIsName());
    EXPECT_EQ(b.genre(), "Ambient");
    EXPECT_EQ(b.bpm(), "120.5");
    EXPECT_EQ(b.musicalKey(), "C minor");
    EXPECT_EQ(b.previewAccessibleName(), "Play Dusk");
    EXPECT_EQ(b.previewHelp(), "Play preview");
    EXPECT_EQ(b.actionsAccessibleName(), "Actions for Dusk");
    EXPECT_EQ(b.importAccessibleName(), "Import Dusk to library");

    // An empty profile name counts as none: the artist, in the secondary colour.
    CatalogueRowPresenter& c = rig.row("c");
    EXPECT_EQ(c.profileText(), "Ada");
    EXPECT_FALSE(c.profileIsName());
    // With neither a profile nor an artist the text stays empty; no placeholder is put in.
    EXPECT_EQ(rig.row("d").profileText(), "");
}

// The button through a download, a pause and another playback; a row made
// again for the track (scrolled away and back) shows the same download.
TEST(CatalogueRow, ThePreviewButtonFollowsTheDownloadAndThePlayer) {
    RowRig rig;
    vt::Reply held = previewAudio();
    held.held = true;
    rig.site.script("/a/t1.m4a", {held});
    auto t = previewTrack("t1", rig.url("/a/t1.m4a"));
    t.title = "Dawn";
    // The second track is held from the start but has no file yet; it serves later as the other
    // playback.
    rig.hold({t, previewTrack("t2", rig.url("/a/t2.m4a"))});
    CatalogueRowPresenter& row = rig.row("t1");
    EXPECT_EQ(row.previewSymbol(), "play.circle.fill");
    EXPECT_EQ(row.previewColour(), "blue");

    // The task is kept in the test, apart from the row, so it can still be settled after the row
    // that started it is gone.
    auto task = row.togglePlaybackTask();
    rig.site.wait_requests(1);
    EXPECT_TRUE(row.isStreaming());
    EXPECT_FALSE(row.previewEnabled());
    EXPECT_EQ(row.previewSymbol(), "") << "the progress indicator";
    EXPECT_EQ(row.previewAccessibleName(), "Loading Dawn");
    // Disabled: a click while it downloads starts nothing.
    EXPECT_FALSE(row.togglePlaybackTask());
    // Destroys the first row, and its reference must not be used after this. The new row finds the
    // download because the streaming state belongs to the track's record in the list, not to the
    // row.
    rig.rows.clear();
    CatalogueRowPresenter& again = rig.row("t1");
    EXPECT_TRUE(again.isStreaming());

    // Watches the new row, which did not start the download, to show that it is told of the end
    // all the same.
    QSignalSpy changed(&again, &CatalogueRowPresenter::changed);
    rig.site.release();
    ASSERT_TRUE(PreviewRig::settle(task));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(again.isPlayingThis());
    EXPECT_TRUE(again.previewEnabled());
    EXPECT_EQ(again.previewSymbol(), "pause.circle.fill");
    EXPECT_EQ(again.previewColour(), "orange");
    EXPECT_EQ(again.previewHelp(), "Pause");
    EXPECT_EQ(again.previewAccessibleName(), "Pause Dawn");
    // One request in all: neither the disabled click nor the row made anew started a second
    // download.
    EXPECT_EQ(rig.site.requests().size(), 1u);

    ASSERT_TRUE(PreviewRig::settle(again.togglePlaybackTask()));
    EXPECT_EQ(again.previewSymbol(), "play.circle.fill");
    EXPECT_EQ(again.previewAccessibleName(), "Play Dawn");

    // Playing again, then another file through the player: play again here.
    ASSERT_TRUE(PreviewRig::settle(again.togglePlaybackTask()));
    EXPECT_TRUE(again.isPlayingThis());
    QFile other(rig.previewFile("t2"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(previewTone());
    other.close();
    // Emptied so that the check below sees only the signals caused by the other file being loaded
    // and played.
    changed.clear();
    rig.player.load(QUrl::fromLocalFile(rig.previewFile("t2")));
    rig.player.play();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(again.previewSymbol(), "play.circle.fill");
    // This row is made after its file began to play, so it must read the player's present state
    // and not wait for a change.
    EXPECT_TRUE(rig.row("t2").isPlayingThis());
}

// The bridge's replies as the row shows them: a certificate read camel case
// first, none while pending or not found, the error line for the rest.
TEST(CatalogueRow, ProvenanceOverTheBackEndsReplies) {
    using Cert = std::optional<ProvenanceCertificate>;
    // The fields in order are track id, title, artist, publishing time, hash and verification
    // address. All six are filled, so a field lost or swapped in reading would show.
    const ProvenanceCertificate full{"t1", "Dawn", "Ada", "2024-03-05T12:00:00Z", "abc", "https://v/1"};
    struct Case {
        const char* name;
        std::string answer;  // the double's action and argument
        Cert certificate;
        std::string line;  // the error line's end, or none
    };
    // In the mixed reply "t1" wins over "x" and "abc" over "zzz", while the time is found under
    // its snake case name. A value that is not text counts as missing: id 7 gives way to "t1", and
    // title 3, with no other name to try, becomes empty. A numeric status does not hold the
    // certificate back.
    const std::vector<Case> cases = {
        {"camel", R"(result {"trackId":"t1","title":"Dawn","artist":"Ada","publishedAt":"2024-03-05T12:00:00Z","provenanceHash":"abc","verificationUrl":"https://v/1"})",
         full, ""},
        {"snake", R"(result {"track_id":"t1","title":"Dawn","artist":"Ada","published_at":"2024-03-05T12:00:00Z","provenance_hash":"abc","verification_url":"https://v/1"})",
         full, ""},
        {"mixed, camel first", R"(result {"trackId":"t1","track_id":"x","title":"Dawn","artist":"Ada","published_at":"2024-03-05T12:00:00Z","provenanceHash":"abc","provenance_hash":"zzz","verificationUrl":"https://v/1"})",
         full, ""},
        {"a number for a text", R"(result {"trackId":7,"track_id":"t1","title":3,"artist":"Ada","provenanceHash":"abc"})",
         ProvenanceCertificate{"t1", "", "Ada", "", "abc", ""}, ""},
        {"pending", R"(result {"status":"pending","trackId":"t1","provenanceHash":"abc"})", std::nullopt, ""},
        {"not found", R"(result {"status":"not_found"})", std::nullopt, ""},
        {"verified", R"(result {"status":"verified","trackId":"t1","provenanceHash":"abc"})",
         ProvenanceCertificate{"t1", "", "", "", "abc", ""}, ""},
        {"a numeric status", R"(result {"status":1,"provenanceHash":"abc"})",
         ProvenanceCertificate{"", "", "", "", "abc", ""}, ""},
        {"no object", R"(result [1,2])", std::nullopt, "Failed to fetch provenance: "},
        {"an error", R"(error {"code":-32000,"message":"ledger offline"})", std::nullopt,
         "Failed to fetch provenance: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowRig rig(std::string(kNoProfiles) + "on fetch_provenance " + c.answer + "\n");
        rig.hold({previewTrack("t1", "")});
        CatalogueRowPresenter& row = rig.row("t1");
        row.openProvenance();
        EXPECT_TRUE(row.showProvenance());
        // The loading flag is already set when the call returns, so the wait below cannot end
        // before the fetch has begun.
        EXPECT_TRUE(row.isLoadingCert());
        ASSERT_TRUE(spin_until([&] { return !row.isLoadingCert(); }));
        EXPECT_EQ(row.certificate(), c.certificate);
        // The whole parameter object is compared: the request carries the track id in snake case
        // and nothing else.
        EXPECT_EQ(rig.paramsOf("fetch_provenance"), (nlohmann::json{{"track_id", "t1"}}));
        if (c.line.empty()) {
            EXPECT_EQ(rig.errorLines(), 0);
        } else {
            ASSERT_EQ(rig.errorLines(), 1);
            const std::string last = rig.log.lines().back();
            EXPECT_TRUE(last.starts_with("[ERROR] " + c.line)) << last;
            // More than one character must follow the prefix, so a line that ends without saying
            // what went wrong does not pass.
            EXPECT_GT(last.size(), ("[ERROR] " + c.line).size() + 1) << "the error's description";
        }
    }
}

TEST(CatalogueRow, ProvenanceTimesOutAfterFifteenSeconds) {
    // The double takes the request and never answers, which leaves the time-out as the only way
    // for the fetch to end.
    RowRig rig(std::string(kNoProfiles) + "on fetch_provenance silent\n");
    rig.hold({previewTrack("t1", "")});
    CatalogueRowPresenter& row = rig.row("t1");
    row.openProvenance();
    // The clock is moved only once the request has reached the double, so that the time added
    // below is spent waiting for the answer.
    ASSERT_TRUE(spin_until([&] { return rig.sent("fetch_provenance") == 1; }));
    rig.clock.advance(14.9);
    // Gives a time-out that came too early the chance to show itself. At 14.9 seconds the row must
    // still be loading; the next 0.2 bring it to 15.1, past the limit.
    QCoreApplication::processEvents();
    EXPECT_TRUE(row.isLoadingCert());
    rig.clock.advance(0.2);
    ASSERT_TRUE(spin_until([&] { return !row.isLoadingCert(); }));
    EXPECT_FALSE(row.certificate());
    EXPECT_EQ(rig.errorLines(), 1);
    EXPECT_TRUE(rig.log.lines().back().starts_with("[ERROR] Failed to fetch provenance: "));
}

// A certificate once fetched stays; none or a failure asks again at the next opening.
TEST(CatalogueRow, ProvenanceIsFetchedAgainOnlyWithoutACertificate) {
    // The answers are used up in order: pending gives no certificate, the array is a failed fetch,
    // and the third holds a hash and so makes a certificate.
    RowRig rig(std::string(kNoProfiles) +
               "on fetch_provenance next {\"status\":\"pending\"}\n"
               "on fetch_provenance next []\n"
               "on fetch_provenance next {\"provenanceHash\":\"abc\"}\n");
    rig.hold({previewTrack("t1", "")});
    CatalogueRowPresenter& row = rig.row("t1");
    // Opening number n must have sent n requests, since neither of the first two left a
    // certificate; only the third does.
    for (int opening = 1; opening <= 3; ++opening) {
        row.openProvenance();
        ASSERT_TRUE(spin_until([&] { return !row.isLoadingCert(); }));
        EXPECT_EQ(rig.sent("fetch_provenance"), std::size_t(opening));
        EXPECT_EQ(row.certificate().has_value(), opening == 3);
        // Closed again so that each turn is a new opening, which is the moment when the row
        // decides whether to fetch.
        row.setShowProvenance(false);
        EXPECT_FALSE(row.showProvenance());
    }
    row.openProvenance();
    EXPECT_TRUE(row.showProvenance());
    EXPECT_FALSE(row.isLoadingCert());
    // Lets a request that was wrongly queued reach the double before the count is read; without it
    // a late fourth one could go unseen.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.sent("fetch_provenance"), 3u);
    EXPECT_EQ(row.certificate()->provenanceHash, "abc");
}

TEST(CatalogueRow, ShortHashes) {
    // The first three letters differ from the rest and the length stays 64, so a hash cut from the
    // wrong end would not match.
    const QString h64 = QString(64, u'a').replace(0, 3, "f00");
    EXPECT_EQ(provenanceShortHash(h64), h64.left(24) + "...");
    // The dots are added whatever the length: ten characters, exactly 24 and none at all each get
    // them, though nothing was cut off.
    EXPECT_EQ(provenanceShortHash("0123456789"), "0123456789...");
    EXPECT_EQ(provenanceShortHash(QString(24, u'b')), QString(24, u'b') + "...");
    EXPECT_EQ(provenanceShortHash(""), "...");
}

TEST(CatalogueRow, CopyHashPutsTheWholeHashAndVerifyOpensOnlyWebPages) {
    // Needed although no row is used: the rig puts in the opener that records addresses, so no
    // browser is started and the list can be checked.
    RowRig rig;
    ProvenanceActions actions;
    const QString hash(64, u'e');
    actions.copyHash(hash);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), hash);
    // An empty hash is copied too and replaces the clipboard's text; the earlier hash does not
    // stay there.
    actions.copyHash("");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    // Three texts that must not be opened: one without a scheme, one with a script scheme and one
    // naming a local file. The list is still empty after all of them.
    actions.verifyOnline("not a url at all");
    actions.verifyOnline("javascript:alert(1)");
    actions.verifyOnline("file:///etc/passwd");
    EXPECT_TRUE(rig.opened.empty());
    actions.verifyOnline("https://verify.example/c/1");
    EXPECT_EQ(rig.opened, std::vector<QUrl>{QUrl("https://verify.example/c/1")});
}

TEST(CatalogueRow, CopyLinkFallsBackToTheSitesTrackPage) {
    RowRig rig;
    auto withPage = previewTrack("a", "");
    // A page address given with the track is copied as it stands.
    withPage.pageUrl = "https://site.example/p/a";
    auto slugOnly = previewTrack("b", "");
    // With a slug and no page address the link is built from the site's address, "/track/" and the
    // slug, here ending in "/track/dawn-b".
    slugOnly.trackSlug = "dawn-b";
    rig.hold({withPage, slugOnly});
    rig.row("a").copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://site.example/p/a");
    rig.row("b").copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://127.0.0.1:9/track/dawn-b");
}
