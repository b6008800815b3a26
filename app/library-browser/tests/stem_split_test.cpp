// "Split into Stems" from the library: the three cases in order, the
// pending session cleared before the Stems tab comes forward, and the file
// and folders the split is asked to use, over the real store and coordinator
// with the separation run held by the test.

#include <gtest/gtest.h>

#include <QFuture>

#include "browser_rig.hpp"
#include "velkor/stem_sessions/stem_separation_run.hpp"

namespace {

using namespace browser_rig;
using velkor::stem_sessions::StemSeparationRun;

const QString kNoEngine = QString::fromUtf8(
    "Splitting needs the audio engine, which has not started yet. Give it a moment after launch "
    "and try again \xE2\x80\x94 if it keeps saying this, check Settings \xE2\x96\xB8 Models.");
const QString kAlreadyRunning = QString::fromUtf8(
    "A song is already being split. Separation uses the whole machine, so it runs one at a time "
    "\xE2\x80\x94 this one will finish first.");

struct NoSeparator : velkor::backend::StemSeparating {
    QFuture<velkor::backend::StemExportResult> exportStems(const std::string&,
                                                            const std::string&) override {
        ADD_FAILURE() << "the library never runs the separator itself";
        return {};
    }
};

struct SplitRig : BrowserRig {
    NoSeparator separator;
    StemSeparationRun& run = StemSeparationRun::shared();
    // The pending session as it was each time the tab changed.
    std::vector<std::optional<QUuid>> pendingAtTabChange;
    velkor::stem_sessions::StemSessionStore sessions;

