// The queue panel offscreen over a real queue whose jobs the test moves
// through their states, every QML warning a failure: the sections side by
// side or stacked by width and the header's two forms, the faces of the
// active card and the rows, the hover-only remove button and the error
// popover (copy, dismiss, Escape, a press outside), and both rows' view
// states staying with their jobs while other jobs come, go and finish.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

#include "qml_view_support.hpp"
#include "queue_panel_jobs.hpp"
#include "velkor/foundation_testing/window_frames.hpp"
#include "velkor/create/queue_panel_presenter.hpp"
#include "velkor/generation/generation_queue.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::GenerationJob;
using generation::GenerationJobStatus;
using Kind = generation::GenerationJobStatus::Kind;

namespace {

class QueuePanelQml : public CreateQmlWindowTest {
  protected:
    // The panel alone in a window, `width` points wide.
    void show(double width) {
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\n"
            "ApplicationWindow {\n id: win; width: 1300; height: 1000; visible: true\n"
            " required property QtObject queue\n property real panelWidth: 1100\n"
            " GenerationQueueView { objectName: \"panel\"; x: 10; y: 10\n"
            "  generationQueue: win.queue; width: win.panelWidth\n"
            "  availableWidth: win.panelWidth }\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/queue_panel_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        QObject* made =
            c.createWithInitialProperties({{"queue", QVariant::fromValue<QObject*>(&queue)}});
        window.reset(qobject_cast<QQuickWindow*>(made));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        frames = std::make_unique<foundation_testing::WindowFrames>(*window);
        setWidth(width);
    }
    void setWidth(double width) {
        window->setProperty("panelWidth", width);
        settle();
    }
    // Lets the layouts and lists catch up: they make and place their rows as a
    // frame is prepared, so two frames after the change, however long a busy
    // machine takes to draw them (a fixed number of turns could read a row
    // that was not made yet).
    void settle() { EXPECT_TRUE(frames->rendered()) << "the window stopped drawing"; }
    QQuickItem* item(const QString& name) const {
        return create_view_item(window->contentItem(), name);
    }
    QQuickItem* child(QQuickItem* in, const char* name) const {
        return create_view_item(in, QString::fromLatin1(name));
    }
    // A row's popover: the row holds it.
    QObject* popup(QQuickItem* row, const char* name) const {
        return row ? row->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
    }
    QueuePanelPresenter* presenter() const {
        return item("panel")->property("p").value<QueuePanelPresenter*>();
    }

    QUuid add(const std::string& label, double duration = 30, double bpm = 120) {
        return create::testing::addPanelJob(queue, label, duration, bpm);
    }
    void set(const QUuid& id, GenerationJobStatus s, std::string message = {}) {
        create::testing::setPanelJob(queue, id, std::move(s), std::move(message));
    }
    // One active, three pending and three finished jobs (one failed).
    std::vector<QUuid> sevenJobs(const std::string& failure = "CUDA out of memory") {
        std::vector<QUuid> ids;
        for (const char* l : {"A", "B", "C", "D", "E", "F", "G"})
            ids.push_back(add(l, 59.9, 87.6));
        set(ids[0], GenerationJobStatus::generating(0.4), "diffusion: step 4");
        set(ids[4], GenerationJobStatus::completed(), "Complete");
        set(ids[5], GenerationJobStatus::failed(failure), "Error: " + failure);
        set(ids[6], GenerationJobStatus::cancelled(), "Cancelled");
        return ids;
    }
    void click(QQuickItem* i) {
        create_view_click(window.get(), i);
        settle();
    }
    void hover(QQuickItem* i) {
        ASSERT_TRUE(velkor::foundation_testing::wait_until_placed(window.get(), i));
        QTest::mouseMove(window.get(), velkor::foundation_testing::centre_in_window(i));
        settle();
    }

    generation::GenerationQueue queue;
    QQmlEngine engine;
    std::unique_ptr<foundation_testing::WindowFrames> frames;
};

}  // namespace

