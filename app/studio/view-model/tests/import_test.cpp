// Audio and stem import onto tracks, songs split into stem tracks, and the
// announcement of tracks the engine made by itself, on the real engine.
#include <QPromise>

#include "studio_fixture.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/stem_sessions/stem_separation.hpp"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fstream>

#include <nlohmann/json.hpp>

namespace velkor::studio {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using StemExport = backend::StemExportResult;
using backend::StemSeparationError;

// A separator whose answer the test gives when it likes.
class HeldSeparator final : public backend::StemSeparating {
  public:
    // Notes the request and hands back a future that stays open until answer is called. A new
    // request replaces the promise of the one before, so a test answers one split before it starts
    // the next.
    QFuture<StemExport> exportStems(const std::string& filePath,
                                    const std::string& outputDir) override {
        asked.push_back({filePath, outputDir});
        promise = std::make_unique<QPromise<StemExport>>();
        promise->start();
        return promise->future();
    }
    // Needs an earlier exportStems call, since there is no promise before it. The result goes in
    // before finish, because a finished promise takes no more results.
    void answer(StemExport e) {
        promise->addResult(std::move(e));
        promise->finish();
    }
    // File path first, output folder second, in the order of the calls. Its size shows whether a
    // refused split ever reached the separator.
    std::vector<std::pair<std::string, std::string>> asked;
    std::unique_ptr<QPromise<StemExport>> promise;
};

// Helpers for imports on the fixture's engine. They let the pending work run out before they look
// at the outcome, so a test can read the project and the status line straight after.
class ImportTest : public StudioFixture {
  protected:
    // A short sine written by sox.
    std::string toneFile(const std::string& name, double seconds = 1.0) {
        const fs::path p = dir.path() / name;
        // Names such as "s/vocals.wav" carry a folder of their own, which sox would not create.
        fs::create_directories(p.parent_path());
        // The single quotes carry a name with a space, such as "my song.wav", through the shell in
        // one piece.
        const std::string sox = "sox -n -r 48000 -c 1 -b 16 '" + p.string() + "' synth " +
                                std::to_string(seconds) + " sine 330 vol 0.4 2>/dev/null";
        // A machine without sox fails here, with the command as the message, rather than later
        // with a puzzling import error.
        EXPECT_EQ(std::system(sox.c_str()), 0) << sox;
        return p.string();
    }
    bool imported(const std::string& path, std::optional<Uuid> onto, bool newTrack,
                  std::optional<std::string> named) {
        // Stays empty until the continuation runs, which keeps an import that never finished apart
        // from one that answered false.
        std::optional<bool> got;
        vm->performImport(path, onto, newTrack, std::move(named)).then(vm.get(), [&](bool ok) {
            got = ok;
        });
        settle();
        // The continuation is bound to the view-model, so it may still be waiting as an event
        // after settle.
        QCoreApplication::processEvents();
        // Tests that an answer came, not that it was true.
        EXPECT_TRUE(got) << "the import did not finish";
        return got.value_or(false);
    }
    // For calls whose future must be done once the pending work has run, whether they were refused
    // at once or carried through.
    void run(QFuture<void> f) {
        settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.isFinished());
    }
    std::vector<std::string> trackNames() {
        std::vector<std::string> out;
        for (const auto& t : current().tracks)
            out.push_back(t.name);
        return out;
    }
    // The placeholder keeps a missing status apart from an empty one and makes a failed comparison
    // readable.
    std::string status() { return vm->importStatus().value_or("<none>"); }
    // An id with the same byte throughout, standing for a target track that is no longer in the
    // project.
    Uuid unknownTrack() {
        Uuid u;
        u.bytes.fill(0x5A);
        return u;
    }
};

TEST_F(ImportTest, WithoutAProjectNothingIsImported) {
    clear_crossed();
    // Goes through importAudio, not performImport as the other tests do. Polling has not started,
    // so the view-model has no project yet.
    vm->importAudio(toneFile("a.wav"), std::nullopt, false, std::nullopt);
    settle();
    EXPECT_EQ(status(), "Create or open a project before importing audio.");
    EXPECT_EQ(vm->importProgress(), 0.0);
    // The refusal comes before any command is sent.
    EXPECT_TRUE(crossed().empty());
}