    SplitRig() {
        run.resetForTesting();
        run.setHoldsRequestsForTesting(true);
        p.setStemSessionStore(&sessions);
        QObject::connect(&coordinator, &velkor::shell::StudioCoordinator::selectedTabChanged,
                         [this] { pendingAtTabChange.push_back(coordinator.pendingStemSessionID()); });
        p.setViewMode(LibraryView::LibraryViewMode::flat);
    }
    ~SplitRig() { run.resetForTesting(); }
    // An earlier choice the Stems tab would open, and another tab in front.
    void elsewhere() {
        coordinator.setPendingStemSessionID(QUuid::createUuid());
        coordinator.setSelectedTab(2);
        pendingAtTabChange.clear();
    }
};

TEST(StemSplit, EachCaseLandsOnTheStemsTabWithThePendingChoiceClearedFirst) {
    struct Case {
        const char* name;
        bool separator;
        bool alreadyRunning;
        QString failure;  // empty: none
        bool starts;
    };
    const std::vector<Case> cases = {
        {"no separator yet", false, false, kNoEngine, false},
        {"no separator while a split runs", false, true, kNoEngine, false},
        {"a split runs", true, true, kAlreadyRunning, false},
        {"free to start", true, false, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitRig rig;
        const Track t = song("Song", "Ann", "Blue");
        rig.setTracks({t});
        if (c.separator) rig.coordinator.stemSeparator = &rig.separator;
        std::optional<QString> earlierTitle;
        if (c.alreadyRunning) {
            (void)rig.run.separateIntoSession("/elsewhere/first.wav", "First", std::nullopt,
                                              &rig.separator, nullptr, nullptr, "/elsewhere");
            ASSERT_TRUE(rig.run.isRunning());
        }
        rig.elsewhere();
        rig.p.separateIntoStems(t.id.toString(QUuid::WithoutBraces));
        EXPECT_EQ(rig.coordinator.selectedTab(), 4);
        EXPECT_EQ(rig.pendingAtTabChange, (std::vector<std::optional<QUuid>>{std::nullopt}));
        EXPECT_EQ(rig.run.failureText(), c.failure);
        ASSERT_TRUE(rig.run.heldRequest().has_value() == (c.starts || c.alreadyRunning));
        if (rig.run.heldRequest())
            EXPECT_EQ(rig.run.heldRequest()->title, c.starts ? "Song" : "First");
        EXPECT_EQ(rig.run.isRunning(), c.starts || c.alreadyRunning);
    }
}

TEST(StemSplit, ATrackInSubfoldersIsSplitFromThatFileIntoTheDataFolder) {
    SplitRig rig;
    Track t = song("Deep Cut", "Ann", "Blue");
    t.audioFileName = "Ann/Blue/Deep Cut.wav";
    rig.setTracks({t});
    rig.makeAudio(t.audioFileName);
    rig.coordinator.stemSeparator = &rig.separator;
    rig.p.separateIntoStems(t.id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(rig.run.heldRequest());
    const auto& r = *rig.run.heldRequest();
    EXPECT_EQ(r.source, rig.audio.files.audioDirectory() + "/Ann/Blue/Deep Cut.wav");
    EXPECT_TRUE(QFileInfo::exists(r.source));
    EXPECT_EQ(r.title, "Deep Cut");
    EXPECT_EQ(r.sourceTrackID, std::optional(t.id));
    EXPECT_EQ(r.separator, &rig.separator);
    EXPECT_EQ(r.store, &rig.sessions);
    EXPECT_EQ(r.coordinator, &rig.coordinator);
    EXPECT_EQ(r.outputRoot, rig.audio.files.baseDirectory());
}

TEST(StemSplit, ASecondRequestSaysWhyAndTheFirstEndsWithItsSessionPending) {
    SplitRig rig;
    const Track first = song("First", "Ann", "Blue"), second = song("Second", "Ann", "Blue");
    rig.setTracks({first, second});
    rig.coordinator.stemSeparator = &rig.separator;
    rig.p.separateIntoStems(first.id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(rig.run.isRunning());
    rig.elsewhere();
    rig.p.separateIntoStems(second.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(rig.run.failureText(), kAlreadyRunning);
    EXPECT_EQ(rig.coordinator.selectedTab(), 4);
    EXPECT_FALSE(rig.coordinator.pendingStemSessionID());
    EXPECT_EQ(rig.run.heldRequest()->title, "First");
    // The first split goes on and ends with its session chosen on the Stems tab.
    rig.coordinator.setSelectedTab(5);
    const QUuid session = QUuid::createUuid();
    rig.run.finishHeldForTesting(session);
    EXPECT_FALSE(rig.run.isRunning());
    EXPECT_EQ(rig.run.lastSessionID(), std::optional(session));
    EXPECT_EQ(rig.coordinator.pendingStemSessionID(), std::optional(session));
    EXPECT_EQ(rig.coordinator.selectedTab(), 4);
}

TEST(StemSplitRun, RefusesWhileRunningAndEndsAtOnceUntilSessionsAreBuilt) {
    StemSeparationRun& run = StemSeparationRun::shared();
    run.resetForTesting();
    NoSeparator separator;
    velkor::shell::StudioCoordinator coordinator{QStringList{"velkor-studio"}};
    // Not held: as the application runs it today.
    auto ended = run.separateIntoSession("/a.wav", "A", std::nullopt, &separator, nullptr,
                                         &coordinator, "/data");
    EXPECT_TRUE(ended.isFinished());
    EXPECT_EQ(ended.result(), std::nullopt);
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(run.failureText(), "Stem sessions are not built yet.");
    EXPECT_FALSE(run.lastSessionID());
    EXPECT_EQ(coordinator.selectedTab(), 0);
    // Held: a second split is refused with the sentence, the first goes on.
    run.setHoldsRequestsForTesting(true);
    auto held = run.separateIntoSession("/a.wav", "A", std::nullopt, &separator, nullptr,
                                        &coordinator, "/data");
    EXPECT_TRUE(run.isRunning());
    EXPECT_EQ(run.failureText(), "");
    auto refused = run.separateIntoSession("/b.wav", "B", std::nullopt, &separator, nullptr,
                                           &coordinator, "/data");
    EXPECT_TRUE(refused.isFinished());
    EXPECT_EQ(refused.result(), std::nullopt);
    EXPECT_EQ(run.failureText(), kAlreadyRunning);
    EXPECT_EQ(run.heldRequest()->title, "A");
    EXPECT_FALSE(held.isFinished());
    run.failHeldForTesting("The separator stopped.");
    EXPECT_TRUE(held.isFinished());
    EXPECT_EQ(held.result(), std::nullopt);
    EXPECT_EQ(run.failureText(), "The separator stopped.");
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(coordinator.selectedTab(), 0);
    run.resetForTesting();
}

}  // namespace
