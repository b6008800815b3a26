// Auto-naming through the real bridge over the back-end double: what is
// sent, what an answer changes, each failure's line, and edits made while
// the answer is on its way.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include "browser_rig.hpp"

using namespace browser_rig;

namespace {

// Fills lyrics, bpm, key, genre and artist but leaves the caption unset, so a test that wants one
// in the request sets it itself.
Track naming_song() {
    Track t = song("untitled take", "Nova");
    t.lyrics = "neon rain";
    t.bpm = 96.5;
    t.key = "D minor";
    t.genre = "Synthwave";
    return t;
}

}  // namespace

// The request and the stored track are each compared whole, so an extra key sent or an unrelated
// field changed fails the test too.
TEST(LibraryBrowserAutoName, AnAnswerWithAGenreSetsTitleAndGenre) {
    BridgeRig n(R"(on generate_track_name result {"track_name":"Neon Rain","genre":"Darkwave"})"
                "\n");
    Track t = naming_song();
    t.caption = "moody synths";
    n.rig->setTracks({t});
    BrowserLog log;
    // The call only starts the request. The new title reaches the store later, which is why the
    // test waits for it below before comparing.
    n.rig->p.trackList()->autoName(n.rig->idOf(t));
    EXPECT_EQ(n.method(0), "generate_track_name");
    const nlohmann::json sent = n.params(0);
    EXPECT_EQ(sent, nlohmann::json::parse(R"({"caption":"moody synths","lyrics":"neon rain",
        "bpm":96.5,"key":"D minor","artist":"Nova","genre":"Synthwave"})"));
    ASSERT_TRUE(bt::wait_until([&] { return n.rig->stored(t.id)->title == "Neon Rain"; }));
    Track want = t;
    want.title = "Neon Rain";
    want.genre = "Darkwave";
    EXPECT_EQ(*n.rig->stored(t.id), want);
    EXPECT_TRUE(log.lines().empty());
}

// The caption was never set, while artist and key are reset here; all three must be missing from
// the request rather than sent as null or empty text.
TEST(LibraryBrowserAutoName, EmptyCaptionIsNotSentAndNoGenreChangesOnlyTheTitle) {
    BridgeRig n(R"(on generate_track_name result {"track_name":"Quiet Hours"})"
                "\n");
    Track t = naming_song();
    t.artist.reset();
    t.key.reset();
    n.rig->setTracks({t});
    n.rig->p.trackList()->autoName(n.rig->idOf(t));
    const nlohmann::json sent = n.params(0);
    EXPECT_FALSE(sent.contains("caption")) << sent.dump();
    EXPECT_FALSE(sent.contains("artist")) << sent.dump();
    EXPECT_FALSE(sent.contains("key")) << sent.dump();
    EXPECT_EQ(sent["genre"], "Synthwave");
    ASSERT_TRUE(bt::wait_until([&] { return n.rig->stored(t.id)->title == "Quiet Hours"; }));
    Track want = t;
    want.title = "Quiet Hours";
    EXPECT_EQ(*n.rig->stored(t.id), want);
}

// Each row gets its own rig and log, so a line or a late answer from one failure can't be counted
// in the next.
TEST(LibraryBrowserAutoName, EachFailureWritesItsLineAndChangesNothing) {
    struct Case {
        const char* name;
        std::string scenario;
        std::string line;  // how the line begins
        // Set for the row that gets no reply at all; the test then has to move the clock to make
        // the failure happen.
        bool stall = false;
    };
    const std::vector<Case> table{
        {"no track_name", R"(on generate_track_name result {"genre":"pop"})",
         "[ERROR] Auto-name failed: "},
        {"an error reply",
         R"(on generate_track_name error {"code":-32000,"message":"model not loaded"})",
         "[ERROR] Auto-name failed: Server error (-32000): model not loaded"},
        {"a stall past 60 s", "on generate_track_name silent", "[ERROR] Auto-name failed: ",
         true},
    };
    for (const auto& k : table) {
        BridgeRig n(k.scenario + "\n");
        Track t = naming_song();
        n.rig->setTracks({t});
        const std::vector<Track> before = n.rig->store.tracks();
        BrowserLog log;
        n.rig->p.trackList()->autoName(n.rig->idOf(t));
        // The parameters are not looked at. Request 0 has to be out before the clock moves, or the
        // 60 s would not be measured against it.
        n.params(0);
        if (k.stall) {
            // 59.9 s and then 0.2 s make 60.1 s, so the limit is crossed between the two steps
            // without any real waiting.
            n.clock.advance(59.9);
            // Pending events are run first, so that a timeout firing too early would have written
            // its line by the time of the check.
            QCoreApplication::processEvents();
            EXPECT_TRUE(log.lines().empty()) << k.name << ": still waiting before 60 s";
            n.clock.advance(0.2);
        }
        ASSERT_TRUE(bt::wait_until([&] { return !log.lines().empty(); })) << k.name;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << k.name;
        // With a start position of 0, rfind can match only at the beginning, so a result of 0
        // means the line starts with the expected text.
        EXPECT_EQ(lines[0].rfind(k.line, 0), 0u) << k.name << ": " << lines[0];
        EXPECT_EQ(n.rig->store.tracks(), before) << k.name;
    }
}