TEST_F(ImportTest, AVanishedTargetLandsOnTheFirstTrack) {
    // Imports land at tick 0: the clips already there start later.
    auto [keys, k] = midiTrack("Keys", 7680, 3840);
    auto [bass, b] = midiTrack("Bass", 7680, 3840);
    startPolling();
    const std::string wav = toneFile("kick.wav");
    EXPECT_TRUE(imported(wav, unknownTrack(), false, std::nullopt));
    const auto s = current();
    // Still two tracks: a lost target falls back to the first one and does not make a new track.
    // Keys goes from one clip to two, and Bass keeps its one.
    ASSERT_EQ(s.tracks.size(), 2u);
    EXPECT_EQ(s.tracks[0].clips.size(), 2u);
    EXPECT_EQ(s.tracks[1].clips.size(), 1u);
    EXPECT_EQ(status(), "Imported kick.wav");
    EXPECT_EQ(vm->importProgress(), 1.0);

    // A named target that exists is used.
    EXPECT_TRUE(imported(wav, bass, false, std::nullopt));
    // Bass is the second track, so its count rising to two shows that the given id wins over the
    // fallback to the first.
    EXPECT_EQ(current().tracks[1].clips.size(), 2u);
}

TEST_F(ImportTest, AFreshTrackAndItsAudioAreOneUndoStep) {
    startPolling();
    const std::string wav = toneFile("my song.wav");
    clear_crossed();
    // No target, no wish for a new track and no name, but the project is empty, so a track has to
    // be made. Its name is the file name without the extension.
    EXPECT_TRUE(imported(wav, std::nullopt, false, std::nullopt));
    EXPECT_EQ(trackNames(), std::vector<std::string>{"my song"});
    EXPECT_EQ(current().tracks[0].clips.size(), 1u);
    EXPECT_EQ(status(), "Imported my song.wav onto a new track called my song.");
    // The new track is adopted at once.
    ASSERT_TRUE(vm->snapshot());
    EXPECT_EQ(vm->snapshot()->tracks.size(), 1u);
    const auto c = crossed();
    // The begin, the commit and at least one command between them.
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c.front().name, "txn.begin");
    EXPECT_EQ(c.front().params["reason"], "import onto a new track");
    const std::string txn = c.front().params["txnId"];
    // The prefix has 7 characters and 12 more follow, 19 in all. The commit must carry the same
    // id.
    EXPECT_TRUE(txn.starts_with("import_") && txn.size() == 19) << txn;
    EXPECT_EQ(c.back().name, "txn.commit");
    EXPECT_EQ(c.back().params["txnId"], txn);
    // One undo has to take away the clip and the track together, which is what the shared
    // transaction is for.
    vm->undo();
    settle();
    EXPECT_TRUE(current().tracks.empty());
}

TEST_F(ImportTest, NewTracksAreNamedForTheFileOrCountedOn) {
    midiTrack("A", 0, 3840);
    midiTrack("B", 0, 3840);
    midiTrack("C", 0, 3840);
    startPolling();
    const std::string wav = toneFile("loop.wav");
    // A name that is given but empty asks for a counted one: three tracks exist, so the new one is
    // Audio 4. With no name at all the file's name is used, as in the test above.
    EXPECT_TRUE(imported(wav, std::nullopt, true, std::string()));
    EXPECT_EQ(trackNames(), (std::vector<std::string>{"A", "B", "C", "Audio 4"}));
    EXPECT_EQ(status(), "Imported loop.wav onto a new track called Audio 4.");
    // A name with text in it is taken as it stands.
    EXPECT_TRUE(imported(wav, std::nullopt, true, std::string("Pads")));
    EXPECT_EQ(trackNames().back(), "Pads");
}

TEST_F(ImportTest, ARefusedImportShowsTheEnginesWords) {
    auto [keys, k] = midiTrack("Keys", 0, 3840);
    startPolling();
    // The target exists and the file does not, so the refusal can only be about the audio.
    EXPECT_FALSE(imported((dir.path() / "missing.wav").string(), keys, false, std::nullopt));
    EXPECT_EQ(vm->importProgress(), 0.0);
    // The wording belongs to the engine, so the test asks just that there is some and that it does
    // not claim success.
    EXPECT_NE(status(), "<none>");
    EXPECT_FALSE(status().starts_with("Imported")) << status();
}

