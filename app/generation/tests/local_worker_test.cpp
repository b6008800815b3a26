// The local worker over the back-end double: one fresh back end per job,
// the job's folder, the request of its task mode, and how each outcome
// (audio, no audio, an error, a stop, a job cancelled meanwhile) ends the job.

#include <QSignalSpy>

#include <cmath>

#include "queue_rig.hpp"

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;
using namespace velkor::generation::testing;
using Mode = StudioGenerationMode;

namespace {

// Starts the scenarios in which the unload succeeds; the test of a failing unload scripts its own
// unload_llm line. The trailing newline matters, because further "on ..." lines are appended
// straight behind it.
constexpr const char* kUnloads = "on unload_llm result {\"message\":\"unloaded\"}\n";

// Gives each of the seven generation methods one line that answers with an audio file, so a job of
// any mode used in these tests can complete. A test that needs another outcome for a method writes
// its own line for it.
std::string wavScenario() {
    std::string s = kUnloads;
    for (const char* m :
         {"generate_music", "generate_cover", "generate_continuation", "generate_repaint",
          "generate_extract", "generate_lego", "generate_auto_complete"})
        s += std::string("on ") + m + " wav\n";
    return s;
}

// Counts only lines that begin with the prefix: rfind with start position 0 can match nowhere but
// at the front. A line that merely mentions the text further on is not counted, which lets
// "[ERROR] " serve as a count by level.
int linesStarting(const QueueRig& rig, const std::string& prefix) {
    int n = 0;
    for (const auto& l : rig.log.lines())
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

// Every text each job showed, in order, repeats left out.
struct TextRecorder {
    // Keyed by job id and not by row, so the texts stay with their job even if rows shift.
    std::map<QUuid, std::vector<std::string>> texts;
    explicit TextRecorder(GenerationQueue& q) {
        // Reads only the first row of the changed range, so the record is complete as long as each
        // signal covers one row.
        QObject::connect(&q.jobs(), &QAbstractItemModel::dataChanged, &q.jobs(),
                         [this, &q](const QModelIndex& from, const QModelIndex&) {
                             const GenerationJob& j = q.jobs().at(from.row());
                             auto& seen = texts[j.id];
                             // The signal also comes when something other than the text changed,
                             // so a text equal to the last one is skipped. Only neighbours are
                             // compared: A, A, B, A is kept as A, B, A.
                             if (seen.empty() || seen.back() != j.progressMessage)
                                 seen.push_back(j.progressMessage);
                         });
    }
};

}  // namespace

TEST(LocalWorker, ThreeJobsRunInListOrderEachOnAFreshBackEnd) {
    QueueRig rig(wavScenario());
    // The store must start without a session, otherwise the later checks could not show that the
    // run itself created one.
    ASSERT_FALSE(rig.store->currentSession());
    const QUuid session = QUuid::createUuid();
    rig.queue.jobs().append({queuedJob("A", "a1", session), queuedJob("B", "b1", session),
                             queuedJob("C", "c1", session)});
    rig.start();
    ASSERT_TRUE(rig.queue.isProcessing());
    ASSERT_TRUE(rig.driveUntilIdle());

    // One child at start, then one new child before each job.
    EXPECT_EQ(rig.launches(), 4);
    // The launch at start is not a restart, so for three jobs the counts are 1 + 3 = 4 launches
    // and 3 restarts. The same sum holds in the other tests that count both.
    EXPECT_EQ(rig.restarts(), 3);
    ASSERT_EQ(rig.completed.size(), 3u);
    const char* labels[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const Completion& c = rig.completed[std::size_t(i)];
        const GenerationJob& j = rig.queue.jobs().at(i);
        EXPECT_EQ(c.job.displayLabel, labels[i]);
        // Compares the whole job, so the callback must have received it in its final state, with
        // the completed status and the audio path already set.
        EXPECT_EQ(c.job, j);
        EXPECT_EQ(j.status, GenerationJobStatus::completed());
        EXPECT_EQ(j.progressMessage, "Complete");
        const QString file = rig.folderOf(j) + "/generate_music.wav";
        ASSERT_TRUE(j.audioPath);
        EXPECT_EQ(QString::fromStdString(*j.audioPath), file);
        EXPECT_EQ(c.url, QUrl::fromLocalFile(file));
        EXPECT_TRUE(QFileInfo(file).size() > 44);
        // The scenario's "wav" lines carry no details, and the callback then gets a null JSON
        // value.
        EXPECT_EQ(c.metadata, foundation::JSONValue());
        EXPECT_FALSE(j.metadata);
    }
    // The first job made the session the others found; the folders are
    // named after the jobs' own session.
    ASSERT_TRUE(rig.store->currentSession());
    EXPECT_EQ(rig.store->recentSessions().size(), 1u);
    // The jobs carry a session id the store has never seen. The store's new session gets an id of
    // its own and the jobs keep theirs, so the two differ, and the output folders follow the id in
    // the job.
    EXPECT_NE(rig.store->currentSession()->id, session);
    std::vector<std::string> dirs;
    // The log of requests also holds other methods, such as unload_llm, so it is filtered before
    // the folders are compared by position.
    for (const auto& r : rig.requests())
        if (r.value("method", "") == "generate_music")
            dirs.push_back(r["params"].value("output_dir", ""));
    ASSERT_EQ(dirs.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dirs[std::size_t(i)], rig.folderOf(rig.queue.jobs().at(i)).toStdString());

    // The language model is unloaded once, after the last job.
    ASSERT_TRUE(rig.drive([&] { return rig.log.count("LLM unloaded") == 1; }));
    EXPECT_EQ(rig.methods(), (std::vector<std::string>{"generate_music", "generate_music",
                                                       "generate_music", "unload_llm"}));
    EXPECT_EQ(rig.log.count("[INFO] LLM unloaded after queue completed"), 1);
    EXPECT_EQ(rig.queue.summaryText(), "3 completed");
    EXPECT_EQ(rig.queue.activeBackend(), nullptr);
    EXPECT_FALSE(rig.queue.hasProcessingTask(GenerationTarget::local));
}

TEST(LocalWorker, TheCallbackGetsTheGeneratorsDetails) {
    // The first part is appended to the scripted "wav" answer, the second is what the callback
    // must receive. An empty text means an answer without details, expected as a null value and
    // not as an empty object.
    const std::pair<const char*, foundation::JSONValue> cases[] = {
        {"", foundation::JSONValue()},
        {R"({"seed":7,"name":"take"})",
         foundation::JSONValue(foundation::JSONValue::Object{{"seed", 7}, {"name", "take"}})},
    };
    for (const auto& [metadata, expected] : cases) {
        QueueRig rig(std::string(kUnloads) + "on generate_music wav " + metadata + "\n");
        rig.queue.jobs().append(queuedJob("A", "a1", QUuid::createUuid()));
        rig.start();
        ASSERT_TRUE(rig.driveUntilIdle());
        ASSERT_EQ(rig.completed.size(), 1u);
        EXPECT_EQ(rig.completed[0].metadata, expected) << metadata;
        // The job's own details stay empty: they travel to the callback only.
        EXPECT_FALSE(rig.queue.jobs().at(0).metadata);
    }
}

TEST(LocalWorker, ProgressTextsOfEachModeInOrder) {
    // Lines for the same method act in the order they are written, so the progress line has to
    // stand before the "wav" line: the message then reaches the job before its result does.
    std::string scenario =
        "on generate_music progress "
        "{\"id\":\"p\",\"stage\":\"generating\",\"percent\":40,\"message\":\"Step 4 of 10\"}\n" +
        wavScenario();
    QueueRig rig(scenario);
    // As the Create tab forwards the bridge's progress.
    QObject::connect(
        rig.bridge.get(), &backend::BackendViewModel::generationChanged, &rig.queue, [&] {
            rig.queue.updateActiveJobProgress(rig.bridge->generationProgress(),
                                              rig.bridge->generationStage().toStdString(),
                                              rig.bridge->generationMessage().toStdString());
        });
    // Connected before the jobs are started, so that it also catches the texts start() sets at
    // once.
    TextRecorder recorder(rig.queue);
    const std::pair<Mode, const char*> modes[] = {
        {Mode::textToMusic, "generate_music"},         {Mode::cover, "generate_cover"},
        {Mode::continuation, "generate_continuation"}, {Mode::repaint, "generate_repaint"},
        {Mode::extract, "generate_extract"},           {Mode::lego, "generate_lego"},
        {Mode::autoComplete, "generate_auto_complete"}};
    const QUuid session = QUuid::createUuid();
    for (const auto& [mode, method] : modes)
        rig.queue.jobs().append(queuedJob(method, method, session, GenerationTarget::local, mode));
    // A value no real progress can have. If the expected text never appears, it stays at -1 and
    // the final comparison with 0.4 fails.
    double seenProgress = -1;
    // The fraction has to be caught while the text is showing, since the completed status replaces
    // the generating one afterwards. The scripted 40 percent must arrive in the status as 0.4.
    QObject::connect(&rig.queue.jobs(), &QAbstractItemModel::dataChanged, &rig.queue,
                     [&](const QModelIndex& at, const QModelIndex&) {
                         const auto& j = rig.queue.jobs().at(at.row());
                         if (j.progressMessage == "generating: Step 4 of 10")
                             seenProgress = j.status.progress;
                     });
    rig.start();
    ASSERT_TRUE(rig.driveUntilIdle());

    // Whether unload_llm has been sent yet is not settled when the queue turns idle, so it is left
    // out and the count stays at exactly one request per job.
    std::vector<std::string> sent;
    for (const auto& m : rig.methods())
        if (m != "unload_llm") sent.push_back(m);
    ASSERT_EQ(sent.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        const auto& [mode, method] = modes[i];
        const GenerationJob& j = rig.queue.jobs().at(i);
        EXPECT_EQ(sent[std::size_t(i)], method);
        // Every job passes through the same texts in the same order; only the third depends on the
        // mode. A cover job therefore shows four texts, and the text-to-music job five, because
        // the progress line is scripted for generate_music alone.
        std::vector<std::string> expected = {"Preparing for local generation...",
                                             "Restarting backend for clean memory...",
                                             localModeText(mode)};
        if (mode == Mode::textToMusic) expected.push_back("generating: Step 4 of 10");
        expected.push_back("Complete");
        EXPECT_EQ(recorder.texts[j.id], expected) << method;
        EXPECT_EQ(QString::fromStdString(j.audioPath.value_or("")),
                  rig.folderOf(j) + "/" + method + ".wav");
    }
    EXPECT_DOUBLE_EQ(seenProgress, 0.4);
    EXPECT_EQ(std::string(localModeText(Mode::repaint)), "Repainting audio section locally...");
    EXPECT_EQ(rig.launches(), 8);
    EXPECT_EQ(rig.restarts(), 7);
}

TEST(LocalWorker, AnEmptyResultListFailsTheJobAndLeavesItsFolder) {
    // Three different outcomes in one run: an answer that succeeds but lists no variants, a normal
    // result, and an unload that is refused.
    QueueRig rig(
        "on generate_music result {\"variants\":[]}\n"
        "on generate_cover wav\n"
        "on unload_llm error {\"code\":-32001,\"message\":\"nothing loaded\"}\n");
    const QUuid session = QUuid::createUuid();
    // The second job uses another mode so that it matches another script line; otherwise both jobs
    // would get the same empty answer.
    rig.queue.jobs().append({queuedJob("A", "a1", session),
                             queuedJob("B", "b1", session, GenerationTarget::local, Mode::cover)});
    rig.start();
    ASSERT_TRUE(rig.driveUntilIdle());
    const GenerationJob& a = rig.queue.jobs().at(0);
    EXPECT_EQ(a.status, GenerationJobStatus::failed("No audio returned"));
    EXPECT_EQ(a.progressMessage, "Error: No audio returned");
    // An answer without audio leaves the folder in place, whereas after an error reply the folder
    // is gone.
    EXPECT_TRUE(QFileInfo(rig.folderOf(a)).isDir());
    EXPECT_EQ(rig.queue.jobs().at(1).status, GenerationJobStatus::completed());
    ASSERT_EQ(rig.completed.size(), 1u);
    EXPECT_EQ(rig.completed[0].job.displayLabel, "B");
    EXPECT_EQ(rig.queue.summaryText(), "1 completed, 1 failed");
    // A failed unload is only its line.
    ASSERT_TRUE(rig.drive([&] { return rig.log.count("Failed to unload LLM") == 1; }));
    // An empty result is shown on the job but writes no error line for it, unlike an error reply,
    // which writes one.
    EXPECT_EQ(linesStarting(rig, "[ERROR] Local generation job"), 0);
    EXPECT_EQ(rig.log.count("[ERROR] Failed to unload LLM: Server error (-32001): nothing loaded"),
              1);
}

TEST(LocalWorker, AnErrorReplyFailsOnlyThatJob) {
    QueueRig rig(std::string(kUnloads) +
                 "on generate_music error {\"code\":-32000,\"message\":\"GPU out of memory\"}\n"
                 "on generate_cover wav\n");
    const QUuid session = QUuid::createUuid();
    rig.queue.jobs().append(
        {queuedJob("Version 1", "a1", session),
         queuedJob("Version 2", "b1", session, GenerationTarget::local, Mode::cover)});
    rig.start();
    ASSERT_TRUE(rig.driveUntilIdle());
    // The text is built from both parts of the error reply, the code in brackets and then the
    // message. The same string must appear in the status, behind "Error: " in the progress text,
    // and in the log.
    const std::string why = "Server error (-32000): GPU out of memory";
    const GenerationJob& a = rig.queue.jobs().at(0);
    EXPECT_EQ(a.status, GenerationJobStatus::failed(why));
    EXPECT_EQ(a.progressMessage, "Error: " + why);
    EXPECT_FALSE(QFileInfo::exists(rig.folderOf(a)));
    // Counts error lines of any origin, so this also shows that the later job added none.
    EXPECT_EQ(linesStarting(rig, "[ERROR] "), 1);
    EXPECT_EQ(rig.log.count("[ERROR] Local generation job Version 1 (a1) failed: " + why), 1);
    // The run went on.
    EXPECT_EQ(rig.queue.jobs().at(1).status, GenerationJobStatus::completed());
    EXPECT_EQ(rig.completed.size(), 1u);
    EXPECT_EQ(rig.launches(), 3);
    EXPECT_EQ(rig.restarts(), 2);
}

TEST(LocalWorker, BadInputFailsItsJobBeforeAnythingIsRemoved) {
    QueueRig rig(wavScenario());
    const QUuid session = QUuid::createUuid();
    const QString sessionFolder = rig.staging() + "/" + uuidText(session);
    // These files lie where a bad id would lead if it were joined to the session folder: "" and
    // "." name that folder itself, ".." names the staging folder above it, and "a/b" a folder
    // nested inside. Clearing such a path before checking the id would take the files with it.
    const QStringList sentinels = {sessionFolder + "/other/keep.wav",
                                   rig.staging() + "/OTHER/keep.wav",
                                   sessionFolder + "/a/b/keep.wav", rig.audio() + "/x/keep.wav",
                                   rig.tmp.path() + "/Data/keep.txt"};
    for (const auto& s : sentinels)
        writeBytes(s, "keep");
    const std::vector<std::string> bad = {"", ".", "..", "a/b", "/", "../../x"};
    for (const auto& v : bad)
        rig.queue.jobs().append(queuedJob("J", v, session));
    // The id is valid here, so this job gets past the id check and fails on its parameters
    // instead.
    auto endless = queuedJob("N", "nan1", session);
    endless.parameters.duration = std::nan("");
    rig.queue.jobs().append(endless);
    rig.queue.jobs().append(queuedJob("Good", "3f2a9c1e", session));
    rig.start();
    ASSERT_TRUE(rig.driveUntilIdle());

    for (std::size_t i = 0; i < bad.size(); ++i) {
        const GenerationJob& j = rig.queue.jobs().at(int(i));
        EXPECT_EQ(j.status, GenerationJobStatus::failed("Invalid variant id")) << bad[i];
        EXPECT_EQ(j.progressMessage, "Error: Invalid variant id");
    }
    const GenerationJob& n = rig.queue.jobs().at(int(bad.size()));
    ASSERT_TRUE(n.status.is(JobKind::failed));
    // Only the beginning is fixed; the rest of the message may carry details of what was wrong
    // with the value.
    EXPECT_EQ(n.status.message.rfind("Invalid parameters", 0), 0u) << n.status.message;
    EXPECT_FALSE(QFileInfo::exists(rig.folderOf(n)));
    // Six bad ids take rows 0 to 5 and the NaN job row 6, so the good job is row 7. Its success
    // shows that seven failures in a row do not end the run.
    EXPECT_EQ(rig.queue.jobs().at(int(bad.size()) + 1).status, GenerationJobStatus::completed());
    for (const auto& s : sentinels)
        EXPECT_EQ(readBytes(s), "keep") << s.toStdString();
    // Only the good job reached the back end; each bad one has its line.
    EXPECT_EQ(rig.sent("generate_music"), 1);
    // The label and bracket in the prefix keep the NaN job, labelled N, out of this count of six.
    EXPECT_EQ(linesStarting(rig, "[ERROR] Local generation job J ("), 6);
    EXPECT_EQ(rig.log.count("[ERROR] Local generation job J (../../x) failed: Invalid variant id"),
              1);
}

TEST(LocalWorker, AStopDuringARequestCancelsAndEndsTheWorker) {
    // "wav" writes the file and "hold" then keeps the answer back, so the request stays open until
    // something ends or releases it. That gives the test a moment in which to stop the run.
    QueueRig rig(std::string(kUnloads) + "on generate_music wav\non generate_music hold\n");
    const QUuid session = QUuid::createUuid();
    rig.queue.jobs().append({queuedJob("A", "a1", session), queuedJob("B", "b1", session)});
    rig.start();
    // Waiting for the written file makes sure that the request is really under way and the job's
    // folder exists before the stop.
    ASSERT_TRUE(rig.drive([&] { return rig.written().size() == 1; }));
    const GenerationJob& a = rig.queue.jobs().at(0);
    EXPECT_EQ(a.progressMessage, "Generating music locally...");
    EXPECT_TRUE(QFileInfo(rig.folderOf(a)).isDir());

    rig.queue.stopProcessing();
    // No events are driven between the stop and these checks: the queue must be idle and both rows
    // cancelled as soon as stopProcessing returns, even though the worker itself ends later.
    EXPECT_FALSE(rig.queue.isProcessing());
    for (const auto& j : rig.queue.jobs().jobs()) {
        EXPECT_EQ(j.status, GenerationJobStatus::cancelled());
        EXPECT_EQ(j.progressMessage, "Cancelled");
    }
    ASSERT_TRUE(rig.drive([&] { return rig.ended.size() == 1; }));
    ASSERT_TRUE(rig.drive([&] { return rig.sent("unload_llm") == 1; }));
    EXPECT_FALSE(QFileInfo::exists(rig.folderOf(a)));
    EXPECT_EQ(rig.sent("generate_music"), 1);
    // Job B never got its restart: one launch at start and one for A make two.
    EXPECT_EQ(rig.launches(), 2);
    EXPECT_EQ(rig.restarts(), 1);
    EXPECT_TRUE(rig.completed.empty());
    EXPECT_EQ(linesStarting(rig, "[ERROR] "), 0);
    int cancels = 0;
    for (const auto& r : rig.requests()) {
        if (r.value("method", "") != "cancel_generation") continue;
        ++cancels;
        // The request must leave the key out altogether; an empty object would fail here too.
        EXPECT_FALSE(r.contains("params"));
    }
    EXPECT_EQ(cancels, 1);
    // Looked at again after the worker has ended, because its late finish must not overwrite the
    // cancelled status.
    EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::cancelled());
}

