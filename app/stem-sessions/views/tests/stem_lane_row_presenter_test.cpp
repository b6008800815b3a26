// The lane row's presenter over the real store and engine: solo plans as one
// undo step, the dimmed row, level and pan drags that preview and then write
// once, the readouts, the provenance hint, kinds and colours, names, the
// shared seek drag, the waveform's share of the lane and a missing stem.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include "stem_views_rig.hpp"
#include "velkor/stem_sessions/views/stem_lane_row_presenter.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::stem_sessions::views {
namespace {

using views_testing::StemViewsRig;

// Holds what the rows of one session share: the rig with its store, engine and undo manager, the
// seek state, and the session as last read. Rows keep raw pointers to these, so they live in the
// test bodies and go before the fixture does. A test must assign doc before it calls row().
struct LaneRowFixture : ::testing::Test {
    StemViewsRig rig;
    StemSeekState seek;
    store::StemSessionDocument doc;

    // A row over stem `index` of the session, fed as the editor feeds it.
    std::unique_ptr<StemLaneRowPresenter> row(size_t index) {
        auto p = std::make_unique<StemLaneRowPresenter>();
        p->setStore(rig.store.get());
        p->setEngine(rig.engine.get());
        p->setUndoManager(&rig.undo);
        p->setSeekState(&seek);
        p->setSessionID(doc.id);
        feed(*p, index);
        return p;
    }
    // Rereads the session and hands the row its stem, the whole list and the solo flag, plus the
    // missing state, which comes from the engine and not the store. The fixture pushes nothing to
    // a row by itself, so tests call this after an edit and before checking what the row shows of
    // it.
    void feed(StemLaneRowPresenter& p, size_t index) {
        doc = rig.current(doc.id);
        p.setStem(SessionStemValue(doc.stems[index]));
        p.setAllStems(SessionStemListValue(doc.stems));
        p.setAnySolo(store::StemMix::hasSolo(doc.stems));
        p.setMissing(rig.engine->missingStemIDs().contains(doc.stems[index].id));
    }
    // Asks the store, not a presenter, so it shows what was really written.
    bool soloed(size_t index) { return rig.current(doc.id).stems[index].solo; }
};

TEST_F(LaneRowFixture, SoloClicksChangeTheSessionAsOneNamedUndoStep) {
    doc = rig.session({{"Vocals", 1}, {"Drums", 1}, {"Bass", 1}});
    auto vocals = row(0), drums = row(1);

    // A plain click with another soloed: this one alone.
    drums->solo(false);
    // Both rows need the new solo state before the next click, because what a click does depends
    // on which stems are already soloed.
    feed(*vocals, 0);
    feed(*drums, 1);
    ASSERT_TRUE(soloed(1));
    vocals->solo(false);
    EXPECT_TRUE(soloed(0));
    EXPECT_FALSE(soloed(1));
    // The step is named after the clicked stem, although it also clears Drums.
    EXPECT_EQ(rig.undo.undoActionName(), "Solo Vocals");
    rig.undo.undo();
    EXPECT_FALSE(soloed(0)) << "one step undoes both changes";
    EXPECT_TRUE(soloed(1));
    // Brings back Vocals as the only soloed stem, the starting point of the next click.
    rig.undo.redo();

    // A plain click on the only soloed stem clears it.
    feed(*vocals, 0);
    vocals->solo(false);
    EXPECT_FALSE(soloed(0));
    EXPECT_EQ(rig.undo.undoActionName(), "Unsolo Vocals");

    // Alt adds a second stem to the solo.
    feed(*vocals, 0);
    // The solo was just cleared, so this click sets Vocals alone again, ready for Drums to join
    // it.
    vocals->solo(false);
    feed(*drums, 1);
    // The argument true is the Alt click: it adds Drums and leaves the solo on Vocals in place.
    drums->solo(true);
    EXPECT_TRUE(soloed(0));
    EXPECT_TRUE(soloed(1));
    EXPECT_EQ(rig.undo.undoActionName(), "Solo Drums");
    EXPECT_FALSE(soloed(2));
}

TEST_F(LaneRowFixture, ARowSilencedByAnothersSoloIsDimmed) {
    doc = rig.session({{"Vocals", 1}, {"Drums", 1}});
    auto vocals = row(0), drums = row(1);
    // Everything dimming affects, gathered so that one call compares a whole row.
    struct Look {
        bool muted;
        double background, bar, kind, readout;
    };
    auto look = [](const StemLaneRowPresenter& p) {
        return Look{p.effectivelyMuted(), p.backgroundOpacity(), p.colorBarOpacity(),
                    p.kindOpacity(), p.readoutOpacity()};
    };
    auto expectLook = [](const Look& got, const Look& want, const char* what) {
        EXPECT_EQ(got.muted, want.muted) << what;
        EXPECT_DOUBLE_EQ(got.background, want.background) << what;
        EXPECT_DOUBLE_EQ(got.bar, want.bar) << what;
        EXPECT_DOUBLE_EQ(got.kind, want.kind) << what;
        EXPECT_DOUBLE_EQ(got.readout, want.readout) << what;
    };
    expectLook(look(*drums), {false, 0.08, 1.0, 0.95, 1.0}, "nothing soloed");
    // Counts change signals from here on, leaving out those raised while the row was first set up.
    QSignalSpy faces(drums.get(), &StemLaneRowPresenter::facesChanged);
    vocals->solo(false);
    feed(*drums, 1);
    feed(*vocals, 0);
    expectLook(look(*drums), {true, 0.04, 0.35, 0.5, 0.5}, "another soloed");
    expectLook(look(*vocals), {false, 0.08, 1.0, 0.95, 1.0}, "the soloed one");
    // A feed calls four setters, yet the row announces its new look once.
    EXPECT_EQ(faces.count(), 1);
    // The same inputs again change nothing.
    feed(*drums, 1);
    EXPECT_EQ(faces.count(), 1);
    // Muting is independent of solo and dims too.
    vocals->toggleMute();
    feed(*vocals, 0);
    // Muting leaves the solo flag set. The row is dimmed all the same, because its own mute
    // outweighs its solo.
    EXPECT_TRUE(rig.current(doc.id).stems[0].solo);
    expectLook(look(*vocals), {true, 0.04, 0.35, 0.5, 0.5}, "soloed but muted");
    // Names and help ids describe what the next click will do, so they follow the row's own flags.
    EXPECT_EQ(vocals->muteAccessibleName(), "Unmute Vocals");
    EXPECT_EQ(vocals->muteHelpId(), "stems.mute.off");
    EXPECT_EQ(vocals->soloAccessibleName(), "Stop soloing Vocals");
    EXPECT_EQ(vocals->soloHelpId(), "stems.solo.off");
    EXPECT_EQ(drums->soloAccessibleName(), "Hear only Drums");
    // Drums is silenced by the solo on Vocals, but its own mute is off, so its button still offers
    // to silence it.
    EXPECT_EQ(drums->muteAccessibleName(), "Silence Drums");
    EXPECT_EQ(drums->soloHelpId(), "stems.solo");
    EXPECT_EQ(drums->muteHelpId(), "stems.mute");
}

TEST_F(LaneRowFixture, ALevelDragPreviewsInTheEngineAndWritesOnceOnRelease) {
    doc = rig.session({{"Vocals", 1}, {"Drums", 1}});
    auto vocals = row(0);
    // Each signal stands for one store change, so the counts below show when a drag really writes.
    QSignalSpy writes(rig.store.get(), &store::StemSessionStore::sessionsChanged);
    // The cast gives the test access to stem(), through which it only reads the previewed values.
    StemMixGraph& graph = const_cast<StemMixGraph&>(*rig.engine->graph());
    vocals->gainMoved(-2.5);
    vocals->gainMoved(-6);
    EXPECT_EQ(writes.count(), 0) << "nothing stored while dragging";
    EXPECT_EQ(vocals->dragGainDB(), -6);
    EXPECT_EQ(vocals->gainText(), "-6.0 dB");
    EXPECT_EQ(vocals->shownGainDB(), -6);
    EXPECT_FLOAT_EQ(graph.stem(0).gainDB, -6.0f) << "previewed in the engine";
    // The store still holds 0 while the engine already plays at -6: the preview goes past the
    // store.
    EXPECT_EQ(rig.current(doc.id).stems[0].gainDB, 0);
    vocals->gainReleased();
    EXPECT_EQ(writes.count(), 1);
    // With the drag value gone, the readout falls back on the stored gain.
    EXPECT_EQ(vocals->dragGainDB(), std::nullopt);
    EXPECT_EQ(rig.current(doc.id).stems[0].gainDB, -6);
    feed(*vocals, 0);
    EXPECT_EQ(vocals->gainText(), "-6.0 dB");
    EXPECT_TRUE(rig.undo.canUndo());
    rig.undo.undo();
    // Both moves, to -2.5 and to -6, belong to the same step, so one undo goes straight back to 0
    // and leaves nothing further to undo.
    EXPECT_EQ(rig.current(doc.id).stems[0].gainDB, 0) << "one drag, one step";
    EXPECT_FALSE(rig.undo.canUndo());
    // A release with no movement stores nothing.
    vocals->gainReleased();
    // The two writes are the release and the undo; the idle release added none.
    EXPECT_EQ(writes.count(), 2);

    // The bottom of the range reads as silence.
    vocals->gainMoved(-60);
    EXPECT_EQ(vocals->gainText(), "-∞ dB");
    vocals->gainReleased();
    feed(*vocals, 0);
    // The text is the same from the stored value as it was from the drag.
    EXPECT_EQ(vocals->gainText(), "-∞ dB");

    // Pan the same way.
    const int before = writes.count();
    vocals->panMoved(-0.1);
    vocals->panMoved(-0.25);
    // Negative pan is left, shown in hundredths: -0.25 reads L25.
    EXPECT_EQ(vocals->panText(), "L25");
    EXPECT_FLOAT_EQ(graph.stem(0).pan, -0.25f);
    EXPECT_EQ(writes.count(), before);
    vocals->panReleased();
    EXPECT_EQ(writes.count(), before + 1);
    EXPECT_EQ(rig.current(doc.id).stems[0].pan, -0.25);
    feed(*vocals, 0);

    // The readouts' double clicks (and the menu) put level and pan back.
    vocals->resetGain();
    vocals->centrePan();
    feed(*vocals, 0);
    EXPECT_EQ(rig.current(doc.id).stems[0].gainDB, 0);
    EXPECT_EQ(rig.current(doc.id).stems[0].pan, 0);
    EXPECT_EQ(vocals->gainText(), "0.0 dB");
    EXPECT_EQ(vocals->panText(), "C");
}

TEST_F(LaneRowFixture, TheMenuOpensRemovesAndResetsThroughTheStore) {
    doc = rig.session({{"Vocals", 1}, {"Drums", 1}});
    auto drums = row(1);
    QSignalSpy opened(drums.get(), &StemLaneRowPresenter::openInStudioRequested);
    // Opening in the studio is only a request: the presenter emits a signal and the listener does
    // the rest.
    drums->openInStudio();
    EXPECT_EQ(opened.count(), 1);
    // The stored gain is moved off 0 first, or the reset would have nothing to prove. The row is
    // not fed in between, so the reset must reach the store even though the stem last handed to
    // the row still had gain 0.
    drums->gainMoved(4);
    drums->gainReleased();
    drums->resetGain();
    EXPECT_EQ(rig.current(doc.id).stems[1].gainDB, 0);
    drums->panMoved(1);
    drums->panReleased();
    drums->centrePan();
    EXPECT_EQ(rig.current(doc.id).stems[1].pan, 0);
    drums->remove();
    // Fatal on failure, because the next line reads index 0, where Vocals must now stand alone.
    ASSERT_EQ(rig.current(doc.id).stems.size(), 1u);
    EXPECT_EQ(rig.current(doc.id).stems[0].displayName, "Vocals");
    rig.undo.undo();
    EXPECT_EQ(rig.current(doc.id).stems.size(), 2u) << "the removal is undoable";
}

TEST_F(LaneRowFixture, TheNameFieldKeepsWhatWasTypedUntilTheStoredNameChanges) {
    doc = rig.session({{"Vocals", 1}});
    auto vocals = row(0);
    EXPECT_EQ(vocals->editedName(), "Vocals") << "filled when first shown";
    // Empty and blank names are refused by the store's side of the edit but left in the field, so
    // the user's typing is not replaced under the cursor.
    for (const QString& typed : {QString(), QString("   ")}) {
        vocals->setEditedName(typed);
        vocals->submitName();
        feed(*vocals, 0);
        EXPECT_EQ(rig.current(doc.id).stems[0].displayName, "Vocals");
        EXPECT_EQ(vocals->editedName(), typed) << "the field keeps the text";
    }
    // A gain change is no reason to refill the field.
    vocals->setEditedName("Lead Vo");
    // These edits make the next feed bring a stem with a new gain and the same name. Refilling on
    // every new stem value would lose the unsaved text.
    vocals->resetGain();
    vocals->gainMoved(2);
    vocals->gainReleased();
    feed(*vocals, 0);
    EXPECT_EQ(vocals->editedName(), "Lead Vo");
    vocals->setEditedName("  Lead Vox ");
    // The surrounding spaces are trimmed on submit. The stored name then changes, and that is what
    // refills the field.
    vocals->submitName();
    feed(*vocals, 0);
    EXPECT_EQ(rig.current(doc.id).stems[0].displayName, "Lead Vox");
    EXPECT_EQ(vocals->editedName(), "Lead Vox") << "the stored, trimmed name";
    rig.undo.undo();
    feed(*vocals, 0);
    EXPECT_EQ(vocals->editedName(), "Vocals") << "an undo refills it";
}

TEST(LaneRowFaces, TheProvenanceHintNamesModelStyleAndSource) {
    library::GenerationParams full;
    full.model = "m1";
    full.style = "lofi";
    library::GenerationParams emptyModel;
    emptyModel.model = "";
    library::GenerationParams emptyStyle;
    emptyStyle.style = "";
    emptyStyle.model = "m2";
    // Each hint is built from optional parts, so the cases vary which of them are absent, empty or
    // filled.
    struct Case {
        std::optional<library::GenerationParams> params;
        std::optional<QUuid> source;
        QString hint;
    };
    const QUuid track = QUuid::createUuid();
    // An empty model still gets its line, "Model: ", while an empty style is left out. When no
    // line results at all, as with default parameters and no source, the hint falls back on the
    // display name.
    const std::vector<Case> table{
        {std::nullopt, std::nullopt, "Bass Line"},
        {full, track, "Model: m1\nStyle: lofi\nDerived from a library track"},
        {emptyModel, std::nullopt, "Model: "},
        {emptyStyle, std::nullopt, "Model: m2"},
        {library::GenerationParams{}, std::nullopt, "Bass Line"},
        {std::nullopt, track, "Derived from a library track"},
    };
    for (const Case& c : table) {
        // No store or engine is set: the hint needs nothing but the stem.
        StemLaneRowPresenter p;
        store::SessionStem s;
        s.id = QUuid::createUuid();
        s.displayName = "Bass Line";
        s.generationParams = c.params;
        s.sourceTrackId = c.source;
        p.setStem(SessionStemValue(s));
        EXPECT_EQ(p.provenanceHint(), c.hint);
        // This follows whether parameters exist, not whether they add a line, so it is true for
        // the default ones too.
        EXPECT_EQ(p.hasGenerationParams(), c.params.has_value());
    }
}

TEST(LaneRowFaces, TheKindComesFromTheDisplayNameBeforeTheFileName) {
    struct Case {
        QString displayName, fileName, label;
        const char* token;
    };
    // The file name counts only when the display name says nothing: "Lead Vocal" wins over
    // drums.wav, while "Take 3" gives way to it. "Guitar" is recognised and becomes Other, whereas
    // a stem with no hint in either name is Audio.
    const std::vector<Case> table{
        {"Lead Vocal", "X/drums.wav", "Vocals", "stemVocals"},
        {"Take 3", "X/drums.wav", "Drums", "stemDrums"},
        {"Synth Bass", "X/a.wav", "Bass", "stemBass"},
        {"Guitar", "X/a.wav", "Other", "stemOther"},
        {"Thing", "X/recording.wav", "Audio", "stemImported"},
    };
    for (const Case& c : table) {
        StemLaneRowPresenter p;
        store::SessionStem s;
        s.id = QUuid::createUuid();
        s.displayName = c.displayName;
        s.fileName = c.fileName;
        p.setStem(SessionStemValue(s));
        EXPECT_EQ(p.kindLabel(), c.label) << c.displayName.toStdString();
        EXPECT_EQ(p.laneColor(), theme::studio_token(c.token)) << c.displayName.toStdString();
    }
}

TEST_F(LaneRowFixture, ALaneClickSeeksTheWholeSessionOnceOnRelease) {
    doc = rig.session({{"Vocals", 200}, {"Drums", 100}});
    // The session lasts as long as its longest stem; the positions below are worked out from these
    // 200 seconds.
    ASSERT_DOUBLE_EQ(rig.engine->duration(), 200);
    auto vocals = row(0), drums = row(1);
    QSignalSpy moves(rig.engine.get(), &engine::StemEngine::currentTimeChanged);
    // x = 50 on a lane 200 wide is a quarter of the session, so 50 seconds.
    vocals->seekMoved(50, 200);
    EXPECT_TRUE(seek.isSeeking());
    EXPECT_DOUBLE_EQ(seek.seekPosition(), 50);
    EXPECT_EQ(moves.count(), 0) << "the engine is left alone while dragging";
    EXPECT_DOUBLE_EQ(drums->playheadFraction(), 0.25) << "every lane follows the drag";
    // The playhead is 50 / 200 of the lane, but Drums lasts 100 seconds, so half of its own
    // waveform has been played.
    EXPECT_DOUBLE_EQ(drums->progress(), 0.5);
    // Pointers beyond either end of the lane are held to the session's end and start.
    vocals->seekMoved(260, 200);
    EXPECT_DOUBLE_EQ(seek.seekPosition(), 200);
    vocals->seekMoved(-4, 200);
    EXPECT_DOUBLE_EQ(seek.seekPosition(), 0);
    vocals->seekMoved(50, 200);
    vocals->seekReleased();
    EXPECT_FALSE(seek.isSeeking());
    // Four moves went before this release, and the engine was moved just once, to the last
    // position.
    EXPECT_EQ(moves.count(), 1);
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 50);
    vocals->seekReleased();
    EXPECT_EQ(moves.count(), 1) << "a second release seeks nothing";

