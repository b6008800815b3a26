// "Split into Stems" from the library: the three cases in order, the
// pending session cleared before the Stems tab comes forward, and the file
// and folders the split is asked to use, over the real store and coordinator
// with the separator's answer held by the test.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <map>
#include <memory>

#include "browser_rig.hpp"
#include "velkor/stem_sessions/run/stem_separation_run.hpp"

namespace {

using namespace browser_rig;
using velkor::stem_sessions::run::StemSeparationRun;

const QString kNoEngine = QString::fromUtf8(
    "Splitting needs the audio engine, which has not started yet. Give it a moment after launch "
    "and try again \xE2\x80\x94 if it keeps saying this, check Settings \xE2\x96\xB8 Models.");
const QString kAlreadyRunning = QString::fromUtf8(
    "A song is already being split. Separation uses the whole machine, so it runs one at a time "
    "\xE2\x80\x94 this one will finish first.");

// Keeps each split's answer until the test gives it, and what it was asked.
struct HeldSeparator : velkor::backend::StemSeparating {
    struct Asked {
        std::string filePath, outputDir;
    };
    std::vector<Asked> asked;
    std::vector<std::shared_ptr<QPromise<velkor::backend::StemExportResult>>> replies;
    QFuture<velkor::backend::StemExportResult> exportStems(const std::string& filePath,
                                                            const std::string& outputDir) override {
        asked.push_back({filePath, outputDir});
        replies.push_back(std::make_shared<QPromise<velkor::backend::StemExportResult>>());
        replies.back()->start();
        return replies.back()->future();
    }
    void answer(velkor::backend::StemExportResult result) {
        ASSERT_FALSE(replies.empty());
        replies.front()->addResult(std::move(result));
        replies.front()->finish();
        replies.erase(replies.begin());
        // The run resumes on the GUI thread's next turn.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

struct SplitRig : BrowserRig {
    HeldSeparator separator;
    StemSeparationRun& run = StemSeparationRun::shared();
    // The pending session as it was each time the tab changed.
    std::vector<std::optional<QUuid>> pendingAtTabChange;
    // The sessions in the rig's own data folder.
    velkor::stem_sessions::store::StemSessionStore sessions{
        audio.files.baseDirectory() + "/StemSessions",
        audio.files.baseDirectory() + "/stem_sessions.json"};

    SplitRig() {
        run.resetForTesting();
        p.setStemSessionStore(&sessions);
        QObject::connect(&coordinator, &velkor::handoff::StudioCoordinator::selectedTabChanged,
                         [this] { pendingAtTabChange.push_back(coordinator.pendingStemSessionID()); });
        p.setViewMode(LibraryView::LibraryViewMode::flat);
    }
    ~SplitRig() { run.resetForTesting(); }
    // An earlier choice the Stems tab would open, and another tab in front.
    void elsewhere() {
        coordinator.setPendingStemSessionID(QUuid::createUuid());
        coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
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
        rig.p.trackList()->separateIntoStems(t.id.toString(QUuid::WithoutBraces));
        EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Stems));
        EXPECT_EQ(rig.pendingAtTabChange, (std::vector<std::optional<QUuid>>{std::nullopt}));
        EXPECT_EQ(rig.run.failureText(), c.failure);
        ASSERT_EQ(rig.separator.asked.size(), (c.starts || c.alreadyRunning) ? 1u : 0u);
        if (!rig.separator.asked.empty())
            EXPECT_TRUE(rig.separator.asked[0].filePath.ends_with(c.starts ? "Song.wav" : "first.wav"))
                << rig.separator.asked[0].filePath;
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
    rig.p.trackList()->separateIntoStems(t.id.toString(QUuid::WithoutBraces));
    ASSERT_EQ(rig.separator.asked.size(), 1u);
    const auto& r = rig.separator.asked[0];
    const QString source = QString::fromStdString(r.filePath);
    EXPECT_EQ(source, rig.audio.files.audioDirectory() + "/Ann/Blue/Deep Cut.wav");
    EXPECT_TRUE(QFileInfo::exists(source));
    // Under the data folder, in a folder of its own that the separator makes.
    const QFileInfo out(QString::fromStdString(r.outputDir));
    EXPECT_EQ(out.absolutePath(), rig.audio.files.baseDirectory());
    EXPECT_TRUE(out.fileName().startsWith("stems_")) << r.outputDir;
    EXPECT_FALSE(out.exists());
    // The stems become a session of the library's store, made from the track.
    const QString vocals = rig.audio.audio("vocals.wav");
    rig.makeAudio("vocals.wav");
    rig.separator.answer(std::map<std::string, std::string>{{"vocals", vocals.toStdString()}});
    ASSERT_TRUE(rig.run.lastSessionID());
    const auto made = rig.sessions.session(*rig.run.lastSessionID());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, QString::fromUtf8("Deep Cut \u2014 Stems"));
    ASSERT_EQ(made->stems.size(), 1u);
    EXPECT_EQ(made->stems[0].sourceTrackId, std::optional(t.id));
}

TEST(StemSplit, ASecondRequestSaysWhyAndTheFirstEndsWithItsSessionPending) {
    SplitRig rig;
    const Track first = song("First", "Ann", "Blue"), second = song("Second", "Ann", "Blue");
    rig.setTracks({first, second});
    rig.coordinator.stemSeparator = &rig.separator;
    rig.p.trackList()->separateIntoStems(first.id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(rig.run.isRunning());
    rig.elsewhere();
    rig.p.trackList()->separateIntoStems(second.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(rig.run.failureText(), kAlreadyRunning);
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Stems));
    EXPECT_FALSE(rig.coordinator.pendingStemSessionID());
    ASSERT_EQ(rig.separator.asked.size(), 1u) << "the second never reached the separator";
    // The first split goes on and ends with its session chosen on the Stems tab.
    rig.coordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
    const QString bass = rig.audio.audio("bass.wav");
    rig.makeAudio("bass.wav");
    rig.separator.answer(std::map<std::string, std::string>{{"bass", bass.toStdString()}});
    EXPECT_FALSE(rig.run.isRunning());
    ASSERT_TRUE(rig.run.lastSessionID());
    EXPECT_TRUE(rig.sessions.session(*rig.run.lastSessionID()));
    EXPECT_EQ(rig.coordinator.pendingStemSessionID(), rig.run.lastSessionID());
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Stems));
    EXPECT_EQ(rig.run.failureText(), kAlreadyRunning);
}

}  // namespace
