// The root view's sheets, overlays, alerts and change handlers on the real
// engine: the presenter alone, then the view offscreen where every QML
// warning fails the test.
#include <gtest/gtest.h>

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <set>

#include "root_world.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/stem_separating.hpp"

namespace velkor::studio {
namespace {

using testing::RootWorld;
using testing::turn_until;

// Tab numbers as these tests hand them to setSelectedTab(). The Studio tab is the one where the
// coach marks appear and whose leaving saves the project; the other two stand for anywhere else.
constexpr int kSheetsStudioTab = 5;
constexpr int kSheetsLibraryTab = 2;
constexpr int kSheetsChatTab = 0;

// The expected alert texts are compared whole, so a change of wording in the app has to be
// repeated here, down to the dash and the arrow characters.
const std::string kSheetsNoChooser =
    "The Studio cannot open a file chooser right now. Switch to the Studio tab and try again.";
const std::string kSheetsAlreadySplitting =
    "A song is already being split. Separation uses the whole machine, so it runs one at a time "
    "\u2014 this one will finish first.";
const std::string kSheetsNoBackEnd =
    "Splitting needs the audio engine, which has not started yet. Give it a moment after launch "
    "and try again \u2014 if it keeps saying this, check Settings \u25b8 Models.";
const std::string kSheetsNoProject =
    "Create or open a project first \u2014 the parts have to land in an arrangement.";
// Expected when the separator answers with success but an empty result, as opposed to an error,
// whose own text the alert would carry.
const std::string kSheetsNoParts =
    "The separator finished but produced no parts, so nothing was added to the arrangement.";
// A QString because separationStatus() is compared with it directly; the errors above are compared
// after toStdString().
const QString kSheetsExplanation =
    "Splitting the song into vocals, drums, bass and other. This takes a few minutes for a full "
    "song, and the very first time it also downloads the separation model. You can keep using "
    "the rest of the app.";

// A separator whose answer waits until the test gives it.
class SheetsHeldSeparator final : public backend::StemSeparating {
  public:
    // Records the request and hands out a future that is started but unfinished, so the split
    // counts as running until answer() is called. A QPromise serves one run, hence a new one per
    // request; replacing an unfinished one destroys it, which cancels its future.
    QFuture<backend::StemExportResult> exportStems(const std::string& filePath,
                                                   const std::string&) override {
        asked.push_back(filePath);
        promise_ = std::make_unique<QPromise<backend::StemExportResult>>();
        promise_->start();
        return promise_->future();
    }
    // Needs an earlier exportStems() call, since there is no promise before that. The result goes
    // in before finish(), because a finished promise accepts no more results.
    void answer(backend::StemExportResult r) {
        promise_->addResult(std::move(r));
        promise_->finish();
    }
    // The paths asked for, in order. Its size tells whether a refused split still reached the
    // separator.
    std::vector<std::string> asked;