TEST(LocalWorker, AJobCancelledOrRemovedDuringTheRestartIsSkipped) {
    for (const bool remove : {false, true}) {
        QueueRig rig(wavScenario());
        const QUuid session = QUuid::createUuid();
        rig.queue.jobs().append({queuedJob("A", "a1", session), queuedJob("B", "b1", session)});
        rig.start();
        // A copy, since the row may be removed below while the id and folder are still needed
        // afterwards.
        const GenerationJob a = rig.queue.jobs().at(0);
        // Nothing has been driven yet, so start() itself must have brought the first job as far as
        // its restart. The change below therefore falls inside that wait.
        ASSERT_EQ(a.progressMessage, "Restarting backend for clean memory...");
        if (remove)
            rig.queue.jobs().removeIf([&](const GenerationJob& j) { return j.id == a.id; });
        else
            rig.queue.jobs().update(a.id, [](GenerationJob& j) {
                j.status = GenerationJobStatus::cancelled();
                j.progressMessage = "Cancelled";
            });
        ASSERT_TRUE(rig.driveUntilIdle());
        EXPECT_EQ(rig.sent("generate_music"), 1);
        // The restart begun for A still runs to its end and B gets one of its own, hence three
        // launches although only one request is sent.
        EXPECT_EQ(rig.launches(), 3);
        EXPECT_EQ(rig.restarts(), 2);
        EXPECT_FALSE(QFileInfo::exists(rig.folderOf(a)));
        ASSERT_EQ(rig.completed.size(), 1u);
        EXPECT_EQ(rig.completed[0].job.displayLabel, "B");
        // Once A has been removed, row 0 belongs to B, so this check makes sense only when the row
        // was kept.
        if (!remove) {
            EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::cancelled());
            EXPECT_EQ(rig.queue.jobs().at(0).progressMessage, "Cancelled");
        }
    }
}

