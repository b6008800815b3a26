// The sounds panel's presenter over the view model on the real engine, a
// folder of sox-made sounds, a silent player and the sounds service's
// loopback double.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

#include "network_support.hpp"
#include "studio_fixture.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"
#include "velkor/studio/timeline/timeline_drops.hpp"
#include "velkor/studio/browser/view/sounds_browser.hpp"

namespace velkor::studio::browser {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using studio::testing::clear_crossed;
using studio::testing::crossed;
using studio::testing::StudioFixture;

// Makes a mono 16-bit 44.1 kHz sine file, 0.1 s long unless told otherwise. The parent folder is
// created first because sox does not make folders. The single quotes keep paths with spaces whole
// in the shell, so a path must not contain a single quote itself. A failed ASSERT returns from
// this helper only; the calling test runs on with the failure recorded.
void sox(const fs::path& p, double seconds = 0.1) {
    fs::create_directories(p.parent_path());
    const std::string cmd = "sox -n -r 44100 -c 1 -b 16 '" + p.string() + "' synth " +
                            std::to_string(seconds) + " sine 100 vol 0.3 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Gives the empty string when no toast is up, so a test can compare the text without checking for
// null first.
std::string toast() {
    const auto& t = foundation::ToastManager::shared().currentToast();
    return t ? t->message.toStdString() : std::string();
}

// Owns everything the panel points at. The panel gets plain pointers to the vault, the get model,
// the view model and the picker, so each of them has to outlive it.
class SoundsBrowserTest : public StudioFixture {
  protected:
    // The base SetUp comes first because the temporary folder and the view model belong to it. The
    // defaults, the secret store and the endpoint are put in place before any model is built, so
    // no model starts out on the user's own settings or keyring.
    void SetUp() override {
        StudioFixture::SetUp();
        ini = std::make_unique<foundation::SettingsDefaults>(
            QString::fromStdString((dir.path() / "settings.ini").string()));
        foundation::install_defaults(ini.get());
        foundation::KeychainStore::install(&secrets);
        StudioSoundsEndpoint::set_base(service.base);
        root = dir.path() / "Velkor Sounds";
        sox(root / "drums/Kick 01 one shot.wav");
        sox(root / "loops/Keys 120bpm A min loop.wav");
        sox(root / "loops/Pad 90bpm C maj loop.wav");
        sox(root / "stems/Vocal stem.wav");
        // The entries are keyed by path relative to the root and have to match the four files made
        // above. They give one one-shot, two loops and one stem, which the chip counts below rely
        // on.
        write_file(
            root / "velkor-sounds-index.json",
            R"({"version":1,"entries":{)"
            R"("drums/Kick 01 one shot.wav":{"kind":"one_shot"},)"
            R"("loops/Keys 120bpm A min loop.wav":{"kind":"loop","bpm":120,"key":"A minor"},)"
            R"("loops/Pad 90bpm C maj loop.wav":{"kind":"loop","bpm":90,"key":"C major"},)"
            R"("stems/Vocal stem.wav":{"kind":"stem"}}})");
        vault = std::make_unique<StudioSoundsVaultModel>(root);
        get = std::make_unique<StudioSoundsGetModel>(service.downloader, service.client);
        panel = std::make_unique<StudioSoundsBrowser>(
            vault.get(), get.get(), std::make_unique<StudioSoundAuditionPlayer>(false), nullptr);
        panel->setViewModel(vm.get());
        panel->setPicker(&picker);
    }
    // The panel goes first, since it points into the get model and the vault. The secret store and
    // the defaults are members that die after TearDown, so they are uninstalled here; otherwise
    // the process would keep pointers to dead objects.
    void TearDown() override {
        panel.reset();
        get.reset();
        vault.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
        StudioFixture::TearDown();
    }
    // A rescan finishes on a later turn, so this spins the event loop until the phase has left
    // scanning. It relies on rescan having entered that phase before it returns. With no folder
    // given, the vault scans the root it already has.
    void scan(const std::optional<fs::path>& at = std::nullopt) {
        vault->rescan(at);
        spin_until([&] { return vault->phase() != StudioSoundsVaultModel::Phase::scanning; });
    }
    // The names in row order as the panel shows them now, so after a query or a chip only the
    // sounds that pass are listed.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 0; i < panel->rowCount(); ++i)
            out.push_back(panel->data(panel->index(i), StudioSoundsBrowser::NameRole)
                              .toString()
                              .toStdString());
        return out;
    }
    // Returns -1 for a name that is filtered out or absent, and the first match for duplicates.
    // Row 0 is a valid answer, so callers compare with 0 and do not test for truth. The number
    // goes stale once the rows change.
    int row(const std::string& name) {
        const auto n = names();
        const auto it = std::find(n.begin(), n.end(), name);
        return it == n.end() ? -1 : int(it - n.begin());
    }
    // Answers the next folder question with `answer` (nothing: cancel).
    void answerFolder(std::optional<fs::path> answer) {
        // The handler has to disconnect itself, but its connection exists only after connect
        // returns. The shared holder is captured now and filled by the assignment, and it lives as
        // long as the handler does.
        auto c = std::make_shared<QMetaObject::Connection>();
        *c =
            QObject::connect(&picker, &studio::StudioSoundPicker::askingChanged, [this, c, answer] {
                // The signal also fires when a question closes. Returning here keeps the
                // connection for the next question that opens.
                if (!picker.asking()) return;
                // One call answers one question; a test that opens the folder question twice has
                // to call answerFolder twice.
                QObject::disconnect(*c);
                // Taken while the question is still open, so a test can check its wording after it
                // has been answered.
                asked = {picker.prompt().toStdString(), picker.confirmLabel().toStdString()};
                // The answer is queued so that the picker finishes announcing its question before
                // accept or cancel runs. The tests read the result right after chooseFolder, so
                // that call has to keep the event loop turning until the answer has arrived.
                QMetaObject::invokeMethod(
                    &picker,
                    [this, answer] {
                        if (answer)
                            picker.accept(
                                {QUrl::fromLocalFile(QString::fromStdString(answer->string()))});
                        else
                            picker.cancel();
                    },
                    Qt::QueuedConnection);
            });
    }
    // Waits for any resting phase, a failure as well as a success, so the caller still has to
    // check which one it got. It returns at once when nothing is under way, so the request must be
    // started first.
    void settleGet() {
        spin_until([&] {
            using C = StudioSoundsGetModel::Phase::Case;
            const auto w = get->phase().what;
            return w != C::working && w != C::loadingCatalogue;
        });
    }

    // Members are destroyed in reverse order, so the service outlives the get model that was built
    // on its downloader and client.
    SoundsService service;
    std::unique_ptr<foundation::SettingsDefaults> ini;
    // Keeps keys in memory and is installed by pointer for the length of one test.
    foundation::InMemorySecretStore secrets;
    fs::path root;
    std::unique_ptr<StudioSoundsVaultModel> vault;
    std::unique_ptr<StudioSoundsGetModel> get;
    std::unique_ptr<StudioSoundsBrowser> panel;
    studio::StudioSoundPicker picker;
    // The prompt and the confirm label of the last folder question that answerFolder saw, in that
    // order.
    std::pair<std::string, std::string> asked;
};

TEST_F(SoundsBrowserTest, ChipsAndTheClearButton) {
    scan();
    ASSERT_EQ(panel->rowCount(), 4);
    EXPECT_FALSE(panel->clearShown());
    panel->setQuery("keys");
    EXPECT_TRUE(panel->clearShown());
    EXPECT_EQ(names(), (std::vector<std::string>{"Keys 120bpm A min loop"}));
    panel->clearQuery();
    EXPECT_FALSE(panel->clearShown());
    EXPECT_EQ(panel->query(), "");
    EXPECT_EQ(panel->rowCount(), 4);

    // Each step starts from the state the one before it left. Clicking the lit chip falls back to
    // "all": hits lights hits, and hits again gives all. Clicking another chip moves straight to
    // it, as from hits to loops.
    const struct {
        const char* click;
        const char* on;
    } steps[] = {{"hits", "hits"},   {"hits", "all"}, {"hits", "hits"},   {"loops", "loops"},
                 {"stems", "stems"}, {"all", "all"},  {"loops", "loops"}, {"loops", "all"}};
    for (const auto& s : steps) {
        panel->clickChip(s.click);
        EXPECT_EQ(panel->kindChip(), s.on) << "after " << s.click;
    }
    // The table ends on "all", so this click turns loops on; had loops been lit, it would have
    // turned it off. Two of the four sounds are indexed as loops.
    panel->clickChip("loops");
    EXPECT_EQ(panel->rowCount(), 2);
    panel->clickChip("inKey");
    EXPECT_TRUE(panel->inKey());
    EXPECT_EQ(panel->kindChip(), "loops") << "a fit chip leaves the kind alone";
}

TEST_F(SoundsBrowserTest, TempoAndKeyFollowTheProjectAndRecomputeOnlyWithTheirSwitch) {
    scan();
    // The project's tempo and key are looked at from here on; scanning alone does not need them.
    panel->start();
    EXPECT_EQ(vault->projectBPM(), 120) << "no project: 120";
    EXPECT_FALSE(vault->projectKey());
    studio::testing::StudioFixture::midiTrack("Keys", 0, 3840);
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    // The tempo and key are changed on a copy of the real snapshot and handed to the view model,
    // so the engine keeps its own values. No poll follows in this test that could bring those
    // back.
    auto s = *vm->snapshot();
    s.tempoBPM = 90;
    s.key = "C major";
    vm->setSnapshot(s);
    EXPECT_EQ(vault->projectBPM(), 90);
    EXPECT_EQ(vault->projectKey(), "C major");

    // A model reset stands for a recomputed list. The counter is connected only now, so the resets
    // of the scan and of the first tempo change are not in it.
    int resets = 0;
    QObject::connect(panel.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    s.tempoBPM = 120;
    vm->setSnapshot(s);
    EXPECT_EQ(resets, 0) << "In tempo is off: nothing recomputed";
    panel->clickChip("inTempo");
    // Turning the switch on may itself reset the list, so the count is taken after the click and
    // only what the next tempo change adds is judged.
    const int afterSwitch = resets;
    // At 120 the 120bpm loop passes and the 90bpm loop is out. Once the project goes back to 90,
    // the 90bpm loop has to return without another click.
    EXPECT_EQ(row("Keys 120bpm A min loop") >= 0, true);
    EXPECT_EQ(row("Pad 90bpm C maj loop"), -1);
    s.tempoBPM = 90;
    vm->setSnapshot(s);
    EXPECT_GT(resets, afterSwitch);
    EXPECT_GE(row("Pad 90bpm C maj loop"), 0);
}

TEST_F(SoundsBrowserTest, TheEmptyNoteWithAndWithoutTheFolderButton) {
    EXPECT_TRUE(panel->chooseFolderShown()) << "before the first scan";
    scan();
    EXPECT_TRUE(panel->emptyMessage().isEmpty());
    EXPECT_FALSE(panel->chooseFolderShown());
    // A query that matches nothing gives a note but no folder button, because the folder does hold
    // sounds and choosing another would not help.
    panel->setQuery("nothing like this");
    EXPECT_FALSE(panel->emptyMessage().isEmpty());
    EXPECT_FALSE(panel->chooseFolderShown()) << "sounds exist, none passes";
    // Cleared before the next scan, so that the note which follows comes from the missing folder
    // and not from the query.
    panel->clearQuery();
    scan(dir.path() / "not there");
    EXPECT_FALSE(panel->emptyMessage().isEmpty());
    EXPECT_TRUE(panel->chooseFolderShown());
}

TEST_F(SoundsBrowserTest, ClickingARowAuditionsItAndTheRowFollows) {
    scan();
    // Both rows are looked up once and used throughout, which holds because auditioning leaves the
    // order of the rows alone.
    const int kick = row("Kick 01 one shot"), pad = row("Pad 90bpm C maj loop");
    std::vector<int> changedRows;
    // Records the first row of each change that names the auditioning role. A change reported over
    // a range of rows would show up as its first row only.
    QObject::connect(panel.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex&, const QList<int>& roles) {
                         if (roles.contains(StudioSoundsBrowser::AuditioningRole))
                             changedRows.push_back(a.row());
                     });
    panel->audition(kick);
    EXPECT_TRUE(panel->data(panel->index(kick), StudioSoundsBrowser::AuditioningRole).toBool());
    panel->audition(pad);
    EXPECT_FALSE(panel->data(panel->index(kick), StudioSoundsBrowser::AuditioningRole).toBool());
    EXPECT_TRUE(panel->data(panel->index(pad), StudioSoundsBrowser::AuditioningRole).toBool());
    // Auditioning the row that is already playing stops it, which leaves the auditioning ID empty.
    panel->audition(pad);
    EXPECT_TRUE(panel->auditioningID().isEmpty());
    // A row may be reported more than once, and in either order: the kick when it starts and when
    // it stops, the pad likewise. Sorting and removing repeats leaves the set of rows touched,
    // which must be these two and no other.
    std::sort(changedRows.begin(), changedRows.end());
    changedRows.erase(std::unique(changedRows.begin(), changedRows.end()), changedRows.end());
    EXPECT_EQ(changedRows, (std::vector<int>{std::min(kick, pad), std::max(kick, pad)}));
}

TEST_F(SoundsBrowserTest, ASoundDeletedSinceTheScanCannotBeDraggedAndFailsToPlay) {
    scan();
    const int kick = row("Kick 01 one shot");
    // The role gives a path the file system can use directly. The same text follows the prefix in
    // the drag text and names the file removed below.
    const auto path =
        panel->data(panel->index(kick), StudioSoundsBrowser::PathRole).toString().toStdString();
    EXPECT_TRUE(panel->data(panel->index(kick), StudioSoundsBrowser::ExistsRole).toBool());
    EXPECT_EQ(panel->data(panel->index(kick), StudioSoundsBrowser::DragTextRole).toString(),
              QString::fromStdString("velkor-sound:" + path));
    fs::remove(path);
    // No rescan has run since the removal, so the role has to look at the disk when it is read and
    // not repeat what the scan found.
    EXPECT_FALSE(panel->data(panel->index(kick), StudioSoundsBrowser::ExistsRole).toBool());
    panel->audition(kick);
    EXPECT_TRUE(panel->auditioningID().isEmpty());
    // Only the start is compared; what follows the colon is the reason for the failure and is not
    // pinned here.
    EXPECT_TRUE(panel->failure().startsWith("Could not play Kick 01 one shot: "))
        << panel->failure().toStdString();
}

TEST_F(SoundsBrowserTest, LoadIntoSamplerMakesASamplerTrack) {
    // Made before the scan so that it is listed, and not named in the index. The lookup below is
    // by whole name, so "Kick 01" does not pick up "Kick 01 one shot".
    sox(root / "Kick 01.wav");
    scan();
    startPolling();
    poll();
    panel->loadIntoSampler(row("Kick 01"));
    settle();
    poll();
    // The new track is looked for by name, so the test does not depend on where in the project it
    // is put.
    std::vector<std::string> tracks;
    for (const auto& t : current().tracks)
        tracks.push_back(t.name);
    EXPECT_NE(std::find(tracks.begin(), tracks.end(), "Sampler · Kick 01"), tracks.end());
}

TEST_F(SoundsBrowserTest, AChosenFolderIsStoredAndScannedAndCancelChangesNothing) {
    scan();
    const fs::path other = dir.path() / "Other Sounds";
    sox(other / "Snare.wav");
    // The answer has to be arranged before the question is asked, here and again below. Cancelling
    // comes first, while nothing is stored, so a stray write would show as a key that should not
    // exist.
    answerFolder(std::nullopt);
    panel->chooseFolder();
    EXPECT_EQ(asked, (std::pair<std::string, std::string>{
                         "Choose the folder your downloaded sounds are in.", "Use This Folder"}));
    EXPECT_FALSE(ini->contains("VelkorStudioSoundsVaultRoot"));
    EXPECT_EQ(vault->root(), root);

    answerFolder(other);
    panel->chooseFolder();
    // The choice is already stored when chooseFolder returns, while the scan it starts may still
    // be running; hence the wait before the rows are read.
    EXPECT_EQ(ini->stringValue("VelkorStudioSoundsVaultRoot"),
              QString::fromStdString(other.string()));
    spin_until([&] { return vault->phase() != StudioSoundsVaultModel::Phase::scanning; });
    EXPECT_EQ(vault->root(), other);
    // The new folder replaces the old one: none of the four sounds from the first scan is left.
    EXPECT_EQ(names(), (std::vector<std::string>{"Snare"}));
}

TEST_F(SoundsBrowserTest, AnUnreadableFolderShowsTheNoteAndLosesNothingStored) {
    const fs::path locked = dir.path() / "Locked";
    fs::create_directories(locked);
    // A good root is stored beforehand, so the test can tell whether the failed scan of another
    // folder overwrites or removes it.
    StudioSoundsVaultLocation::set(root, *ini);
    fs::permissions(locked, fs::perms::none);
    scan(locked);
    EXPECT_FALSE(panel->emptyMessage().isEmpty());
    EXPECT_EQ(ini->stringValue("VelkorStudioSoundsVaultRoot"),
              QString::fromStdString(root.string()));
    // Access is given back so that the temporary folder can be cleared away. The checks above are
    // EXPECTs, which do not return early, so this line is reached even when one of them fails.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(SoundsBrowserTest, ADragDroppedOnATrackRowAddsAClipAndOnTheRulerNothing) {
    scan();
    midiTrack("Keys", 0, 3840);
    startPolling();
    poll();
    studio::StudioTimelineDrops drops;
    drops.setModel(vm.get());
    const QString text =
        panel->data(panel->index(row("Kick 01 one shot")), StudioSoundsBrowser::DragTextRole)
            .toString();
    // The MIDI track already holds a clip, so both drops are judged by the change in the count.
    const size_t before = current().tracks[0].clips.size();
    // The ruler band is no track row.
    drops.handleDrop({}, text, true, QPointF(400, 10), QSizeF(800, 600));
    settle();
    poll();
    EXPECT_EQ(current().tracks[0].clips.size(), before);
    // The same text and the same x as the drop before; only y differs. At 10 the drop hits the
    // ruler band, at 52 + 20 = 72 it is 20 below the top of the rows and lands on the first track.
    drops.handleDrop({}, text, true, QPointF(400, 52 + 20), QSizeF(800, 600));
    settle();
    // Lets anything queued by the finished import run before the poll fetches the new state.
    QCoreApplication::processEvents();
    poll();
    // An ASSERT, because the last check reads the newest clip. The toast is printed with a
    // failure, as it may say why nothing was added.
    ASSERT_EQ(current().tracks[0].clips.size(), before + 1) << toast();
    EXPECT_EQ(toast(), "Added Kick 01 one shot. Undo takes it straight back off.");
    // On the real engine the clip lands on a bar.
    EXPECT_EQ(current().tracks[0].clips.back().startTicks % 3840, 0);
}

TEST_F(SoundsBrowserTest, ATextWithoutTheSoundPrefixIsNoSound) {
    midiTrack("Keys", 0, 3840);
    startPolling();
    poll();
    // Forgets the calls made while the project was set up, so that only those caused by the two
    // drops are looked at.
    clear_crossed();
    studio::StudioTimelineDrops drops;
    drops.setModel(vm.get());
    // Both drops aim at y 72, a spot on the track row where a proper sound is accepted, so only
    // the text can be the reason for refusing them. The first has the prefix with no path after
    // it, the second a path with no prefix.
    drops.handleDrop({}, "velkor-sound:", true, QPointF(400, 72), QSizeF(800, 600));
    drops.handleDrop({}, "/sounds/Kick.wav", true, QPointF(400, 72), QSizeF(800, 600));
    settle();
    for (const auto& c : crossed())
        EXPECT_NE(c.name, "import.audio");
}

class GetMoreTest : public SoundsBrowserTest {
  protected:
    // Pack i has the slug "p" + i and i + 1 sounds, so the three packs count 1, 2 and 3. The list
    // sits under "data" and then "packs", the shape the get model reads.
    json catalogue() {
        json packs = json::array();
        for (int i = 0; i < 3; ++i)
            packs.push_back({{"id", std::to_string(i)},
                             {"slug", "p" + std::to_string(i)},
                             {"title", "Pack " + std::to_string(i)},
                             {"assetCount", i + 1}});
        return {{"data", {{"packs", packs}}}};
    }
    // Counts requests for the list of packs but not for a single pack: "/api/sounds/packs" counts,
    // while "/api/sounds/packs/p0" has the same start and is left out because of the "/packs/" in
    // it.
    size_t catalogueReads() {
        size_t n = 0;
        for (const auto& r : service.server.requests())
            if (r.target.rfind("/api/sounds/packs", 0) == 0 &&
                r.target.find("/packs/") == std::string::npos)
                ++n;
        return n;
    }
};

TEST_F(GetMoreTest, OpeningTwiceReadsTwiceAndClosingNothing) {
    // The replies are handed out in order: the first opening gets the 500, the second the
    // catalogue. The failure must not stop the next opening from asking again.
    service.server.script(
        "/api/sounds/packs",
        {velkor::testing::status_reply(500, "Internal Server Error", "x"), json_ok(catalogue())});
    EXPECT_FALSE(panel->showGet());
    panel->toggleGet();
    settleGet();
    EXPECT_EQ(catalogueReads(), 1u);
    // Closing is checked without settling, since it has nothing to wait for; the count of reads
    // stays at 1.
    panel->toggleGet();
    EXPECT_FALSE(panel->showGet());
    EXPECT_EQ(catalogueReads(), 1u);
    panel->toggleGet();
    settleGet();
    EXPECT_EQ(catalogueReads(), 2u);
    // The rows come from the second reply. Pack 0 has one sound, and the text puts "sounds" after
    // the number even then.
    EXPECT_EQ(panel->packs()->rowCount(), 3);
    EXPECT_EQ(panel->packs()->data(panel->packs()->index(0), StudioSoundPacksModel::CountTextRole),
              "1 sounds");
}

// A locked keyring: the key row is not offered for a key the keyring has
// not answered for (a key typed there would go over the stored one), nothing
// waits on it, and its answer shows or keeps hiding the row.
TEST_F(GetMoreTest, KeyRowWaitsForTheKeyringsAnswer) {
    // The item is shared by the whole process, so its state carries over from one pass of the loop
    // to the next, and from one test to the next.
    auto& item = StudioSoundsAccount::item();
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "none");
        // A failed write leaves the item unread, as at start-up.
        secrets.failWrites = 1;
        (void)item.set("x");
        secrets.failWrites.reset();
        // The store's map is changed directly and not through the item, which would otherwise know
        // the answer without having to read.
        if (stored)
            secrets.items[{item.account(), item.service()}] = "stored-key";
        else
            secrets.items.erase({item.account(), item.service()});
        secrets.holdReads = true;
        // With reads held back, asking for the row must return at once: hidden, the item pending,
        // and no read counted yet. This is the same whether or not a key is stored.
        const int reads = secrets.reads;
        EXPECT_FALSE(panel->keyRowShown());
        EXPECT_TRUE(item.isPending());
        EXPECT_EQ(secrets.reads, reads);
        int notices = 0;
        // Connected after the first look, so the notices counted are those the answer brings.
        // Without one the view would have no reason to ask about the row again.
        auto c = QObject::connect(panel.get(), &StudioSoundsBrowser::getChanged, [&] { ++notices; });
        secrets.answerHeldReads();
        spin_until([&] { return !item.isPending(); });
        EXPECT_GT(notices, 0);
        // Both passes looked alike until the answer came; now the row stays hidden for a stored
        // key and appears when there is none.
        EXPECT_EQ(panel->keyRowShown(), !stored);
        // The handler refers to a counter that lives for one pass only, so it has to be gone
        // before the pass ends.
        QObject::disconnect(c);
        secrets.holdReads = false;
    }
    item.deleteItem();
}