  private:
    std::unique_ptr<QPromise<backend::StemExportResult>> promise_;
};

// Works on its own copy of the snapshot, so a test can derive many variants from one base. No
// sequence number means no MIDI part at all; otherwise the other MIDI fields are kept and just the
// last event is replaced.
engine_client::StudioProjectSnapshot sheets_with_midi_event(engine_client::StudioProjectSnapshot s,
                                                            std::optional<int> seq,
                                                            const std::string& type) {
    if (!seq) {
        s.midi.reset();
        return s;
    }
    engine_client::StudioMidiSnapshot midi = s.midi.value_or(engine_client::StudioMidiSnapshot{});
    engine_client::StudioMidiLastEvent e;
    e.seq = *seq;
    e.type = type;
    e.port = "Keys";
    midi.lastEvent = e;
    s.midi = midi;
    return s;
}

// Lists the ids in track order and, within a track, in clip order, so index 0 is the first MIDI
// clip from the top. Before the first snapshot the list is empty.
std::vector<engine_client::Uuid> sheets_midi_clips(const StudioViewModel& m) {
    std::vector<engine_client::Uuid> out;
    if (m.snapshot())
        for (const auto& t : m.snapshot()->tracks)
            for (const auto& c : t.clips)
                if (c.isMidi) out.push_back(c.id);
    return out;
}

class StudioRootSheetsTest : public ::testing::Test {
  protected:
    void make(StudioRootSeams seams) {
        presenter = std::make_unique<StudioRootPresenter>(std::move(seams));
    }
    void make() { make(world.seams()); }
    // The coordinator is set before the presenter is shown, then the scheduler turns until the
    // engine's first snapshot is there. It returns void because the ASSERT macros need that.
    void appearWithSnapshot() {
        presenter->setCoordinator(&world.coordinator);
        presenter->setShown(true);
        ASSERT_TRUE(
            turn_until(world.scheduler, [&] { return presenter->model().snapshot().has_value(); }));
    }
    // Declared before the presenter, so it is destroyed after it: the presenter works on the
    // world's seams and coordinator.
    RootWorld world;
    std::unique_ptr<StudioRootPresenter> presenter;
};

TEST_F(StudioRootSheetsTest, CoachMarksNeedASnapshotOnTheStudioTabAndStayDismissed) {
    // The first snapshot arrives on another tab: no coach marks yet.
    world.coordinator.setSelectedTab(kSheetsLibraryTab);
    StudioRootSeams seams = world.seams();
    // Copied before make() moves the seams away; the restart further down needs the same ones with
    // other settings.
    StudioRootSeams restart = seams;
    make(std::move(seams));
    appearWithSnapshot();
    EXPECT_FALSE(presenter->showCoachMarks());
    // The next appearance on the Studio tab offers them.
    presenter->setShown(false);
    // The tab changes while the presenter is hidden, so it is the new appearance, with a snapshot
    // already present, that brings the marks.
    world.coordinator.setSelectedTab(kSheetsStudioTab);
    presenter->setShown(true);
    EXPECT_TRUE(presenter->showCoachMarks());
    EXPECT_FALSE(world.defaults->boolValue("studio.coachMarksSeen.v2"));
    // Finishing them persists the flag; they never return, also after a restart.
    presenter->setShowCoachMarks(false);
    EXPECT_TRUE(world.defaults->boolValue("studio.coachMarksSeen.v2"));
    presenter->setShown(false);
    presenter->setShown(true);
    EXPECT_FALSE(presenter->showCoachMarks());
    // A restart: a new root view over the settings as stored on disk.
    presenter.reset();
    // Written out first, since the store opened next reads the file and not this object's memory.
    world.defaults->sync();
    auto reopened = world.scratch.open();
    restart.defaults = reopened.get();
    make(std::move(restart));
    // The coordinator is still on the Studio tab and a snapshot arrives, so the stored flag is the
    // one thing left that keeps the marks away.
    appearWithSnapshot();
    EXPECT_TRUE(reopened->boolValue("studio.coachMarksSeen.v2"));
    EXPECT_FALSE(presenter->showCoachMarks());
}

TEST_F(StudioRootSheetsTest, ANewMidiClipOpensThePianoRollAndIsEmptiedAtOnce) {
    make();
    appearWithSnapshot();
    StudioViewModel& m = presenter->model();
    QSignalSpy newClip(&m, &StudioViewModel::newlyCreatedMidiClipIDChanged);
    QSignalSpy slid(presenter.get(), &StudioRootPresenter::pianoRollSlidIn);
    ASSERT_FALSE(presenter->pianoRoll()->isShown());
    m.addInstrumentTrack(4);
    // Stops at the first change. Finding two changes right afterwards shows that the id was set
    // and emptied without another turn of the scheduler between them.
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return newClip.count() > 0; }));
    // Set once with the clip and emptied by the root view in the same turn.
    EXPECT_EQ(newClip.count(), 2);
    EXPECT_FALSE(m.newlyCreatedMidiClipID());
    const auto clips = sheets_midi_clips(m);
    // The world's project starts without MIDI clips, so the single one found here came with the
    // new track.
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(presenter->pianoRoll()->clipID(), clips[0]);
    EXPECT_TRUE(presenter->pianoRoll()->isShown());
    EXPECT_EQ(slid.count(), 1);
}

