// The learn sheet and the instruction field offscreen, every QML warning a
// failure: the sheet listening, then showing a capture; the field typed into,
// committed by Return once, and replaced by a new instruction only while it
// has no focus.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "velkor/foundation_testing/qml_test_wait.hpp"

using velkor::foundation_testing::spin_until;

namespace {

// A test passes open() the body of a window, changes that window's properties to play the
// surrounding pane, and finds the parts by objectName.
class MidiViewsQml : public ::testing::Test {
  protected:
    // The message handler belongs to the whole process, so the earlier one is kept for TearDown()
    // to put back. The trap must be in place before any QML is loaded.
    void SetUp() override {
        previous_ = qInstallMessageHandler(velkor::foundation_testing::qml_warning_trap);
    }
    void TearDown() override {
        // The window goes while the trap is still installed, so that a warning raised during its
        // destruction counts as well.
        window.reset();
        qInstallMessageHandler(previous_);
    }
    // The body lands inside a window with the id win, which is how its bindings can name
    // win.captured or win.instruction.
    void open(const QString& body) {
        QQmlComponent c(&engine);
        // The URL only gives the source a name for error texts and relative lookups; no such file
        // is written.
        c.setData(("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Settings.Midi\n"
                   "ApplicationWindow {\n id: win; width: 600; height: 500; visible: true\n" +
                   body + "}\n")
                      .toUtf8(),
                  QUrl::fromLocalFile(QDir::tempPath() + "/midi_views_qml_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Searches depth first through the visual children, the item itself before its children, and
    // returns null when nothing matches.
    static QQuickItem* named(QQuickItem* from, const QString& name) {
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = named(child, name)) return found;
        return nullptr;
    }
    // Begins at the content item's parent when it has one, so that items placed beside the content
    // item are found too.
    QQuickItem* item(const char* name) const {
        return named(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                         : window->contentItem(),
                     name);
    }
    // Follows QObject ownership instead of visual parents, for objects such as the sheet whose
    // properties are read by name.
    QObject* root(const char* name) const { return window->findChild<QObject*>(name); }

    // Declared before the window, so the engine is destroyed after it: objects made from QML need
    // their engine while they live.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace

TEST_F(MidiViewsQml, TheSheetListensThenShowsTheCapture) {
    open(
        " property string captured: \"\"\n property int dones: 0\n"
        " MidiLearnSheet { objectName: \"sheet\"; captured: win.captured; visible: true;"
        " onDone: win.dones += 1 }\n");
    // The item is looked up anew on each pass and tested for null first, since the sheet's content
    // may not exist yet.
    ASSERT_TRUE(spin_until([&] { return item("listening") && item("listening")->isVisible(); }));
    EXPECT_FALSE(item("capturedText")->isVisible());
    EXPECT_EQ(root("sheet")->property("width").toDouble(), 340);
    // Only the window's property is set; the binding in the body carries the text to the sheet.
    window->setProperty("captured", "controlChange ch0 #7");
    ASSERT_TRUE(spin_until([&] { return item("capturedText")->isVisible(); }));
    EXPECT_EQ(item("capturedText")->property("text").toString(), "controlChange ch0 #7");
    EXPECT_FALSE(item("listening")->isVisible());
    // Emits the button's signal directly, without a mouse event. The handler runs within the call,
    // so the count can be read on the next line.
    QMetaObject::invokeMethod(item("doneButton"), "clicked");
    EXPECT_EQ(window->property("dones").toInt(), 1);
    // Done leaves the sheet up: the pane closes it.
    EXPECT_TRUE(root("sheet")->property("visible").toBool());
}

TEST_F(MidiViewsQml, TheFieldCommitsOnceAndAdoptsOnlyWithoutFocus) {
    open(
        " property string instruction: \"mute the drums\"\n property var commits: []\n"
        " Column { TextField { objectName: \"other\" }\n"
        "  VantorelInstructionField { objectName: \"field\"; instruction: win.instruction; width: "
        "300;"
        " onCommit: (t) => win.commits = win.commits.concat([t]) } }\n");
    QQuickItem* area = item("instructionArea");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->property("text").toString(), "mute the drums");
    // Reads the list again at each call, because a commit replaces the array with a longer one.
    auto commits = [&] { return window->property("commits").toStringList(); };

    // Not focused: a new instruction replaces the text without a command.
    window->setProperty("instruction", "solo the bass");
    EXPECT_EQ(area->property("text").toString(), "solo the bass");
    EXPECT_TRUE(commits().isEmpty());

    area->forceActiveFocus();
    ASSERT_TRUE(spin_until([&] { return area->hasActiveFocus(); }));
    // Moves the cursor to the end, so that the typed " now" turns "solo the bass" into "solo the
    // bass now" wherever focus had put the cursor.
    QTest::keyClick(window.get(), Qt::Key_End, Qt::ControlModifier);
    for (char c : std::string(" now"))
        QTest::keyClick(window.get(), c);
    EXPECT_EQ(area->property("text").toString(), "solo the bass now");
    // Focused: the engine's new text is ignored.
    window->setProperty("instruction", "from the engine");
    EXPECT_EQ(area->property("text").toString(), "solo the bass now");
    QTest::keyClick(window.get(), Qt::Key_Return);
    // One entry with the whole text: the single key presses before Return committed nothing.
    EXPECT_EQ(commits(), QStringList{"solo the bass now"});
    EXPECT_EQ(area->property("text").toString(), "solo the bass now");  // no new line
    // Leaving after Return commits nothing more.
    item("other")->forceActiveFocus();
    ASSERT_TRUE(spin_until([&] { return !area->hasActiveFocus(); }));
    // Losing focus is a second occasion to commit, but the text still equals the last one
    // committed.
    EXPECT_EQ(commits().size(), 1);
    EXPECT_FALSE(root("field")->property("focused").toBool());
}
