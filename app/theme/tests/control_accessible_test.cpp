// A control's node: a disabled control says so and does nothing when a
// screen reader presses it, an enabled one does what a click does, and the
// node sits in the tree where Qt's own would.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "velkor/theme/control_accessible.hpp"

namespace velkor::theme {
namespace {

// Each test gets a new engine and window, so the counters start at 0 and no checked state carries
// over from another test.
class ControlAccessibleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the window is made, so the first query for a control's node already finds
        // the factory in place.
        ControlAccessibility::install();
        // Offscreen there is no accessibility bus: every control carries
        // an `Accessible` name, so it is in the tree as on the desktop.
        QQmlComponent c(&engine);
        // `on` drives `enabled` for the seven controls listed in kControls; "answered" and "row"
        // are not bound to it. `clicks` counts click handlers and `handled` counts presses
        // answered by the QML, which lets a test tell the two apart.
        c.setData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 400; height: 400; visible: true
    property bool on: true
    property int clicks: 0
    property int handled: 0
    Column {
        Accessible.role: Accessible.Grouping
        Accessible.name: "Controls"
        Button { objectName: "button"; text: "Save"; enabled: on; onClicked: clicks++; Accessible.name: text }
        ToolButton { objectName: "tool"; text: "Clear"; enabled: on; onClicked: clicks++; Accessible.name: text }
        CheckBox { objectName: "check"; text: "Loop"; enabled: on; onClicked: clicks++; Accessible.name: text }
        Switch { objectName: "switch"; text: "Keys"; enabled: on; onClicked: clicks++; Accessible.name: text }
        RadioButton { objectName: "radio"; text: "WAV"; enabled: on; onClicked: clicks++; Accessible.name: text }
        TabButton { objectName: "tab"; text: "Mixer"; enabled: on; onClicked: clicks++; Accessible.name: text }
        MenuItem { objectName: "menu"; text: "Open"; enabled: on; onClicked: clicks++; Accessible.name: text }
        Button {
            objectName: "answered"; text: "Get more"; onClicked: clicks++
            Accessible.name: text
            Accessible.onPressAction: handled++
        }
        ItemDelegate {
            objectName: "row"; width: 300; text: "Copper Road"
            Accessible.role: Accessible.ListItem
            Accessible.name: text
            Button { objectName: "rowButton"; x: 200; text: "Play"; Accessible.name: "Play Copper Road" }
        }
    }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/control_accessible_test.qml"));
        // A fatal failure in SetUp() keeps the test body from running, so the tests may use
        // `window` without checking it.
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    // A name that is not found gives nullptr, so a test can fail on its own assertion instead of
    // crashing in the query.
    QAccessibleInterface* node(const char* name) {
        QQuickItem* i = item(name);
        return i ? QAccessible::queryAccessibleInterface(i) : nullptr;
    }
    int clicks() { return window->property("clicks").toInt(); }

    // Declared before the window because members are destroyed in reverse order: the QML objects
    // must go before their engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

// What a control's node should report; `checkable` says whether a press is also expected to change
// `checked`.
struct ControlCase {
    const char* name;
    QAccessible::Role role;
    bool checkable;
};
// A tool button is expected to read as a plain button, and a switch as a check box.
const ControlCase kControls[] = {
    {"button", QAccessible::Button, false},    {"tool", QAccessible::Button, false},
    {"check", QAccessible::CheckBox, true},    {"switch", QAccessible::CheckBox, true},
    {"radio", QAccessible::RadioButton, true}, {"tab", QAccessible::PageTab, true},
    {"menu", QAccessible::MenuItem, false},
};

TEST_F(ControlAccessibleTest, AnEnabledControlReadsAsQtsOwnAndItsPressIsAClick) {
    for (const ControlCase& k : kControls) {
        SCOPED_TRACE(k.name);
        QAccessibleInterface* a = node(k.name);
        ASSERT_NE(a, nullptr);
        // Shows that the node is ours; the checks that follow could also pass on a node made by
        // Qt.
        ASSERT_NE(dynamic_cast<ControlAccessible*>(a), nullptr);
        EXPECT_EQ(a->role(), k.role);
        EXPECT_EQ(a->text(QAccessible::Name), item(k.name)->property("text").toString());
        EXPECT_FALSE(a->state().disabled);
        EXPECT_FALSE(a->state().invisible);
        EXPECT_TRUE(a->rect().isValid());
        ASSERT_NE(a->actionInterface(), nullptr);
        const QStringList actions = a->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_TRUE(actions.contains(QAccessibleActionInterface::pressAction()));

        // Read before the press, since the checks below compare against it.
        const bool checkedBefore = item(k.name)->property("checked").toBool();
        const int before = clicks();
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks(), before + 1) << "a press is one click";
        if (k.checkable) {
            EXPECT_NE(item(k.name)->property("checked").toBool(), checkedBefore);
            // The checkable controls start unchecked, so one press turns each on. This holds for
            // the radio and tab buttons too, which a second press would not turn off.
            EXPECT_TRUE(a->state().checked);
        }
    }
    // Toggle steps a check box as a click does, with its click handlers.
    QAccessibleInterface* check = node("check");
    // The loop left the check box on, so this toggle is expected to turn it off and to add one
    // more click.
    const int before = clicks();
    check->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_FALSE(item("check")->property("checked").toBool());
    EXPECT_FALSE(check->state().checked);
}

// The fault this node mends: a dimmed control read as enabled, focusable and pressable.
TEST_F(ControlAccessibleTest, ADisabledControlSaysSoAndAPressDoesNothing) {
    // One property disables all seven controls through their bindings.
    window->setProperty("on", false);
    for (const ControlCase& k : kControls) {
        SCOPED_TRACE(k.name);
        QAccessibleInterface* a = node(k.name);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->state().disabled);
        EXPECT_FALSE(a->state().focusable);
        EXPECT_FALSE(a->state().invisible) << "still shown, only dimmed";
        EXPECT_TRUE(a->actionInterface()->actionNames().isEmpty());
        const bool checked = item(k.name)->property("checked").toBool();
        // The node lists no actions now, but a client may still ask for one by name, so each is
        // called directly.
        for (const QString& action :
             {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction(),
              QAccessibleActionInterface::setFocusAction()})
            a->actionInterface()->doAction(action);
        // Compared with 0, not with an earlier count: the window is new, and no control in the
        // loop may have added a click.
        EXPECT_EQ(clicks(), 0);
        EXPECT_EQ(item(k.name)->property("checked").toBool(), checked);
        EXPECT_FALSE(item(k.name)->hasActiveFocus());
    }
    // Enabled again, the nodes must follow at once, which shows that the disabled state is not
    // kept from before.
    window->setProperty("on", true);
    for (const ControlCase& k : kControls) EXPECT_FALSE(node(k.name)->state().disabled) << k.name;
}

