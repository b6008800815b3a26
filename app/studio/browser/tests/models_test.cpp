// The folder model and the get-more model on the GUI thread, their jobs on the pool.
#include <gtest/gtest.h>

#include <QThreadPool>

#include "network_support.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/studio/browser/sounds_models.hpp"

namespace velkor::studio::browser {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Case = StudioSoundsGetModel::Phase::Case;

// Drives the get-more model and the vault model with scripted replies and temporary folders, then
// checks the phases, status lines and requests that result. This fixture records a line and a
// phase at each changed signal, so a test can compare the whole sequence and not just the end.
// Jobs report back through the event loop, so tests script the replies first, start a job, then
// spin until the busy phase is over. A held reply keeps a job in flight while another call is
// made. The keychain tests build their own model and install a store for the whole process, which
// they must take out again.
struct GetModel : ::testing::Test {
    SoundsService s;
    TempDir dir;
    fs::path vault = dir.path() / "Velkor Sounds";
    std::optional<std::string> key = "key-1";
    // The callback reads the fixture's key at each call, so a test can change or reset it between
    // downloads without rebuilding the model.
    StudioSoundsGetModel model{s.downloader, s.client, [this] { return QtFuture::makeReadyFuture(key); }};
    std::vector<std::string> lines;
    std::vector<Case> phases;
    GetModel() {
        // The missing-key message names this host, as NoKeyAndOneJobAtATime expects.
        StudioSoundsEndpoint::set_base(QUrl("https://sounds.example.test"));
        QObject::connect(&model, &StudioSoundsGetModel::changed, [this] {
            lines.push_back(model.statusLine());
            phases.push_back(model.phase().what);
        });
    }
    // Returns at once if no job is busy, so call it after starting one. It stops on failure as
    // well as success; the caller has to check which it was.
    void settle() {
        spin_until([&] {
            return model.phase().what != Case::working &&
                   model.phase().what != Case::loadingCatalogue;
        });
    }
    json catalogue() {
        json packs = json::array({{{"id", "2"}, {"slug", "zed"}, {"title", "pad 10"}},
                                  {{"id", "1"}, {"slug", "drums"}, {"title", "Drums"}},
                                  {{"id", "3"}, {"slug", "p2"}, {"title", "Pad 2"}}});
        return {{"data", {{"packs", packs}}}};
    }
};

TEST_F(GetModel, CatalogueSortedAndAFailedReadRepeated) {
    s.server.script(
        "/api/sounds/packs",
        {velkor::testing::status_reply(500, "Internal Server Error", "x"), json_ok(catalogue())});
    // The model enters its busy phase before this call returns, which is why the status line can
    // be checked without spinning.
    model.loadCatalogue();
    EXPECT_EQ(model.statusLine(), "Reading the catalogue…");
    settle();
    EXPECT_EQ(model.phase(),
              (StudioSoundsGetModel::Phase{Case::failed, {}, "The sounds service answered 500."}));
    model.loadCatalogue();
    settle();
    ASSERT_EQ(model.phase().what, Case::ready);
    std::vector<std::string> titles;
    for (auto& p : model.packs())
        titles.push_back(p.title);
    // A case-insensitive comparison character by character would put "pad 10" before "Pad 2",
    // because 1 sorts before 2; the expected order has 2 before 10.
    EXPECT_EQ(titles, (std::vector<std::string>{"Drums", "Pad 2", "pad 10"}));
    model.loadCatalogue();  // once packs are there, nothing
    EXPECT_EQ(model.phase().what, Case::ready);
    // One request failed and one succeeded; the third loadCatalogue added none.
    EXPECT_EQ(s.server.requests().size(), 2u);
}

TEST_F(GetModel, StatusLinesOfADownload) {
    s.server.script("/api/sounds/packs", {json_ok(catalogue())});
    model.loadCatalogue();
    settle();
    json assets = json::array();
    for (int i = 0; i < 12; ++i) {
        assets.push_back(wire_asset("a" + std::to_string(i), "S" + std::to_string(i)));
        s.server.script("/api/sounds/assets/a" + std::to_string(i) + "/download",
                        {file_reply(200, wav_bytes(100 + i))});
    }
    s.server.script("/api/sounds/packs/drums", {json_ok(detail("drums", "Drums", assets))});
    // Drops the lines recorded during the catalogue read, so the comparison below covers the
    // download alone.
    lines.clear();
    std::optional<StudioSoundsPackOutcome> finished;
    model.download("drums", vault, [&](const StudioSoundsPackOutcome& o) { finished = o; });
    settle();
    // The total reads 1 until the pack detail tells how many sounds there are. Then come 0 to 12
    // of 12, thirteen lines, and the summary: fifteen in all, with no repeat or gap allowed.
    std::vector<std::string> want{"0 of 1 · Drums"};
    for (int i = 0; i <= 12; ++i)
        want.push_back(std::to_string(i) + " of 12 · Drums");
    want.push_back("Got 12 sounds from Drums.");
    EXPECT_EQ(lines, want);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->ranOnMainThread);
    EXPECT_EQ(model.note(), "Got 12 sounds from Drums.");
}