TEST_F(ImportTest, AStemSessionGivesOneTrackPerStemAndASummary) {
    startPolling();
    const std::string v = toneFile("s/vocals.wav"), d = toneFile("s/drums.wav");
    // The rows run one after another in the same project. In the last one the Bass file is
    // missing: both tracks are still added, the line counts 1 of 2, and the progress ends at 0
    // although one stem arrived.
    const struct {
        const char* what;
        engine_client::StudioStemImportRequest request;
        std::vector<std::string> added;
        std::string status;
        double progress;
    } rows[] = {
        {"two",
         {"Demo", {{"Vocals", v}, {"Drums", d}}},
         {"Vocals", "Drums"},
         "Opened Demo \u2014 2 stems on their own tracks",
         1.0},
        {"one",
         {"Solo", {{"Lead", v}}},
         {"Lead"},
         "Opened Solo \u2014 1 stem on their own tracks",
         1.0},
        {"some fail",
         {"Broken", {{"Bass", (dir.path() / "nope.wav").string()}, {"Keys", d}}},
         {"Bass", "Keys"},
         "Opened 1 of 2 stems from Broken",
         0.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Tracks from earlier rows stay, so the new ones are found as the tail beyond this count.
        const auto before = trackNames();
        run(vm->importStemSession(r.request));
        auto after = trackNames();
        // A stem whose audio failed keeps its empty track: the import of
        // each stem is its own step.
        std::vector<std::string> added(after.begin() + static_cast<long>(before.size()),
                                       after.end());
        EXPECT_EQ(added, r.added);
        EXPECT_EQ(status(), r.status);
        EXPECT_EQ(vm->importProgress(), r.progress);
    }
    // An empty session changes nothing, not even the status line.
    clear_crossed();
    // The last row left a status line behind, which makes it possible to see that an empty session
    // does not touch it.
    const auto before = trackNames();
    const std::string line = status();
    run(vm->importStemSession({"Empty", {}}));
    EXPECT_TRUE(crossed().empty());
    EXPECT_EQ(trackNames(), before);
    EXPECT_EQ(status(), line);
}

// Walks through the refusals in the order the view-model checks them: no separator, no project, a
// split already running. After those come the two ways a running split can end without stems.
TEST_F(ImportTest, SeparationRefusals) {
    HeldSeparator separator;
    const std::string song = toneFile("song.wav");
    // No back end yet.
    run(vm->separateIntoStemTracks(song, "song", dir.path()));
    EXPECT_EQ(vm->separationError(),
              "Splitting needs the audio engine, which has not started yet. Give it a moment "
              "after launch and try again \u2014 if it keeps saying this, check Settings \u25B8 "
              "Models.");
    // With a separator in place the next check is reached, and the missing project is what stops
    // the split.
    vm->stemSeparator = &separator;
    run(vm->separateIntoStemTracks(song, "song", dir.path()));
    EXPECT_EQ(vm->separationError(),
              "Create or open a project first \u2014 the parts have to land in an arrangement.");
    // Neither refusal got as far as the separator.
    EXPECT_TRUE(separator.asked.empty());

    startPolling();
    // Stays open because the held separator has not answered, so the state during a split can be
    // looked at.
    QFuture<void> first = vm->separateIntoStemTracks(song, "song", dir.path());
    settle();
    EXPECT_TRUE(vm->separating());
    // Starting a split clears the error left by the refusal before it.
    EXPECT_EQ(vm->separationError(), std::nullopt);
    ASSERT_TRUE(vm->separationStatus());
    EXPECT_TRUE(vm->separationStatus()->starts_with("Splitting the song into vocals, drums"));
    ASSERT_EQ(separator.asked.size(), 1u);
    EXPECT_EQ(separator.asked[0].first, song);
    const std::string out = fs::path(separator.asked[0].second).filename().string();
    // The prefix has 6 characters and 8 more follow, 14 in all, giving the split a folder of its
    // own under the one passed in.
    EXPECT_TRUE(out.starts_with("stems_") && out.size() == 14) << out;
    EXPECT_EQ(fs::path(separator.asked[0].second).parent_path(), dir.path());

    // A second split while one runs is refused and the first goes on.
    run(vm->separateIntoStemTracks(song, "song", dir.path()));
    EXPECT_EQ(vm->separationError(),
              "A song is already being split. Separation uses the whole machine, so it runs one "
              "at a time \u2014 this one will finish first.");
    // The refusal sets the error text but leaves the running split alone: it is still marked as
    // separating, and the separator was asked once.
    EXPECT_TRUE(vm->separating());
    EXPECT_EQ(separator.asked.size(), 1u);

    // The shell's stand-in bridge fails with its own sentence.
    separator.answer(
        std::unexpected(StemSeparationError{"The local back end is not part of this build."}));
    run(first);
    EXPECT_EQ(vm->separationError(), "The local back end is not part of this build.");
    // The failure has to release the running mark, or the next split below would be refused as a
    // second one.
    EXPECT_FALSE(vm->separating());
    EXPECT_EQ(vm->separationStatus(), std::nullopt);

    // A separator that writes nothing adds nothing.
    const auto before = current().tracks.size();
    QFuture<void> empty = vm->separateIntoStemTracks(song, "song", dir.path());
    settle();
    // A success with no stems in it. The view-model turns it into an error of its own, so the user
    // does not see a split that ended without a word.
    separator.answer(std::map<std::string, std::string>{});
    run(empty);
    EXPECT_EQ(vm->separationError(),
              "The separator finished but produced no parts, so nothing was added to the "
              "arrangement.");
    EXPECT_EQ(current().tracks.size(), before);
}

TEST_F(ImportTest, ASplitSongLandsAsStemTracksInOneUndoStep) {
    HeldSeparator separator;
    vm->stemSeparator = &separator;
    // A track from before the split, to show that undo stops short of it.
    auto [keys, k] = midiTrack("Keys", 0, 3840);
    startPolling();
    const std::string song = toneFile("song.wav");
    QFuture<void> f = vm->separateIntoStemTracks(song, "song", dir.path());
    settle();
    // Cleared after the split has started and before the answer, so the first command recorded is
    // the one that opens the landing.
    clear_crossed();
    separator.answer(std::map<std::string, std::string>{{"other", toneFile("x/other.wav")},
                                                        {"bass", toneFile("x/bass.wav")},
                                                        {"vocals", toneFile("x/vocals.wav")}});
    run(f);
    // The map holds its keys as bass, other, vocals, and the tracks come out as Vocals, Bass,
    // Other. The order is therefore the Studio's own, not the map's, and the names gain a capital.
    EXPECT_EQ(trackNames(), (std::vector<std::string>{"Keys", "Vocals", "Bass", "Other"}));
    EXPECT_EQ(status(), "Opened song \u2014 3 stems on their own tracks");
    EXPECT_EQ(vm->separationError(), std::nullopt);
    EXPECT_FALSE(vm->separating());
    const auto c = crossed();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.front().params["reason"], "split a song into stem tracks");
    EXPECT_TRUE(c.front().params["txnId"].get<std::string>().starts_with("separate_"));
    vm->undo();
    settle();
    // A single undo removes all three stem tracks.
    EXPECT_EQ(trackNames(), std::vector<std::string>{"Keys"});
}

