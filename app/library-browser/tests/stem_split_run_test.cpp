// The one split of the application through the bridge over the back-end
// double: a song's stems become a session of the real store, the real
// coordinator brings the Stems tab forward, and each way a split fails ends
// in its sentence with nothing stored or changed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>

#include <map>
#include <memory>

#include "browser_rig.hpp"
#include "velkor/stem_sessions/stem_separation.hpp"
#include "velkor/stem_sessions/run/stem_separation_run.hpp"

namespace {

using namespace browser_rig;
using velkor::stem_sessions::run::StemSeparationRun;
using velkor::stem_sessions::store::StemSessionStore;

// Scripts the back end's answers as lines of text, starts a split, waits for its future, then
// compares the run's flags and texts, the session store and the coordinator. RunRig ties these
// together: start() hands its store, song and data folder to the run, and finish() turns the
// future into a session id or nullopt. The run is one object shared by the whole process, so it is
// reset around the tests to keep one's result from showing up in the next. One test replaces the
// bridge with a separator whose promise it answers or drops itself.
const QString kHint =
    QString::fromUtf8(velkor::stem_sessions::StemSeparationRefusal::kInstallHint.data(),
                      qsizetype(velkor::stem_sessions::StemSeparationRefusal::kInstallHint.size()));

// The bridge over the double, the shared run from a clean start, a store of
// the rig's data folder and a song to split.
struct RunRig {
    BridgeRig n;
    StemSeparationRun& run = StemSeparationRun::shared();
    // Its paths come from the rig member above, and members are initialised in declaration order,
    // so it must stay declared after that one.
    StemSessionStore sessions;
    QString song;
    QString base;

    explicit RunRig(const std::string& scenario)
        : n(scenario),
          sessions(n.rig->audio.files.baseDirectory() + "/StemSessions",
                   n.rig->audio.files.baseDirectory() + "/stem_sessions.json") {
        // Clears the failure text and last session id an earlier test in this process may have
        // left, which the checks for "no failure" and "no session" would otherwise see.
        run.resetForTesting();
        base = n.rig->audio.files.baseDirectory();
        n.rig->makeAudio("Song.wav");
        song = n.rig->audio.audio("Song.wav");
    }
    // A destructor's body runs before the members are destroyed, so the shared run is reset while
    // the store and the coordinator it was given still exist.
    ~RunRig() { run.resetForTesting(); }