TEST_F(StudioRootSheetsTest, TheEditableClipOpensAndClosesThePianoRoll) {
    make();
    appearWithSnapshot();
    StudioViewModel& m = presenter->model();
    m.addInstrumentTrack(2);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return sheets_midi_clips(m).size() == 1; }));
    m.addInstrumentTrack(2);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return sheets_midi_clips(m).size() == 2; }));
    // Lets the root view take up the second new clip before the selection steps begin, so that its
    // opening does not mix with theirs.
    turn_until(world.scheduler, [&] { return !m.newlyCreatedMidiClipID(); });
    const auto clips = sheets_midi_clips(m);
    // Pairs a selection with the clip expected in the piano roll. Selecting the first or second
    // clip opens that one; with nothing selected the model falls back to the first clip, so the
    // last step goes from clips[1] back to clips[0].
    struct Step {
        std::set<engine_client::Uuid> select;
        engine_client::Uuid opens;
    } steps[] = {{{clips[0]}, clips[0]}, {{clips[1]}, clips[1]}, {{}, clips[0]}};
    for (const Step& s : steps) {
        StudioSelection sel;
        sel.clipIDs = s.select;
        m.setSelection(sel);
        EXPECT_EQ(m.editableMidiClipID(), s.opens);
        EXPECT_EQ(presenter->pianoRoll()->clipID(), s.opens);
    }
    // No MIDI clip left: the piano roll's clip is closed.
    for (const auto& t : std::vector(m.snapshot()->tracks)) {
        // The loop runs over a copy of the tracks because a deletion brings a new snapshot, which
        // would replace the list being walked. Each deletion is finished before the next is asked
        // for.
        auto deleted = m.deleteTrack(t.id);
        ASSERT_TRUE(deleted);
        ASSERT_TRUE(turn_until(world.scheduler, [&] { return deleted->isFinished(); }));
    }
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return sheets_midi_clips(m).empty(); }));
    EXPECT_FALSE(m.editableMidiClipID());
    EXPECT_FALSE(presenter->pianoRoll()->clipID());
}

