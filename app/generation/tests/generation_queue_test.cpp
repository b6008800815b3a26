// The queue's bookkeeping: job updates and cancel marks, the output folders,
// the views and summary line, progress from the back end, removing and
// clearing jobs, and starting and stopping runs that have no local work.

#include <QSignalSpy>

#include <atomic>
#include <thread>

#include "queue_rig.hpp"

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;
using namespace velkor::generation::testing;

namespace {

// Works on its own copy, so a job can be put into any state without running the queue.
GenerationJob withStatus(GenerationJob j, GenerationJobStatus s, std::string text = "") {
    j.status = std::move(s);
    j.progressMessage = std::move(text);
    return j;
}

// Labels in list order, so one comparison checks both which jobs are left and how they are
// ordered.
std::vector<std::string> labelsOf(const GenerationQueue& q) {
    std::vector<std::string> out;
    for (const auto& j : q.jobs().jobs())
        out.push_back(j.displayLabel);
    return out;
}

// Shared by the tests that don't look at folders; the folder tests make a session id of their own.
const QUuid kSession = QUuid::createUuid();

}  // namespace

// An unknown id must not even run the edit, and views must not be told of a change that did not
// happen.
TEST(GenerationQueueJobs, UpdateOfAnUnknownIdReturnsNoneAndPublishesNothing) {
    GenerationQueue q;
    q.jobs().append(queuedJob("A", "a1", kSession));
    // The spies are attached after the append, so its signals are not counted.
    QSignalSpy rows(&q.jobs(), &QAbstractItemModel::dataChanged);
    QSignalSpy changed(&q.jobs(), &GenerationJobListModel::changed);
    bool ran = false;
    EXPECT_FALSE(q.updateJob(QUuid::createUuid(), [&](GenerationJob&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST(GenerationQueueJobs, UpdateChangesOneRowAndReturnsTheJobAsChanged) {
    GenerationQueue q;
    q.jobs().append({queuedJob("A", "a1", kSession), queuedJob("B", "b1", kSession),
                     queuedJob("C", "c1", kSession)});
    const QUuid b = q.jobs().at(1).id;
    QSignalSpy rows(&q.jobs(), &QAbstractItemModel::dataChanged);
    const auto changed = q.updateJob(b, [](GenerationJob& j) { j.progressMessage = "hello"; });
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->progressMessage, "hello");
    // The returned job is the state after the edit, equal to the list's own entry, so a caller
    // need not look it up again.
    EXPECT_EQ(*changed, q.jobs().at(1));
    ASSERT_EQ(rows.count(), 1);
    // First and last row of the signal are both 1: a view redraws just the changed row, not the
    // whole list.
    EXPECT_EQ(rows[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(rows[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(q.jobs().data(q.jobs().index(1), GenerationJobListModel::ProgressMessageRole),
              QVariant(QString("hello")));
}

// A cancel mark applies to queued and generating jobs. Completed, failed and already cancelled
// ones keep both status and text, so a late cancel can't hide a result.
TEST(GenerationQueueJobs, CancelMarksLeaveFinishedJobsAlone) {
    struct Case {
        GenerationJobStatus status;
        std::string text;
        GenerationJobStatus expected;
        std::string expectedText;
    };
    const Case cases[] = {
        {GenerationJobStatus::queued(), "", GenerationJobStatus::cancelled(), "Cancelled"},
        {GenerationJobStatus::generating(0.3), "working", GenerationJobStatus::cancelled(),
         "Cancelled"},
        {GenerationJobStatus::completed(), "Complete", GenerationJobStatus::completed(),
         "Complete"},
        {GenerationJobStatus::failed("boom"), "Error: boom", GenerationJobStatus::failed("boom"),
         "Error: boom"},
        {GenerationJobStatus::cancelled(), "Cancelled", GenerationJobStatus::cancelled(),
         "Cancelled"},
    };
    // A new queue for each row, which keeps the job under test at index 0.
    for (const auto& c : cases) {
        GenerationQueue q;
        q.jobs().append(withStatus(queuedJob("A", "a1", kSession), c.status, c.text));
        const QUuid id = q.jobs().at(0).id;
        q.markJobCancelled(id);
        EXPECT_EQ(q.jobs().at(0).status, c.expected) << c.text;
        EXPECT_EQ(q.jobs().at(0).progressMessage, c.expectedText);
        // An id no job has changes nothing.
        q.markJobCancelled(QUuid::createUuid());
        EXPECT_EQ(q.jobs().count(), 1);
    }
}

TEST(GenerationQueueJobs, AJobNoLongerInTheListCountsAsCancelled) {
    GenerationQueue q;
    q.jobs().append({queuedJob("A", "a1", kSession),
                     withStatus(queuedJob("B", "b1", kSession), GenerationJobStatus::generating(0)),
                     withStatus(queuedJob("C", "c1", kSession), GenerationJobStatus::cancelled())});
    const QUuid a = q.jobs().at(0).id, b = q.jobs().at(1).id, c = q.jobs().at(2).id;
    // Waiting and running jobs both count as not cancelled; of the jobs still in the list, just a
    // cancelled status gives true.
    EXPECT_FALSE(q.isJobCancelled(a));
    EXPECT_FALSE(q.isJobCancelled(b));
    EXPECT_TRUE(q.isJobCancelled(c));
    // A stop cancels the running job and clearCompleted takes it away while
    // its worker still waits: the worker must see it as cancelled.
    q.stopProcessing();
    // The stop works without a started run: it marks A and B as cancelled, and clearing then takes
    // all three away.
    q.clearCompleted();
    EXPECT_EQ(q.jobs().count(), 0);
    EXPECT_TRUE(q.isJobCancelled(a));
    EXPECT_TRUE(q.isJobCancelled(b));
    // An id that was never in the list gets the same answer as a removed one, since the lookup
    // can't tell them apart.
    EXPECT_TRUE(q.isJobCancelled(QUuid::createUuid()));
}

TEST(GenerationQueueJobs, StatusesAreEqualByCaseAndPayload) {
    EXPECT_EQ(GenerationJobStatus::generating(0.5), GenerationJobStatus::generating(0.5));
    EXPECT_NE(GenerationJobStatus::generating(0.5), GenerationJobStatus::generating(0.6));
    EXPECT_EQ(GenerationJobStatus::failed("x"), GenerationJobStatus::failed("x"));
    EXPECT_NE(GenerationJobStatus::failed("x"), GenerationJobStatus::failed("y"));
    EXPECT_NE(GenerationJobStatus::queued(), GenerationJobStatus::cancelled());
    // A payload of another case does not count.
    GenerationJobStatus odd = GenerationJobStatus::completed();
    // Equality looks at a payload just for the case that owns it, so the message left on a
    // completed status is ignored.
    odd.message = "left over";
    EXPECT_EQ(odd, GenerationJobStatus::completed());
}

// Preparing a folder replaces whatever is there, so files of an earlier attempt can't be taken for
// new output. Cleaning up removes the job's folder and nothing above it.
TEST(GenerationQueueFolders, AFolderHoldingFilesIsPreparedEmpty) {
    SessionRig rig;
    auto& store = rig.open();
    GenerationQueue q;
    const GenerationJob j = queuedJob("A", "3f2a9c1e", QUuid::createUuid());
    const QString folder =
        rig.staging() + "/" + uuidText(j.sessionId) + "/" + QString::fromStdString(j.variantId);
    // One file directly inside and one in a subfolder, so the emptying has to be recursive.
    writeBytes(folder + "/old.wav", "old");
    writeBytes(folder + "/deep/er.txt", "old");
    const auto made = q.prepareOutputDirectory(j, store);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Hidden entries are listed as well, so a leftover dot file would also count as not empty.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // The session part is the id's upper-case text.
    EXPECT_TRUE(made->contains(j.sessionId.toString(QUuid::WithoutBraces).toUpper()));

    q.cleanupPartialOutput(j, store);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The session's folder stays, because it can hold the output of other variants.
    EXPECT_TRUE(QFileInfo(rig.staging() + "/" + uuidText(j.sessionId)).isDir());
}

// If emptying the folder followed a link, it would delete files elsewhere. Both the preparing and
// the cleaning up must remove the link itself.
TEST(GenerationQueueFolders, ALinkAtTheJobFolderGoesWithoutWhatItPointsTo) {
    SessionRig rig;
    auto& store = rig.open();
    GenerationQueue q;
    const GenerationJob j = queuedJob("A", "linked", QUuid::createUuid());
    const QString elsewhere = rig.tmp.path() + "/elsewhere";
    writeBytes(elsewhere + "/precious.wav", "keep");
    const QString folder =
        rig.staging() + "/" + uuidText(j.sessionId) + "/" + QString::fromStdString(j.variantId);
    // A link needs an existing parent, so the session folder is made first, without the job's own
    // folder.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    ASSERT_TRUE(q.prepareOutputDirectory(j, store));
    // The link has been replaced by a real folder of the same name, so output won't end up at the
    // link's target.
    EXPECT_FALSE(QFileInfo(folder).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(readBytes(elsewhere + "/precious.wav"), "keep");

    // The first half left a real folder at this path, and a link can't be created where something
    // already exists.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    q.cleanupPartialOutput(j, store);
    // The exists check follows links and is false for a broken one, so the link itself is tested
    // too.
    EXPECT_FALSE(QFileInfo::exists(folder) || QFileInfo(folder).isSymLink());
    EXPECT_EQ(readBytes(elsewhere + "/precious.wav"), "keep");
}

// The variant id becomes the last part of a path that gets deleted recursively. Anything but one
// plain name could widen that to the session, the staging folder or beyond, so it has to be
// refused before the disk is touched.
TEST(GenerationQueueFolders, AVariantIdThatIsNotOnePlainNameTouchesNothing) {
    SessionRig rig;
    auto& store = rig.open();
    GenerationQueue q;
    const QUuid session = QUuid::createUuid();
    const QString sessionFolder = rig.staging() + "/" + uuidText(session);
    // What each bad id would have reached.
    const QStringList sentinels = {sessionFolder + "/other/keep.wav",
                                   rig.staging() + "/OTHER/keep.wav",
                                   sessionFolder + "/a/b/keep.wav", rig.audio() + "/x/keep.wav",
                                   rig.tmp.path() + "/Data/keep.txt"};
    for (const auto& s : sentinels)
        writeBytes(s, "keep");
    // The last entry is built with an explicit length. Without it the text would end at the zero
    // byte and become "a", which is a valid name.
    const std::vector<std::string> bads = {"",  ".",       "..",   "a/b",
                                           "/", "../../x", "x/..", std::string("a\0b", 3)};
    for (const std::string& bad : bads) {
        const GenerationJob j = queuedJob("A", bad, session);
        const auto made = q.prepareOutputDirectory(j, store);
        ASSERT_FALSE(made) << bad;
        EXPECT_EQ(made.error(), "Invalid variant id");
        // Cleaning up reports nothing, so the untouched files below are the proof that it refused
        // as well.
        q.cleanupPartialOutput(j, store);
        for (const auto& s : sentinels)
            EXPECT_EQ(readBytes(s), "keep") << bad << " " << s.toStdString();
    }
    // A plain name in the same session still works, and preparing it leaves the neighbouring
    // folders alone.
    EXPECT_TRUE(q.prepareOutputDirectory(queuedJob("A", "3f2a9c1e", session), store));
    for (const auto& s : sentinels)
        EXPECT_EQ(readBytes(s), "keep");
}

// Prepares a folder from a second thread while a library move is held halfway. The call has to
// wait for the move and then work out the path anew; a path taken earlier would recreate the old
// folder.
TEST(GenerationQueueFolders, AFolderPreparedWhileALibraryMoveSwitchesIsMadeInTheNewFolder) {
    SessionRig rig;
    auto& store = rig.open();
    GenerationQueue q;
    const GenerationJob j = queuedJob("A", "3f2a9c1e", QUuid::createUuid());
    const QString oldAudio = rig.audio();
    const QString dest = rig.tmp.path() + "/Moved";
    HeldMove move(rig.files, dest);
    // Atomic because this thread polls it while the other one writes it. The result itself is read
    // here just after the join.
    std::atomic<bool> prepared{false};
    // Starts out as an error, so a call that never delivered a result can't pass for a success.
    std::expected<QString, std::string> made = std::unexpected("not prepared");
    std::thread preparer([&] {
        made = q.prepareOutputDirectory(j, store);
        prepared = true;
    });
    // Released once it waits (or, were it not held, once it has made its folder).
    while (rig.files.waitingCarriedWrites() == 0 && !prepared)
        std::this_thread::yield();
    // At this point the move has already taken the old folder away, and the waiting call must not
    // have made it again.
    EXPECT_FALSE(QFileInfo::exists(oldAudio));
    move.release();
    preparer.join();
    const QString folder = dest + "/Audio/staging/" + uuidText(j.sessionId) + "/" +
                           QString::fromStdString(j.variantId);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(oldAudio));
}

// Checks the line for running and idle queues over different mixes of statuses, each with a rig of
// its own.
TEST(GenerationQueueViews, SummaryLines) {
    using S = GenerationJobStatus;
    struct Case {
        bool processing;
        std::vector<S> statuses;
        QString expected;
    };
    // During a run both counts are shown, even as 0. When idle, completed and failed are shown and
    // a zero count is left out, so one completed and one cancelled job give "1 completed". With
    // neither, a list that has jobs reads "Queue empty" and an empty list gives no text.
    const Case cases[] = {
        {true, {S::generating(0.2)}, "1 generating, 0 queued"},
        {true, {S::generating(0), S::queued(), S::queued(), S::queued()}, "1 generating, 3 queued"},
        {true, {}, "0 generating, 0 queued"},
        {false, {S::completed(), S::completed(), S::failed("x")}, "2 completed, 1 failed"},
        {false, {S::completed(), S::cancelled()}, "1 completed"},
        {false, {S::failed("x"), S::queued()}, "1 failed"},
        {false, {S::cancelled(), S::cancelled()}, "Queue empty"},
        {false, {S::queued()}, "Queue empty"},
        {false, {}, ""},
    };
    for (const auto& c : cases) {
        QueueRig rig("", false);
        // The jobs are remote and no service is passed in, so no worker picks them up and their
        // statuses stay as set.
        for (const auto& s : c.statuses)
            rig.queue.jobs().append(
                withStatus(queuedJob("J", "j", kSession, GenerationTarget::remote), s));
        if (c.processing) {
            // A queued remote job without a service keeps the run going.
            rig.queue.jobs().append(queuedJob("R", "r", kSession, GenerationTarget::remote));
            rig.start();
            ASSERT_TRUE(rig.queue.isProcessing());
            // The helper job has done its part and would be counted as queued: the first case
            // would read "1 generating, 1 queued". It can be removed because it is still waiting.
            rig.queue.removeJob(rig.queue.jobs().at(rig.queue.jobs().count() - 1).id);
        }
        EXPECT_EQ(rig.queue.summaryText(), c.expected);
        rig.queue.stopProcessing();
    }
}

// Mixes all the statuses, so that each view has to pick its jobs from between the others and keep
// their order.
TEST(GenerationQueueViews, ActivePendingAndFinishedJobsInListOrder) {
    using S = GenerationJobStatus;
    GenerationQueue q;
    const std::pair<const char*, S> rows[] = {{"A", S::queued()},        {"B", S::completed()},
                                              {"C", S::generating(0)},   {"D", S::failed("x")},
                                              {"E", S::generating(0.5)}, {"F", S::queued()},
                                              {"G", S::cancelled()}};
    for (const auto& [label, s] : rows)
        q.jobs().append(withStatus(queuedJob(label, label, kSession), s));
    ASSERT_TRUE(q.activeJob());
    // C and E are both generating; the first in the list counts as the active one.
    EXPECT_EQ(q.activeJob()->displayLabel, "C");
    auto labels = [](const std::vector<GenerationJob>& js) {
        std::string out;
        for (const auto& j : js)
            out += j.displayLabel;
        return out;
    };
    EXPECT_EQ(labels(q.pendingJobs()), "AF");
    // Finished covers completed, failed and cancelled alike.
    EXPECT_EQ(labels(q.completedJobs()), "BDG");
}

TEST(GenerationQueueProgress, ValuesAreReadAsFractionsOrPercentages) {
    // Values up to 1 are fractions and larger ones percentages, so 1.0 means done and not one
    // percent. The result is then limited to 0 through 1: 150 becomes 1.5 and ends as 1, and -3
    // ends as 0.
    const std::pair<double, double> cases[] = {{0.4, 0.4}, {1.0, 1.0}, {40, 0.4}, {100, 1.0},
                                               {150, 1.0}, {-3, 0},    {0, 0}};
    for (const auto& [in, out] : cases) {
        GenerationQueue q;
        // Starts at 0.9, so most rows also show that progress may move backwards.
        q.jobs().append(
            withStatus(queuedJob("A", "a", kSession), GenerationJobStatus::generating(0.9)));
        q.updateActiveJobProgress(in, "", "");
        EXPECT_EQ(q.jobs().at(0).status, GenerationJobStatus::generating(out)) << in;
        EXPECT_DOUBLE_EQ(normalizedProgress(in), out);
    }
}

TEST(GenerationQueueProgress, StageAndMessageMakeTheStatusLine) {
    struct Case {
        std::string stage, message, expected;
    };
    // Stage and message are joined by a colon when both are given, and one alone stands without
    // it. If both are empty, the earlier text stays.
    const Case cases[] = {{"loading", "", "loading"},
                          {"", "Step 3 of 8", "Step 3 of 8"},
                          {"generating", "Step 3 of 8", "generating: Step 3 of 8"},
                          {"", "", "previous"}};
    for (const auto& c : cases) {
        GenerationQueue q;
        q.jobs().append(withStatus(queuedJob("A", "a", kSession),
                                   GenerationJobStatus::generating(0.1), "previous"));
        q.updateActiveJobProgress(30, c.stage, c.message);
        EXPECT_EQ(q.jobs().at(0).progressMessage, c.expected);
        // The progress moves even when the texts are empty.
        EXPECT_EQ(q.jobs().at(0).status, GenerationJobStatus::generating(0.3));
    }
}

// Progress from the back end names no job, so the queue has to choose: the first job that is both
// local and generating. Here that is the third row, behind a running remote job and a queued local
// one.
TEST(GenerationQueueProgress, OnlyTheFirstRunningLocalJobTakesIt) {
    using S = GenerationJobStatus;
    GenerationQueue q;
    q.jobs().append({withStatus(queuedJob("R", "r", kSession, GenerationTarget::remote),
                                S::generating(0.1), "remote"),
                     withStatus(queuedJob("Q", "q", kSession), S::queued()),
                     withStatus(queuedJob("L", "l", kSession), S::generating(0.1), "local"),
                     withStatus(queuedJob("M", "m", kSession), S::generating(0.1), "second")});
    QSignalSpy rows(&q.jobs(), &QAbstractItemModel::dataChanged);
    QSignalSpy active(&q, &GenerationQueue::activeJobChanged);
    QSignalSpy summary(&q, &GenerationQueue::summaryTextChanged);
    q.updateActiveJobProgress(0.5, "s", "m");
    EXPECT_EQ(q.jobs().at(0).status, S::generating(0.1));
    EXPECT_EQ(q.jobs().at(0).progressMessage, "remote");
    EXPECT_EQ(q.jobs().at(1).status, S::queued());
    EXPECT_EQ(q.jobs().at(2).status, S::generating(0.5));
    EXPECT_EQ(q.jobs().at(2).progressMessage, "s: m");
    EXPECT_EQ(q.jobs().at(3).status, S::generating(0.1));
    // The second running local job was not touched either: one signal, for row 2.
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows[0][0].value<QModelIndex>().row(), 2);
    // The active job is the remote one, untouched; the counts did not move.
    EXPECT_EQ(active.count(), 0);
    EXPECT_EQ(summary.count(), 0);

    // With just a cloud job running there is nobody to take the report, and it is dropped.
    GenerationQueue none;
    none.jobs().append(withStatus(queuedJob("R", "r", kSession, GenerationTarget::cloud),
                                  S::generating(0.1), "cloud"));
    none.updateActiveJobProgress(0.9, "s", "m");
    EXPECT_EQ(none.jobs().at(0).progressMessage, "cloud");
}

// Repeating the same progress must not signal again, or listeners would update for nothing at each
// repeated report.
TEST(GenerationQueueProgress, TheActiveJobNotifiesOnARealChangeOnly) {
    GenerationQueue q;
    q.jobs().append(
        withStatus(queuedJob("A", "a", kSession), GenerationJobStatus::generating(0.1), "x"));
    QSignalSpy active(&q, &GenerationQueue::activeJobChanged);
    q.updateActiveJobProgress(0.5, "", "");
    EXPECT_EQ(active.count(), 1);
    ASSERT_TRUE(q.activeJob());
    EXPECT_EQ(q.activeJob()->status, GenerationJobStatus::generating(0.5));
    q.updateActiveJobProgress(0.5, "", "");
    EXPECT_EQ(active.count(), 1);
}

// A running job belongs to its worker and a finished one goes through clearing, so removal ignores
// both, as it does an unknown id.
TEST(GenerationQueueEditing, RemoveTakesOnlyAQueuedJob) {
    using S = GenerationJobStatus;
    for (const S& s : {S::generating(0.2), S::completed(), S::failed("x"), S::cancelled()}) {
        GenerationQueue q;
        q.jobs().append(
            {queuedJob("A", "a", kSession), withStatus(queuedJob("B", "b", kSession), s)});
        // A full copy of the list, so the comparison would also catch a changed status or order.
        const auto before = q.jobs().jobs();
        q.removeJob(q.jobs().at(1).id);
        q.removeJob(QUuid::createUuid());
        EXPECT_EQ(q.jobs().jobs(), before);
        q.removeJob(q.jobs().at(0).id);
        EXPECT_EQ(labelsOf(q), std::vector<std::string>{"B"});
    }
}

// Takes away three jobs at two separate places in the list, while the waiting and the running one
// keep their order.
TEST(GenerationQueueEditing, ClearCompletedKeepsWaitingAndRunningJobsInOrder) {
    using S = GenerationJobStatus;
    GenerationQueue q;
    q.jobs().append({withStatus(queuedJob("A", "a", kSession), S::queued()),
                     withStatus(queuedJob("B", "b", kSession), S::completed()),
                     withStatus(queuedJob("C", "c", kSession), S::generating(0.5)),
                     withStatus(queuedJob("D", "d", kSession), S::failed("x")),
                     withStatus(queuedJob("E", "e", kSession), S::cancelled())});
    QSignalSpy changed(&q.jobs(), &GenerationJobListModel::changed);
    QSignalSpy removed(&q.jobs(), &QAbstractItemModel::rowsRemoved);
    q.clearCompleted();
    EXPECT_EQ(labelsOf(q), (std::vector<std::string>{"A", "C"}));
    // One signal for the whole operation, although the removed rows are not all adjacent.
    EXPECT_EQ(changed.count(), 1);
    // The rows a view removes add up to the jobs that went.
    int rows = 0;
    // The signal carries the first and last removed row, both included, so rows 3 to 4 count as 2.
    // Adding them up works however the removal is split into ranges.
    for (const auto& r : removed)
        rows += r[2].toInt() - r[1].toInt() + 1;
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(q.jobs().rowCount(), 2);
}

// A start without jobs goes through a complete, very short run, which is why listeners see two
// changes.
TEST(GenerationQueueRuns, AnEmptyListStartsNothingAndKeepsTheBackEnd) {
    QueueRig rig("", false);
    QSignalSpy processing(&rig.queue, &GenerationQueue::isProcessingChanged);
    rig.start();
    // Once to processing and once back.
    EXPECT_EQ(processing.count(), 2);
    EXPECT_FALSE(rig.queue.isProcessing());
    // The back end is kept when a run ends by itself; a stop clears it, as the next test shows.
    EXPECT_EQ(rig.queue.activeBackend(), rig.bridge.get());
    for (auto t : {GenerationTarget::local, GenerationTarget::remote, GenerationTarget::cloud})
        EXPECT_FALSE(rig.queue.hasProcessingTask(t));
}

// A job whose service was not passed in gets no worker, yet it still counts as waiting, so the run
// stays open until it is stopped.
TEST(GenerationQueueRuns, JobsWithoutAWorkerWaitUntilAStopAndNoCancelIsSent) {
    for (auto target : {GenerationTarget::remote, GenerationTarget::cloud}) {
        QueueRig rig;
        rig.queue.jobs().append(
            {queuedJob("A", "a", kSession, target), queuedJob("B", "b", kSession, target)});
        rig.start();
        EXPECT_TRUE(rig.queue.isProcessing());
        for (auto t : {GenerationTarget::local, GenerationTarget::remote, GenerationTarget::cloud})
            EXPECT_FALSE(rig.queue.hasProcessingTask(t));
        EXPECT_EQ(rig.queue.summaryText(), "0 generating, 2 queued");
        EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::queued());

        rig.queue.stopProcessing();
        EXPECT_FALSE(rig.queue.isProcessing());
        EXPECT_EQ(rig.queue.activeBackend(), nullptr);
        for (const auto& j : rig.queue.jobs().jobs()) {
            EXPECT_EQ(j.status, GenerationJobStatus::cancelled());
            EXPECT_EQ(j.progressMessage, "Cancelled");
        }
        EXPECT_EQ(rig.queue.summaryText(), "Queue empty");
        // A request sent now would be read before this one is answered.
        auto probe = rig.bridge->call("probe", std::nullopt, 30);
        ASSERT_TRUE(rig.drive([&] { return probe.isFinished(); }));
        // The probe is the sole request the back end saw, so the stop sent no cancel for jobs that
        // never were local.
        EXPECT_EQ(rig.methods(), std::vector<std::string>{"probe"});
    }
}

// The second call has to return before it changes anything. The local job added in between and the
// other back end would each give it away if it did not.
TEST(GenerationQueueRuns, ASecondStartWhileProcessingChangesNothing) {
    QueueRig rig("", false);
    rig.queue.jobs().append(queuedJob("R", "r", kSession, GenerationTarget::remote));
    rig.start();
    ASSERT_TRUE(rig.queue.isProcessing());
    // Added after the first start, so no local worker exists yet; one would appear just if the
    // second start went ahead.
    rig.queue.jobs().append(queuedJob("L", "l", kSession));
    backend::BackendViewModel other;
    rig.queue.startProcessing(other, *rig.store, nullptr, nullptr, nullptr, rig.recorder());
    EXPECT_FALSE(rig.queue.hasProcessingTask(GenerationTarget::local));
    EXPECT_EQ(rig.queue.jobs().at(1).status, GenerationJobStatus::queued());
    EXPECT_EQ(rig.queue.activeBackend(), rig.bridge.get());
    rig.queue.stopProcessing();
}

TEST(GenerationQueueRuns, AStopWithOnlyAFinishedLocalJobSendsNothing) {
    QueueRig rig;
    rig.queue.jobs().append(
        withStatus(queuedJob("A", "a", kSession), GenerationJobStatus::completed(), "Complete"));
    rig.start();
    // Nothing is queued, so the run is over at once and the stop that follows finds no unfinished
    // work.
    EXPECT_FALSE(rig.queue.isProcessing());
    rig.queue.stopProcessing();
    EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::completed());
    EXPECT_EQ(rig.queue.jobs().at(0).progressMessage, "Complete");
    auto probe = rig.bridge->call("probe", std::nullopt, 30);
    ASSERT_TRUE(rig.drive([&] { return probe.isFinished(); }));
    EXPECT_EQ(rig.methods(), std::vector<std::string>{"probe"});
}

// The decision to send a cancel looks at the local jobs in the list, and one cancelled earlier is
// enough, even though no local worker runs. The three scripts leave the request to the default
// reply, answer it with an error, or stay silent.
TEST(GenerationQueueRuns, AnEarlierCancelledLocalJobMakesAStopAskTheBackEnd) {
    // However the back end answers, or if it never does, nothing follows.
    for (const char* answer : {"", "on cancel_generation error {\"code\":1,\"message\":\"no\"}\n",
                               "on cancel_generation silent\n"}) {
        QueueRig rig(answer);
        // The remote job has no service and just keeps the run open, so that there is something to
        // stop.
        rig.queue.jobs().append({withStatus(queuedJob("A", "a", kSession),
                                            GenerationJobStatus::cancelled(), "Cancelled"),
                                 queuedJob("R", "r", kSession, GenerationTarget::remote)});
        rig.start();
        ASSERT_TRUE(rig.queue.isProcessing());
        rig.queue.stopProcessing();
        ASSERT_TRUE(rig.drive([&] { return rig.sent("cancel_generation") == 1; }));
        const Json cancel = rig.requests().at(0);
        EXPECT_EQ(cancel.value("method", ""), "cancel_generation");
        // The key is absent altogether, not present with a null or an empty object.
        EXPECT_FALSE(cancel.contains("params"));
        // The request's own time-out is 5 s.
        EXPECT_TRUE(rig.clock.hasTimerWithin(5.0)) << answer;
        // Moves the test clock to the time-out, so the silent case runs into it without five
        // seconds of real waiting.
        rig.clock.advance(5.0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(rig.queue.isProcessing());
        // Neither an error reply nor the time-out is logged as an error, since the run is already
        // over by then.
        EXPECT_EQ(rig.log.count("[ERROR]"), 0) << answer;
    }
}