TEST(LocalWorker, AQueuedJobOfAnUnservedTargetKeepsTheRunGoing) {
    QueueRig rig(wavScenario());
    const QUuid session = QUuid::createUuid();
    rig.queue.jobs().append(
        {queuedJob("L", "l1", session), queuedJob("R", "r1", session, GenerationTarget::remote)});
    rig.start();
    // Waits for the worker's end and not for an idle queue, because the remote job that is still
    // queued keeps the queue processing.
    ASSERT_TRUE(rig.drive([&] { return rig.ended.size() == 1; }));
    EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::completed());
    EXPECT_TRUE(rig.queue.isProcessing());
    EXPECT_EQ(rig.queue.summaryText(), "0 generating, 1 queued");
    EXPECT_EQ(rig.queue.activeBackend(), rig.bridge.get());
    // The unload belongs to the end of the whole run, not of the local worker, so nothing may have
    // been sent while a job is still queued.
    EXPECT_EQ(rig.sent("unload_llm"), 0);

    rig.queue.stopProcessing();
    EXPECT_FALSE(rig.queue.isProcessing());
    EXPECT_EQ(rig.queue.jobs().at(1).status, GenerationJobStatus::cancelled());
    // A round trip to the back end. Once the probe is answered, a cancel request sent by the stop
    // before it would already have been recorded, so the count of zero means something.
    auto probe = rig.bridge->call("probe", std::nullopt, 30);
    ASSERT_TRUE(rig.drive([&] { return probe.isFinished(); }));
    EXPECT_EQ(rig.sent("cancel_generation"), 0);
}

