// The session editor's presenter over the real store and engine on the
// virtual clock: the summaries, history and footer, the ruler and the seek
// slider, the master gain, the transport, the name field and the keyed lanes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QSignalSpy>

#include "stem_views_rig.hpp"
#include "velkor/stem_sessions/views/stem_session_editor_presenter.hpp"

namespace velkor::stem_sessions::views {
namespace {

using views_testing::StemViewsRig;

struct EditorFixture : ::testing::Test {
    StemViewsRig rig;
    StemSessionEditorPresenter editor;
    QUuid shown;

    EditorFixture() {
        editor.setEngine(rig.engine.get());
        editor.setStore(rig.store.get());
        editor.setUndoManager(&rig.undo);
        editor.setRulerWidth(400);
        // The Stems tab hands the editor the stored document after each change.
        QObject::connect(rig.store.get(), &store::StemSessionStore::sessionsChanged, [this] {
            if (auto d = rig.store->session(shown))
                editor.setDocument(StemSessionDocumentValue(*d));
        });
    }
    void show(const store::StemSessionDocument& d) {
        shown = d.id;
        editor.setDocument(StemSessionDocumentValue(d));
    }
    store::StemSessionDocument stored() const { return rig.current(shown); }
};

store::StemOriginOp op(int minute, const QString& action, const QString& detail = {}) {
    return {QUuid::createUuid(), QDateTime(QDate(2026, 3, 14), QTime(9, minute), Qt::UTC), action,
            detail};
}

TEST(EditorFaces, TheOriginTextReadsTheFirstHistoryEntry) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(StemSessionEditorPresenter::originText({}), "Stem session");
    EXPECT_EQ(
        StemSessionEditorPresenter::originText({op(1, "created-from-extract"), op(2, "bounce")}),
        "Created from extracted stems");
    EXPECT_EQ(
        StemSessionEditorPresenter::originText({op(1, "created"), op(2, "created-from-extract")}),
        "Created Mar 14, 2026");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(StemSessionEditorPresenter::originText({op(1, "created")}), "Created 14. März 2026");
    QLocale::setDefault(before);
}

TEST(EditorFaces, ThePartsSummaryNamesEachKindOnceInOrder) {
    auto stem = [](const QString& name, const QString& file) {
        store::SessionStem s;
        s.id = QUuid::createUuid();
        s.displayName = name;
        s.fileName = file;
        return s;
    };
    StemSessionEditorPresenter editor;
    store::StemSessionDocument d;
    d.id = QUuid::createUuid();
    d.stems = {stem("Lead Vocal", "S/a.wav"), stem("Backing Vocals", "S/b.wav"),
               stem("Thing", "S/c.wav")};
    editor.setDocument(StemSessionDocumentValue(d));
    EXPECT_EQ(editor.partsSummary(), "Vocals, Audio");
    d.stems.push_back(stem("Kit", "S/drums.wav"));
    d.stems.push_back(stem("Take", "S/vox_take.wav"));
    editor.setDocument(StemSessionDocumentValue(d));
    EXPECT_EQ(editor.partsSummary(), "Vocals, Audio, Drums");
    d.stems.clear();
    editor.setDocument(StemSessionDocumentValue(d));
    EXPECT_EQ(editor.partsSummary(), "");
}

TEST(EditorFaces, TheHistoryListsTheFiftyNewestFirstAndCountsThemAll) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    StemSessionEditorPresenter editor;
    store::StemSessionDocument d;
    d.id = QUuid::createUuid();
    for (int i = 0; i < 60; ++i)
        d.originOps.push_back(op(i % 60, "edit", QString("step %1").arg(i)));
    editor.setDocument(StemSessionDocumentValue(d));
    EXPECT_EQ(editor.historyTitle(), "Session History (60)");
    const auto& rows = editor.historyModel().rows();
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front().detail, "step 59");
    EXPECT_EQ(rows.back().detail, "step 10");
    EXPECT_TRUE(rows.front().timeText.startsWith("Mar 14, 2026"))
        << rows.front().timeText.toStdString();
    EXPECT_EQ(editor.history()->data(editor.history()->index(0), StemHistoryListModel::DetailRole),
              "step 59");

    // A new entry moves in at the top; the oldest shown goes; nothing is reset.
    QSignalSpy resets(editor.history(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(editor.history(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(editor.history(), &QAbstractItemModel::rowsRemoved);
    d.originOps.push_back(op(30, "edit", "step 60"));
    editor.setDocument(StemSessionDocumentValue(d));
    EXPECT_EQ(editor.historyTitle(), "Session History (61)");
    EXPECT_EQ(rows.front().detail, "step 60");
    EXPECT_EQ(rows.back().detail, "step 11");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    QLocale::setDefault(before);
}

TEST_F(EditorFixture, TheFooterCountsStemsAndTheButtonsNeedLoadedStems) {
    show(rig.store->createSession("Empty"));
    EXPECT_EQ(editor.stemCountText(), "0 stems");
    EXPECT_FALSE(editor.hasStems());
    EXPECT_FALSE(editor.bounceEnabled());
    EXPECT_FALSE(editor.transportEnabled());

    show(rig.session({{"Vocals", 1}}));
    EXPECT_EQ(editor.stemCountText(), "1 stem");
    EXPECT_TRUE(editor.bounceEnabled());
    EXPECT_TRUE(editor.transportEnabled());

    show(rig.session({{"Vocals", -1}, {"Drums", -1}, {"Bass", -1}}));
    EXPECT_EQ(editor.stemCountText(), "3 stems");
    EXPECT_TRUE(editor.hasStems());
    EXPECT_FALSE(editor.bounceEnabled()) << "none of them loaded";
    EXPECT_TRUE(editor.transportEnabled());

    QSignalSpy opened(&editor, &StemSessionEditorPresenter::openInStudioRequested);
    editor.openAllInStudio();
    ASSERT_EQ(opened.count(), 1);
    const auto all = opened.at(0).at(0).value<SessionStemListValue>();
    ASSERT_EQ(all.stems.size(), 3u);
    EXPECT_EQ(all.stems[2].displayName, "Bass");
    editor.openStemInStudio(store::uuidText(stored().stems[1].id));
    ASSERT_EQ(opened.count(), 2);
    const auto one = opened.at(1).at(0).value<SessionStemListValue>();
    ASSERT_EQ(one.stems.size(), 1u);
    EXPECT_EQ(one.stems[0].displayName, "Drums");
}

TEST_F(EditorFixture, TheRulerSeeksOnceOnReleaseAndHoldsToTheSession) {
    show(rig.session({{"Vocals", 40}}));
    ASSERT_DOUBLE_EQ(rig.engine->duration(), 40);
    QVariantList ticks = editor.rulerTicks();
    ASSERT_EQ(ticks.size(), 9);
    EXPECT_EQ(ticks.front().value<StemRulerTick>().label, "0:00");
    EXPECT_EQ(ticks.back().value<StemRulerTick>().label, "0:40");
    EXPECT_DOUBLE_EQ(ticks.back().value<StemRulerTick>().x, 400 - 26);
    EXPECT_DOUBLE_EQ(ticks[4].value<StemRulerTick>().x, 200);
    EXPECT_TRUE(editor.rulerHasPlayhead());

    QSignalSpy moves(rig.engine.get(), &engine::StemEngine::currentTimeChanged);
    editor.rulerMoved(100);
    editor.rulerMoved(400);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 40);
    EXPECT_EQ(editor.positionText(), "0:40.00 / 0:40.00");
    EXPECT_DOUBLE_EQ(editor.rulerPlayheadX(), 400);
    editor.rulerReleased();
    EXPECT_EQ(moves.count(), 1);
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 40) << "the right end is exactly the duration";
    editor.rulerMoved(900);
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 40);
    editor.rulerMoved(-50);
    EXPECT_DOUBLE_EQ(editor.playheadTime(), 0);
    editor.rulerReleased();
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 0);
    // A click without movement seeks.
    editor.rulerMoved(50);
    editor.rulerReleased();
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 5);

    // While bouncing a click neither seeks nor moves the readout.
    auto bounce = rig.engine->bounce(QUrl::fromLocalFile(rig.dir.filePath("b.wav")), stored());
    ASSERT_TRUE(editor.isBouncing());
    EXPECT_FALSE(editor.transportEnabled());
    const QString readout = editor.positionText();
    editor.rulerMoved(300);
    EXPECT_EQ(editor.positionText(), readout);
    editor.rulerReleased();
    while (!bounce.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 5);

    // A wider slot lays the ticks out again.
    editor.setRulerWidth(800);
    EXPECT_DOUBLE_EQ(editor.rulerTicks()[4].value<StemRulerTick>().x, 400);

    // Nothing loaded: no ticks, no playhead, drags ignored.
    rig.engine->unload();
    EXPECT_TRUE(editor.rulerTicks().isEmpty());
    EXPECT_FALSE(editor.rulerHasPlayhead());
    editor.rulerMoved(100);
    EXPECT_FALSE(editor.seekState()->isSeeking());
}