TEST_F(GetModel, NoKeyAndOneJobAtATime) {
    key.reset();
    model.download("drums", vault, nullptr);
    settle();  // the key is awaited on this thread, the download then runs on a worker
    EXPECT_EQ(model.statusLine(), "Add your sounds.example.test key before downloading sounds.");
    // A missing key ends the download before even the pack detail is requested.
    EXPECT_TRUE(s.server.requests().empty());
    key = "k";
    Reply held = json_ok(detail("x", "X", json::array({wire_asset("a", "A")})));
    held.held = true;
    s.server.script("/api/sounds/packs/x", {held});
    model.download("x", vault, nullptr);
    EXPECT_EQ(model.statusLine(), "0 of 1 · x");  // a slug not in the catalogue titles itself
    // The download starts once the key is known, a turn later.
    spin_until([&] { return s.server.requests().size() >= 1; });
    // While x is in flight, both a second download and a tempo refresh are ignored: the line stays
    // as it was, and the request count at the end shows that neither reached the server.
    model.download("other", vault, nullptr);
    model.refreshTempos(vault, {"a/b.wav"}, nullptr);
    EXPECT_EQ(model.statusLine(), "0 of 1 · x");
    // Scripted before the detail is released, because the worker asks for the sound as soon as it
    // has the detail.
    s.server.script("/api/sounds/assets/a/download", {file_reply(200, wav_bytes(10))});
    s.server.release(1);
    settle();
    EXPECT_EQ(model.statusLine(), "Got 1 sound from X.");
    EXPECT_EQ(s.server.requests().size(), 2u);
}

TEST_F(GetModel, CancelStopsTheDownload) {
    model.cancel();  // nothing runs: nothing changes
    EXPECT_EQ(model.phase().what, Case::idle);
    EXPECT_TRUE(lines.empty());
    s.server.script(
        "/api/sounds/packs/p",
        {json_ok(detail("p", "P", json::array({wire_asset("a", "A"), wire_asset("b", "B")})))});
    Reply stalled = file_reply(200, wav_bytes(1000));
    stalled.held = true;
    s.server.script("/api/sounds/assets/a/download", {stalled});
    bool called = false;
    model.download("p", vault, [&](const StudioSoundsPackOutcome&) { called = true; });
    // Two requests mean the detail has been read and the first sound is waiting on its held reply,
    // so the cancel lands in the middle of a sound.
    spin_until([&] { return s.server.requests().size() >= 2; });
    model.cancel();
    // Cancelling shows ready and gives up the task at once. The phase turns to failed later, when
    // the interrupted job ends, and the status line stays the same through both.
    EXPECT_EQ(model.phase().what, Case::ready);
    EXPECT_EQ(model.statusLine(), "Download stopped.");
    EXPECT_FALSE(model.hasTask());
    spin_until([&] { return model.phase().what == Case::failed; });
    EXPECT_EQ(model.statusLine(), "Download stopped.");
    EXPECT_FALSE(called);
    EXPECT_EQ(s.server.requests().size(), 2u);  // the second sound was never asked for
}

