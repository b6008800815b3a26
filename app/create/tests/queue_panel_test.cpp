// The queue panel without a window: the width rules, the section and row
// faces and the whole-number texts by tables; the presenter over the real
// queue, with a local job over the back-end double stalled at a progress
// report and a self-hosted job held at its server double generating at once,
// and over a queue whose jobs a test moves through their states.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "queue_panel_jobs.hpp"
#include "velkor/create/queue_panel_presenter.hpp"
#include "velkor/create/queue_panel_rules.hpp"
#include "workspace_rig.hpp"

using namespace velkor;
using namespace velkor::create;
using namespace velkor::create::testing;
using Kind = generation::GenerationJobStatus::Kind;

namespace {

// Neither value is a number a text or bar could show, so the tables below expect both to read as
// zero. Finite values that are merely too large, such as 1e300, are held at the 64-bit ends
// instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Texts cut the fraction off rather than round it: 0.999 becomes 99.9 and reads "99%", so "100%"
// appears only once the progress really reaches 1. Rounding anywhere in percentText would break
// the first row.
TEST(QueuePanelRules, WholeNumberTexts) {
    struct Case {
        double fraction;
        const char* percent;
    } percents[] = {{0.999, "99%"},
                    {1.0, "100%"},
                    {0, "0%"},
                    {0.5, "50%"},
                    {kNaN, "0%"},
                    {kInf, "0%"},
                    {-kInf, "0%"},
                    {1e300, "9223372036854775807%"},
                    {-1e300, "-9223372036854775808%"}};
    for (const auto& c : percents)
        EXPECT_EQ(percentText(c.fraction).toStdString(), c.percent) << c.fraction;

    // Each half of the text is converted by itself, so a tempo of 87.6 still reads 87 beside a
    // length that is not a number. A length of -0.5 is cut toward zero and must read "0s", with no
    // minus sign left over.
    struct Tempo {
        double duration, bpm;
        const char* text;
    } tempos[] = {{59.9, 87.6, "59s, 87 BPM"},
                  {kNaN, 87.6, "0s, 87 BPM"},
                  {30, kInf, "30s, 0 BPM"},
                  {-0.5, 120, "0s, 120 BPM"},
                  {1e30, -1e30, "9223372036854775807s, -9223372036854775808 BPM"}};
    for (const auto& c : tempos)
        EXPECT_EQ(lengthAndTempoText(c.duration, c.bpm).toStdString(), c.text);

    // The ends of the 64-bit range: 2^63 is the first double beyond it.
    EXPECT_EQ(wholePart(9223372036854775808.0), kMax);
    // The lowest 64-bit value is exactly -2^63, which a double holds exactly, so this end is
    // reached without clamping, unlike the upper one.
    EXPECT_EQ(wholePart(-9223372036854775808.0), kMin);
    // This is 2^63 - 1024, the largest double below 2^63, since doubles lie 1,024 apart there. It
    // must come through unchanged, which shows that the clamp starts at 2^63 and not earlier.
    EXPECT_EQ(wholePart(9223372036854774784.0), 9223372036854774784LL);
    // Cutting goes toward zero; rounding down would give -3.
    EXPECT_EQ(wholePart(-2.9), -2);

    // The bar's value is held within 0 to 1, so progress outside that range can neither overfill
    // the bar nor give it a negative width. Not a number counts as an empty bar.
    EXPECT_EQ(barValue(0), 0);
    EXPECT_EQ(barValue(0.25), 0.25);
    EXPECT_EQ(barValue(kNaN), 0);
    EXPECT_EQ(barValue(7), 1);
    EXPECT_EQ(barValue(-1), 0);
}

// The header and the columns change form at different widths, 900 and 980, and each limit belongs
// to the wider form. Between them the panel has a one-row header over a single column.
TEST(QueuePanelRules, HeaderAndColumnsByWidth) {
    EXPECT_FALSE(usesRegularHeader(899.9));
    EXPECT_TRUE(usesRegularHeader(900));
    EXPECT_FALSE(usesRegularHeader(kNaN));

    // The maximum of 0 is not a limit on the cell: at this same width the table below expects one
    // cell of 947.9, the whole inner width. Code that clamps to the maximum must leave the
    // flexible column out.
    const SectionColumns narrow = sectionColumns(979.9);
    EXPECT_FALSE(narrow.adaptive);
    EXPECT_EQ(narrow.minimum, 10);
    EXPECT_EQ(narrow.maximum, 0);
    const SectionColumns wide = sectionColumns(980);
    EXPECT_TRUE(wide.adaptive);
    EXPECT_EQ(wide.minimum, 320);
    EXPECT_EQ(wide.maximum, 480);
    EXPECT_EQ(wide.spacing, 12);

    // The grid lies within the panel's 16-point margins.
    struct Case {
        // The inner width is the panel's less 32. Three columns need 3 * 320 + 2 * 12 = 984 of it,
        // which is why 1,016 gives three and 1,015.9 only two. The cells then share what the gaps
        // leave: at 1,100, (1,068 - 24) / 3 = 348. At 1,015.9 the share would be 485.95, so the
        // maximum of 480 applies. At 20 the inner width is negative and the minimum of 10 takes
        // over.
        double width;
        int columns;
        double cell;
    } cases[] = {
        {1100, 3, 348},                    // 1068 inner: three cells of 348 and two gaps
        {1000, 2, 478},                    // 968 inner: three would need 984
        {1016, 3, 320},                    // exactly three minimum cells
        {1015.9, 2, 480},  {980, 2, 468},  // adaptive from here
        {979.9, 1, 947.9},                 // one flexible column the inner width wide
        {2400, 3, 480},                    // never wider than the maximum, never more than three
        {300, 1, 268},     {20, 1, 10},    // the flexible column's minimum
    };
    for (const auto& c : cases) {
        const SectionGrid g = sectionGrid(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_NEAR(g.cellWidth, c.cell, 1e-9) << c.width;
        // Cells and gaps together may not run past the right margin. The lower limit of 10 is for
        // the narrowest case, where the minimum cell is wider than the negative inner width; the
        // small tolerance absorbs floating-point error.
        EXPECT_LE(g.columns * g.cellWidth + (g.columns - 1) * 12,
                  std::max(10.0, c.width - 32) + 1e-9)
            << c.width;
    }
}

TEST(QueuePanelRules, SectionAndRowFaces) {
    EXPECT_EQ(sectionTitle(QueueSection::active), "Active");
    EXPECT_EQ(sectionTitle(QueueSection::pending), "Pending");
    EXPECT_EQ(sectionTitle(QueueSection::finished), "Finished");
    EXPECT_STREQ(sectionSymbol(QueueSection::active), "bolt.horizontal.circle");
    EXPECT_STREQ(sectionSymbol(QueueSection::pending), "clock");
    EXPECT_STREQ(sectionSymbol(QueueSection::finished), "checkmark.circle");
    EXPECT_EQ(sectionCaption(QueueSection::active, 1), "Now generating");
    EXPECT_EQ(sectionCaption(QueueSection::pending, 1), "1 queued");
    EXPECT_EQ(sectionCaption(QueueSection::pending, 3), "3 queued");
    EXPECT_EQ(sectionCaption(QueueSection::finished, 1), "1 processed");

    // In Active and Pending the badge shows the section's colour, so a job still marked queued is
    // blue in the active place and grey in Pending. In Finished the status decides, and a
    // cancelled job has a red badge although its symbol is orange.
    struct Badge {
        QueueSection place;
        Kind status;
        QueueTint tint;
    } badges[] = {
        {QueueSection::active, Kind::generating, QueueTint::blue},
        {QueueSection::active, Kind::queued, QueueTint::blue},
        {QueueSection::pending, Kind::queued, QueueTint::grey},
        {QueueSection::finished, Kind::completed, QueueTint::green},
        {QueueSection::finished, Kind::failed, QueueTint::red},
        {QueueSection::finished, Kind::cancelled, QueueTint::red},
    };
    for (const auto& b : badges)
        EXPECT_EQ(badgeTint(b.place, b.status), b.tint) << int(b.place) << " " << int(b.status);

    struct Face {
        Kind status;
        const char* symbol;
        QueueTint tint;
        FinishedDetail detail;
    } faces[] = {
        {Kind::completed, "checkmark.circle.fill", QueueTint::green, FinishedDetail::none},
        {Kind::failed, "exclamationmark.triangle.fill", QueueTint::red, FinishedDetail::failure},
        {Kind::cancelled, "slash.circle", QueueTint::orange, FinishedDetail::cancelled},
        {Kind::queued, "", QueueTint::grey, FinishedDetail::none},
        {Kind::generating, "", QueueTint::grey, FinishedDetail::none},
    };
    for (const auto& f : faces) {
        EXPECT_STREQ(finishedStatusFace(f.status).symbol, f.symbol);
        // Queued and generating jobs have no finished symbol, so there is nothing for a tint to
        // colour and it is left unchecked.
        if (*f.symbol) EXPECT_EQ(finishedStatusFace(f.status).tint, f.tint);
        EXPECT_EQ(finishedDetail(f.status), f.detail);
    }
    // The cancelled row is told apart by an orange symbol beside a red badge. If both tints gave
    // one colour, the colour checks in the presenter and view tests would pass with the two mixed
    // up.
    EXPECT_NE(queueTintColor(QueueTint::orange), queueTintColor(QueueTint::red));
    EXPECT_EQ(versionText("B"), "Version B");
    EXPECT_EQ(generatingText("27"), "Generating Version 27");
}

// A queue that no worker runs; the test moves its jobs through their states.
struct PanelQueue {
    // The order of these two members matters: the presenter is built with a pointer to the queue,
    // so the queue must be made first, and it is destroyed last.
    generation::GenerationQueue queue;
    QueuePanelPresenter panel{&queue};

    QUuid add(const std::string& label, double duration = 30, double bpm = 120) {
        return addPanelJob(queue, label, duration, bpm);
    }
    void set(const QUuid& id, GenerationJobStatus s, std::string message = {}) {
        setPanelJob(queue, id, std::move(s), std::move(message));
    }
    // The form in which the presenter hands out and takes job ids. QUuid's default text has braces
    // and would not equal activeJobId().
    static QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }
    std::vector<std::string> labels(QueueJobRows* rows) const {
        std::vector<std::string> out;
        for (int i = 0; i < rows->count(); ++i)
            out.push_back(rows->jobAt(i)->displayLabel);
        return out;
    }
};

// A view keeps a row's item, with its hover and open popover, only while the model reports single
// insertions and removals. A reset makes it build every row anew, so both models must get through
// all the status changes without one.
TEST(QueuePanelPresenterTest, RowsAndTheirFacesFollowStatusesByInsertAndRemoveOnly) {
    PanelQueue q;
    QueueJobRows* pending = q.panel.pendingRows();
    QueueJobRows* finished = q.panel.finishedRows();
    QSignalSpy pendingReset(pending, &QAbstractItemModel::modelReset);
    QSignalSpy finishedReset(finished, &QAbstractItemModel::modelReset);
    QSignalSpy pendingRemoved(pending, &QAbstractItemModel::rowsRemoved);
    QSignalSpy finishedInserted(finished, &QAbstractItemModel::rowsInserted);

    const QUuid a = q.add("A", 59.9, 87.6), b = q.add("B", kNaN, 87.6), c = q.add("C");
    EXPECT_EQ(q.labels(pending), (std::vector<std::string>{"A", "B", "C"}));
    // A persistent index follows its row as others are removed and turns invalid if that row
    // itself goes. C starts at row 2 and must be found at row 1 once A has left, which removing
    // and inserting C again would not give.
    const QPersistentModelIndex rowOfC = pending->index(2, 0);
    EXPECT_TRUE(q.panel.showPending());
    EXPECT_EQ(q.panel.pendingCaption(), "3 queued");
    EXPECT_FALSE(q.panel.showFinished());

    const QModelIndex first = pending->index(0, 0);
    EXPECT_EQ(pending->data(first, QueueJobRows::TitleRole).toString(), "Version A");
    EXPECT_EQ(pending->data(first, QueueJobRows::LengthTextRole).toString(), "59s, 87 BPM");
    EXPECT_EQ(pending->data(pending->index(1, 0), QueueJobRows::LengthTextRole).toString(),
              "0s, 87 BPM");
    EXPECT_EQ(pending->data(first, QueueJobRows::BadgeColorRole).value<QColor>(),
              queueTintColor(QueueTint::grey));
    // The rows also answer the roles of GenerationJobListModel; the failure message further down
    // is read through one of them.
    EXPECT_EQ(pending->roleNames().value(generation::GenerationJobListModel::IdRole), "jobId");

    // A starts: it leaves Pending by one removal; C's row is the same row.
    q.set(a, GenerationJobStatus::generating(0), "Preparing");
    EXPECT_EQ(q.labels(pending), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(pendingRemoved.count(), 1);
    ASSERT_TRUE(rowOfC.isValid());
    EXPECT_EQ(rowOfC.row(), 1);
    EXPECT_EQ(q.panel.pendingCaption(), "2 queued");

    // A fails, B is cancelled, C completes: each one insertion into Finished.
    q.set(a, GenerationJobStatus::failed("GPU out of memory"));
    q.set(c, GenerationJobStatus::completed());
    q.set(b, GenerationJobStatus::cancelled(), "Cancelled");
    EXPECT_EQ(finishedInserted.count(), 3);
    // The jobs finished in the order A, C, B, yet the rows stand in queue order, so B was inserted
    // between the two already there and not added at the end.
    EXPECT_EQ(q.labels(finished), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(q.panel.showPending());
    EXPECT_EQ(q.panel.finishedCaption(), "3 processed");
    struct Row {
        int row;
        const char* symbol;
        QueueTint symbolTint, badge;
        const char* detail;
    } rows[] = {
        {0, "exclamationmark.triangle.fill", QueueTint::red, QueueTint::red, "failure"},
        {1, "slash.circle", QueueTint::orange, QueueTint::red, "cancelled"},
        {2, "checkmark.circle.fill", QueueTint::green, QueueTint::green, ""},
    };
    for (const auto& r : rows) {
        const QModelIndex at = finished->index(r.row, 0);
        EXPECT_EQ(finished->data(at, QueueJobRows::StatusSymbolRole).toString(), r.symbol);
        EXPECT_EQ(finished->data(at, QueueJobRows::StatusColorRole).value<QColor>(),
                  queueTintColor(r.symbolTint));
        EXPECT_EQ(finished->data(at, QueueJobRows::BadgeColorRole).value<QColor>(),
                  queueTintColor(r.badge));
        EXPECT_EQ(finished->data(at, QueueJobRows::DetailRole).toString(), r.detail);
    }
    EXPECT_EQ(
        finished
            ->data(finished->index(0, 0), generation::GenerationJobListModel::FailureMessageRole)
            .toString(),
        "GPU out of memory");
    EXPECT_EQ(pendingReset.count(), 0);
    EXPECT_EQ(finishedReset.count(), 0);
}

// The counts are exact on purpose: a worker reports often, and the card should be told once per
// visible change and not at all for others. Status and message are set in one updateJob call, so a
// step that changes the two together still gives one signal.
TEST(QueuePanelPresenterTest, ActiveJobSignalsOnlyWhenItsIdStatusProgressOrMessageChanges) {
    PanelQueue q;
    const QUuid a = q.add("A"), b = q.add("B");
    QSignalSpy changed(&q.panel, &QueuePanelPresenter::activeJobChanged);
    EXPECT_FALSE(q.panel.hasActiveJob());

    q.set(a, GenerationJobStatus::generating(0));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(q.panel.hasActiveJob());
    EXPECT_EQ(q.panel.activeTitle(), "Generating Version A");
    EXPECT_EQ(q.panel.activePercent(), "0%");
    EXPECT_EQ(q.panel.activeProgress(), 0);
    EXPECT_EQ(q.panel.activeMessage(), "");
    EXPECT_EQ(q.panel.activeJobId(), PanelQueue::idText(a));

    // A field the card does not show changes the queue's job, not the card.
    q.queue.updateJob(a, [](GenerationJob& j) { j.audioPath = "/tmp/out.wav"; });
    // B is only waiting, so even a field the card does show must not signal when it changes there.
    q.queue.updateJob(b, [](GenerationJob& j) { j.progressMessage = "waiting"; });
    EXPECT_EQ(changed.count(), 1);

    // Each step differs from the one before in progress or in message alone, so either is enough
    // for a signal. Progress of 1.0 still leaves the job generating; only a change of status takes
    // it off the card.
    struct Step {
        double progress;
        const char* message;
        const char* percent;
    } steps[] = {{0.999, "", "99%"},
                 {1.0, "", "100%"},
                 {1.0, "diffusion: step 9", "100%"},
                 {kNaN, "diffusion: step 9", "0%"}};
    int expected = 1;
    for (const auto& s : steps) {
        q.set(a, GenerationJobStatus::generating(s.progress), s.message);
        EXPECT_EQ(changed.count(), ++expected) << s.progress;
        EXPECT_EQ(q.panel.activePercent(), s.percent);
        EXPECT_EQ(q.panel.activeMessage(), s.message);
    }
    EXPECT_EQ(q.panel.activeProgress(), 0);  // not a number: an empty bar
    // The repeated update is made with 0.5 because a NaN does not compare equal even to itself, so
    // sending one twice could not show that an unchanged job stays silent.
    q.set(a, GenerationJobStatus::generating(0.5), "diffusion: step 9");
    EXPECT_EQ(changed.count(), ++expected);
    q.set(a, GenerationJobStatus::generating(0.5), "diffusion: step 9");
    EXPECT_EQ(changed.count(), expected);

    // A finishes; B is not generating: no active job.
    q.set(a, GenerationJobStatus::completed());
    EXPECT_EQ(changed.count(), ++expected);
    EXPECT_FALSE(q.panel.hasActiveJob());
    // With no active job the percentage is empty text, not "0%", which would read as a job that
    // has just started.
    EXPECT_EQ(q.panel.activePercent(), "");
}

TEST(QueuePanelPresenterTest, RemoveTakesOnlyAWaitingJobAndClearFinishedTakesEveryFinishedOne) {
    PanelQueue q;
    const QUuid a = q.add("A"), b = q.add("B"), c = q.add("C"), d = q.add("D"), e = q.add("E");
    const QString aText = PanelQueue::idText(a);
    // A's row was shown queued; its worker starts it before the press lands.
    q.set(a, GenerationJobStatus::generating(0));
    // The press arrives with an id that was valid for removal when the row was drawn. The status
    // is looked at when the call is made, so a job that has started meanwhile stays in the queue
    // and goes on generating.
    q.panel.removeJob(aText);
    EXPECT_EQ(q.queue.jobs().count(), 5);
    EXPECT_TRUE(q.queue.jobs().find(a)->status.is(Kind::generating));
    // Text that is no id and a well-formed id the queue does not hold are both ignored without any
    // change.
    q.panel.removeJob("not a job id");
    q.panel.removeJob(PanelQueue::idText(QUuid::createUuid()));
    EXPECT_EQ(q.queue.jobs().count(), 5);
    q.panel.removeJob(PanelQueue::idText(b));
    EXPECT_EQ(q.queue.jobs().count(), 4);
    EXPECT_EQ(q.labels(q.panel.pendingRows()), (std::vector<std::string>{"C", "D", "E"}));

    // The spy is attached only now, so the removals above are not counted. The check at the end is
    // a lower bound, because how many signals each status change gives is not fixed here.
    QSignalSpy header(&q.panel, &QueuePanelPresenter::headerChanged);
    EXPECT_FALSE(q.panel.showClearFinished());
    q.set(a, GenerationJobStatus::completed());
    q.set(c, GenerationJobStatus::failed("no"));
    q.set(d, GenerationJobStatus::cancelled());
    EXPECT_TRUE(q.panel.showClearFinished());
    // The cancelled D and the waiting E are both left out of this text. D still counts as
    // finished, though, and clearFinished() takes it together with A and C.
    EXPECT_EQ(q.panel.summaryText(), "1 completed, 1 failed");
    q.panel.clearFinished();
    EXPECT_FALSE(q.panel.showClearFinished());
    EXPECT_FALSE(q.panel.showFinished());
    ASSERT_EQ(q.queue.jobs().count(), 1);
    EXPECT_EQ(q.queue.jobs().at(0).id, e);
    EXPECT_GE(header.count(), 2);
}

// The message mixes many lines, non-ASCII characters and something that looks like markup, so
// cutting it short, converting it or treating it as rich text would each show in the comparison.
TEST(QueuePanelPresenterTest, CopyErrorReplacesTheClipboardWithTheWholePlainMessage) {
    PanelQueue q;
    const QUuid a = q.add("A"), b = q.add("B");
    std::string message = "Traceback (most recent call last):\n";
    for (int i = 0; i < 2000; ++i)
        message += "  line " + std::to_string(i) + " \xC3\xA9\xE2\x80\x94 <b>not markup</b>\n";
    q.set(a, GenerationJobStatus::failed(message));
    q.set(b, GenerationJobStatus::completed());

    // The clipboard takes ownership of this object, so it is not deleted here. It carries three
    // kinds of data so that the later check on formats() can show that none of the old ones stays
    // beside the new text.
    auto* before = new QMimeData;
    before->setHtml("<p>old</p>");
    before->setText("old");
    before->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(before);

    // B has no failure to copy. The call says so by returning false and must leave what the user
    // had on the clipboard alone.
    EXPECT_FALSE(q.panel.copyError(PanelQueue::idText(b)));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "old");
    EXPECT_TRUE(q.panel.copyError(PanelQueue::idText(a)));
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->formats(), QStringList{"text/plain"});
    EXPECT_EQ(now->text().toStdString(), message);
    EXPECT_EQ(q.panel.failureMessage(PanelQueue::idText(a)).toStdString(), message);
    EXPECT_EQ(q.panel.failureMessage(PanelQueue::idText(b)), "");
}

TEST(QueuePanelPresenterTest, WidthDecidesTheHeaderAndGridAndSignalsOnlyTheirChanges) {
    PanelQueue q;
    // The signal stands for any change in what the grid draws, including the cell's width, so the
    // first five widths each give one: the cells are 867.9, 868, 947.9, 468 and 348.
    QSignalSpy grid(&q.panel, &QueuePanelPresenter::gridChanged);
    q.panel.setAvailableWidth(899.9);
    EXPECT_FALSE(q.panel.regularHeader());
    EXPECT_FALSE(q.panel.adaptiveColumns());
    EXPECT_EQ(q.panel.sectionColumnCount(), 1);
    q.panel.setAvailableWidth(900);
    EXPECT_TRUE(q.panel.regularHeader());
    q.panel.setAvailableWidth(979.9);
    EXPECT_FALSE(q.panel.adaptiveColumns());
    q.panel.setAvailableWidth(980);
    EXPECT_TRUE(q.panel.adaptiveColumns());
    EXPECT_EQ(q.panel.sectionColumnCount(), 2);
    q.panel.setAvailableWidth(1100);
    EXPECT_EQ(q.panel.sectionColumnCount(), 3);
    const int seen = int(grid.count());
    EXPECT_EQ(seen, 5);
    // 2,400 and 2,500 both give three cells of 480: nothing to redraw.
    q.panel.setAvailableWidth(2400);
    q.panel.setAvailableWidth(2500);
    // The one new signal comes from 2,400, where the cells grow from 348 to the maximum of 480. At
    // 2,500 the share would be about 814.7 and is held at 480 again.
    EXPECT_EQ(grid.count(), seen + 1);
    q.panel.setAvailableWidth(2500);
    EXPECT_EQ(grid.count(), seen + 1);
}

// The back end's answers: the job stalls at 40 % after one progress report.
std::string stalledLocalScenario() {
    // The silent line leaves generate_music without a final answer, so the local job stays at its
    // single progress report until it is cancelled. The stage and the message of that report reach
    // the card joined, as "diffusion: step 4".
    return "on validate_ace_step result {\"valid\":true,\"path\":\"/opt/ace\"}\n"
           "on unload_llm result {\"message\":\"unloaded\"}\n"
           "on generate_music progress "
           "{\"id\":\"g\",\"stage\":\"diffusion\",\"percent\":40,\"message\":\"step 4\"}\n"
           "on generate_music silent\n";
}

// A local and a remote job can generate at once, but the card has room for one. The test brings
// both to a standstill in the middle of their work, looks at where each of the four jobs is shown,
// then cancels and clears them all.
TEST(QueuePanelPresenterTest, ALocalAndARemoteJobGeneratingTogetherThenTheActiveCardStopsAll) {
    WorkspaceRig rig(stalledLocalScenario());
    rig.makePool(1);
    rig.reattach();
    auto& server = rig.servers[0];
    // The id in this reply names the remote job from here on, so the poll, audio and save answers
    // below must all use "r1". The poll's completed answer is held back, which keeps B generating
    // while the panel is checked.
    server.submitReplies({json_reply(R"({"job_id":"r1"})")});
    server.pollReplies("r1", {held(json_reply(completedPoll().dump()))});
    server.audio("r1", test_wav());
    server.save("r1", 200);

    QueuePanelPresenter panel(&rig.queue);
    const QUuid session = QUuid::createUuid();
    // Two jobs for each target: A and B are the first of their kind and start, while C and D wait
    // behind them.
    rig.queue.jobs().append({queuedJob("A", "a1", session, GenerationTarget::local),
                             queuedJob("B", "b1", session, GenerationTarget::remote),
                             queuedJob("C", "c1", session, GenerationTarget::local),
                             queuedJob("D", "d1", session, GenerationTarget::remote)});
    EXPECT_FALSE(panel.showCancelAll());  // idle with jobs waiting
    EXPECT_EQ(panel.pendingCaption(), "4 queued");
    rig.start(nullptr, nullptr, rig.pool.get());
    EXPECT_TRUE(panel.showCancelAll());
    // Both halves are needed: the percentage shows that the local report has arrived, and the one
    // poll that the server has accepted the remote job. Either alone could come true while the
    // other job is still starting.
    const bool both = rig.drive(
        [&] {
            return panel.activePercent() == "40%" && server.requestsTo(jobs_path("r1")).size() == 1;
        },
        30000);
    // ADD_FAILURE does not end the test, so the state of every job and the requests made so far
    // are all printed before the ASSERT_TRUE below stops it.
    if (!both) {
        for (const auto& j : rig.queue.jobs().jobs())
            ADD_FAILURE() << j.displayLabel << " " << statusName(j.status.kind) << " "
                          << j.status.progress << " " << j.progressMessage;
        ADD_FAILURE() << panel.activePercent().toStdString() << " polls "
                      << server.requestsTo(jobs_path("r1")).size() << " submits "
                      << server.requestsTo("/api/v1/studio/generate").size();
        for (const auto& m : rig.methods())
            ADD_FAILURE() << m;
    }
    ASSERT_TRUE(both);

    // Both generate; the first in queue order is the active one.
    EXPECT_EQ(panel.activeLabel(), "A");
    EXPECT_EQ(panel.activeMessage(), "diffusion: step 4");
    EXPECT_EQ(rig.queue.jobs().at(1).status.kind, Kind::generating);
    EXPECT_EQ(rig.queue.jobs().at(1).target, GenerationTarget::remote);
    // The other generating job is in no section; the summary counts both.
    EXPECT_EQ(rig.queue.summaryText(), "2 generating, 2 queued");
    EXPECT_EQ(panel.summaryText(), "2 generating, 2 queued");
    // Its own queue stays empty; labels() reads only the rows it is given.
    PanelQueue view;  // only for its label reader
    EXPECT_EQ(view.labels(panel.pendingRows()), (std::vector<std::string>{"C", "D"}));
    EXPECT_FALSE(panel.showFinished());

    // The active card's cancel: every queued and generating job is cancelled.
    panel.cancelAll();
    // These checks come straight after cancelAll(), without driving the rig again, so the queue
    // has to be stopped and every job marked by the time the call returns. The answers still held
    // or never sent play no part.
    EXPECT_FALSE(rig.queue.isProcessing());
    for (const auto& j : rig.queue.jobs().jobs())
        EXPECT_EQ(j.status.kind, Kind::cancelled) << j.displayLabel;
    EXPECT_FALSE(panel.showPending());
    EXPECT_FALSE(panel.hasActiveJob());
    EXPECT_FALSE(panel.showCancelAll());
    // B comes into Finished although it was in no section while it generated, so its row cannot
    // depend on a move out of Pending or Active.
    EXPECT_EQ(view.labels(panel.finishedRows()), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(panel.finishedCaption(), "4 processed");
    EXPECT_TRUE(panel.showClearFinished());
    panel.clearFinished();
    EXPECT_EQ(rig.queue.jobs().count(), 0);
    EXPECT_FALSE(panel.showClearFinished());
    EXPECT_EQ(panel.summaryText(), "");
}

TEST(QueuePanelPresenterTest, ALocalFailureOfAnyLengthReachesTheRowWhole) {
    std::string why(20000, 'x');
    // Puts a space at 50, 100 and so on up to 19,950, which makes the text a long run of words.
    // With only letters and spaces it can go into the JSON below without escaping.
    for (std::size_t i = 50; i < why.size(); i += 50)
        why[i] = ' ';
    WorkspaceRig rig(
        "on unload_llm result {\"message\":\"unloaded\"}\n"
        "on generate_music error {\"code\":-32000,\"message\":\"" +
        why + "\"}\n");
    QueuePanelPresenter panel(&rig.queue);
    rig.queue.jobs().append(queuedJob("A", "a1", QUuid::createUuid()));
    rig.start();
    ASSERT_TRUE(rig.driveUntilIdle());
    // This has to stop the test on failure, as the next line reads row 0.
    ASSERT_EQ(panel.finishedRows()->count(), 1);
    const QString id = panel.finishedRows()->jobAt(0)->id.toString(QUuid::WithoutBraces);
    const std::string shown = panel.failureMessage(id).toStdString();
    // The queue adds the error code in front and keeps all 20,000 characters after it. The row's
    // text and the copied text must both be this whole string, so any shortening belongs to the
    // view alone.
    EXPECT_EQ(shown, "Server error (-32000): " + why);
    ASSERT_TRUE(panel.copyError(id));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), shown);
}

}  // namespace