TEST(LocalWorker, ANewRunAfterAStopKeepsItsHandleWhileTheOldWorkerEnds) {
    // The second run is ended once by another stop and once by letting its job finish; both ways
    // must clear the handle.
    for (const bool stopAgain : {false, true}) {
        QueueRig rig(std::string(kUnloads) + "on generate_music wav\non generate_music hold\n");
        const QUuid session = QUuid::createUuid();
        rig.queue.jobs().append(queuedJob("A", "a1", session));
        rig.start();
        const auto firstRun = rig.queue.processingRun(GenerationTarget::local);
        ASSERT_TRUE(firstRun);
        // The old worker still waits for its restart.
        rig.queue.stopProcessing();
        EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::cancelled());
        rig.queue.jobs().append(queuedJob("B", "b1", session));
        rig.start();
        const auto secondRun = rig.queue.processingRun(GenerationTarget::local);
        ASSERT_TRUE(secondRun);
        // Each run gets a handle of its own, which is how the end of an old worker can be told
        // from the end of the current one.
        EXPECT_NE(*secondRun, *firstRun);

        ASSERT_TRUE(rig.drive([&] { return !rig.ended.empty(); }));
        EXPECT_EQ(rig.ended[0].second, *firstRun);
        // The old worker's end must leave the newer handle alone. Clearing it by target alone
        // would make the queue look idle while B is still being generated.
        EXPECT_EQ(rig.queue.processingRun(GenerationTarget::local), secondRun);
        EXPECT_TRUE(rig.queue.isProcessing());
        ASSERT_TRUE(rig.drive([&] { return rig.written().size() == 1; }));
        const GenerationJob b = rig.queue.jobs().at(1);
        EXPECT_TRUE(b.status.is(JobKind::generating));
        // The one request is B's; the cancelled A never reached the back end.
        EXPECT_EQ(rig.sent("generate_music"), 1);
        EXPECT_EQ(rig.sent("unload_llm"), 0);

        if (stopAgain) {
            rig.queue.stopProcessing();
            ASSERT_TRUE(rig.drive([&] { return rig.ended.size() == 2; }));
            EXPECT_EQ(rig.queue.jobs().at(1).status, GenerationJobStatus::cancelled());
            EXPECT_FALSE(QFileInfo::exists(rig.folderOf(b)));
            EXPECT_TRUE(rig.completed.empty());
            // The first stop found the back end restarting, without a client.
            ASSERT_TRUE(rig.drive([&] { return rig.sent("cancel_generation") == 1; }));
        } else {
            // Lets the held request answer, so that B completes in the normal way.
            auto release = rig.bridge->call("__release", std::nullopt, 30);
            ASSERT_TRUE(rig.driveUntilIdle());
            EXPECT_EQ(rig.queue.jobs().at(1).status, GenerationJobStatus::completed());
            ASSERT_EQ(rig.completed.size(), 1u);
            EXPECT_EQ(rig.completed[0].job.displayLabel, "B");
            ASSERT_TRUE(rig.drive([&] { return rig.sent("unload_llm") == 1; }));
            EXPECT_EQ(rig.sent("cancel_generation"), 0);
        }
        EXPECT_FALSE(rig.queue.isProcessing());
        EXPECT_EQ(rig.ended.size(), 2u);
        EXPECT_FALSE(rig.queue.hasProcessingTask(GenerationTarget::local));
    }
}