TEST_F(GetModel, TemposDuringTheCatalogueReadStayWorking) {
    Reply held = json_ok(catalogue());
    held.held = true;
    s.server.script("/api/sounds/packs", {held});
    s.server.script("/api/sounds/packs/Drums",
                    {json_ok(detail("Drums", "Drum Kit", json::array({wire_asset("1", "kick")})))});
    model.loadCatalogue();
    // Makes sure the catalogue read has reached the server, so the refresh replaces a read that is
    // really under way.
    s.server.wait_requests(1);
    std::optional<fs::path> refreshed;
    // The folder "Drums" serves as the pack slug, and "Kick" matches the title "kick" despite its
    // case. "x.wav" has no folder to look up, so it counts as not in the catalogue: 1 of 2
    // matched.
    model.refreshTempos(vault, {"Drums/Kick.wav", "x.wav"},
                        [&](const fs::path& p) { refreshed = p; });
    EXPECT_EQ(model.statusLine(), "0 of 1 · tempos");
    settle();
    // The replaced read has ended too, and its end published nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Checks every phase recorded, since a failure from the replaced read could be overwritten
    // before the end and go unseen.
    EXPECT_EQ(std::count(phases.begin(), phases.end(), Case::failed), 0);
    EXPECT_EQ(model.phase().what, Case::ready);
    EXPECT_EQ(model.statusLine(), "1 of 2 sounds matched, 1 not in the catalogue.");
    ASSERT_TRUE(model.lastReport());
    EXPECT_EQ(model.lastReport()->matched, 1);
    EXPECT_EQ(refreshed, vault);
    EXPECT_TRUE(model.packs().empty());  // the replaced read published nothing
    s.server.release(1);
}

TEST(VaultModel, ScansFiltersAndDropsAReplacedScan) {
    TempDir a, b;
    write_file(a.path() / "A/one.wav", "x");
    write_file(b.path() / "B/Loop 120bpm.wav", "x");
    write_file(b.path() / "B/Pad.wav", "x");
    StudioSoundsVaultModel model(a.path() / "missing");
    EXPECT_EQ(model.emptyMessage(), "Sounds you have downloaded appear here.");
    model.rescan();
    EXPECT_EQ(model.phase(), StudioSoundsVaultPhase::scanning);
    spin_until([&] { return model.phase() != StudioSoundsVaultPhase::scanning; });
    EXPECT_EQ(model.phase(), StudioSoundsVaultPhase::missingRoot);

    // Connected after the first scan has ended, so its signals are not in the count.
    int changes = 0;
    QObject::connect(&model, &StudioSoundsVaultModel::changed, [&] { ++changes; });
    model.rescan(a.path());
    model.rescan(b.path());
    // Both scans must have finished and their results been delivered before counting; otherwise a
    // late result from the first folder could arrive after the check.
    QThreadPool::globalInstance()->waitForDone();
    spin_until([&] { return model.phase() != StudioSoundsVaultPhase::scanning; });
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 3);  // two scans begun, one published
    ASSERT_EQ(model.assets().size(), 2u);
    EXPECT_EQ(model.root(), b.path());
    EXPECT_EQ(model.summary(), "2 sounds · no tempo data");
    StudioSoundFilter f;
    // Both files hold just "x", so a tempo can come only from the name: "Loop 120bpm" stays
    // visible, while "Pad" has none and is counted as hidden.
    f.inTempo = true;
    model.setFilter(f);
    EXPECT_EQ(model.visible().size(), 1u);
    EXPECT_EQ(model.hiddenForUnknownTempo(), 1);
    EXPECT_EQ(model.summary(), "1 of 2 · no tempo data");
    // At 140 the 120 loop drops out too. The message still counts 1, because the loop has a known
    // tempo and is not among those left out for lacking one.
    model.setProjectBPM(140);
    EXPECT_TRUE(model.visible().empty());
    EXPECT_EQ(model.emptyMessage(),
              "Nothing matches. 1 sound was left out because nobody has recorded their tempo.");
}

}  // namespace
}  // namespace velkor::studio::browser