    // During a bounce the lane ignores the gesture.
    auto bounce =
        rig.engine->bounce(QUrl::fromLocalFile(rig.dir.filePath("b.wav")), rig.current(doc.id));
    ASSERT_TRUE(rig.engine->isBouncing());
    vocals->seekMoved(150, 200);
    // The move never started a drag, so the release after it has nothing to seek to.
    EXPECT_FALSE(seek.isSeeking());
    vocals->seekReleased();
    EXPECT_EQ(moves.count(), 1);
    // Events are pumped until the bounce finishes, so that work it posts to this thread can run.
    while (!bounce.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Neither the ignored gesture nor the bounce has left the playhead anywhere else.
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 50);
}

TEST_F(LaneRowFixture, AShortStemCoversItsShareOfTheLane) {
    // The stem given -100 is the one the engine reports as missing below.
    doc = rig.session({{"Vocals", 100}, {"Drums", 50}, {"Bass", -100}});
    auto vocals = row(0), drums = row(1), bass = row(2);
    EXPECT_DOUBLE_EQ(drums->widthFraction(), 0.5);
    EXPECT_DOUBLE_EQ(vocals->widthFraction(), 1);
    EXPECT_TRUE(drums->hasPlayhead());
    rig.engine->seek(50);
    // At 50 seconds Drums has reached its end, while Vocals is at 50 / 100.
    EXPECT_DOUBLE_EQ(drums->progress(), 1);
    EXPECT_DOUBLE_EQ(vocals->progress(), 0.5);
    EXPECT_DOUBLE_EQ(drums->playheadFraction(), 0.5);
    // Not loaded: across the whole lane, nothing played.
    EXPECT_TRUE(bass->missing());
    EXPECT_DOUBLE_EQ(bass->widthFraction(), 1);
    // The engine stands at 50, but a missing stem has no length to measure that against.
    EXPECT_DOUBLE_EQ(bass->progress(), 0);
    // Its previews do nothing; its mix edits still reach the store.
    bass->gainMoved(-3);
    // The release writes to the store without needing the stem to be loaded in the engine.
    bass->gainReleased();
    EXPECT_EQ(rig.current(doc.id).stems[2].gainDB, -3);
    // Nothing loaded at all: no playhead, the drag ignored.
    rig.engine->unload();
    // With no session length there is nowhere to place a playhead or map a pointer, so the move
    // below starts no drag.
    EXPECT_FALSE(vocals->hasPlayhead());
    vocals->seekMoved(10, 100);
    EXPECT_FALSE(seek.isSeeking());
}