TEST_F(QueuePanelQml, SectionsStandSideBySideOrStackByWidthAndTheHeaderFollows) {
    sevenJobs();
    show(1100);
    QQuickItem* active = item("activeSection");
    QQuickItem* pending = item("pendingSection");
    QQuickItem* finished = item("finishedSection");
    ASSERT_TRUE(active && pending && finished);
    for (QQuickItem* s : {active, pending, finished})
        EXPECT_TRUE(s->isVisible()) << s->objectName().toStdString();
    // 1,100: three cells in one row, inside the panel's margins.
    EXPECT_EQ(active->y(), pending->y());
    EXPECT_EQ(pending->y(), finished->y());
    EXPECT_LT(active->x(), pending->x());
    EXPECT_LT(pending->x(), finished->x());
    EXPECT_EQ(active->width(), 348);
    EXPECT_LE(finished->mapToItem(item("panel"), QPointF(finished->width(), 0)).x(), 1100 - 16);

    // 1,000: the third wraps to the next row.
    setWidth(1000);
    EXPECT_EQ(active->y(), pending->y());
    EXPECT_GT(finished->y(), active->y());
    EXPECT_EQ(finished->x(), active->x());
    // 979.9: one column, full width.
    setWidth(979.9);
    EXPECT_EQ(active->x(), pending->x());
    EXPECT_GT(pending->y(), active->y());
    EXPECT_GT(finished->y(), pending->y());
    EXPECT_NEAR(active->width(), 979.9 - 32, 1e-6);

    // The header: one row from 900, a stack below.
    QQuickItem* title = item("queueTitleGroup");
    QQuickItem* summary = item("queueSummary");
    ASSERT_TRUE(title && summary);
    EXPECT_EQ(summary->property("text").toString(), "1 completed, 1 failed");
    setWidth(900);
    EXPECT_GT(summary->x(), title->x() + title->width());
    EXPECT_NEAR(summary->y() + summary->height() / 2, title->y() + title->height() / 2, 1);
    setWidth(899.9);
    EXPECT_EQ(summary->x(), title->x());
    EXPECT_GE(summary->y(), title->y() + title->height() + 8 - 0.5);
}