namespace velkor::studio::browser {
namespace {

TEST(GetModelKey, TheDefaultKeyComesFromTheKeychainAtEveryDownload) {
    foundation::InMemorySecretStore store;
    foundation::KeychainStore::install(&store);
    // The spaces and the newline around the key must not reach the authorization header checked
    // below.
    ASSERT_TRUE(StudioSoundsAccount::item().set("  first-key \n"));
    SoundsService s;
    TempDir dir;
    // With no key callback given, the model uses its default source, the keychain item.
    StudioSoundsGetModel model(s.downloader, s.client);
    const json pack = detail("p", "P", json::array({wire_asset("a", "A")}));
    s.server.script("/api/sounds/packs/p", {json_ok(pack), json_ok(pack)});
    s.server.script("/api/sounds/assets/a/download",
                    {file_reply(200, wav_bytes(10)), file_reply(200, wav_bytes(10))});
    auto run = [&] {
        model.download("p", dir.path(), nullptr);
        spin_until(
            [&] { return model.phase().what != StudioSoundsGetModel::Phase::Case::working; });
    };
    run();
    EXPECT_EQ(s.server.requests().back().headers.at("authorization"), "Bearer first-key");
    ASSERT_TRUE(StudioSoundsAccount::item().set("second-key"));
    // Clears away the first run's sound, so the second download starts with nothing in its place.
    std::filesystem::remove(dir.path() / "p/A.wav");
    run();
    EXPECT_EQ(s.server.requests().back().headers.at("authorization"), "Bearer second-key");
    EXPECT_EQ(StudioSoundsAccount::item().account(), "api-key");
    StudioSoundsAccount::item().deleteItem();
    run();
    EXPECT_EQ(model.statusLine(), StudioSoundsError::notSignedIn().description());
    // The installed store is a local variable, so it must be taken out before the test returns.
    foundation::KeychainStore::install(nullptr);
}

// A locked keyring: the download shows it is working and asks the service
// nothing until the keyring answers, then goes with the key it gives, or with
// a key saved meanwhile; stopped meanwhile, it never goes.
TEST(GetModelKey, ALockedKeyringHoldsTheDownloadNotTheWindow) {
    struct Row {
        const char* what;
        std::optional<std::string> stored;
        std::optional<std::string> savedMeanwhile;
        bool stopped;
        // Empty means the line is not checked for that row.
        std::string status;           // the status line at the end
        std::optional<std::string> sent;  // the key the download went with
    };
    const Row rows[] = {
        {"the stored key", "late-key", std::nullopt, false, "", "late-key"},
        {"a key saved meanwhile", "late-key", "saved-key", false, "", "saved-key"},
        {"none stored", std::nullopt, std::nullopt, false,
         StudioSoundsError::notSignedIn().description(), std::nullopt},
        {"stopped meanwhile", "late-key", std::nullopt, true, "Download stopped.", std::nullopt},
    };
    for (const Row& c : rows) {
        SCOPED_TRACE(c.what);
        foundation::InMemorySecretStore store;
        foundation::KeychainStore::install(&store);
        auto& item = StudioSoundsAccount::item();
        // A failed write leaves the item unread, as at start-up.
        store.failWrites = 1;
        (void)item.set("x");
        store.failWrites.reset();
        // Written straight into the store, behind the item's back, so the item has to read it to
        // learn of it.
        if (c.stored) store.items[{item.account(), item.service()}] = *c.stored;
        store.holdReads = true;
        SoundsService s;
        TempDir dir;
        StudioSoundsGetModel model(s.downloader, s.client);
        const json pack = detail("p", "P", json::array({wire_asset("a", "A")}));
        s.server.script("/api/sounds/packs/p", {json_ok(pack)});
        s.server.script("/api/sounds/assets/a/download", {file_reply(200, wav_bytes(10))});
        const int reads = store.reads;
        model.download("p", dir.path(), nullptr);
        // Once a read is held, the download is known to be waiting for the key, and the checks
        // below run in that state.
        spin_until([&] { return store.heldReads() > 0; });
        QCoreApplication::processEvents();
        EXPECT_EQ(store.reads, reads) << "nothing waits on the keyring";
        EXPECT_EQ(model.phase().what, Case::working);
        EXPECT_TRUE(s.server.requests().empty());
        // The save happens before the held read is answered, so the older "late-key" arrives
        // second and must not replace "saved-key".
        if (c.savedMeanwhile) ASSERT_TRUE(item.set(*c.savedMeanwhile));
        if (c.stopped) model.cancel();
        store.answerHeldReads();
        store.holdReads = false;
        spin_until([&] { return !item.isPending(); });
        // The awaited key's hand-over comes on the next turns; whatever it
        // started has then run to its end.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // waitForDone blocks this thread, so the worker's results are delivered by the spinning
        // between calls. In the stopped row the phase is no longer working, and the turns above
        // are where a wrongly started download would show.
        spin_until([&] {
            QThreadPool::globalInstance()->waitForDone();
            return model.phase().what != Case::working;
        });
        QCoreApplication::processEvents();
        if (c.sent) {
            ASSERT_FALSE(s.server.requests().empty());
            EXPECT_EQ(s.server.requests().back().headers.at("authorization"), "Bearer " + *c.sent);
        } else {
            EXPECT_TRUE(s.server.requests().empty());
        }
        if (!c.status.empty()) EXPECT_EQ(model.statusLine(), c.status);
        // The item outlives the row, so its key is deleted while this row's store is still
        // installed; the store is then taken out before it goes out of scope.
        item.deleteItem();
        foundation::KeychainStore::install(nullptr);
    }
}

}  // namespace
}  // namespace velkor::studio::browser