TEST(LocalWorker, AResultForAJobCancelledOrClearedMeanwhileIsDropped) {
    struct Case {
        const char* reply;
        bool remove;
    };
    // Both kinds of answer are tried with both ways of losing the job: a row that stays but is
    // cancelled, and a row that is gone.
    const Case cases[] = {{"wav", false},
                          {"wav", true},
                          {"result {\"variants\":[]}", false},
                          {"result {\"variants\":[]}", true}};
    for (const auto& c : cases) {
        QueueRig rig(std::string(kUnloads) + "on generate_music " + c.reply +
                     "\non generate_music hold\non generate_cover wav\n");
        const QUuid session = QUuid::createUuid();
        rig.queue.jobs().append(
            {queuedJob("A", "a1", session),
             queuedJob("B", "b1", session, GenerationTarget::local, Mode::cover)});
        rig.start();
        // The request must have reached the back end before the job is cancelled or removed;
        // otherwise the worker would skip the job and no late result would arrive.
        ASSERT_TRUE(rig.drive([&] { return rig.sent("generate_music") == 1; }));
        const GenerationJob a = rig.queue.jobs().at(0);
        if (c.remove)
            rig.queue.jobs().removeIf([&](const GenerationJob& j) { return j.id == a.id; });
        else
            rig.queue.jobs().update(a.id, [](GenerationJob& j) {
                j.status = GenerationJobStatus::cancelled();
                j.progressMessage = "Cancelled";
            });
        // Released only after the row was changed, so the result arrives for a job that no longer
        // wants it.
        auto release = rig.bridge->call("__release", std::nullopt, 30);
        ASSERT_TRUE(rig.driveUntilIdle());
        // No callback for A; the run went on with B.
        ASSERT_EQ(rig.completed.size(), 1u) << c.reply;
        EXPECT_EQ(rig.completed[0].job.displayLabel, "B");
        if (!c.remove) {
            EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::cancelled()) << c.reply;
            EXPECT_EQ(rig.queue.jobs().at(0).progressMessage, "Cancelled");
        }
        // A result's files stay where the back end left them.
        if (std::string(c.reply) == "wav")
            EXPECT_TRUE(QFileInfo::exists(rig.folderOf(a) + "/generate_music.wav"));
        // Covers the empty answer too: for a dropped job it is neither a failure nor worth an
        // error line.
        EXPECT_EQ(linesStarting(rig, "[ERROR] "), 0);
    }
}

