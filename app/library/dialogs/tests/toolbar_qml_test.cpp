// The batch toolbar offscreen: its count and buttons, five that tell the
// caller at once, and "Delete All" that asks first.
#include "sheets_qml_rig.hpp"

namespace velkor::library::dialogs {
namespace {

using sheets_qml_rig::SheetsQml;

// Adds a `calls` list to the rig's window: each signal of the bar appends one word to it, so the
// list records order and repetition as well as the fact of a call.
class ToolbarQml : public SheetsQml {
  protected:
    // Every call builds a new window, so `calls` starts empty. The count is pasted into the QML
    // text as a number.
    bool present(int count) {
        return show(
            "property var calls: []\n"
            "BatchOperationsToolbar { id: t; width: win.width; anchors.bottom: parent.bottom;"
            " selectedCount: " +
                QByteArray::number(count) +
                "\n onMoveAll: win.calls = win.calls.concat([\"move\"])"
                "\n onDeleteAll: win.calls = win.calls.concat([\"delete\"])"
                "\n onAutoNameAll: win.calls = win.calls.concat([\"autoName\"])"
                "\n onExportAll: win.calls = win.calls.concat([\"export\"])"
                "\n onSelectAll: win.calls = win.calls.concat([\"select\"])"
                "\n onDeselectAll: win.calls = win.calls.concat([\"deselect\"]) }\n",
            {});
    }
    // Some item other than a button shows `text` (the help tag's label).
    bool shownText(const QString& text) {
        bool seen = false;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // Hidden items are skipped, so a help tag that exists but has not appeared yet does
            // not count. `seen` also ends the walk early after the first match.
            if (!at->isVisible() || seen) return;
            if (!at->inherits("QQuickAbstractButton") && at->property("text").toString() == text)
                seen = true;
            for (QQuickItem* c : at->childItems())
                walk(c);
        };
        walk(window->contentItem());
        return seen;
    }
    QStringList calls() { return window->property("calls").toStringList(); }
    // Searches the object tree and not the shown items, so the dialog is found while closed and
    // its `visible` can be read as false.
    QObject* dialog() { return window->findChild<QObject*>("deleteConfirmation"); }
};

struct BarButtonCase {
    const char* objectName;
    const char* text;
    const char* help;
    const char* call;  // "" for the one that asks first
};

// The order is checked twice: as the left-to-right order on screen and, through `call`, as the
// order of the recorded signals.
const BarButtonCase kBarButtons[] = {
    {"selectAllButton", "Select All", "Select all tracks", "select"},
    {"deselectAllButton", "Deselect All", "Deselect all tracks", "deselect"},
    {"moveAllButton", "Move All", "Move selected tracks to a different artist/album", "move"},
    {"autoNameAllButton", "Auto-name All", "Generate AI titles for selected tracks", "autoName"},
    {"exportSelectedButton", "Export Selected", "Export selected tracks to a folder", "export"},
    {"deleteAllButton", "Delete All", "Delete selected tracks from the library", ""},
};

// A count of 0 must not disable anything: the bar reports presses and leaves it to the caller what
// an empty selection means.
TEST_F(ToolbarQml, FiveButtonsTellAtOnceAlsoWithNothingSelected) {
    for (int count : {0, 1, 7}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(present(count));
        EXPECT_EQ(item("selectedCountLabel")->property("text").toString(),
                  QString::number(count) + " track(s) selected");
        QStringList expected;
        // This is the label's left edge, so the first button only has to begin to the right of
        // where the label begins. Each later one has to begin beyond the right edge of the button
        // before it.
        double lastRight = item("selectedCountLabel")->mapToScene({0, 0}).x();
        for (const BarButtonCase& b : kBarButtons) {
            QQuickItem* button = item(b.objectName);
            ASSERT_TRUE(button) << b.objectName;
            EXPECT_EQ(button->property("text").toString(), b.text);
            EXPECT_TRUE(button->isEnabled());
            // Left to right in the table's order, inside the window.
            const QRectF r =
                button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            EXPECT_GT(r.left(), lastRight) << b.objectName;
            lastRight = r.right();
            EXPECT_TRUE(QRectF(0, 0, 1280, 800).contains(r)) << b.objectName;
            // The help tag on hover.
            QTest::mouseMove(window.get(), r.center().toPoint());
            // Polled, because a help tag may appear some time after the pointer arrives.
            EXPECT_TRUE(sheets_qml_rig::spinUntil([&] { return shownText(b.help); })) << b.help;
            // Delete All is hovered but not clicked here, since its dialog would open; the check
            // after the loop relies on it still being closed.
            if (!*b.call) continue;
            click(button);
            expected << b.call;
            // The whole list is compared each time, so a signal sent twice or by the wrong button
            // shows up at the press that caused it. After the third button it must be select,
            // deselect, move.
            EXPECT_EQ(calls(), expected) << "once per press";
        }
        EXPECT_FALSE(dialog()->property("visible").toBool());
    }
}

// All rounds share one window, so `calls` carries over: it stays empty through the cancelled
// rounds and holds a single "delete" from the confirmed one to the end.
TEST_F(ToolbarQml, DeleteAllAsksAndOnlyDeleteTellsTheCaller) {
    ASSERT_TRUE(present(1));
    QObject* bar = window->findChild<QObject*>("batchOperationsToolbar");
    ASSERT_TRUE(bar);
    // Cancel: nothing told, the flag back.
    click(item("deleteAllButton"));
    // The flag is expected right after the click, while the dialog itself is waited for, as
    // opening may take an animation.
    EXPECT_TRUE(bar->property("showDeleteConfirmation").toBool());
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return dialog()->property("opened").toBool(); }));
    EXPECT_EQ(dialog()->property("title").toString(), "Delete 1 track(s)?");
    EXPECT_EQ(item("deleteMessage")->property("text").toString(),
              "This will permanently delete 1 track(s) from your library. This action cannot be "
              "undone.");
    EXPECT_TRUE(dialog()->property("modal").toBool());
    click(item("confirmCancelButton"));
    // Waiting for `visible` to turn false lets a closing animation finish, so the next round
    // starts from a fully closed dialog.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !dialog()->property("visible").toBool(); }));
    EXPECT_FALSE(bar->property("showDeleteConfirmation").toBool());
    EXPECT_EQ(calls(), QStringList{});
    // Escape closes it the same way.
    click(item("deleteAllButton"));
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return dialog()->property("opened").toBool(); }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !dialog()->property("visible").toBool(); }));
    EXPECT_FALSE(bar->property("showDeleteConfirmation").toBool());
    EXPECT_EQ(calls(), QStringList{});
    // Delete: told exactly once, closed, the flag back.
    click(item("deleteAllButton"));
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return dialog()->property("opened").toBool(); }));
    click(item("confirmDeleteButton"));
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !dialog()->property("visible").toBool(); }));
    EXPECT_EQ(calls(), QStringList{"delete"});
    EXPECT_FALSE(bar->property("showDeleteConfirmation").toBool());
    // The flag set by whoever shows the bar opens it too.
    bar->setProperty("showDeleteConfirmation", true);
    // The bar has by now changed the flag itself in three rounds. It must still react when the
    // flag is set from outside, in both directions.
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return dialog()->property("opened").toBool(); }));
    bar->setProperty("showDeleteConfirmation", false);
    ASSERT_TRUE(sheets_qml_rig::spinUntil([&] { return !dialog()->property("visible").toBool(); }));
    // Closing through the flag counts as cancelling, so no second "delete" is added.
    EXPECT_EQ(calls(), QStringList{"delete"});
}

}  // namespace
}  // namespace velkor::library::dialogs