TEST_F(QueuePanelQml, CardAndRowFacesAndTheHeaderActions) {
    const QUuid a = add("A"), b = add("B", 59.9, 87.6), c = add("C", std::nan(""), 87.6);
    const QUuid e = add("E"), g = add("G");
    set(a, GenerationJobStatus::generating(0));
    set(e, GenerationJobStatus::completed(), "Complete");
    set(g, GenerationJobStatus::cancelled(), "Cancelled");
    show(1100);

    // The active card at 0 %: an empty bar and only the title line.
    QQuickItem* card = item("activeJobCard");
    ASSERT_TRUE(card);
    EXPECT_EQ(child(card, "activeTitle")->property("text").toString(), "Generating Version A");
    EXPECT_FALSE(child(card, "activeMessage")->isVisible());
    EXPECT_EQ(child(card, "activePercent")->property("text").toString(), "0%");
    EXPECT_EQ(child(card, "activeProgressFill")->width(), 0);
    set(a, GenerationJobStatus::generating(0.999), "diffusion: step 9");
    settle();
    EXPECT_EQ(child(card, "activePercent")->property("text").toString(), "99%");
    EXPECT_TRUE(child(card, "activeMessage")->isVisible());
    QQuickItem* bar = child(card, "activeProgressBar");
    EXPECT_NEAR(child(card, "activeProgressFill")->width(), bar->width() * 0.999, 1e-6);

    // Pending rows: length and tempo as whole numbers.
    EXPECT_EQ(child(item("pendingRow-B"), "lengthText")->property("text").toString(),
              "59s, 87 BPM");
    EXPECT_EQ(child(item("pendingRow-C"), "lengthText")->property("text").toString(), "0s, 87 BPM");
    EXPECT_EQ(item("pendingSection")->property("caption").toString(), "2 queued");
    queue.removeJob(c);
    settle();
    EXPECT_EQ(item("pendingSection")->property("caption").toString(), "1 queued");

    // Finished rows: cancelled in orange with a red badge, completed in green with no detail.
    QQuickItem* cancelled = item("finishedRow-G");
    QQuickItem* completed = item("finishedRow-E");
    ASSERT_TRUE(cancelled && completed);
    EXPECT_EQ(child(cancelled, "statusSymbol")->property("symbol").toString(), "slash.circle");
    EXPECT_EQ(child(cancelled, "statusSymbol")->property("color").value<QColor>(),
              queueTintColor(QueueTint::orange));
    EXPECT_TRUE(child(cancelled, "cancelledText")->isVisible());
    EXPECT_FALSE(child(cancelled, "errorButton")->isVisible());
    EXPECT_EQ(cancelled->property("badgeColor").value<QColor>(), queueTintColor(QueueTint::red));
    EXPECT_EQ(child(completed, "statusSymbol")->property("symbol").toString(),
              "checkmark.circle.fill");
    EXPECT_EQ(completed->property("badgeColor").value<QColor>(), queueTintColor(QueueTint::green));
    EXPECT_FALSE(child(completed, "cancelledText")->isVisible());
    EXPECT_FALSE(child(completed, "errorButton")->isVisible());

    // Idle with a job waiting: no "Cancel All"; "Clear Finished" takes every finished job.
    EXPECT_FALSE(item("cancelAllButton")->isVisible());
    ASSERT_TRUE(item("clearFinishedButton")->isVisible());
    click(item("clearFinishedButton"));
    EXPECT_EQ(queue.jobs().count(), 2);
    EXPECT_FALSE(item("clearFinishedButton")->isVisible());
    EXPECT_FALSE(item("finishedSection")->isVisible());

    // The active card's cancel stops the whole queue: Pending goes, both are finished.
    click(child(card, "activeCancelButton"));
    for (const auto& j : queue.jobs().jobs())
        EXPECT_EQ(j.status.kind, Kind::cancelled) << j.displayLabel;
    EXPECT_FALSE(item("pendingSection")->isVisible());
    EXPECT_FALSE(item("activeSection")->isVisible());
    EXPECT_EQ(item("finishedSection")->property("caption").toString(), "2 processed");
    EXPECT_TRUE(b == queue.jobs().at(1).id);
}

TEST_F(QueuePanelQml, AnEmptySummaryLeavesNoGapInEitherHeader) {
    show(899.9);
    QQuickItem* header = item("queueHeader");
    QQuickItem* title = item("queueTitleGroup");
    ASSERT_EQ(queue.summaryText(), "");
    EXPECT_FALSE(item("queueSummary")->isVisible());
    EXPECT_EQ(header->height(), title->height());
    EXPECT_FALSE(item("queueSections")->isVisible());
    setWidth(900);
    EXPECT_EQ(header->height(), title->height());

    const QUuid a = add("A");
    set(a, GenerationJobStatus::completed());
    setWidth(899.9);
    QQuickItem* summary = item("queueSummary");
    QQuickItem* actions = item("queueActions");
    EXPECT_EQ(summary->property("text").toString(), "1 completed");
    EXPECT_NEAR(header->height(), title->height() + 8 + summary->height() + 8 + actions->height(),
                0.5);
}