// What the QML answers for a press is the press: no click besides it.
TEST_F(ControlAccessibleTest, APressTheQmlAnswersRunsItsHandlerOnly) {
    QAccessibleInterface* a = node("answered");
    ASSERT_NE(a, nullptr);
    // The button can be pressed and its QML answers presses too, yet the action must be listed
    // once.
    EXPECT_EQ(a->actionInterface()->actionNames().count(QAccessibleActionInterface::pressAction()),
              1);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window->property("handled").toInt(), 1);
    // The button has an onClicked handler that would raise this count if the press were also
    // turned into a click.
    EXPECT_EQ(clicks(), 0);
}

TEST_F(ControlAccessibleTest, TheNodeSitsWhereItsControlIsAndRowsKeepTheirs) {
    QAccessibleInterface* a = node("button");
    ASSERT_NE(a, nullptr);
    QAccessibleInterface* group = a->parent();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(QAccessible::Name), "Controls");
    // Parent and child must agree both ways: the index the group gives for the node has to lead
    // back to the same node.
    const int at = group->indexOfChild(a);
    ASSERT_GE(at, 0);
    EXPECT_EQ(group->child(at), a);
    EXPECT_EQ(a->window(), window.get());
    EXPECT_EQ(a->childCount(), 0);
    // rect() and childAt() both use screen coordinates, so the centre can be passed on as it is.
    const QPoint centre = a->rect().center();
    EXPECT_EQ(group->childAt(centre.x(), centre.y()), a);

    // A row holds controls of its own: Qt's node, read through its button.
    QAccessibleInterface* row = node("row");
    ASSERT_NE(row, nullptr);
    // A node of our kind reports no children, as checked above for the button, so it would cut the
    // row's own button out of the tree.
    EXPECT_EQ(dynamic_cast<ControlAccessible*>(row), nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    QAccessibleInterface* play = node("rowButton");
    ASSERT_NE(play, nullptr);
    // The button's parent must be the row itself, not the group around it, and the row must count
    // it among its children.
    EXPECT_EQ(play->parent(), row);
    EXPECT_GE(row->indexOfChild(play), 0);
}

TEST_F(ControlAccessibleTest, AHiddenControlIsInvisibleAndIgnoresPresses) {
    QQuickItem* button = item("button");
    // Taken while the button is still shown and then reused, so the checks below show that the
    // node reads its state anew.
    QAccessibleInterface* a = node("button");
    ASSERT_NE(a, nullptr);
    button->setVisible(false);
    EXPECT_TRUE(a->state().invisible);
    // A hidden control has no place on the screen, so its rectangle must be null and not its last
    // position.
    EXPECT_TRUE(a->rect().isNull());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks(), 0);
    // Shown again first, so that zero opacity alone accounts for the invisible state below.
    button->setVisible(true);
    button->setOpacity(0);
    EXPECT_TRUE(a->state().invisible);
}

}  // namespace
}  // namespace velkor::theme