TEST(LocalWorker, ABackEndThatDoesNotComeBackFailsEachJobAfterTheRestartsBound) {
    QueueRig rig(wavScenario());
    const QUuid session = QUuid::createUuid();
    rig.queue.jobs().append({queuedJob("A", "a1", session), queuedJob("B", "b1", session)});
    // The interpreter is gone: every relaunch fails and the restart waits its bound.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(rig.fake.python())));
    const double before = rig.clock.uptime();
    rig.start();
    ASSERT_TRUE(rig.driveUntilIdle());
    // Each restart: 0.5 s down, then up to 10 s of waiting for a connection.
    EXPECT_GE(rig.clock.uptime() - before, 2 * 10.5);
    const std::string why = "Python backend is not running.";
    for (int i = 0; i < 2; ++i) {
        const GenerationJob& j = rig.queue.jobs().at(i);
        EXPECT_EQ(j.status, GenerationJobStatus::failed(why));
        EXPECT_EQ(j.progressMessage, "Error: " + why);
        EXPECT_FALSE(QFileInfo::exists(rig.folderOf(j)));
    }
    // A restart that times out does not fail the job by itself. The worker goes on to the request,
    // and it is this that fails with the text above, without anything being sent.
    EXPECT_EQ(rig.log.count("[ERROR] Backend restart timed out after 10s — proceeding anyway"), 2);
    EXPECT_EQ(linesStarting(rig, "[ERROR] Local generation job "), 2);
    EXPECT_TRUE(rig.completed.empty());
    EXPECT_EQ(rig.sent("generate_music"), 0);
}