TEST_F(ImportTest, TheSongChooserStartsASplitOrNothing) {
    // There is no chooser, no separator and no project yet, and the message is about the chooser,
    // so that check comes first.
    vm->chooseSongAndSeparate();
    EXPECT_EQ(vm->separationError(),
              "The Studio cannot open a file chooser right now. Switch to the Studio tab and try "
              "again.");
    HeldSeparator separator;
    vm->stemSeparator = &separator;
    startPolling();
    // A chooser closed without a pick: no song, and so no request to the separator.
    vm->songChooser = [] { return std::optional<fs::path>(); };
    vm->chooseSongAndSeparate();
    settle();
    EXPECT_TRUE(separator.asked.empty());
    const std::string song = toneFile("tune.wav");
    vm->songChooser = [song] { return std::optional<fs::path>(song); };
    // The chooser gives no output folder, so the split takes the data folder as the parent for its
    // own.
    vm->dataFolder = [this] { return dir.path() / "data"; };
    vm->chooseSongAndSeparate();
    settle();
    ASSERT_EQ(separator.asked.size(), 1u);
    EXPECT_EQ(fs::path(separator.asked[0].second).parent_path(), dir.path() / "data");
    separator.answer(std::unexpected(StemSeparationError{"No module named demucs"}));
    settle();
    ASSERT_TRUE(vm->separationError());
    // This error gets an explanation added after a blank line, while the sentence about the build
    // in the refusals test came through unchanged.
    EXPECT_TRUE(vm->separationError()->starts_with("No module named demucs\n\nThe separator is"));
}

