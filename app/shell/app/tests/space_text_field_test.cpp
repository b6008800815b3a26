/*
 * Loads a small window from inline QML whose menu Action and TextField both want Space, then
 * presses the key twice. With the field focused, the blank lands in its text and the hit counter
 * stays at 0; with focus moved to the content item, the same key raises the counter to 1.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "shell_test_support.hpp"

// The Play/Pause item takes Space window-wide; a focused text field must
// still get its blank.
TEST(SpaceShortcut, AFocusedTextFieldTakesTheBlankAndTheMenuItemStaysQuiet) {
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 400; height: 200; visible: true
    property int hits: 0
    property alias field: field
    menuBar: MenuBar { Menu { title: "Playback"; Action { shortcut: "Space"; onTriggered: hits++ } } }
    TextField { id: field; focus: true }
})",
              QUrl("qrc:/space-test.qml"));
    std::unique_ptr<QObject> o(c.create());
    ASSERT_TRUE(o) << c.errorString().toStdString();
    auto* w = qobject_cast<QQuickWindow*>(o.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    w->requestActivate();
    auto* field = o->property("field").value<QQuickItem*>();
    ASSERT_TRUE(shell_test::spin_until([&] { return field->hasActiveFocus(); }, 10000));
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(field->property("text").toString(), " ");
    EXPECT_EQ(o->property("hits").toInt(), 0);
    // Focus has to leave the field before the second press, or the blank would go into the text
    // again.
    field->setFocus(false);
    w->contentItem()->forceActiveFocus();
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(o->property("hits").toInt(), 1);
}
