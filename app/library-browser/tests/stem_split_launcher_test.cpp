// The Stems tab's "Split into Stems": the chooser's question, what a cancel
// or a chosen song does, and the session the split makes selected.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <vector>

#include "velkor/foundation/file_chooser.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/stem_sessions/run/stem_separation_run.hpp"
#include "velkor/stem_sessions/run/stem_split_launcher.hpp"

namespace {

using namespace velkor;
using velkor::stem_sessions::run::StemSeparationRun;
using stem_sessions::run::StemSplitLauncher;

// Answers at once with one stem file, and keeps what it was asked.
struct ReadySeparator : backend::StemSeparating {
    // Pairs of song path and output folder, in call order. An empty list proves that no split
    // reached the separator.
    std::vector<std::pair<std::string, std::string>> asked;
    // Must be set before exportStems runs, as it is the path returned for the vocals.
    std::string stemFile;
    QFuture<backend::StemExportResult> exportStems(const std::string& filePath,
                                                   const std::string& outputDir) override {
        asked.emplace_back(filePath, outputDir);
        // The future is finished before it is returned, so no thread is involved; what the run
        // does with the result may still need turns of the event loop.
        return QtFuture::makeReadyFuture(
            backend::StemExportResult(std::map<std::string, std::string>{{"vocals", stemFile}}));
    }
};

// Member order matters. The session store's paths come from dir, and the launcher takes the
// addresses of members declared above it, so they have to exist first and outlive it. The spy
// follows the launcher it watches.
struct LauncherRig {
    QTemporaryDir dir;
    foundation::FileChooser chooser;
    handoff::StudioCoordinator coordinator{QStringList{"velkor-studio"}};
    stem_sessions::store::StemSessionStore sessions{dir.filePath("StemSessions"),
                                             dir.filePath("stem_sessions.json")};
    StemSeparationRun run;
    ReadySeparator separator;
    StemSplitLauncher launcher{&chooser, &coordinator, &sessions,
                               [this] { return dir.filePath("data"); }, &run};
    QSignalSpy selected{&launcher, &StemSplitLauncher::sessionSelected};

    LauncherRig() {
        separator.stemFile = file("parts/vocals.wav").toStdString();
        coordinator.stemSeparator = &separator;
    }
    // Creates the parent folders first, because opening a QFile for writing doesn't make them. The
    // content is a few header-like bytes, not playable audio.
    QString file(const QString& name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF....WAVE");
        return path;
    }
    // Handling one event may post another, so a single pass could stop halfway through a chain.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST(StemSplitLauncher, WithoutASeparatorItSaysWhyAndAsksNothing) {
    LauncherRig r;
    r.coordinator.stemSeparator = nullptr;
    // The refusal comes before the question: the failure text is there at once, with no turn of
    // the loop and no chooser opened.
    r.launcher.separateSongFromFile();
    EXPECT_FALSE(r.chooser.asking());
    EXPECT_EQ(r.run.failureText(), QString::fromUtf8(StemSeparationRun::needsEngineText));
    EXPECT_FALSE(r.run.isRunning());
}

// The three answers differ, but the outcome is the same, and none of them counts as a failure: the
// run stays idle with no error to show.
TEST(StemSplitLauncher, AskForOneSongAndACancelOrNoLocalFileStartsNothing) {
    struct Case {
        const char* name;
        std::function<void(foundation::FileChooser&)> answer;
    };
    const std::vector<Case> cases = {
        {"cancelled", [](foundation::FileChooser& c) { c.cancel(); }},
        {"not a local file",
         [](foundation::FileChooser& c) { c.accept(QUrl("https://example.com/song.wav")); }},
        {"a file that is not there",
         [](foundation::FileChooser& c) { c.accept(QUrl::fromLocalFile("/nowhere/song.wav")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherRig r;
        r.launcher.separateSongFromFile();
        ASSERT_TRUE(r.chooser.asking());
        EXPECT_EQ(r.chooser.title(),
                  "Choose a song to split into vocals, drums, bass and everything else");
        EXPECT_EQ(r.chooser.acceptLabel(), "Split");
        EXPECT_FALSE(r.chooser.multiple());
        EXPECT_EQ(r.chooser.nameFilters(), foundation::FileChooser::audioNameFilters());
        c.answer(r.chooser);
        // Gives a split started by mistake the time to show itself; without it the checks below
        // could pass too early.
        r.settle();
        EXPECT_FALSE(r.chooser.asking());
        EXPECT_TRUE(r.separator.asked.empty());
        EXPECT_FALSE(r.run.isRunning());
        EXPECT_FALSE(r.run.failure());
        EXPECT_TRUE(r.sessions.sessions().empty());
        EXPECT_EQ(r.selected.count(), 0);
    }
}

TEST(StemSplitLauncher, AChosenSongIsSplitUnderTheDataFolderAndItsSessionSelected) {
    LauncherRig r;
    // The extra dot shows how the name is cut: "My.Song.wav" loses only ".wav" and becomes
    // "My.Song".
    const QString song = r.file("songs/My.Song.wav");
    r.launcher.separateSongFromFile();
    r.chooser.accept(QUrl::fromLocalFile(song));
    // The split's answer is ready: it lands within a few turns of the loop.
    for (int i = 0; i < 100 && r.selected.count() == 0; ++i)
        r.settle();
    ASSERT_EQ(r.selected.count(), 1);
    ASSERT_EQ(r.separator.asked.size(), 1u);
    EXPECT_EQ(QString::fromStdString(r.separator.asked[0].first), song);
    // absolutePath() gives the parent, so the stems go into a folder of their own directly inside
    // the data folder.
    EXPECT_EQ(QFileInfo(QString::fromStdString(r.separator.asked[0].second)).absolutePath(),
              r.dir.filePath("data"));
    ASSERT_TRUE(r.run.lastSessionID());
    // The signal carries the session's id as its first argument, and it must be the one the run
    // recorded.
    EXPECT_EQ(r.selected.at(0).at(0).value<QUuid>(), *r.run.lastSessionID());
    const auto doc = r.sessions.session(*r.run.lastSessionID());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name, QString::fromUtf8("My.Song \u2014 Stems")) << "the last extension only";
    // False only if there is a stem and the first one names no source track. The emptiness test
    // comes first, so stems[0] is never read from an empty list.
    EXPECT_FALSE(doc->stems.empty() || doc->stems[0].sourceTrackId) << "no track was split";
    EXPECT_EQ(doc->originOps[0].detail, "Split \"My.Song\" into Vocals with htdemucs");
    // The coordinator holds the same id as pending, so the session is handed over there as well as
    // signalled.
    EXPECT_EQ(r.coordinator.pendingStemSessionID(), r.run.lastSessionID());
}

}  // namespace