#if defined(VELKOR_BACKEND_DOUBLE)
// Reads the double's record of its input, which holds one request per line.
std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The shell's bridge over the back-end double as its interpreter.
struct BridgeOverDouble {
    // Declared before the bridge, so it is destroyed after it and the folder outlives the bridge
    // that works in it.
    QTemporaryDir dir;
    std::string python;
    std::unique_ptr<backend::BackendViewModel> bridge;
    // Links the double into a fresh folder under an interpreter's name, puts the scenario beside
    // the link, and waits until the bridge has a client. The files beside the link share its name,
    // so two bridges do not mix their scenarios or records.
    explicit BridgeOverDouble(const std::string& scenario) {
        python = dir.path().toStdString() + "/python3";
        fs::create_symlink(VELKOR_BACKEND_DOUBLE, python);
        // The temporary stream closes at the end of this statement, so the scenario is on disk
        // before the bridge starts.
        std::ofstream(python + ".scenario") << scenario;
        backend::BackendHost host = backend::BackendHost::system();
        // The lambda keeps its own copy of the path. Names other than these two come back unset,
        // so the settings of the machine running the test do not get in through this lookup.
        host.env = [p = python](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return p;
            if (n == "VELKOR_PYTHON_PROJECT_DIR")
                return std::string(VELKOR_BACKEND_FIXTURES) + "/python";
            return std::nullopt;
        };
        host.home = dir.path().toStdString();
        bridge =
            std::make_unique<backend::BackendViewModel>(backend::BackendViewModel::Seams{host});
        bridge->start({});
        QElapsedTimer t;
        t.start();
        // Start returns before the client is there, so events are pumped until it appears. The
        // minute is a limit for a hung start, not a usual wait.
        while (!bridge->hasClient() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(bridge->hasClient());
    }
};

class BridgeSplitTest : public ImportTest {
  protected:
    // Runs the split until it ends; the double answers on its own time.
    void split(backend::StemSeparating& separator, const std::string& song) {
        // The view-model is given an address, so the separator has to outlive the split. The tests
        // below build a new bridge in each block and set it anew here.
        vm->stemSeparator = &separator;
        QFuture<void> f = vm->separateIntoStemTracks(song, "song", dir.path());
        QElapsedTimer t;
        t.start();
        // The answer arrives through the event loop and the landing then needs the engine, so both
        // are served in turn until the future is done.
        while (!f.isFinished() && t.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            settle();
        }
        ASSERT_TRUE(f.isFinished());
        settle();
    }
};

// The scenario makes the double write the four stem files itself, so the path from request to
// tracks is covered in full.
TEST_F(BridgeSplitTest, ASongSplitThroughTheBackEndLandsFourTracksUndoneAsOne) {
    BridgeOverDouble backEnd("on export_stems stems\n");
    startPolling();
    const auto before = trackNames();
    split(*backEnd.bridge, toneFile("song.wav"));
    EXPECT_EQ(vm->separationError(), std::nullopt);
    auto names = trackNames();
    // Drops the tracks that were there before, leaving those the split appended.
    names.erase(names.begin(), names.begin() + std::ptrdiff_t(before.size()));
    EXPECT_EQ(names, (std::vector<std::string>{"Vocals", "Drums", "Bass", "Other"}));
    // The files the back end wrote, in the folder the split asked for.
    const auto input = lines_of(backEnd.python + ".input");
    // One split sends exactly one request.
    ASSERT_EQ(input.size(), 1u);
    const auto request = nlohmann::json::parse(input[0]);
    EXPECT_EQ(request["method"], "export_stems");
    const fs::path out = request["params"]["output_dir"].get<std::string>();
    EXPECT_EQ(out.parent_path(), dir.path());
    for (const char* stem : {"vocals", "drums", "bass", "other"})
        EXPECT_GT(fs::file_size(out / (std::string(stem) + ".wav")), 44u) << stem;
    // The four tracks have to go in one step, as they do with the held separator.
    vm->undo();
    settle();
    EXPECT_EQ(trackNames(), before);
}

TEST_F(BridgeSplitTest, TheBackEndsErrorAndItsOddStemsReachTheStudio) {
    startPolling();
    const std::string song = toneFile("song.wav");
    {
        BridgeOverDouble backEnd(
            "on export_stems error {\"code\":-32000,\"message\":\"No module named demucs\"}\n");
        split(*backEnd.bridge, song);
        ASSERT_TRUE(vm->separationError());
        // The bridge puts the server's code in front of the message, and the Studio then adds its
        // explanation. The check after this one makes sure that something really was added, which
        // comparing with the same function would not show.
        EXPECT_EQ(*vm->separationError(), stem_sessions::StemSeparationRefusal::message(
                                              "Server error (-32000): No module named demucs"));
        EXPECT_TRUE(vm->separationError()->starts_with(
            "Server error (-32000): No module named demucs\n\n"));
    }
    const auto before = trackNames();
    {
        // A member that is no path is no stem.
        const std::string bass = toneFile("x/bass.wav");
        // dump puts the path in quotes and escapes it, so it fits into the scenario's JSON. The
        // drums member is a number, so it is passed over while the bass still lands and no error
        // is set.
        BridgeOverDouble backEnd("on export_stems result {\"stems\":{\"bass\":" +
                                 nlohmann::json(bass).dump() + ",\"drums\":4}}\n");
        split(*backEnd.bridge, song);
        EXPECT_EQ(vm->separationError(), std::nullopt);
        auto names = trackNames();
        names.erase(names.begin(), names.begin() + std::ptrdiff_t(before.size()));
        EXPECT_EQ(names, std::vector<std::string>{"Bass"});
    }
    // Taken anew because the Bass track from the block above is now part of the project.
    const auto after = trackNames();
    {
        // With its one member passed over, the result counts as empty and gives the same sentence
        // as a separator that wrote nothing.
        BridgeOverDouble backEnd("on export_stems result {\"stems\":{\"drums\":4}}\n");
        split(*backEnd.bridge, song);
        EXPECT_EQ(vm->separationError(),
                  "The separator finished but produced no parts, so nothing was added to the "
                  "arrangement.");
        EXPECT_EQ(trackNames(), after);
    }
}
#endif

TEST_F(ImportTest, ABridgeWhoseBackEndIsNotRunningEndsASplitWithItsSentence) {
    // Built but never started, so it has no client. This needs no double and runs in builds
    // without one.
    backend::BackendViewModel bridge;
    vm->stemSeparator = &bridge;
    startPolling();
    const std::string song = toneFile("song.wav");
    // Without a folder of its own the split writes under the data folder.
    vm->songChooser = [song] { return std::optional<fs::path>(song); };
    vm->chooseSongAndSeparate();
    settle();
    QCoreApplication::processEvents();
    // The bridge's own sentence reaches the user with nothing added.
    EXPECT_EQ(vm->separationError(), "Python backend is not running.");
    EXPECT_FALSE(vm->separating());
    EXPECT_EQ(vm->separationStatus(), std::nullopt);
    EXPECT_FALSE(library::FileStore::shared().baseDirectory().isEmpty());
}

// Collects the messages shown while the engine makes tracks that the view-model did not ask for.
// The helpers work on the engine directly, so the view-model learns of those tracks from a later
// snapshot.
class AnnouncementTest : public ImportTest {
  protected:
    void SetUp() override {
        // Has to come first: the connection below needs the view-model as its context. That
        // context also ends the connection when the view-model goes, while the shared toast
        // manager lives on into the next test.
        ImportTest::SetUp();
        QObject::connect(&foundation::ToastManager::shared(),
                         &foundation::ToastManager::currentToastChanged, vm.get(), [this] {
                             const auto& t = foundation::ToastManager::shared().currentToast();
                             // The signal can also come when there is no toast, and that is not a
                             // message.
                             if (t && !t->message.isEmpty())
                                 shown.push_back(t->message.toStdString());
                         });
    }
    // Stems imported by the engine onto `target`: every stem after the
    // first gets a track the engine makes.
    void engineImportsStems(const std::string& target, const std::vector<std::string>& stems) {
        // A new folder per call, because the import takes a whole folder and would pick up the
        // stems of the call before.
        const fs::path folder = dir.path() / ("stems" + std::to_string(++folders));
        // toneFile puts its names under the test's folder, so the path is made relative first.
        for (const auto& s : stems)
            toneFile(fs::relative(folder / (s + ".wav"), dir.path()).string(), 0.5);
        const auto r = direct(cmd::Catalog{
            "import.stems", {{"sourceDir", folder.string()}, {"targetTrackId", target}}});
        ASSERT_TRUE(r.ok) << r.message.value_or("");
    }
    // A layer the engine's own generator drafts and commits, on the track
    // it prepares for it.
    void engineMakesLayerTrack() {
        auto drafted =
            engine->inner().addLayer("pad", 0, 3840, std::nullopt, StudioStemKind::other, 1);
        drafted.waitForFinished();
        const StudioGenOutcome o = drafted.result();
        // The commit below reads the first take and the target track, so both have to be there. A
        // failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(o.ok && !o.takes.empty() && o.targetTrackID) << o.message.value_or("");
        auto committed = engine->inner().commitLayer(o.takes[0].takeID, *o.targetTrackID, 0);
        committed.waitForFinished();
        ASSERT_TRUE(committed.result().ok) << committed.result().message.value_or("");
    }
    // Notes played with no instrument track to play them: the engine makes one.
    void enginePlaysNotes() {
        auto kept = engine->inner().run([](StudioEngineCore& core) {
            // A reference cast throws if the core is some other engine, so a wrong set-up cannot
            // pass unnoticed.
            auto& e = dynamic_cast<RealStudioEngine&>(core);
            // Two notes with no track named, and keeping the performance must count both of them.
            for (uint8_t p : {60, 64})
                (void)e.previewNote(std::nullopt, p, 100, StudioNoteAuditionGate::oneShot);
            return e.keepPerformance().noteCount;
        });
        kept.waitForFinished();
        ASSERT_EQ(kept.result(), 2);
    }
    // The manager holds one current toast at a time, so the sequence can only be checked from this
    // list.
    std::vector<std::string> shown;
    int folders = 0;
};

TEST_F(AnnouncementTest, EachEngineMadeTrackIsAnnouncedOnceAndNotAtStart) {
    ASSERT_TRUE(direct(cmd::TrackAdd{"t1", "Mix", 0}).ok);
    // Stem a goes onto t1 and b onto a track the engine makes, before the first poll. The first
    // snapshot already holds that track, so it is not news.
    engineImportsStems("t1", {"a", "b"});
    startPolling();
    poll(2);
    // The message part is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(shown.empty()) << shown.front();

    ASSERT_TRUE(direct(cmd::TrackAdd{"t2", "Mix 2", 1}).ok);
    // c goes onto t2 while d and e get tracks of their own. The two share one toast, in the
    // plural.
    engineImportsStems("t2", {"c", "d", "e"});
    poll(2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with("Importing those stems made tracks to hold them: "))
        << shown[0];
    poll(3);
    // Taking a fresh snapshot by hand must not announce the same tracks again, just as the polls
    // above must not.
    vm->adoptFresh();
    settle();
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(AnnouncementTest, PlayedNotesWithNothingToPlayThemAreAnnounced) {
    ASSERT_TRUE(direct(cmd::TrackAdd{"t1", "Mix", 0}).ok);
    // Starts before the notes are played, so the track they cause counts as new.
    startPolling();
    enginePlaysNotes();
    poll(2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with("You played, and there was nothing to play it with"))
        << shown[0];
}

TEST_F(AnnouncementTest, PlayedLayeredAndImportedComeInThatOrderFromOneSnapshot) {
    ASSERT_TRUE(direct(cmd::TrackAdd{"t1", "Mix", 0}).ok);
    startPolling();
    vm->setDrag(StudioDragState{StudioDragKind::rubberBand});  // hold adoption back
    // The engine works in the reverse of the order expected below, so the toasts cannot simply
    // follow the order of making. Two stems make one extra track, hence the singular in the last
    // message.
    engineImportsStems("t1", {"a", "b"});
    engineMakesLayerTrack();
    enginePlaysNotes();
    poll(2);
    // The polls ran, but nothing is announced while the drag holds adoption back.
    EXPECT_TRUE(shown.empty());
    // The default state ends the drag, and the next adoption brings all three tracks at once.
    vm->setDrag(StudioDragState{});
    poll(2);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].starts_with("You played, and there was nothing to play it with"))
        << shown[0];
    EXPECT_TRUE(shown[1].starts_with("The layer went onto a track of its own: ")) << shown[1];
    EXPECT_TRUE(shown[2].starts_with("Importing those stems made a track to hold them: "))
        << shown[2];
    // The last stays on screen.
    EXPECT_EQ(foundation::ToastManager::shared().currentToast()->message.toStdString(), shown[2]);
}

}  // namespace
}  // namespace velkor::studio