TEST(LibraryBrowserAutoName, TheBackEndStoppedOrAbsentWritesItsLine) {
    BridgeRig n("on generate_track_name silent\n");
    Track t = naming_song();
    n.rig->setTracks({t});
    const std::vector<Track> before = n.rig->store.tracks();
    BrowserLog log;
    n.rig->p.trackList()->autoName(n.rig->idOf(t));
    // The request must be on its way before the stop; otherwise this would exercise the
    // not-running case that is tested further down.
    n.params(0);
    n.vm->stop();
    ASSERT_TRUE(bt::wait_until([&] { return !log.lines().empty(); }));
    EXPECT_EQ(log.lines()[0].rfind("[ERROR] Auto-name failed: ", 0), 0u) << log.lines()[0];
    // Without a running back end nothing is sent and the line says why.
    n.rig->p.trackList()->autoName(n.rig->idOf(t));
    ASSERT_TRUE(bt::wait_until([&] { return log.lines().size() >= 2; }));
    EXPECT_EQ(log.lines()[1], "[ERROR] Auto-name failed: Python backend is not running.");
    EXPECT_EQ(n.rig->store.tracks(), before);
}

TEST(LibraryBrowserAutoName, EditsMadeWhileTheAnswerWaitsAreKept) {
    // The second literal starts with the line break that ends the first rule, so the double reads
    // two rules: what to answer, and to hold it.
    BridgeRig n(R"(on generate_track_name result {"track_name":"Held Name"})"
                "\non generate_track_name hold\n");
    Track t = naming_song();
    Track gone = song("Deleted meanwhile");
    n.rig->setTracks({t, gone});
    n.rig->p.trackList()->autoName(n.rig->idOf(t));
    n.rig->p.trackList()->autoName(n.rig->idOf(gone));
    // Index 1 is the second request, so both are waiting when the store is changed.
    n.params(1);
    // While the double holds both answers: an edit of the artist, a removal.
    Track edited = *n.rig->stored(t.id);
    edited.artist = "Kai Lumen";
    n.rig->store.updateTrack(edited);
    n.rig->store.removeTrack(gone);
    n.rig->settle();
    auto released = n.vm->call("__release", std::nullopt, 10);
    ASSERT_TRUE(bt::wait_until([&] { return n.rig->stored(t.id)->title == "Held Name"; }));
    bt::wait_for(released);
    // Built from the edited track, not from t: an answer that wrote back a copy taken when the
    // request was sent would restore the artist "Nova" and fail here.
    Track want = edited;
    want.title = "Held Name";
    EXPECT_EQ(*n.rig->stored(t.id), want) << "the artist edited meanwhile stays";
    EXPECT_FALSE(n.rig->stored(gone.id)) << "a deleted track stays deleted";
    EXPECT_EQ(n.rig->store.tracks().size(), 1u);
}

TEST(LibraryBrowserAutoName, ATabClosedWhileTheAnswerWaitsChangesNothing) {
    // The pop-out window's tab names one track and is closed; the main
    // window's names another. Both answers come after the close.
    BridgeRig n(R"(on generate_track_name result {"track_name":"Late Name"})"
                "\non generate_track_name hold\n");
    Track closedOn = naming_song(), kept = song("second take", "Nova");
    n.rig->setTracks({closedOn, kept});
    // A second presenter over the same store, player, queue and bridge. It is held by pointer so
    // that it can be destroyed while its request is still waiting.
    auto popOut = std::make_unique<LibraryViewPresenter>();
    popOut->setStores(&n.rig->store, &n.rig->audio.player, &n.rig->queue, n.vm.get(),
                      &n.rig->coordinator, &n.rig->publisher);
    BrowserLog log;
    popOut->trackList()->autoName(n.rig->idOf(closedOn));
    n.rig->p.trackList()->autoName(n.rig->idOf(kept));
    n.params(1);
    // Must come before the release, so that the answer for closedOn finds its presenter already
    // gone.
    popOut.reset();
    auto released = n.vm->call("__release", std::nullopt, 10);
    ASSERT_TRUE(bt::wait_until([&] { return n.rig->stored(kept.id)->title == "Late Name"; }));
    bt::wait_for(released);
    EXPECT_EQ(*n.rig->stored(closedOn.id), closedOn) << "the closed tab's task ended quietly";
    EXPECT_TRUE(log.lines().empty());
}