TEST_F(QueuePanelQml, RemoveShowsOnlyUnderThePointerAndBothRowStatesStayWithTheirJobs) {
    auto ids = sevenJobs();
    show(1100);
    QQuickItem* rowB = item("pendingRow-B");
    QQuickItem* rowC = item("pendingRow-C");
    QQuickItem* rowF = item("finishedRow-F");
    ASSERT_TRUE(rowB && rowC && rowF);
    EXPECT_FALSE(child(rowB, "removeButton")->isVisible());
    hover(rowB);
    EXPECT_TRUE(rowB->property("isHovered").toBool());
    EXPECT_TRUE(child(rowB, "removeButton")->isVisible());
    EXPECT_FALSE(child(rowC, "removeButton")->isVisible());
    hover(item("queueTitle"));
    EXPECT_FALSE(rowB->property("isHovered").toBool());
    EXPECT_FALSE(child(rowB, "removeButton")->isVisible());
    hover(rowB);
    ASSERT_TRUE(child(rowB, "removeButton")->isVisible());
    rowF->setProperty("showErrorDetail", true);
    settle();
    QObject* pop = popup(rowF, "errorPopover-F");
    ASSERT_TRUE(pop);
    ASSERT_TRUE(pop->property("opened").toBool());

    // A job is added, a waiting one removed, another starts and the active one finishes.
    const QUuid h = add("H");
    queue.removeJob(ids[3]);
    set(ids[2], GenerationJobStatus::generating(0));
    set(ids[0], GenerationJobStatus::completed());
    settle();
    EXPECT_EQ(item("pendingRow-B"), rowB);
    EXPECT_EQ(item("finishedRow-F"), rowF);
    EXPECT_TRUE(rowB->property("isHovered").toBool());
    EXPECT_TRUE(child(rowB, "removeButton")->isVisible());
    EXPECT_TRUE(rowF->property("showErrorDetail").toBool());
    EXPECT_TRUE(pop->property("opened").toBool());
    EXPECT_TRUE(item("pendingRow-H"));
    EXPECT_FALSE(item("pendingRow-D"));
    EXPECT_TRUE(item("finishedRow-A"));

    // The remove button under the pointer takes B out of the queue.
    rowF->setProperty("showErrorDetail", false);
    settle();
    hover(rowB);
    click(child(rowB, "removeButton"));
    EXPECT_EQ(queue.jobs().find(ids[1]), nullptr);
    EXPECT_NE(queue.jobs().find(h), nullptr);
}

TEST_F(QueuePanelQml, ErrorPopoverShowsTheWholeMessageCopiesItAndClosesEveryWay) {
    std::string failure = "Generation failed:";
    for (int i = 0; i < 300; ++i)
        failure += " frame" + std::to_string(i);
    sevenJobs(failure);
    show(1100);
    QQuickItem* row = item("finishedRow-F");
    QQuickItem* button = child(row, "errorButton");
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_LE(button->height(), 22);  // one line in the row
    click(button);
    QObject* pop = popup(row, "errorPopover-F");
    ASSERT_TRUE(pop);
    ASSERT_TRUE(pop->property("opened").toBool());
    EXPECT_TRUE(row->property("showErrorDetail").toBool());
    EXPECT_GE(pop->property("width").toDouble(), 300);
    QQuickItem* message = item("errorMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("text").toString().toStdString(), failure);
    EXPECT_LE(message->width(), 400);
    EXPECT_GT(message->property("lineCount").toInt(), 5);
    EXPECT_TRUE(message->property("readOnly").toBool());
    EXPECT_TRUE(message->property("selectByMouse").toBool());

    // "Copy Error" replaces the clipboard with the plain message and leaves it open.
    auto* old = new QMimeData;
    old->setHtml("<b>old</b>");
    QGuiApplication::clipboard()->setMimeData(old);
    click(item("copyErrorButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), failure);
    EXPECT_TRUE(pop->property("opened").toBool());

    // "Dismiss", Escape and a press outside each close it and clear the flag.
    click(item("dismissErrorButton"));
    EXPECT_FALSE(pop->property("visible").toBool());
    EXPECT_FALSE(row->property("showErrorDetail").toBool());
    click(button);
    ASSERT_TRUE(pop->property("opened").toBool());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(pop->property("visible").toBool());
    EXPECT_FALSE(row->property("showErrorDetail").toBool());
    click(button);
    ASSERT_TRUE(pop->property("opened").toBool());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 990));
    settle();
    EXPECT_FALSE(pop->property("visible").toBool());
    EXPECT_FALSE(row->property("showErrorDetail").toBool());

    // Open while its job is cleared: the row and its popover go together.
    click(button);
    ASSERT_TRUE(pop->property("opened").toBool());
    presenter()->clearFinished();
    settle();
    EXPECT_FALSE(item("finishedRow-F"));
    EXPECT_FALSE(item("errorMessage") && item("errorMessage")->isVisible());
}
