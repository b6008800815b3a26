// The Stems tab's presenter over the real store, engine, coordinator and
// library player: what showing the tab selects and loads, the engine
// following the selection and the stored mix, the play/pause hook, the
// engine and the player pausing each other, deleting and renaming through
// the alerts' sources, store errors as toasts, and the window's undo.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>

#include "tab_rig.hpp"
#include "velkor/stem_sessions/stem_mix_graph.hpp"

namespace {

using namespace tab_rig;
using velkor::stem_sessions::StemMixGraph;

TEST(StemSessionsPresenter, ShowingTheTabSelectsAndLoads) {
    struct Case {
        const char* name;
        // Sessions made and the coordinator set up before the tab shows;
        // the session expected selected, or none.
        std::function<std::optional<QUuid>(TabRig&)> before;
        // Whether the pending id is also set after showing.
        bool pendingAfterShow = false;
    };
    const std::vector<Case> cases = {
        {"no sessions: nothing selected, nothing loaded",
         [](TabRig&) { return std::optional<QUuid>(); }},
        {"sessions and no pending id: the store's first (the newest)",
         [](TabRig& r) {
             r.session("Older", 1);
             return std::optional(r.session("Newer", 2).id);
         }},
        {"a pending id set while hidden comes before the default",
         [](TabRig& r) {
             const QUuid older = r.session("Older", 2).id;
             r.session("Newer", 1);
             r.coordinator.setPendingStemSessionID(older);
             return std::optional(older);
         }},
        {"a pending id set while shown is taken at once",
         [](TabRig& r) {
             const QUuid older = r.session("Older", 2).id;
             r.session("Newer", 1);
             return std::optional(older);
         },
         true},
        {"a pending id naming no session: the placeholder, unloaded",
         [](TabRig& r) {
             r.session("Only", 2);
             r.coordinator.setPendingStemSessionID(QUuid::createUuid());
             return std::optional<QUuid>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabRig r;
        const std::optional<QUuid> want = c.before(r);
        if (c.pendingAfterShow) {
            r.tab->setShown(true);
            r.coordinator.setPendingStemSessionID(want);
        } else {
            r.tab->setShown(true);
        }
        EXPECT_FALSE(r.coordinator.pendingStemSessionID()) << "taken and cleared";
        EXPECT_EQ(r.tab->hasSelectedSession(), want.has_value());
        if (want) {
            EXPECT_EQ(r.tab->selectedSessionID(), want);
            EXPECT_EQ(r.engine->loadedStemIDs(), r.stemIDs(*want));
            EXPECT_EQ(r.tab->selectedSessionValue().name(), r.store.session(*want)->name);
        } else {
            EXPECT_TRUE(r.engine->loadedStemIDs().empty());
        }
        ASSERT_TRUE(r.coordinator.stemTransportToggle) << "the hook is installed";
        EXPECT_EQ(r.coordinator.stemTransportToggle(), want.has_value());
    }
}

TEST(StemSessionsPresenter, TheEngineReloadsOnlyWhenStemFilesChangeAndTakesMixChanges) {
    TabRig r;
    const StemSessionDocument s = r.session("Mix", 2);
    r.tab->setShown(true);
    const QUuid first = s.stems[0].id;
    const StemMixGraph* graph = r.engine->graph();
    ASSERT_TRUE(graph);

    // A gain: the same graph, the new gain in it.
    r.store.setStemGain(first, s.id, -6, r.tab->undoManager());
    EXPECT_EQ(r.engine->graph(), graph) << "no reload for a gain";
    EXPECT_FLOAT_EQ(graph->stem(0).gainDB.load(), -6.0f);

    // A rename of a stem: neither a reload nor a mix (a previewed gain stays).
    r.engine->previewStemGain(first, -20, false);
    ASSERT_FLOAT_EQ(graph->stem(0).gainDB.load(), -20.0f);
    r.store.renameStem(first, s.id, "Lead", r.tab->undoManager());
    EXPECT_EQ(r.engine->graph(), graph);
    EXPECT_FLOAT_EQ(graph->stem(0).gainDB.load(), -20.0f) << "the mix was not applied again";

    // A mute, then its undo: the mix each time, no reload.
    r.store.setStemMuted(first, s.id, true, r.tab->undoManager());
    EXPECT_EQ(r.engine->graph(), graph);
    EXPECT_FLOAT_EQ(graph->stem(0).volume.load(), 0.0f);
    r.tab->undo();
    EXPECT_EQ(r.engine->graph(), graph);
    EXPECT_GT(graph->stem(0).volume.load(), 0.0f) << "the undo of the mute reached the engine";
    EXPECT_FLOAT_EQ(graph->stem(0).gainDB.load(), -6.0f) << "the stored gain again";

    // The master gain alone: the mix.
    r.store.setMasterGain(s.id, -3, r.tab->undoManager());
    EXPECT_EQ(r.engine->graph(), graph);
    EXPECT_FLOAT_EQ(const_cast<StemMixGraph*>(graph)->masterGainDB().load(), -3.0f);

    // A stem added: stems loaded afresh, the new one among them.
    auto added = r.store.addStems({QUrl::fromLocalFile(r.audio("extra.wav"))}, s.id, std::nullopt,
                                  std::nullopt, r.tab->undoManager());
    ASSERT_TRUE(added);
    EXPECT_EQ(r.engine->loadedStemIDs(), r.stemIDs(s.id));
    EXPECT_EQ(r.engine->loadedStemIDs().size(), 3u);
}

TEST(StemSessionsPresenter, WhileHiddenNothingReactsAndShowingAgainReloads) {
    TabRig r;
    const StemSessionDocument s = r.session("Mix", 1);
    r.tab->setShown(true);
    r.tab->setShown(false);
    EXPECT_FALSE(r.coordinator.stemTransportToggle) << "withdrawn on leaving";
    EXPECT_EQ(r.engine->loadedStemIDs(), r.stemIDs(s.id)) << "leaving keeps the stems";
    const QUuid other = r.session("Other", 2).id;
    r.coordinator.setPendingStemSessionID(other);
    EXPECT_EQ(r.tab->selectedSessionID(), std::optional(s.id)) << "not taken while hidden";
    r.tab->setShown(true);
    EXPECT_EQ(r.tab->selectedSessionID(), std::optional(other));
    EXPECT_EQ(r.engine->loadedStemIDs(), r.stemIDs(other));
}

TEST(StemSessionsPresenter, ThePlayPauseHookTogglesALoadedSessionOnly) {
    TabRig r;
    r.session("Mix", 1);
    r.tab->setShown(true);
    auto toggle = r.coordinator.stemTransportToggle;
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle());
    EXPECT_TRUE(r.engine->isPlaying());
    EXPECT_TRUE(toggle());
    EXPECT_FALSE(r.engine->isPlaying());

    // Leaving the tab withdraws the hook and a playing session plays on.
    EXPECT_TRUE(toggle());
    r.tab->setShown(false);
    EXPECT_FALSE(r.coordinator.stemTransportToggle);
    EXPECT_TRUE(r.engine->isPlaying());

    // Nothing loaded: the hook answers false and leaves the engine alone.
    r.tab->setShown(true);
    r.tab->setSelectedSessionID(std::nullopt);
    EXPECT_FALSE(r.coordinator.stemTransportToggle());

    // A hook left behind by a tab that is gone answers false.
    r.tab.reset();
    EXPECT_FALSE(toggle());
}

TEST(StemSessionsPresenter, TheEngineAndTheLibraryPlayerPauseEachOther) {
    TabRig r;
    r.session("Mix", 1);
    r.tab->setShown(true);
    r.player.load(QUrl::fromLocalFile(r.audio("song.wav")));

    r.engine->play();
    ASSERT_TRUE(r.engine->isPlaying());
    r.player.play();
    ASSERT_TRUE(r.player.isPlaying());
    EXPECT_FALSE(r.engine->isPlaying()) << "the player's start paused the stems";

    r.engine->play();
    EXPECT_TRUE(r.engine->isPlaying());
    EXPECT_FALSE(r.player.isPlaying()) << "the stems' start paused the player";

    // Stopping either touches the other not at all.
    r.player.stop();
    EXPECT_TRUE(r.engine->isPlaying());
    r.engine->pause();
    r.player.load(QUrl::fromLocalFile(r.audio("song.wav")));
    r.player.play();
    ASSERT_TRUE(r.player.isPlaying());
    r.engine->stopTransport(true);
    EXPECT_TRUE(r.player.isPlaying());
}

TEST(StemSessionsPresenter, DeletingTheSelectedSessionUnloadsFirstAnotherKeepsTheSelection) {
    TabRig r;
    const QUuid kept = r.session("Kept", 1).id;
    const QUuid other = r.session("Other", 1).id;
    r.tab->setShown(true);
    r.tab->setSelectedSessionID(kept);
    const auto loaded = r.engine->loadedStemIDs();

    r.tab->beginDelete(velkor::stem_sessions::store::uuidText(other));
    EXPECT_EQ(r.tab->deleteTargetID(), std::optional(other));
    r.tab->confirmDelete();
    EXPECT_FALSE(r.store.session(other));
    EXPECT_EQ(r.tab->selectedSessionID(), std::optional(kept));
    EXPECT_EQ(r.engine->loadedStemIDs(), loaded);
    EXPECT_FALSE(r.tab->deleteTargetID());

    // The selected one: the engine lets go and the selection clears before
    // the store deletes (when the store speaks, both are done).
    bool checked = false;
    QObject::connect(&r.store, &StemSessionStore::sessionsChanged, [&] {
        checked = true;
        EXPECT_TRUE(r.engine->loadedStemIDs().empty());
        EXPECT_FALSE(r.tab->selectedSessionID());
    });
    r.tab->beginDelete(velkor::stem_sessions::store::uuidText(kept));
    r.tab->confirmDelete();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(r.store.session(kept));
    EXPECT_FALSE(r.tab->hasSelectedSession());

    // Cancel clears the target and deletes nothing.
    const QUuid third = r.session("Third", 0).id;
    r.tab->beginDelete(velkor::stem_sessions::store::uuidText(third));
    r.tab->cancelDelete();
    EXPECT_FALSE(r.tab->deleteTargetID());
    EXPECT_TRUE(r.store.session(third));
}

TEST(StemSessionsPresenter, RenameTargetsWithoutSelectingCancelKeepsTheText) {
    TabRig r;
    const QUuid first = r.session("First", 0).id;
    const QUuid second = r.session("Second", 0).id;
    r.tab->setShown(true);
    ASSERT_EQ(r.tab->selectedSessionID(), std::optional(second));

    r.tab->beginRename(velkor::stem_sessions::store::uuidText(first));
    EXPECT_EQ(r.tab->renameTargetID(), std::optional(first));
    EXPECT_EQ(r.tab->renameText(), "First");
    EXPECT_EQ(r.tab->selectedSessionID(), std::optional(second)) << "the selection untouched";
    r.tab->setRenameText("Typed");
    r.tab->cancelRename();
    EXPECT_FALSE(r.tab->renameTargetID());
    EXPECT_EQ(r.tab->renameText(), "Typed") << "kept until the next Rename…";
    EXPECT_EQ(r.store.session(first)->name, "First");

    r.tab->beginRename(velkor::stem_sessions::store::uuidText(first));
    EXPECT_EQ(r.tab->renameText(), "First");
    r.tab->setRenameText("Renamed");
    r.tab->confirmRename();
    EXPECT_FALSE(r.tab->renameTargetID());
    EXPECT_EQ(r.store.session(first)->name, "Renamed");
    // Through the window's undo manager.
    r.tab->undo();
    EXPECT_EQ(r.store.session(first)->name, "First");
    r.tab->redo();
    EXPECT_EQ(r.store.session(first)->name, "Renamed");
}

TEST(StemSessionsPresenter, NewSessionsAreListedOnTopAndSelected) {
    TabRig r;
    r.tab->setShown(true);
    EXPECT_FALSE(r.tab->hasSessions());
    r.tab->createSession();
    const auto firstID = r.tab->selectedSessionID();
    ASSERT_TRUE(firstID);
    r.tab->createSession();
    ASSERT_EQ(r.store.sessions().size(), 2u);
    EXPECT_EQ(r.store.sessions()[0].name, "New Stem Session");
    EXPECT_EQ(r.store.sessions()[1].name, "New Stem Session");
    EXPECT_EQ(r.tab->selectedSessionID(), std::optional(r.store.sessions()[0].id));
    EXPECT_NE(r.tab->selectedSessionID(), firstID);
    EXPECT_TRUE(r.tab->hasSessions());
    EXPECT_EQ(r.tab->sessionList()->rowCount(), 2);
}

TEST(StemSessionsPresenter, AFailedSaveIsOneWarningToastEachTime) {
    // A file where the index's folder should be: no save can succeed.
    QTemporaryDir dir;
    const QString blocked = dir.filePath("blocked");
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TabRig r;
    StemSessionStore failing{dir.filePath("StemSessions"), blocked + "/stem_sessions.json",
                             [](const std::string&) {}};
    r.tab->setStore(&failing);
    r.tab->setShown(true);
    QSignalSpy toasts(&r.toasts, &velkor::foundation::ToastManager::currentToastChanged);
    const auto made = failing.createSession("One");
    ASSERT_TRUE(r.toasts.currentToast());
    EXPECT_EQ(r.toasts.currentToast()->style, velkor::foundation::ToastStyle::Warning);
    EXPECT_EQ(r.toasts.currentToast()->seconds, 3);
    EXPECT_TRUE(r.toasts.currentMessage().startsWith("Could not save stem sessions: "));
    EXPECT_FALSE(failing.lastError()) << "cleared once shown";
    EXPECT_EQ(toasts.count(), 1);
    const QString firstID = r.toasts.currentToast()->id;

    failing.renameSession(made.id, "Two", nullptr);
    EXPECT_EQ(toasts.count(), 2) << "the same failure again shows again";
    EXPECT_NE(r.toasts.currentToast()->id, firstID);
    EXPECT_FALSE(failing.lastError());
}

}  // namespace