TEST_F(EditorFixture, TheSeekSliderMovesOnlyTheShownTimeUntilReleased) {
    show(rig.session({{"Vocals", 20}}));
    QSignalSpy moves(rig.engine.get(), &engine::StemEngine::currentTimeChanged);
    editor.seekSliderMoved(5);
    editor.seekSliderMoved(12.5);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 0);
    EXPECT_DOUBLE_EQ(editor.seekValue(), 12.5);
    EXPECT_EQ(editor.positionText(), "0:12.50 / 0:20.00");
    editor.seekSliderReleased();
    EXPECT_EQ(moves.count(), 1);
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 12.5);
    EXPECT_DOUBLE_EQ(editor.seekTo(), 20);

    // The slider's value: the drag's, else the engine's time held to the end.
    struct Case {
        bool seeking;
        double position, current, duration, value;
    };
    for (const Case& c : std::vector<Case>{{false, 3, 25, 20, 20},
                                           {false, 3, 7, 20, 7},
                                           {true, 3, 25, 20, 3},
                                           {false, 0, 0, 0, 0}})
        EXPECT_DOUBLE_EQ(StemSessionEditorPresenter::seekSliderValue(c.seeking, c.position,
                                                                     c.current, c.duration),
                         c.value);

    // Nothing loaded: a range of a millisecond and zero readouts.
    rig.engine->unload();
    EXPECT_DOUBLE_EQ(editor.seekTo(), 0.001);
    EXPECT_EQ(editor.positionText(), "0:00.00 / 0:00.00");
    EXPECT_EQ(editor.durationText(), "0:00.00");
}