TEST_F(GetMoreTest, SaveHidesTheKeyRowAndABlankKeyKeepsIt) {
    // The keyring answers the panel's first look on a later turn.
    (void)panel->keyRowShown();
    spin_until([] { return !StudioSoundsAccount::item().isPending(); });
    EXPECT_TRUE(panel->keyRowShown());
    // Spaces and a line break trim down to nothing, so nothing is stored and the row stays.
    panel->saveKey("   \n");
    EXPECT_TRUE(panel->keyRowShown());
    EXPECT_FALSE(StudioSoundsAccount::item().value());
    // The key is stored without the spaces around it.
    panel->saveKey("  secret-key  ");
    EXPECT_FALSE(panel->keyRowShown());
    EXPECT_EQ(StudioSoundsAccount::item().value(), "secret-key");
    panel->saveKey("");
    EXPECT_FALSE(panel->keyRowShown()) << "a blank key keeps the stored one";
    EXPECT_EQ(StudioSoundsAccount::item().value(), "secret-key");
    // The key item outlives the test, so a key left here would hide the row from the next one.
    StudioSoundsAccount::item().deleteItem();
}

TEST_F(GetMoreTest, ADownloadShowsOnlyStopThenToastsAndRescansItsFolder) {
    scan();
    panel->saveKey("k");
    service.server.script("/api/sounds/packs", {json_ok(catalogue())});
    panel->toggleGet();
    settleGet();
    auto held = json_ok(
        detail("p0", "Pack 0", json::array({wire_asset("a", "Fresh"), wire_asset("b", "Broken")})));
    // The pack's details are held back by the server, which keeps the download in its working
    // phase for as long as the checks below need.
    held.held = true;
    service.server.script("/api/sounds/packs/p0", {held});
    service.server.script("/api/sounds/assets/a/download", {file_reply(200, wav_bytes(200))});
    service.server.script("/api/sounds/assets/b/download",
                          {velkor::testing::status_reply(404, "Not Found", "gone")});
    // Requests made so far, among them the reading of the catalogue. The one for the pack is
    // recognised as the next to arrive. This local hides the fixture's member of the same name.
    const size_t asked = service.server.requests().size();
    panel->getPack("p0");
    EXPECT_TRUE(panel->working());
    EXPECT_FALSE(panel->temposEnabled());
    // Another folder is chosen meanwhile; the rescan still takes the first.
    const fs::path other = dir.path() / "Elsewhere";
    sox(other / "x.wav");
    scan(other);
    // The download starts once the key is known, on a later turn.
    spin_until([&] { return service.server.requests().size() >= asked + 1; });
    // Released only after the wait above has seen the request reach the server. Asset a then
    // downloads and asset b gets a 404.
    service.server.release(1);
    settleGet();
    // The download has ended, but the rescan it sets off may still be running. The root and the
    // tempos button are settled only after that.
    spin_until([&] { return vault->phase() != StudioSoundsVaultModel::Phase::scanning; });
    EXPECT_FALSE(panel->working());
    // One of two failed, so the toast is a warning, although a sound did arrive.
    EXPECT_EQ(foundation::ToastManager::shared().currentToast()->style,
              foundation::ToastStyle::Warning);
    EXPECT_EQ(toast(), "Got 1 of 2 sounds from Pack 0. 1 failed and was set aside.");
    // The vault had moved to the other folder in the meantime; finishing the download brings it
    // back to the one the download began with.
    EXPECT_EQ(vault->root(), root);
    // The file lies in a folder named after the pack's slug and takes its own name from the
    // asset's title.
    EXPECT_TRUE(fs::exists(root / "p0/Fresh.wav"));
    EXPECT_TRUE(panel->temposEnabled());
    StudioSoundsAccount::item().deleteItem();
}