TEST_F(StudioRootSheetsTest, AHardwareNoteShowsTheKeyboardOncePerEvent) {
    world.defaults->setValue("studio.keyboardAutoShown.v1", true);
    make();
    appearWithSnapshot();
    StudioViewModel& m = presenter->model();
    StudioKeyboardController& k = *presenter->keyboard();
    // Every step is built from this one snapshot, so the steps differ in their MIDI event and name
    // and in nothing else.
    const engine_client::StudioProjectSnapshot base = *m.snapshot();
    // Run in order on one presenter, since a step depends on those before it. Event 7 shows the
    // keyboard and, sent again after setShown(false), leaves it hidden. Event 9 then shows it
    // again, so setShown(false) does not count as hiding by hand; after hideByHand() even the new
    // event 10 has no effect.
    struct Step {
        std::optional<int> seq;
        std::string type;
        std::function<void()> before;
        bool shown;
    } steps[] = {
        {7, "noteOn", [] {}, true},
        // The same event again (another field changed) does nothing.
        {7, "noteOn", [&] { k.setShown(false); }, false},
        {8, "noteOff", [] {}, false},
        {9, "noteOn", [] {}, true},
        // Hidden by hand: a new note-on leaves it hidden for this run.
        {10, "noteOn", [&] { k.hideByHand(); }, false},
        {std::nullopt, "", [] {}, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        s.before();
        engine_client::StudioProjectSnapshot next = sheets_with_midi_event(base, s.seq, s.type);
        // A new name makes the snapshot differ from the last one even where the event is the same,
        // so the repeated event 7 arrives as a real change.
        next.name = "step " + std::to_string(++n);
        // Given to the model directly, past the engine, so the change handlers have run by the
        // next line and no waiting is needed.
        m.setSnapshot(next);
        EXPECT_EQ(k.isShown(), s.shown) << "step " << n;
    }
}

// Every move into the saving state is one project.save sent to the engine.
struct SheetsSaveCounter {
    int saves = 0;
    explicit SheetsSaveCounter(StudioProjectSaver& saver) {
        QObject::connect(&saver, &StudioProjectSaver::statusChanged, &saver, [this, &saver] {
            // Other states are passed over, so a save that goes into saving and out again counts
            // once.
            if (saver.status().kind == StudioProjectSaver::StatusKind::saving) ++saves;
        });
    }
};

// The project file's bytes as they are on disk now, or an empty array if it cannot be opened.
QByteArray sheets_checkpoint(const RootWorld& w) {
    QFile f(QString::fromStdString(w.package() + "/project.json"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(StudioRootSheetsTest, OnlyLeavingTheStudioTabCheckpoints) {
    world.coordinator.setSelectedTab(kSheetsStudioTab);
    make();
    appearWithSnapshot();
    StudioViewModel& m = presenter->model();
    SheetsSaveCounter counter(*world.saver);
    // The edit is known to have arrived when the adopted revision passes this one. Saving before
    // that would find nothing new to write.
    const uint64_t before = m.lastAdoptedRevision();
    m.setTempo(133);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return m.lastAdoptedRevision() > before; }));
    ASSERT_TRUE(world.saver->hasUnsavedRevisions());
    const QByteArray checkpoint = sheets_checkpoint(world);
    // Staying on the Studio tab does nothing.
    world.coordinator.setSelectedTab(kSheetsStudioTab);
    EXPECT_EQ(counter.saves, 0);
    world.coordinator.setSelectedTab(kSheetsLibraryTab);
    // Checked without a turn, because the save starts inside setSelectedTab() itself; its end is
    // waited for below.
    EXPECT_EQ(counter.saves, 1);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return !world.saver->inFlight(); }));
    EXPECT_FALSE(world.saver->hasUnsavedRevisions());
    EXPECT_NE(sheets_checkpoint(world), checkpoint);
    // An unreadable file would also differ from the earlier bytes, as it reads as empty. Finding
    // the new tempo shows that the edit was written.
    EXPECT_TRUE(sheets_checkpoint(world).contains("133"));
    // Between two other tabs, with unsaved work again, nothing is saved.
    const uint64_t saved = m.lastAdoptedRevision();
    m.setTempo(97);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return m.lastAdoptedRevision() > saved; }));
    ASSERT_TRUE(world.saver->hasUnsavedRevisions());
    // The selected tab is Library at this point, so these two moves go to Chat and back without
    // touching the Studio tab.
    world.coordinator.setSelectedTab(kSheetsChatTab);
    world.coordinator.setSelectedTab(kSheetsLibraryTab);
    EXPECT_EQ(counter.saves, 1);
    EXPECT_TRUE(world.saver->hasUnsavedRevisions());
}

TEST_F(StudioRootSheetsTest, ARefusedLandingEndsInItsAlertAndOKEmptiesIt) {
    make();
    appearWithSnapshot();
    StudioViewModel& m = presenter->model();
    const std::string name = m.snapshot()->name;
    QSignalSpy changes(presenter.get(), &StudioRootPresenter::landingChanged);
    engine_client::StudioLandingRequest request;
    // No file of this name is made, so the engine has to refuse the landing.
    request.sourceAudioPath = world.dir.filePath("missing.wav").toStdString();
    world.coordinator.setPendingLanding(request);
    // The overlay state is on as soon as the request is set; the refusal arrives in later turns.
    EXPECT_TRUE(presenter->landing());
    EXPECT_TRUE(presenter->landingError().isEmpty());
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return !presenter->landing(); }));
    // At least one change for the start and one for the end; the error may bring a further one.
    EXPECT_GE(changes.count(), 2);
    // The engine's own text, which names the operation.
    EXPECT_TRUE(presenter->landingError().startsWith("Open in Studio: "))
        << presenter->landingError().toStdString();
    presenter->dismissLandingError();
    EXPECT_TRUE(presenter->landingError().isEmpty());
    EXPECT_FALSE(m.landingError());
    // A refused landing leaves the open project in place.
    EXPECT_EQ(m.snapshot()->name, name);
}