TEST_F(EditorFixture, AMasterDragRampsTheEngineAndStoresOnceOnRelease) {
    show(rig.session({{"Vocals", 30}}));
    StemMixGraph& graph = const_cast<StemMixGraph&>(*rig.engine->graph());
    rig.engine->play();
    ASSERT_TRUE(rig.engine->isPlaying());
    QSignalSpy writes(rig.store.get(), &store::StemSessionStore::sessionsChanged);
    editor.masterMoved(-12);
    EXPECT_EQ(editor.masterGainText(), "-12.0 dB");
    // The master moves in 5 ms steps on the clock, not at once.
    std::vector<float> steps{graph.masterGainDB().load()};
    for (int i = 0; i < 6; ++i) {
        rig.scheduler.advance(0.005);
        steps.push_back(graph.masterGainDB().load());
    }
    EXPECT_GT(steps[0], -12.0f) << "not at once";
    EXPECT_GT(steps[1], steps[2]);
    EXPECT_GT(steps[2], -12.0f);
    EXPECT_FLOAT_EQ(steps.back(), -12.0f);
    EXPECT_EQ(writes.count(), 0);

    editor.masterMoved(-60);
    EXPECT_EQ(editor.masterGainText(), "-∞ dB");
    EXPECT_TRUE(editor.masterDragging());
    editor.masterReleased();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_FALSE(editor.masterDragging());
    EXPECT_EQ(stored().masterGainDB, -60);
    EXPECT_EQ(editor.masterGainText(), "-∞ dB");
    rig.undo.undo();
    EXPECT_EQ(stored().masterGainDB, 0) << "one drag, one step";
    EXPECT_FALSE(rig.undo.canUndo());
    rig.undo.redo();

    // A press and release without movement stores nothing.
    editor.masterReleased();
    EXPECT_EQ(writes.count(), 3);

    // The readout's double click stores 0 dB whatever was stored.
    editor.resetMaster();
    EXPECT_EQ(stored().masterGainDB, 0);
    EXPECT_EQ(editor.shownMasterGainDB(), 0);
    EXPECT_EQ(editor.masterGainText(), "0.0 dB");
    rig.engine->stopTransport(true);
}