TEST_F(GetMoreTest, AWholePackGivesASuccessToastAndAnEmptyFolderNoTempos) {
    // This folder is never created, so the scan finds no sounds and there is nothing whose tempo
    // could be updated.
    scan(dir.path() / "Empty");
    EXPECT_FALSE(panel->temposEnabled());
    EXPECT_FALSE(panel->temposEmphasised());
    scan(root);
    EXPECT_TRUE(panel->temposEnabled());
    panel->saveKey("k");
    // The pack is fetched by its slug without opening the panel, so no catalogue is scripted.
    service.server.script(
        "/api/sounds/packs/p1",
        {json_ok(detail("p1", "Pack 1", json::array({wire_asset("c", "Clap")})))});
    service.server.script("/api/sounds/assets/c/download", {file_reply(200, wav_bytes(300))});
    panel->getPack("p1");
    settleGet();
    spin_until([&] { return vault->phase() != StudioSoundsVaultModel::Phase::scanning; });
    EXPECT_EQ(foundation::ToastManager::shared().currentToast()->style,
              foundation::ToastStyle::Success);
    // A single sound is counted in the singular here, and no failures are mentioned when there are
    // none.
    EXPECT_EQ(toast(), "Got 1 sound from Pack 1.");
    EXPECT_GE(row("Clap"), 0) << "the new sound is listed";
    StudioSoundsAccount::item().deleteItem();
}

}  // namespace
}  // namespace velkor::studio::browser