TEST_F(StudioRootSheetsTest, SplitRefusalsAndTheirAlerts) {
    const std::string song = world.dir.filePath("Night Drive.wav").toStdString();
    SheetsHeldSeparator held;
    backend::BackendViewModel standIn;
    // Each case fails at a different point on the way from the chooser to the separator. The one
    // that gets as far as running uses standIn, so `held` must not be asked at all.
    struct Case {
        const char* what;
        backend::StemSeparating* separator;
        bool chooser;       // the window installs its chooser (the studio appeared)
        bool snapshot;      // a project is open when asked
        bool answers;       // the chooser names a song
        std::string error;  // what the alert says; empty: no alert
    } cases[] = {
        {"no chooser", &held, false, false, true, kSheetsNoChooser},
        {"chooser cancelled", &held, true, true, false, ""},
        {"no back end", nullptr, true, true, true, kSheetsNoBackEnd},
        {"no project", &held, true, false, true, kSheetsNoProject},
        {"the shell's bridge before its back end runs", &standIn, true, true, true,
         "Python backend is not running."},
    };
    for (const Case& c : cases) {
        // A fresh world per case, so no alert, project or chooser carries over. The presenter is
        // made after it and so goes before it.
        RootWorld local;
        local.coordinator.stemSeparator = c.separator;
        auto seams = local.seams();
        const bool answers = c.answers;
        seams.songChooser = [answers, song]() -> std::optional<std::filesystem::path> {
            if (!answers) return std::nullopt;
            return std::filesystem::path(song);
        };
        auto p = std::make_unique<StudioRootPresenter>(std::move(seams));
        p->model().dataFolder = [&] {
            return std::filesystem::path(local.dir.path().toStdString());
        };
        p->setCoordinator(&local.coordinator);
        // Without this no chooser is installed, and the split is refused although the seams
        // contain one.
        if (c.chooser) p->setShown(true);
        if (c.snapshot)
            ASSERT_TRUE(
                turn_until(local.scheduler, [&] { return p->model().snapshot().has_value(); }));
        else
            ASSERT_FALSE(p->model().snapshot()) << c.what;
        QSignalSpy runs(&p->model(), &StudioViewModel::separatingChanged);
        p->chooseSongAndSeparate();
        // For a refusal this holds at once; the case with the bridge needs turns until its error
        // comes back.
        ASSERT_TRUE(turn_until(local.scheduler, [&] { return !p->separating(); }));
        EXPECT_EQ(p->separationError().toStdString(), c.error) << c.what;
        // Only the bridge's split ran (overlay on, then off); refusals and a
        // cancelled chooser never show the overlay.
        EXPECT_EQ(runs.count(), c.separator == &standIn ? 2 : 0) << c.what;
        EXPECT_EQ(p->separationStatus(), kSheetsExplanation) << c.what;
        p->dismissSeparationError();
        EXPECT_TRUE(p->separationError().isEmpty()) << c.what;
        EXPECT_FALSE(p->model().separationError()) << c.what;
    }
    EXPECT_TRUE(held.asked.empty());
}