TEST_F(EditorFixture, TheTransportPlaysPausesStopsAndReturns) {
    show(rig.session({{"Vocals", 10}}));
    editor.seekSliderMoved(4);
    editor.seekSliderReleased();
    editor.play();
    EXPECT_TRUE(editor.isPlaying());
    editor.pause();
    EXPECT_FALSE(editor.isPlaying());
    EXPECT_NEAR(rig.engine->currentTime(), 4, 0.2);
    editor.play();
    editor.stop();
    EXPECT_FALSE(editor.isPlaying());
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 0) << "stop rewinds";
    editor.seekSliderMoved(6);
    editor.seekSliderReleased();
    editor.returnToStart();
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 0);

    for (auto [progress, text] : std::vector<std::pair<double, QString>>{
             {0, "0%"}, {0.425, "42%"}, {0.999, "99%"}, {1, "100%"}})
        EXPECT_EQ(StemSessionEditorPresenter::bouncePercent(progress), text);

    QSignalSpy bounceAsked(&editor, &StemSessionEditorPresenter::bounceRequested);
    QSignalSpy addAsked(&editor, &StemSessionEditorPresenter::addStemsRequested);
    editor.bounce();
    editor.addStems();
    EXPECT_EQ(bounceAsked.count(), 1);
    EXPECT_EQ(addAsked.count(), 1);
}

TEST_F(EditorFixture, TheNameFieldFollowsTheStoredNameAndTheShownSession) {
    const store::StemSessionDocument first = rig.session({{"Vocals", 1}}, "First");
    const store::StemSessionDocument second = rig.session({{"Drums", 1}}, "Second");
    show(first);
    EXPECT_EQ(editor.editedName(), "First");
    editor.setEditedName("   ");
    editor.submitName();
    EXPECT_EQ(stored().name, "First");
    EXPECT_EQ(editor.editedName(), "   ");
    editor.setEditedName("Renamed");
    editor.submitName();
    EXPECT_EQ(stored().name, "Renamed");
    rig.undo.undo();
    EXPECT_EQ(editor.editedName(), "First") << "a rename through the store refills it";

    editor.setShowHistory(true);
    editor.setEditedName("half typ");
    show(rig.current(second.id));
    EXPECT_EQ(editor.editedName(), "Second");
    EXPECT_TRUE(editor.showHistory()) << "kept across sessions";
}

TEST_F(EditorFixture, LanesAreKeyedByStemAndNeverReset) {
    show(rig.session({{"Vocals", 1}, {"Drums", 1}}));
    const QAbstractListModel* lanes = editor.lanes();
    ASSERT_EQ(lanes->rowCount(), 2);
    QSignalSpy resets(lanes, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(lanes, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(lanes, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(lanes, &QAbstractItemModel::dataChanged);

    const auto added =
        rig.store->addStems({rig.tone("Bass", 1)}, shown, std::nullopt, std::nullopt, &rig.undo);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(lanes->rowCount(), 3);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 2);
    EXPECT_EQ(changed.count(), 0) << "the other lanes untouched";

    rig.store->setStemMuted(stored().stems[0].id, shown, true, &rig.undo);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);

    rig.store->removeStems({stored().stems[1].id}, shown, &rig.undo);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    ASSERT_EQ(lanes->rowCount(), 2);
    EXPECT_EQ(lanes->data(lanes->index(1), StemLaneListModel::StemRole)
                  .value<SessionStemValue>()
                  .displayName(),
              "Bass");
    rig.undo.undo();
    EXPECT_EQ(lanes->rowCount(), 3);
    EXPECT_EQ(lanes->data(lanes->index(1), StemLaneListModel::StemIdRole).toString(),
              store::uuidText(stored().stems[1].id));
    EXPECT_EQ(resets.count(), 0);

    // The lanes learn which stems the engine could not load.
    QFile::remove(rig.store->stemFilePath(stored().stems[2]));
    rig.load(shown);
    EXPECT_TRUE(lanes->data(lanes->index(2), StemLaneListModel::MissingRole).toBool());
    EXPECT_FALSE(lanes->data(lanes->index(0), StemLaneListModel::MissingRole).toBool());
}

}  // namespace
}  // namespace velkor::stem_sessions::views