TEST_F(LaneRowFixture, TheMeterReadsTheEnginesLevelsOfThisStem) {
    doc = rig.session({{"Vocals", 4}, {"Drums", 4}});
    auto vocals = row(0);
    EXPECT_EQ(vocals->levels().value("peak").toDouble(), 0);
    EXPECT_EQ(vocals->levels().value("rms").toDouble(), 0);
    QSignalSpy levels(vocals.get(), &StemLaneRowPresenter::levelsChanged);
    rig.engine->play();
    ASSERT_TRUE(rig.engine->isPlaying());
    // The silent output is pulled by hand, so the test decides when audio is rendered. The null
    // check stops the test if the rig uses another output.
    auto* out = dynamic_cast<foundation::SilentAudioOutput*>(&rig.engine->output());
    ASSERT_TRUE(out);
    // Pulled and published until the tone's RMS window shows on the meter
    // (the decoders fill their rings on their own threads: waited for, bounded).
    QElapsedTimer waited;
    waited.start();
    // The 60-second limit ends the wait if no level ever arrives; the checks after the loop then
    // fail instead of the test hanging.
    while (!(vocals->levels().value("rms").toDouble() > 0.01) && waited.elapsed() < 60000) {
        // Zero frames means the decoders have nothing ready yet, so the thread sleeps a moment to
        // let them run.
        if (out->render(400) == 0) QThread::msleep(1);
        // Steps the rig's scheduler by one transport interval, so that the engine's periodic work
        // publishes the levels just rendered.
        rig.scheduler.advance(engine::StemEngine::transportInterval);
        QCoreApplication::processEvents();
    }
    EXPECT_GT(vocals->levels().value("peak").toDouble(), 0.05);
    EXPECT_GT(vocals->levels().value("rms").toDouble(), 0.01);
    // How many updates arrive depends on decoder timing, so only a minimum can be required.
    EXPECT_GE(levels.count(), 1);
    rig.engine->stopTransport(true);
}

}  // namespace
}  // namespace velkor::stem_sessions::views