TEST_F(StudioRootSheetsTest, ASecondSplitIsRefusedWhileOneRunsAndAFailureEndsTheRunInOneUpdate) {
    SheetsHeldSeparator held;
    world.coordinator.stemSeparator = &held;
    auto seams = world.seams();
    seams.songChooser = [&]() -> std::optional<std::filesystem::path> {
        return std::filesystem::path(world.dir.filePath("song.wav").toStdString());
    };
    make(std::move(seams));
    presenter->model().dataFolder = [&] {
        return std::filesystem::path(world.dir.path().toStdString());
    };
    appearWithSnapshot();
    presenter->chooseSongAndSeparate();
    ASSERT_TRUE(presenter->separating());
    EXPECT_TRUE(presenter->separationError().isEmpty());
    EXPECT_EQ(presenter->separationStatus(), kSheetsExplanation);
    // Refused while the first split runs: the alert text is set, the overlay stays, and the
    // separator sees one request in total.
    presenter->chooseSongAndSeparate();
    EXPECT_TRUE(presenter->separating());
    EXPECT_EQ(presenter->separationError().toStdString(), kSheetsAlreadySplitting);
    presenter->dismissSeparationError();
    EXPECT_TRUE(presenter->separating());
    EXPECT_EQ(held.asked.size(), 1u);
    // The error is there when the overlay goes.
    std::vector<std::pair<bool, QString>> updates;
    QObject::connect(presenter.get(), &StudioRootPresenter::separationChanged, presenter.get(),
                     [&] {
                         // Keeps both values as a listener sees them at each signal, so the first
                         // update with the overlay off can be examined later. If the error came
                         // one signal afterwards, that entry would hold an empty text.
                         updates.push_back({presenter->separating(), presenter->separationError()});
                     });
    // A success without parts, not an error value; the root view turns it into its own sentence.
    held.answer(backend::StemExportResult{});
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return !presenter->separating(); }));
    ASSERT_FALSE(updates.empty());
    const auto ended =
        std::find_if(updates.begin(), updates.end(), [](const auto& u) { return !u.first; });
    ASSERT_NE(ended, updates.end());
    EXPECT_EQ(ended->second.toStdString(), kSheetsNoParts);
}

TEST_F(StudioRootSheetsTest, TheInstrumentSheetFollowsTheTrackID) {
    make();
    appearWithSnapshot();
    StudioViewModel& m = presenter->model();
    EXPECT_FALSE(presenter->instrumentSheetShown());
    engine_client::Uuid track;
    // An id made up here and not taken from a track: the sheet follows the id alone.
    track.bytes[3] = 9;
    m.setInstrumentPanelTrackID(track);
    EXPECT_TRUE(presenter->instrumentSheetShown());
    EXPECT_EQ(presenter->instrumentTrackID().toStdString(), track.text());
    // Writing true changes nothing; false empties the id.
    presenter->setInstrumentSheetShown(true);
    EXPECT_EQ(m.instrumentPanelTrackID(), track);
    presenter->setInstrumentSheetShown(false);
    EXPECT_FALSE(m.instrumentPanelTrackID());
    // Without an id there is no track to show, so writing true cannot open the sheet by itself.
    presenter->setInstrumentSheetShown(true);
    EXPECT_FALSE(m.instrumentPanelTrackID());
}

TEST_F(StudioRootSheetsTest, EveryExportPresentationStartsAfresh) {
    make();
    appearWithSnapshot();
    EXPECT_EQ(presenter->exportDialog(), nullptr);
    presenter->setExportSheetShown(true);
    // A QPointer turns null when its object is deleted, which the last line uses to see that the
    // old dialog is gone.
    QPointer<StudioExportDialog> first = presenter->exportDialog();
    ASSERT_TRUE(first);
    // Both values are moved off their defaults, master and streaming, so a dialog that was used
    // again would be noticed.
    first->setScope(StudioExportScope::stems);
    first->setLoudness(StudioLoudnessTarget::club);
    presenter->setExportSheetShown(false);
    // Kept while the sheet closes, replaced at the next presentation.
    EXPECT_EQ(presenter->exportDialog(), first.data());
    presenter->setExportSheetShown(true);
    StudioExportDialog* second = presenter->exportDialog();
    ASSERT_TRUE(second);
    // Comparing the addresses means something because the first dialog still exists here; its
    // deletion is merely posted.
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->scope(), StudioExportScope::master);
    EXPECT_EQ(second->loudness(), StudioLoudnessTarget::streaming);
    // Carries out the posted deletions now, as no event loop runs in this test to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
}

}  // namespace
}  // namespace velkor::studio
