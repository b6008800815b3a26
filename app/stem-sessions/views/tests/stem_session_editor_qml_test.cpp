// The session editor offscreen, every Qt warning a failure: with a session,
// an empty one, while bouncing and while playing; lanes that keep their own
// state while the session changes around them; the history; the help texts.
#include <gtest/gtest.h>

#include "stem_views_qml_rig.hpp"
#include "velkor/stem_sessions/views/stem_lane_row_presenter.hpp"
#include "velkor/stem_sessions/views/stem_session_editor_presenter.hpp"

namespace velkor::stem_sessions::views {
namespace {

using views_testing::stemSpinUntil;

// Fixture that puts one editor in a window over the rig's store, engine and undo manager. The
// window's counters stand in for the parent that would answer the editor's requests, and store
// changes come back to the view as a new document.
class EditorQml : public views_testing::StemViewsQml {
  protected:
    // Set before the window exists, because the sessionsChanged handler looks the session up by
    // it. Tests also use it as the id of the session to change.
    QUuid shown;
    // `opened` starts at -1, so a request carrying zero stems (0) can be told from no request at
    // all (-1).
    bool showEditor(const store::StemSessionDocument& d) {
        shown = d.id;
        const bool ok = show(
            "property int adds: 0\n property int bounces: 0\n property int opened: -1\n"
            "StemSessionEditorView { id: editorView; anchors.fill: parent\n"
            " document: win.doc; engine: win.stemEngine; store: win.stemStore\n"
            " undoManager: win.undo\n"
            " onAddStemsRequested: win.adds += 1\n onBounceRequested: win.bounces += 1\n"
            " onOpenInStudioRequested: (stems) => win.opened = stems.count }\n",
            {{"doc", QVariant::fromValue(StemSessionDocumentValue(d))}});
        // The view holds a document value, not a live session, so a change in the store reaches it
        // when this handler hands over the new value. The window is the connection's context,
        // which ends the connection with it. If the session is gone from the store, the last
        // document stays.
        if (ok)
            QObject::connect(rig.store.get(), &store::StemSessionStore::sessionsChanged,
                             window.get(), [this] {
                                 if (auto now = rig.store->session(shown)) setDocument(*now);
                             });
        return ok;
    }
    // Reads the presenter the QML view made for itself. The item is used without a check, so call
    // this after showEditor has succeeded.
    StemSessionEditorPresenter* presenter() {
        return item("stemSessionEditor")
            ->property("presenter")
            .value<StemSessionEditorPresenter*>();
    }
    QString text(const char* name) {
        QQuickItem* it = item(name);
        return it ? it->property("text").toString() : QString("<none>");
    }
    // False for an absent item as well as for a disabled one. isEnabled also counts disabled
    // ancestors, so a control inside a disabled group reads as disabled.
    bool shownAndEnabled(const char* name) {
        QQuickItem* it = item(name);
        return it && it->isEnabled();
    }
};

TEST_F(EditorQml, ASessionShowsItsLanesUnderTheRulerAndItsFooter) {
    const store::StemSessionDocument d =
        rig.session({{"Vocals", 30}, {"Drums", 30}, {"Thing", -30}});
    ASSERT_TRUE(showEditor(d));
    EXPECT_TRUE(item("breakout"));
    EXPECT_FALSE(item("emptyStemsPlaceholder"));
    EXPECT_EQ(items("stemLaneRow").size(), 3u);
    // Both ends carry a tick: 0, 5, 10, 15, 20, 25 and 30, which is 30 / 5 + 1 = 7.
    EXPECT_EQ(items("rulerTick").size(), 7u) << "0 to 30 s in 5 s";
    EXPECT_EQ(text("stemCount"), "3 stems");
    EXPECT_EQ(text("positionReadout"), "0:00.00 / 0:30.00");
    EXPECT_EQ(text("summaryItem0"), "Created from extracted stems");
    EXPECT_EQ(text("summaryItem2"), "0:30.00");
    // The stem named "Thing" is listed as "Audio", so this part of the summary does not simply
    // repeat the stems' names.
    EXPECT_EQ(text("summaryItem4"), "Vocals, Drums, Audio");
    EXPECT_EQ(text("sessionNameField"), "Session");
    EXPECT_TRUE(shownAndEnabled("playButton"));
    EXPECT_FALSE(item("pauseButton"));
    EXPECT_TRUE(shownAndEnabled("bounceButton"));
    EXPECT_FALSE(item("bounceProgress"));
    EXPECT_TRUE(shownAndEnabled("openAllButton"));
    EXPECT_EQ(text("masterGainText"), "0.0 dB");
    // The ruler lies over the lanes' waveforms.
    QQuickItem* ruler = item("ruler");
    QQuickItem* lane = item("waveformLane");
    // The two items may have different parents, so their left edges are compared in scene
    // coordinates, where 0 of one can be measured against 0 of the other.
    EXPECT_NEAR(ruler->mapToScene({0, 0}).x(), lane->mapToScene({0, 0}).x(), 1.0);
    EXPECT_NEAR(ruler->width(), lane->width(), 16.0) << "the lanes' scroll bar aside";
    // Every lane shares the editor's one seek state.
    for (QQuickItem* row : items("stemLaneRow"))
        EXPECT_EQ(row->property("presenter").value<StemLaneRowPresenter*>()->seekState(),
                  presenter()->seekState());

    click(item("openAllButton"));
    EXPECT_EQ(window->property("opened").toInt(), 3);
    click(item("addStemsButton"));
    click(item("bounceButton"));
    EXPECT_EQ(window->property("adds").toInt(), 1);
    EXPECT_EQ(window->property("bounces").toInt(), 1);

    // The history opens under the lanes, newest first.
    rig.store->recordBounce(d.id, QUrl::fromLocalFile("/tmp/mix.wav"));
    // The bounce is already recorded, yet the list stays away until the toggle is clicked.
    EXPECT_FALSE(item("historyList"));
    click(item("historyToggle"));
    ASSERT_TRUE(item("historyList"));
    const auto entries = items("historyEntry");
    const auto& ops = rig.current(d.id).originOps;
    ASSERT_EQ(entries.size(), ops.size());
    // originOps grows at its end, so the newest operation is ops.back() and has to be the first
    // entry shown.
    EXPECT_EQ(entries.front()->property("detail").toString(), ops.back().detail);
    EXPECT_TRUE(presenter()->showHistory());
}

TEST_F(EditorQml, AnEmptySessionInvitesStems) {
    ASSERT_TRUE(showEditor(rig.store->createSession("Nothing yet")));
    EXPECT_TRUE(item("emptyStemsPlaceholder"));
    EXPECT_FALSE(item("breakout"));
    EXPECT_EQ(text("stemCount"), "0 stems");
    EXPECT_FALSE(shownAndEnabled("openAllButton"));
    EXPECT_FALSE(shownAndEnabled("bounceButton"));
    EXPECT_FALSE(shownAndEnabled("playButton"));
    EXPECT_FALSE(shownAndEnabled("seekSlider"));
    EXPECT_EQ(text("positionReadout"), "0:00.00 / 0:00.00");
    EXPECT_TRUE(text("summaryItem0").startsWith("Created ")) << text("summaryItem0").toStdString();
    EXPECT_EQ(text("summaryItem4"), "");
    click(item("addStemsEmptyButton"));
    EXPECT_EQ(window->property("adds").toInt(), 1);
    // Stems arriving replace the invitation with the lanes.
    rig.store->addStems({rig.tone("Vox", 1)}, shown, std::nullopt, std::nullopt, &rig.undo);
    // The new lanes come through showEditor's handler: addStems makes the store signal, and the
    // handler sets the document anew. The test itself does not touch the view.
    EXPECT_TRUE(item("breakout"));
    EXPECT_FALSE(item("emptyStemsPlaceholder"));
    EXPECT_EQ(items("stemLaneRow").size(), 1u);
    EXPECT_EQ(text("stemCount"), "1 stem");
}

TEST_F(EditorQml, WhileBouncingTheTransportWaitsAndTheProgressShows) {
    // Two minutes of audio keep the render unfinished when bounce returns, which the isBouncing
    // check and the mid-bounce checks after it depend on.
    const store::StemSessionDocument d = rig.session({{"Vocals", 120}});
    ASSERT_TRUE(showEditor(d));
    auto bounce = rig.engine->bounce(QUrl::fromLocalFile(rig.dir.filePath("b.wav")), d);
    ASSERT_TRUE(rig.engine->isBouncing());
    EXPECT_TRUE(item("bounceProgress"));
    EXPECT_FALSE(item("bounceButton"));
    // The part rendered before the first yield, in whole percent.
    EXPECT_EQ(text("bouncePercent"),
              QString::number(int(rig.engine->bounceProgress() * 100)) + "%");
    // The percentage just compared belongs to a bounce still under way. It is cut, not rounded: a
    // progress of 0.429 reads 42%.
    EXPECT_LT(rig.engine->bounceProgress(), 1);
    EXPECT_FALSE(shownAndEnabled("playButton"));
    EXPECT_FALSE(shownAndEnabled("stopButton"));
    EXPECT_FALSE(shownAndEnabled("returnToStartButton"));
    EXPECT_FALSE(shownAndEnabled("seekSlider"));
    // A click on the ruler neither seeks nor moves the readout.
    const QString readout = text("positionReadout");
    click(item("rulerSeekArea"));
    EXPECT_EQ(text("positionReadout"), readout);
    // Spinning the event loop lets the bounce go on to its end. The button and progress block can
    // change back after that.
    ASSERT_TRUE(stemSpinUntil([&] { return bounce.isFinished(); }));
    EXPECT_TRUE(item("bounceButton"));
    EXPECT_FALSE(item("bounceProgress"));
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 0);
}

TEST_F(EditorQml, WhilePlayingPauseStandsInPlaysPlace) {
    const store::StemSessionDocument d = rig.session({{"Vocals", 30}});
    ASSERT_TRUE(showEditor(d));
    click(item("playButton"));
    ASSERT_TRUE(rig.engine->isPlaying());
    EXPECT_TRUE(shownAndEnabled("pauseButton"));
    EXPECT_FALSE(item("playButton"));
    click(item("pauseButton"));
    EXPECT_FALSE(rig.engine->isPlaying());
    EXPECT_TRUE(item("playButton"));
    // Started again so that stop acts on a running transport; the position of 0 below is then the
    // result of the stop.
    click(item("playButton"));
    click(item("stopButton"));
    EXPECT_FALSE(rig.engine->isPlaying());
    EXPECT_DOUBLE_EQ(rig.engine->currentTime(), 0);
}

TEST_F(EditorQml, LanesKeepTheirOwnStateWhileTheSessionChangesAroundThem) {
    const store::StemSessionDocument d = rig.session({{"Vocals", 2}, {"Drums", 2}});
    ASSERT_TRUE(showEditor(d));
    // Half a new name typed into the first lane.
    QQuickItem* field = items("stemNameField")[0];
    click(field);
    // The click may put the cursor anywhere in the name. End moves it behind "Vocals", so the keys
    // that follow append to it. No Return is sent, which leaves the edit uncommitted.
    QTest::keyClick(window.get(), Qt::Key_End);
    for (char ch : QByteArray(" Lea"))
        QTest::keyClick(window.get(), ch);
    ASSERT_EQ(field->property("text").toString(), "Vocals Lea");
    const QQuickItem* second = items("stemLaneRow")[1];

    rig.store->addStems({rig.tone("Bass", 2)}, shown, std::nullopt, std::nullopt, &rig.undo);
    ASSERT_EQ(items("stemLaneRow").size(), 3u);
    EXPECT_EQ(items("stemNameField")[0], field) << "the same lane";
    EXPECT_EQ(field->property("text").toString(), "Vocals Lea");
    EXPECT_EQ(items("stemLaneRow")[1], second);

    // The lanes are now Vocals, Drums and Bass, so index 1 is Drums. Taking out the middle one
    // shows that the lane before it keeps its item and that Bass moves up to index 1.
    rig.store->removeStems({rig.current(shown).stems[1].id}, shown, &rig.undo);
    ASSERT_EQ(items("stemLaneRow").size(), 2u);
    EXPECT_EQ(items("stemNameField")[0], field);
    EXPECT_EQ(field->property("text").toString(), "Vocals Lea");
    EXPECT_EQ(items("stemNameField")[1]->property("text").toString(), "Bass");

    // The session's own name: spaces only leave it, a rename refills the field.
    QQuickItem* name = item("sessionNameField");
    click(name);
    // With everything selected the first space replaces "Session", so the field holds two spaces
    // when Return commits it.
    QTest::keySequence(window.get(), QKeySequence::SelectAll);
    QTest::keyClick(window.get(), Qt::Key_Space);
    QTest::keyClick(window.get(), Qt::Key_Space);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(rig.current(shown).name, "Session");
    // This rename comes from the store, not from the field, and has to show even though the field
    // was typed in before.
    rig.store->renameSession(shown, "Renamed", &rig.undo);
    EXPECT_EQ(name->property("text").toString(), "Renamed");
}

TEST_F(EditorQml, EveryHelpIdOfTheEditorAttachesItsCatalogueText) {
    const store::StemSessionDocument d = rig.session({{"Vocals", 2}});
    ASSERT_TRUE(showEditor(d));
    QStringList ids;
    for (const auto& [id, text] : helpTips(window->contentItem())) {
        ids << id;
        EXPECT_FALSE(text.isEmpty()) << id.toStdString();
    }
    // Play and pause are both expected here although the transport shows one at a time, so a
    // control's help has to be attached even while it is not on show.
    for (const char* id :
         {"stems.transport.returnToStart", "stems.transport.play", "stems.transport.pause",
          "stems.transport.stop", "stems.transport.seek", "stems.master.gain", "stems.master.reset",
          "stems.master.meter", "stems.bounce", "stems.ruler", "stems.add", "stems.add.empty",
          "stems.openAll"})
        EXPECT_TRUE(ids.contains(id)) << id;
}

}  // namespace
}  // namespace velkor::stem_sessions::views