// The three answers are used up in order: a gets a title and genre, b a genre without a title, c a
// title with a genre of the wrong type.
TEST(LibraryBrowserAutoName, AutoNameAllTitlesTheTickedTracksOneAfterAnother) {
    // Every answer is held until released, so a second call sent early shows.
    BridgeRig n(R"(on generate_track_name next {"track_name":"First","genre":"Darkwave"})"
                "\n"
                R"(on generate_track_name next {"genre":"pop"})"
                "\n"
                R"(on generate_track_name next {"track_name":"Third","genre":7})"
                "\non generate_track_name hold\n");
    Track a = naming_song();
    Track b = song("keeps its title", "Nova");
    b.genre = "Folk";
    Track c = song("bare");  // nothing to send: an empty parameter object
    Track unticked = song("not ticked", "Nova");
    n.rig->setTracks({a, b, c, unticked});
    BrowserLog log;
    LibraryViewPresenter& p = n.rig->p;
    p.header()->beginSelecting();
    p.setSelectedTrackIds({a.id, b.id, c.id});
    p.batchToolbar()->autoNameAll();
    // The selection is already empty while the naming still has three tracks to go, so the run
    // cannot depend on the live selection.
    EXPECT_EQ(p.batchToolbar()->selectedTrackCount(), 0) << "emptied at once";
    EXPECT_TRUE(p.selectionMode());
    // Counts by method name because the __release calls also arrive in the double's input and
    // would shift plain indexes.
    auto namingCalls = [&] {
        std::vector<nlohmann::json> out;
        for (const std::string& l : n.fake.input()) {
            const auto j = nlohmann::json::parse(l);
            if (j.value("method", "") == "generate_track_name") out.push_back(j["params"]);
        }
        return out;
    };
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(bt::wait_until([&] { return namingCalls().size() == i + 1; })) << i;
        // A call that should not come can't be waited for, so events are run for 200 ms to give an
        // early one the chance to show. At i = 0 the count must still be 1 afterwards, and only
        // the release lets the second call follow.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(namingCalls().size(), i + 1) << "calls never overlap";
        auto released = n.vm->call("__release", std::nullopt, 10);
        bt::wait_for(released);
    }
    // c is last in the run, so its title shows that the failure on b did not end the run.
    ASSERT_TRUE(bt::wait_until([&] { return n.rig->stored(c.id)->title == "Third"; }));
    const auto calls = namingCalls();
    EXPECT_EQ(calls[1], nlohmann::json::parse(R"({"artist":"Nova","genre":"Folk"})"));
    EXPECT_EQ(calls[2], nlohmann::json::object());
    EXPECT_EQ(n.rig->stored(a.id)->title, "First");
    EXPECT_EQ(n.rig->stored(a.id)->genre, std::optional<std::string>("Darkwave"));
    // The answer for b did carry the genre "pop", but without a title none of it is applied and
    // "Folk" stays.
    EXPECT_EQ(*n.rig->stored(b.id), b) << "no track_name: title and genre kept";
    EXPECT_FALSE(n.rig->stored(c.id)->genre) << "a number is no genre";
    EXPECT_EQ(*n.rig->stored(unticked.id), unticked);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // Unlike the line for a single track, this one names the track, since a run can fail on
    // several.
    EXPECT_EQ(lines[0].rfind("[ERROR] Auto-name failed for keeps its title: ", 0), 0u) << lines[0];
}

// This rig has no bridge, so both tracks fail without a request. Comparing the whole list also
// fixes the order of the lines, One before Two.
TEST(LibraryBrowserAutoName, AutoNameAllWithoutABackEndWritesOneLinePerTrack) {
    BrowserRig rig;
    Track a = song("One"), b = song("Two");
    rig.setTracks({a, b});
    BrowserLog log;
    rig.p.setSelectedTrackIds({a.id, b.id});
    rig.p.batchToolbar()->autoNameAll();
    ASSERT_TRUE(bt::wait_until([&] { return log.lines().size() == 2; }));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[ERROR] Auto-name failed for One: Python backend is not running.",
                               "[ERROR] Auto-name failed for Two: Python backend is not running."}));
}