TEST(LocalWorker, AVersionFinishedAfterALibraryMoveIsFiledInTheJobsFolderInForce) {
    // The engine was told the job's folder before the move; its answer comes after it.
    struct Case {
        const char* name;
        // Written by the engine after the move, at the place it was told (none: the
        // file it wrote before went over with the folder).
        const char* lateWrite;
    };
    const Case cases[] = {
        {"written before the move, carried with the folder", nullptr},
        {"written again after the move into the folder it was told", "RIFF written late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRig rig(std::string(kUnloads) + "on generate_music wav\non generate_music hold\n");
        rig.queue.jobs().append(queuedJob("A", "a1", QUuid::createUuid()));
        rig.start();
        ASSERT_TRUE(rig.drive([&] { return rig.sent("generate_music") == 1; }));
        const GenerationJob a = rig.queue.jobs().at(0);
        // Remembered before the move, because folderOf follows the library: asked again later, it
        // names the folder in the new place.
        const QString told = rig.folderOf(a);
        // The first file must exist before the library moves, or there would be nothing for the
        // folder to carry over.
        ASSERT_TRUE(rig.drive([&] { return QFileInfo::exists(told + "/generate_music.wav"); }));
        const QString oldBase = rig.files.baseDirectory();
        rig.files.relocateLibrary(rig.tmp.path() + "/Moved");
        ASSERT_NE(rig.folderOf(a), told);
        if (c.lateWrite) {
            // The move took the folder away, so it has to be made again before the late file can
            // be written. The QFile is closed at the end of this block, which puts the bytes on
            // disk before the answer is released.
            QDir().mkpath(told);
            QFile f(told + "/generate_music.wav");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.lateWrite);
        }
        auto release = rig.bridge->call("__release", std::nullopt, 30);
        ASSERT_TRUE(rig.driveUntilIdle());
        ASSERT_EQ(rig.completed.size(), 1u);
        // Asked after the move, so this is the folder in the new library. Both the callback's
        // address and the job's audio path must point there, not to the place the engine was told.
        const QString filed = rig.folderOf(a) + "/generate_music.wav";
        EXPECT_EQ(rig.completed[0].url, QUrl::fromLocalFile(filed));
        EXPECT_EQ(rig.queue.jobs().at(0).audioPath, filed.toStdString());
        QFile f(filed);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // In the late case both places hold a file of the same name, and the one written last must
        // win over the copy carried along.
        if (c.lateWrite)
            EXPECT_EQ(bytes, QByteArray(c.lateWrite));
        else
            EXPECT_GT(bytes.size(), 44);
        // Nothing is left of the job's folder in the old library.
        EXPECT_FALSE(QFileInfo::exists(oldBase + "/Audio"));
    }
}