    // The title goes through untouched, spaces included. The coordinator may be null, and without
    // a track the stems have no source to point to.
    QFuture<std::optional<QUuid>> start(const QString& title, velkor::handoff::StudioCoordinator* c,
                                        std::optional<QUuid> track = std::nullopt) {
        return run.separateIntoSession(song, title, track, n.vm.get(), &sessions, c, base);
    }
    // Waits for the split's end.
    std::optional<QUuid> finish(QFuture<std::optional<QUuid>> f) {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns one.
        EXPECT_TRUE(bt::wait_until([&] { return f.isFinished(); }));
        // A future can end with no result, when it is cancelled, and result() on an unfinished one
        // would block. Both cases give nullopt, the same as a split that failed.
        if (!f.isFinished() || f.resultCount() == 0) return std::nullopt;
        return f.result();
    }
    // A stem file the scripted answers name.
    std::string stem(const std::string& name) {
        n.rig->makeAudio("parts/" + name + ".wav");
        return n.rig->audio.audio(QString::fromStdString("parts/" + name + ".wav")).toStdString();
    }
    std::vector<QString> stemNames(const QUuid& id) const {
        std::vector<QString> out;
        for (const auto& s : sessions.session(id)->stems)
            out.push_back(s.displayName);
        return out;
    }
};

TEST(StemSplitRun, FourStemsBecomeASessionOnTheStemsTab) {
    RunRig r("on export_stems stems\n");
    const QUuid track = QUuid::createUuid();
    auto f = r.start("  Song ", &r.n.rig->coordinator, track);
    // Checked before any waiting, so the running flag and its text must already be set when the
    // call that starts the split returns.
    EXPECT_TRUE(r.run.isRunning());
    EXPECT_EQ(r.run.statusText(), QString::fromUtf8(StemSeparationRun::splittingText));
    const auto id = r.finish(f);
    // Stops here on failure, since the id is dereferenced below, and prints the run's own reason.
    ASSERT_TRUE(id) << r.run.failureText().toStdString();
    EXPECT_EQ(r.run.lastSessionID(), id);
    EXPECT_FALSE(r.run.isRunning());
    EXPECT_FALSE(r.run.status());
    EXPECT_FALSE(r.run.failure());
    EXPECT_EQ(r.n.rig->coordinator.pendingStemSessionID(), id);
    EXPECT_EQ(r.n.rig->coordinator.selectedTab(), int(velkor::foundation::AppTab::Stems));

    const auto doc = r.sessions.session(*id);
    ASSERT_TRUE(doc);
    // The title was given as "  Song ": the session's name has it trimmed, while the origin detail
    // below quotes it with its spaces.
    EXPECT_EQ(doc->name, QString::fromUtf8("Song \u2014 Stems"));
    EXPECT_EQ(r.stemNames(*id), (std::vector<QString>{"Vocals", "Drums", "Bass", "Other"}));
    for (const auto& s : doc->stems)
        EXPECT_EQ(s.sourceTrackId, std::optional(track));
    // One entry for the creation and one for each of the four stems. The size is asserted because
    // the entries are read by index next.
    ASSERT_EQ(doc->originOps.size(), 5u);
    EXPECT_EQ(doc->originOps[0].action, "created-from-extract");
    EXPECT_EQ(doc->originOps[0].detail,
              "Split \"  Song \" into Vocals, Drums, Bass, Other with htdemucs");
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(doc->originOps[i].action, "added-extracted-stem") << i;

    // What the back end was asked: the song, and a folder of its own under
    // the data folder, named by 8 upper-case id characters.
    const auto params = r.n.params(0);
    EXPECT_EQ(r.n.method(0), "export_stems");
    EXPECT_EQ(params.value("file_path", ""), r.song.toStdString());
    const QFileInfo out(QString::fromStdString(params.value("output_dir", "")));
    EXPECT_EQ(out.absolutePath(), r.base);
    // The anchors allow nothing before or after: "stems_0A1B2C3D" matches, while lower-case digits
    // or a ninth character would not.
    EXPECT_TRUE(QRegularExpression("^stems_[0-9A-F]{8}$").match(out.fileName()).hasMatch())
        << out.fileName().toStdString();
}

TEST(StemSplitRun, WithoutACoordinatorOnlyTheLastSessionChanges) {
    RunRig r("on export_stems stems\n");
    auto& c = r.n.rig->coordinator;
    // Puts another tab in front first, so that a move to Stems would show.
    c.setSelectedTab(velkor::foundation::AppTab::Library);
    const auto id = r.finish(r.start("Song", nullptr));
    ASSERT_TRUE(id);
    EXPECT_EQ(r.run.lastSessionID(), id);
    EXPECT_EQ(c.selectedTab(), int(velkor::foundation::AppTab::Library));
    EXPECT_FALSE(c.pendingStemSessionID());
}

TEST(StemSplitRun, TheSeparatorsNamesComeInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> stems;  // each a file
        std::string oddMember;           // a member that is no path, or none
        std::vector<QString> want;
    };
    // "vocals" sorts last of its three as text yet leads, so its rank decides, and "fx" and "keys"
    // follow as text. Plain text order would also put "Piano" before "guitar", since capitals sort
    // first, so Guitar leading shows that the rank ignores case.
    const std::vector<Case> cases = {
        {"outside the canonical list in string order",
         {"keys", "fx", "vocals"},
         "",
         {"Vocals", "Fx", "Keys"}},
        {"canonical ranks whatever the case", {"Piano", "guitar"}, "", {"Guitar", "Piano"}},
        {"a member that is no text skipped", {"bass"}, "drums", {"Bass"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The double's answer names files the test makes before the split.
        BridgeRig probe("");
        // The scenario is fixed when RunRig is built and must already hold the paths, so the files
        // belong to a second rig, which stays in scope until the split has ended.
        nlohmann::json stems = nlohmann::json::object();
        for (const auto& s : c.stems)
            stems[s] =
                probe.rig->audio.audio(QString::fromStdString("p/" + s + ".wav")).toStdString();
        // A number where a path belongs. In the last case "drums" is 4, and Bass alone must come
        // out.
        if (!c.oddMember.empty()) stems[c.oddMember] = 4;
        // The files must really exist: a split whose paths all lead nowhere ends as a failure, as
        // the next test shows.
        for (const auto& s : c.stems)
            probe.rig->makeAudio("p/" + s + ".wav");
        // dump() without an indent writes everything on one line, so the answer stays within its
        // line of the scenario.
        RunRig r("on export_stems result " + nlohmann::json{{"stems", stems}}.dump() + "\n");
        const auto id = r.finish(r.start("Song", &r.n.rig->coordinator));
        ASSERT_TRUE(id) << r.run.failureText().toStdString();
        EXPECT_EQ(r.stemNames(*id), c.want);
    }
}

TEST(StemSplitRun, EachFailureEndsInItsSentenceWithNothingStoredOrChanged) {
    const std::string missing = "/nowhere/at/all/vocals.wav";
    struct Case {
        const char* name;
        std::string scenario;
        QString failure;
        double waitSeconds = 0;  // advanced on the bridge's clock
    };
    // The install hint follows either the missing package's message or the code -32001, whatever
    // that message says. In the third case only the ends of the whole sentence are trimmed: the
    // message's two leading spaces stay behind the prefix's own one, making three, and its
    // trailing two go.
    const std::vector<Case> cases = {
        {"the separator package missing, any letter case",
         R"(on export_stems error {"code":-32000,"message":"No Module Named 'demucs'"})",
         "Server error (-32000): No Module Named 'demucs'\n\n" + kHint},
        {"the missing-separator code",
         R"(on export_stems error {"code":-32001,"message":"Stem export broke"})",
         "Server error (-32001): Stem export broke\n\n" + kHint},
        {"another refusal, as said",
         R"(on export_stems error {"code":-32000,"message":"  The file is too short.  "})",
         "Server error (-32000):   The file is too short."},
        {"no answer in 300 s", "on export_stems silent", "Backend request timed out.", 300.5},
        {"an empty result", R"(on export_stems result {"stems":{}})",
         QString::fromUtf8(StemSeparationRun::noPartsText)},
        {"only members that are no paths", R"(on export_stems result {"stems":{"bass":3}})",
         QString::fromUtf8(StemSeparationRun::noPartsText)},
        {"paths that do not exist",
         R"(on export_stems result {"stems":{"vocals":")" + missing + R"("}})",
         "The song was split, but the parts could not be saved as a session: None of the "
         "selected files could be added as stems."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRig r(c.scenario + "\n");
        auto& coordinator = r.n.rig->coordinator;
        coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
        // A random id as the earlier choice, so that a failed split which cleared or replaced it
        // would be noticed.
        const QUuid earlier = QUuid::createUuid();
        coordinator.setPendingStemSessionID(earlier);
        auto f = r.start("Song", &coordinator);
        if (c.waitSeconds > 0) {
            r.n.params(0);  // the request is out
            // The 300.5 s are taken in two steps: 299.5, still inside the 300 s limit, then 1 more
            // to pass it.
            r.n.clock.advance(c.waitSeconds - 1);
            // Lets a time-out that came too early be delivered before the check below.
            QCoreApplication::processEvents();
            EXPECT_TRUE(r.run.isRunning()) << "still waiting a second before the time-out";
            r.n.clock.advance(1);
        }
        EXPECT_EQ(r.finish(f), std::nullopt);
        EXPECT_EQ(r.run.failureText(), c.failure);
        EXPECT_FALSE(r.run.isRunning());
        EXPECT_FALSE(r.run.status());
        EXPECT_FALSE(r.run.lastSessionID());
        EXPECT_TRUE(r.sessions.sessions().empty());
        EXPECT_EQ(coordinator.selectedTab(), int(velkor::foundation::AppTab::Library));
        EXPECT_EQ(coordinator.pendingStemSessionID(), std::optional(earlier));
    }
}

TEST(StemSplitRun, ABackEndThatDiesMidRequestEndsTheSplit) {
    // The request is never answered, so only the back end's exit can end the split.
    RunRig r("exit-after 1 3\non export_stems silent\n");
    const auto id = r.finish(r.start("Song", &r.n.rig->coordinator));
    EXPECT_EQ(id, std::nullopt);
    EXPECT_FALSE(r.run.isRunning());
    EXPECT_EQ(r.run.failureText(), "Python backend is not running.");
    EXPECT_TRUE(r.sessions.sessions().empty());
}

// Errors the bridge never gives bare: the separator's own empty words, and
// one that goes away without answering.
struct OwnSeparator : velkor::backend::StemSeparating {
    std::shared_ptr<QPromise<velkor::backend::StemExportResult>> reply;
    // Each call replaces the promise, so reply belongs to the latest split. Started but not
    // finished, it keeps that split waiting until the test acts. Neither path is opened, so the
    // tests can pass made-up ones.
    QFuture<velkor::backend::StemExportResult> exportStems(const std::string&,
                                                           const std::string&) override {
        reply = std::make_shared<QPromise<velkor::backend::StemExportResult>>();
        reply->start();
        return reply->future();
    }
};

TEST(StemSplitRun, ASeparatorWithoutWordsOrAnswerStillEndsTheSplit) {
    StemSeparationRun& run = StemSeparationRun::shared();
    run.resetForTesting();
    StemSessionStore sessions;
    OwnSeparator separator;
    {
        auto f = run.separateIntoSession("/a.wav", "A", std::nullopt, &separator, &sessions,
                                         nullptr, "/data");
        // A refusal arrives as a value in the result, not as an exception. Its text is only white
        // space, which counts as no words, so the run supplies its own sentence.
        separator.reply->addResult(std::unexpected(velkor::backend::StemSeparationError{" \n\t "}));
        separator.reply->finish();
        ASSERT_TRUE(bt::wait_until([&] { return f.isFinished(); }));
        EXPECT_EQ(f.result(), std::nullopt);
        EXPECT_EQ(run.failureText(), "The separator refused without saying why.");
        EXPECT_FALSE(run.isRunning());
    }
    {
        auto f = run.separateIntoSession("/a.wav", "A", std::nullopt, &separator, &sessions,
                                         nullptr, "/data");
        ASSERT_TRUE(run.isRunning());
        separator.reply.reset();  // gone unanswered: its future is cancelled
        // Waits on the run's flag and reads no result from the future, checking only that it
        // ended.
        ASSERT_TRUE(bt::wait_until([&] { return !run.isRunning(); }));
        EXPECT_EQ(run.failureText(), "The separator refused without saying why.");
        EXPECT_TRUE(f.isFinished());
    }
    EXPECT_TRUE(sessions.sessions().empty());
    run.resetForTesting();
}

TEST(StemSplitRun, ASecondSplitIsRefusedWhileTheFirstWaitsAndTheFirstStillLands) {
    RunRig r("on export_stems stems\non export_stems hold\n");
    auto& c = r.n.rig->coordinator;
    auto first = r.start("Song", &c);
    // Waits for the first request to arrive, so the count of one further down is that request.
    r.n.params(0);
    const QString status = r.run.statusText();
    auto second = r.start("Other song", &c);
    // No events are processed in between, so the refusal has to be ready when the call returns.
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(second.result(), std::nullopt);
    EXPECT_EQ(r.run.failureText(), QString::fromUtf8(StemSeparationRun::alreadyRunningText));
    EXPECT_TRUE(r.run.isRunning());
    EXPECT_EQ(r.run.statusText(), status);
    EXPECT_EQ(r.n.fake.input().size(), 1u) << "the second never reached the back end";
    // Lets the held answer go. This call has a future of its own, waited for below so that it is
    // not left open when the rig is destroyed.
    auto released = r.n.vm->call("__release", std::nullopt, 10);
    const auto id = r.finish(first);
    bt::wait_for(released);
    ASSERT_TRUE(id);
    EXPECT_EQ(r.sessions.session(*id)->name, QString::fromUtf8("Song \u2014 Stems"));
    EXPECT_EQ(c.pendingStemSessionID(), id);
    EXPECT_EQ(r.run.failureText(), QString::fromUtf8(StemSeparationRun::alreadyRunningText))
        << "success leaves the refusal in place";
}

}  // namespace
