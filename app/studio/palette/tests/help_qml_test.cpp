// The help's QML offscreen: the tip by verbosity, the help menu and the
// palette stand-in. Every Qt warning fails the test.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QColor>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "velkor/foundation/hover_targets.hpp"
#include "velkor/studio/palette/studio_help.hpp"
#include "velkor/studio/palette/studio_help_tip.hpp"

// Names the statically linked QML plugins so that the tests' QML can import their modules. The
// macro refers to a function at global scope, so these lines stay outside the namespaces.
Q_IMPORT_QML_PLUGIN(Velkor_Studio_PalettePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

namespace velkor::studio {
namespace {

// Debug and info messages are dropped; anything graver is recorded as a failure. ADD_FAILURE does
// not end the test, so the checks that follow still run.
void help_qml_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Searches depth first through the visual children and returns the first match. A null start gives
// null, so a lookup after a failed load is harmless. Popups and menu entries are not reached this
// way; the tests look those up with findChild, which follows QObject ownership instead.
QQuickItem* help_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = help_item_named(child, name)) return found;
    return nullptr;
}

// Gives each test its own settings file, window and message trap. The member order matters: dir
// comes before defaults, whose path it supplies, and members are destroyed in reverse, so the
// directory outlasts the settings. StudioHelp::shared() is the one piece of state that lives on
// from test to test.
class HelpQmlTest : public ::testing::Test {
  protected:
    // The temporary settings are installed before the first use of StudioHelp::shared(), so the
    // verbosity set here does not touch the settings of the machine's user. The trap also goes in
    // early, to catch warnings from that first change.
    void SetUp() override {
        foundation::install_defaults(&defaults);
        previous = qInstallMessageHandler(help_qml_trap);
        view.resize(400, 300);
        // The shared setting starts at teaching for every test.
        StudioHelp::shared().setVerbosity("teaching");
    }
    // The item tree is deleted while the trap is still in place, so a warning raised during
    // destruction fails the test too. It also goes before the view, whose engine its bindings
    // need. The settings are uninstalled while defaults is still alive, so no pointer to a
    // destroyed member stays behind.
    void TearDown() override {
        view.hide();
        delete root;
        qInstallMessageHandler(previous);
        foundation::install_defaults(nullptr);
    }
    // Builds the QML text with the view's engine, shows it and lets it settle. It returns null
    // when the text does not compile or its root is not an Item, so callers wrap it in
    // ASSERT_TRUE. The fixture's root pointer is simply overwritten: a test that loads twice must
    // delete the former root first.
    QQuickItem* load(const QByteArray& qml) {
        QQmlComponent c(view.engine());
        // The URL only serves as the base for relative names and as the label in error messages;
        // no such file has to exist.
        c.setData(qml, QUrl::fromLocalFile(dir.filePath("help_test.qml")));
        if (!c.isReady()) {
            ADD_FAILURE() << c.errorString().toStdString();
            return nullptr;
        }
        root = qobject_cast<QQuickItem*>(c.create());
        if (!root) return nullptr;
        // The component argument is null because c is a local that is gone when load() returns;
        // the view needs just the finished item.
        view.setContent(QUrl(), nullptr, root);
        view.show();
        settle();
        return root;
    }
    // One round may post further events, for example a binding that moves an item and asks for a
    // new layout, so ten rounds are run. It does not wait for time to pass: whatever depends on a
    // delay, such as the opening of a tooltip, needs qWaitFor.
    static void settle() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    // Attached properties such as "Accessible.description" are resolved through the imports of the
    // item's QML context. That is why the documents whose ToolTip.text is read import
    // QtQuick.Controls.
    QVariant attached(QQuickItem* item, const char* name) {
        return QQmlProperty(item, QString::fromLatin1(name), qmlContext(item)).read();
    }
    QQuickItem* find(const char* name) { return help_item_named(root, QString::fromLatin1(name)); }

    QTemporaryDir dir;
    foundation::SettingsDefaults defaults{dir.filePath("help.ini")};
    QtMessageHandler previous = nullptr;
    QQuickView view;
    QQuickItem* root = nullptr;
};

// The two controls lie apart so that a pointer position picks one of them: (10, 10) falls on
// "play", which covers 30 by 24 from the origin, and (110, 10) falls on "unknown", which starts at
// x 100.
const QByteArray kTipQml = R"(
import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette
Item {
    width: 400; height: 300
    Column {
        Rectangle {
            objectName: "play"; width: 30; height: 24
            StudioHelpTip { objectName: "playTip"; helpId: "transport.play" }
        }
        // Inside a positioner the tip takes no room.
        Row { objectName: "row"; StudioHelpTip { helpId: "transport.stop" } }
    }
    Rectangle {
        objectName: "unknown"; x: 100; width: 30; height: 24
        Accessible.description: "own words"
        StudioHelpTip { objectName: "unknownTip"; helpId: "transport.nothing" }
    }
}
)";

TEST_F(HelpQmlTest, TipFollowsTheVerbosity) {
    ASSERT_TRUE(load(kTipQml));
    QQuickItem* play = find("play");
    QQuickItem* tip = find("playTip");
    ASSERT_TRUE(play && tip);
    EXPECT_EQ(find("row")->width(), 0);
    const QString teaching = StudioHelpCatalog::entry("transport.play")->teaching;
    // The teaching text is in one place at a time: in the tooltip at "teaching", in the control's
    // description at "off". The last row repeats the first one after "off", to show that the
    // description is emptied again when the tooltip returns.
    struct Row {
        const char* verbosity;
        QString tooltip;
        QString description;
    } rows[] = {{"teaching", teaching, ""},
                {"terse", "Play", ""},
                {"off", "", teaching},
                {"teaching", teaching, ""}};
    for (const Row& r : rows) {
        StudioHelp::shared().setVerbosity(r.verbosity);
        settle();
        EXPECT_EQ(tip->property("tooltip").toString(), r.tooltip) << r.verbosity;
        EXPECT_EQ(attached(play, "Accessible.description").toString(), r.description)
            << r.verbosity;
    }
    // The tooltip shows on hover.
    StudioHelp::shared().setVerbosity("terse");
    QTest::mouseMove(&view, QPoint(10, 10));
    settle();
    EXPECT_TRUE(tip->property("hovered").toBool());
    // The tooltip opens after its delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("tooltipShown").toBool(); }, 10000));
    // A long teaching text wraps in a column of readable width, under its
    // control, not spread over the whole window.
    StudioHelp::shared().setVerbosity("teaching");
    settle();
    auto* popup = tip->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    // implicitWidth is what the popup would take by its content, so a smaller width shows that the
    // limit took hold. The text then needs more lines, which the height check confirms, and y
    // places the popup below the control's bottom edge.
    const qreal width = popup->property("width").toReal();
    EXPECT_LT(width, popup->property("implicitWidth").toReal());
    EXPECT_LE(width, 26 * 20);
    EXPECT_GT(popup->property("height").toReal(), 30);
    EXPECT_GE(popup->property("y").toReal(), play->height());
}

// An id without a catalog row must leave the control as it was. "off" is the telling case, since
// that is where a known id would replace "own words" with its teaching text.
TEST_F(HelpQmlTest, UnknownIdAttachesNothing) {
    ASSERT_TRUE(load(kTipQml));
    QQuickItem* unknown = find("unknown");
    QQuickItem* tip = find("unknownTip");
    ASSERT_TRUE(unknown && tip);
    for (const char* v : {"teaching", "terse", "off"}) {
        StudioHelp::shared().setVerbosity(v);
        settle();
        EXPECT_EQ(tip->property("tooltip").toString(), "") << v;
        EXPECT_EQ(attached(unknown, "Accessible.description").toString(), "own words") << v;
    }
    QTest::mouseMove(&view, QPoint(110, 10));
    settle();
    EXPECT_FALSE(tip->property("tooltipShown").toBool());
}

TEST_F(HelpQmlTest, HelpMenuChoosesAndChecksTheVerbosity) {
    ASSERT_TRUE(load(R"(
import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette
Item { width: 400; height: 300; StudioHelpMenu { objectName: "helpMenu" } }
)"));
    QQuickItem* menuButton = find("helpMenu");
    ASSERT_TRUE(menuButton);
    // The menu is a popup and not one of the button's visual children, so it is looked up through
    // findChild.
    auto* menu = menuButton->findChild<QObject*>("menu");
    ASSERT_TRUE(menu);
    // The entries are named after the raw setting: "verbosity." followed by the same word that
    // setVerbosity() takes. Renaming a value therefore means renaming its entry.
    auto item = [&](const char* raw) {
        return menuButton->findChild<QObject*>(QStringLiteral("verbosity.") + raw);
    };
    ASSERT_TRUE(item("teaching") && item("terse") && item("off"));
    // Reads the three check marks in the order teaching, terse, off, so {true, false, false} means
    // teaching. Comparing the whole vector also catches two entries checked at once.
    auto checks = [&] {
        return std::vector<bool>{item("teaching")->property("checked").toBool(),
                                 item("terse")->property("checked").toBool(),
                                 item("off")->property("checked").toBool()};
    };
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(attached(menuButton, "Accessible.description").toString(), "Explain everything");

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(15, 19));
    settle();
    EXPECT_TRUE(menu->property("visible").toBool());
    // Emits the entry's signal directly, so the test does not depend on where the open menu places
    // its rows. The choice must arrive in the stored setting, the check marks, the description and
    // the explanatory line.
    QMetaObject::invokeMethod(item("off"), "triggered");
    settle();
    EXPECT_EQ(defaults.stringValue(kHelpVerbosityKey), "off");
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(attached(menuButton, "Accessible.description").toString(), "No tooltips");
    EXPECT_EQ(menuButton->findChild<QObject*>("line")->property("text").toString(),
              "Nothing appears on hover. A screen reader still describes every control.");
    // The description wraps inside the menu: whole, on more than one line.
    auto* lineText = menuButton->findChild<QQuickItem*>("lineText");
    ASSERT_TRUE(lineText);
    EXPECT_FALSE(lineText->property("truncated").toBool());
    EXPECT_GT(lineText->property("lineCount").toInt(), 1);
    // The half pixel allows for rounding in the text layout. Together the checks say that no text
    // is cut off, that it takes at least two lines and that it does not stick out of the menu.
    EXPECT_LE(lineText->property("contentWidth").toReal(), lineText->width() + 0.5);
    EXPECT_LE(lineText->width(), menu->property("width").toReal());
    // Choosing the checked item again keeps it checked.
    QMetaObject::invokeMethod(item("off"), "toggle");
    QMetaObject::invokeMethod(item("off"), "triggered");
    settle();
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
    // The menu's own tooltip stays at "off".
    EXPECT_EQ(attached(menuButton, "ToolTip.text").toString(),
              StudioHelpCatalog::entry("toolbar.help")->teaching);
    // A setting written elsewhere moves the check too.
    StudioHelp::shared().setVerbosity("terse");
    settle();
    EXPECT_EQ(StudioHelp::shared().verbosity(), "terse");
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false}));
}

const QByteArray kMenuQml = R"(
import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette
Item { width: 400; height: 300; StudioHelpMenu { objectName: "helpMenu" } }
)";

// What each stored value shows, read fresh: the menu's face, colour, value and
// line, and what a "transport.bpm" control resolves to. Nothing is rewritten.
TEST_F(HelpQmlTest, StoredValuesShowByTheTable) {
    const StudioHelpEntry* bpm = StudioHelpCatalog::entry("transport.bpm");
    ASSERT_TRUE(bpm);
    const QString teachingLine = "Hovering a control tells you what it does.";
    // Without a stored value the key is removed from the settings. A word the help does not know,
    // such as "verbose", shows the same as "teaching". A tooltip of nullopt means that none is
    // given, which differs from an empty text.
    struct Row {
        std::optional<QString> stored;
        const char* symbol;
        QColor colour;
        const char* title;
        QString line;
        std::optional<QString> tooltip;
    } rows[] = {
        {std::nullopt, "questionmark.circle.fill", QColor(233, 233, 244), "Explain everything",
         teachingLine, bpm->teaching},
        {"teaching", "questionmark.circle.fill", QColor(233, 233, 244), "Explain everything",
         teachingLine, bpm->teaching},
        {"terse", "questionmark.circle.fill", QColor(233, 233, 244), "Just the names",
         "Hovering a control tells you its name only.", QString("Tempo")},
        {"off", "questionmark.circle", QColor(91, 91, 116), "No tooltips",
         "Nothing appears on hover. A screen reader still describes every control.", std::nullopt},
        {"", "questionmark.circle.fill", QColor(233, 233, 244), "Explain everything", teachingLine,
         bpm->teaching},
        {"verbose", "questionmark.circle.fill", QColor(233, 233, 244), "Explain everything",
         teachingLine, bpm->teaching},
    };
    for (const Row& r : rows) {
        const std::string what = r.stored ? "\"" + r.stored->toStdString() + "\"" : "absent";
        if (r.stored)
            defaults.setValue(kHelpVerbosityKey, *r.stored);
        else
            defaults.remove(kHelpVerbosityKey);
        // load() does not free the old tree, so it is deleted here to have the next menu read the
        // stored value from scratch. The pointer is cleared because a failing load() would leave
        // it dangling, and TearDown() would then delete it a second time.
        delete root;
        root = nullptr;
        ASSERT_TRUE(load(kMenuQml)) << what;
        QQuickItem* menu = find("helpMenu");
        QQuickItem* face = find("face");
        ASSERT_TRUE(menu && face) << what;
        EXPECT_EQ(face->property("symbol").toString(), r.symbol) << what;
        EXPECT_TRUE(face->property("known").toBool()) << what;
        // rgb() compares the 8-bit channels, which leaves out the alpha value and the way the
        // colour is held internally.
        EXPECT_EQ(face->property("color").value<QColor>().rgb(), r.colour.rgb()) << what;
        EXPECT_EQ(attached(menu, "Accessible.name").toString(), "Tooltip detail") << what;
        EXPECT_EQ(attached(menu, "Accessible.description").toString(), r.title) << what;
        EXPECT_EQ(menu->findChild<QObject*>("line")->property("text").toString(), r.line) << what;
        EXPECT_EQ(attached(menu, "ToolTip.text").toString(),
                  StudioHelpCatalog::entry("toolbar.help")->teaching)
            << what;
        // The resolution carries the teaching text as its hint at each verbosity. It is the tip
        // that holds it back from the control's description until "off".
        const auto got = StudioHelp::shared().resolution("transport.bpm");
        ASSERT_TRUE(got) << what;
        EXPECT_EQ(got->tooltip, r.tooltip) << what;
        EXPECT_EQ(got->accessibilityHint, bpm->teaching) << what;
        // Falling back to teaching happens on reading only: "verbose" is still stored as
        // "verbose", and a removed key stays absent.
        EXPECT_EQ(defaults.stringValue(kHelpVerbosityKey), r.stored) << what;
    }
}

// The choice made in one window's menu reaches a control in another window at once.
TEST_F(HelpQmlTest, MenuInOneWindowReachesAControlInAnother) {
    ASSERT_TRUE(load(kMenuQml));
    // The second view brings its own QML engine, so the two windows have no QML objects in common.
    // A choice can reach the other side only through the shared help object and its setting.
    QQuickView second;
    second.resize(200, 100);
    QQmlComponent c(second.engine());
    c.setData(R"(
import QtQuick
import Velkor.Studio.Palette
Item {
    width: 200; height: 100
    Rectangle {
        objectName: "bpm"; width: 60; height: 24
        StudioHelpTip { objectName: "bpmTip"; helpId: "transport.bpm" }
    }
    Rectangle {
        objectName: "fader"; x: 100; width: 20; height: 80
        StudioHelpTip { objectName: "faderTip"; helpId: "mixer.strip.fader" }
    }
}
)",
              QUrl::fromLocalFile(dir.filePath("second.qml")));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    // Declared after the second view, so it is destroyed before that view and its engine. The
    // fixture's root and TearDown() know nothing of this tree.
    std::unique_ptr<QQuickItem> other(qobject_cast<QQuickItem*>(c.create()));
    ASSERT_TRUE(other);
    second.setContent(QUrl(), nullptr, other.get());
    second.show();
    settle();
    // The fixture's find() searches only the first window's tree, so the second one needs its own
    // lookup.
    auto in_second = [&](const char* name) {
        return help_item_named(other.get(), QString::fromLatin1(name));
    };
    QQuickItem* bpm = in_second("bpm");
    QQuickItem* tip = in_second("bpmTip");
    ASSERT_TRUE(bpm && tip);
    const QString teaching = StudioHelpCatalog::entry("transport.bpm")->teaching;
    EXPECT_EQ(tip->property("tooltip").toString(), teaching);
    // The mixer's fader has its row now.
    EXPECT_EQ(in_second("faderTip")->property("tooltip").toString(),
              StudioHelpCatalog::entry("mixer.strip.fader")->teaching);

    QQuickItem* menuButton = find("helpMenu");
    ASSERT_TRUE(menuButton);
    auto item = [&](const char* raw) {
        return menuButton->findChild<QObject*>(QStringLiteral("verbosity.") + raw);
    };
    QMetaObject::invokeMethod(item("terse"), "triggered");
    settle();
    EXPECT_EQ(tip->property("tooltip").toString(), "Tempo");
    EXPECT_EQ(QQmlProperty(bpm, "Accessible.description", qmlContext(bpm)).read().toString(), "");

    QMetaObject::invokeMethod(item("off"), "triggered");
    settle();
    EXPECT_EQ(defaults.stringValue(kHelpVerbosityKey), "off");
    EXPECT_EQ(tip->property("tooltip").toString(), "");
    EXPECT_EQ(QQmlProperty(bpm, "Accessible.description", qmlContext(bpm)).read().toString(),
              teaching);
    // Hovering now makes no tooltip at all.
    QTest::mouseMove(&second, QPoint(10, 10));
    settle();
    // The pointer does arrive, so hovered is true; the tooltip stays away because "off" leaves no
    // text to show, which keeps wanted false.
    EXPECT_TRUE(tip->property("hovered").toBool());
    EXPECT_FALSE(tip->property("wanted").toBool());
    EXPECT_FALSE(tip->property("tooltipShown").toBool());
    // The menu keeps its own tooltip.
    EXPECT_EQ(attached(menuButton, "ToolTip.text").toString(),
              StudioHelpCatalog::entry("toolbar.help")->teaching);
    second.hide();
}

// The inline tip takes its two texts from its own properties and not from the catalog, which suits
// words that hold a current value such as a level. It follows the same rule as a tip with an id.
// "teaching" comes last, so the description written at "off" has to be taken back.
TEST_F(HelpQmlTest, InlineHelpByVerbosity) {
    ASSERT_TRUE(load(R"(
import QtQuick
import Velkor.Studio.Palette
Item {
    width: 400; height: 300
    Rectangle {
        objectName: "send"; width: 60; height: 24
        StudioInlineHelpTip { objectName: "inline"; terse: "Send level"; teaching: "How much is sent, right now -6 dB." }
    }
}
)"));
    QQuickItem* send = find("send");
    QQuickItem* tip = find("inline");
    ASSERT_TRUE(send && tip);
    struct Row {
        const char* verbosity;
        const char* tooltip;
        const char* description;
    } rows[] = {{"terse", "Send level", ""},
                {"off", "", "How much is sent, right now -6 dB."},
                {"teaching", "How much is sent, right now -6 dB.", ""}};
    for (const Row& r : rows) {
        StudioHelp::shared().setVerbosity(r.verbosity);
        settle();
        EXPECT_EQ(tip->property("tooltip").toString(), r.tooltip) << r.verbosity;
        EXPECT_EQ(attached(send, "Accessible.description").toString(), r.description)
            << r.verbosity;
    }
}

// Under a resting pointer while something moves (a playing transport), the
// application trims Qt's list of hover targets every second: the tip stays
// hovered and shown through the trims, and closes and opens again as before.
TEST_F(HelpQmlTest, TipStaysShownWhileTheHoverListIsTrimmed) {
    // The endless animation keeps the window drawing frames while the pointer rests. Without it
    // there would be no steady afterAnimating signal, and the frame counts below would run into
    // their timeout.
    ASSERT_TRUE(load(R"(
import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette
Item {
    width: 400; height: 300
    Rectangle {
        objectName: "play"; width: 30; height: 24
        StudioHelpTip { objectName: "playTip"; helpId: "transport.play" }
    }
    Rectangle {
        x: 300; width: 10; height: 10
        NumberAnimation on y { from: 0; to: 200; duration: 400; loops: Animation.Infinite }
    }
}
)"));
    QQuickItem* tip = find("playTip");
    ASSERT_TRUE(tip);
    StudioHelp::shared().setVerbosity("terse");
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::afterAnimating, tip, [&] { ++frames; });
    // Waits for n frames more than have been counted so far, for at most 20 seconds, and returns
    // false if they do not come.
    auto frames_pass = [&](int n) {
        const int until = frames + n;
        return QTest::qWaitFor([&] { return frames >= until; }, 20000);
    };
    QTest::mouseMove(&view, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("tooltipShown").toBool(); }, 10000));
    // This clock moves only when advance() is called, so a trim happens exactly where the test
    // asks for it. The trim interval is 1.0, and each advance(1.0) therefore brings one round of
    // trimming.
    foundation::VirtualScheduler clock;
    foundation::HoverTargetTrim trim(clock, 1.0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(frames_pass(5));
        // There must be targets to remove, or the zero after the trim would prove nothing. Five
        // more frames then pass before the tip is checked, so hover handling has run again on the
        // emptied list.
        EXPECT_GE(foundation::heldHoverTargets(), 5) << "each frame's hover reached the tip";
        clock.advance(1.0);
        EXPECT_EQ(foundation::heldHoverTargets(), 0) << round;
        ASSERT_TRUE(frames_pass(5));
        EXPECT_TRUE(tip->property("hovered").toBool()) << round;
        EXPECT_TRUE(tip->property("tooltipShown").toBool()) << round;
        auto* popup = tip->property("popup").value<QObject*>();
        ASSERT_TRUE(popup) << round;
        EXPECT_EQ(popup->property("text").toString(), "Play") << round;
    }
    // (200, 150) lies on neither rectangle: "play" ends at x 30 and the moving one keeps to x 300
    // to 310.
    QTest::mouseMove(&view, QPoint(200, 150));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->property("tooltipShown").toBool(); }, 10000));
    EXPECT_FALSE(tip->property("hovered").toBool());
    // This trim runs while the pointer is away from the tip, and the tooltip must still open on
    // the next visit and close after it.
    clock.advance(1.0);
    QTest::mouseMove(&view, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->property("tooltipShown").toBool(); }, 10000));
    QTest::mouseMove(&view, QPoint(200, 150));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->property("tooltipShown").toBool(); }, 10000));
}

// What a screen reader reads on each kind of control as the verbosity moves:
// the tip writes the teaching text at "off" and takes back only what it wrote.
TEST_F(HelpQmlTest, ControlDescriptionsByVerbosityAndTipKind) {
    ASSERT_TRUE(load(R"(
import QtQuick
import Velkor.Studio.Palette
Item {
    id: top
    width: 400; height: 300
    property string ownText: "bound words"
    property string stateId: "transport.play"
    Rectangle { objectName: "plain"; StudioHelpTip { helpId: "transport.play" } }
    Rectangle {
        objectName: "own"; Accessible.description: "own words"
        StudioHelpTip { helpId: "transport.stop" }
    }
    Rectangle {
        objectName: "bound"; Accessible.description: top.ownText
        StudioHelpTip { helpId: "transport.bpm" }
    }
    Rectangle {
        objectName: "kept"; Accessible.description: "own words"
        StudioHelpTip { objectName: "keptTip"; helpId: "transport.play"; describesParent: false }
    }
    Rectangle {
        objectName: "unknown"; Accessible.description: "own words"
        StudioHelpTip { helpId: "transport.nothing" }
    }
    Rectangle { objectName: "following"; StudioHelpTip { helpId: top.stateId } }
    Rectangle { objectName: "moving"; StudioHelpTip { objectName: "movingTip"; helpId: "transport.record" } }
    Rectangle { objectName: "newHome" }
}
)"));
    auto teaching = [](const char* id) { return StudioHelpCatalog::entry(id)->teaching; };
    const QString play = teaching("transport.play"), stop = teaching("transport.stop"),
                  bpm = teaching("transport.bpm"), record = teaching("transport.record");
    // The order is that of the description lists below; a control added here needs a value in
    // every row.
    const char* controls[] = {"plain", "own", "bound", "kept", "unknown", "following", "moving", "newHome"};
    // The steps build on each other: each row starts from the state the one before it left, so
    // rows cannot be reordered or run alone. Take "own": it reads "own words" at teaching, the
    // stop text at "off", and is empty at "teaching again", because the tip clears the text it
    // wrote and does not bring the earlier words back.
    struct Row {
        const char* step;
        std::function<void()> act;
        // In the order of `controls`; none where the row does not look.
        std::vector<std::optional<QString>> descriptions;
    } rows[] = {
        {"teaching", [] {}, {"", "own words", "bound words", "own words", "own words", "", "", ""}},
        {"terse", [] { StudioHelp::shared().setVerbosity("terse"); },
         {"", "own words", "bound words", "own words", "own words", "", "", ""}},
        {"off", [] { StudioHelp::shared().setVerbosity("off"); },
         {play, stop, bpm, "own words", "own words", play, record, ""}},
        // Written as a script assignment: the control's own binding is gone.
        {"bound text changes at off", [&] { root->setProperty("ownText", "new words"); },
         {play, stop, bpm, "own words", "own words", play, record, ""}},
        {"help id follows the state", [&] { root->setProperty("stateId", "transport.stop"); },
         {play, stop, bpm, "own words", "own words", stop, record, ""}},
        {"tip moves to another control",
         [&] { find("movingTip")->setParentItem(find("newHome")); },
         {play, stop, bpm, "own words", "own words", stop, record, record}},
        // The control the tip left is no longer its concern.
        {"teaching again", [] { StudioHelp::shared().setVerbosity("teaching"); },
         {"", "", "", "own words", "own words", "", std::nullopt, ""}},
        {"off again", [] { StudioHelp::shared().setVerbosity("off"); },
         {play, stop, bpm, "own words", "own words", stop, std::nullopt, record}},
        {"terse again", [] { StudioHelp::shared().setVerbosity("terse"); },
         {"", "", "", "own words", "own words", "", std::nullopt, ""}},
    };
    for (const Row& r : rows) {
        r.act();
        settle();
        for (size_t i = 0; i < std::size(controls); ++i) {
            QQuickItem* control = find(controls[i]);
            ASSERT_TRUE(control) << controls[i];
            // From "teaching again" on, the control that the tip has left holds nullopt and is
            // passed over. In the step of the move itself it still shows the record text, and the
            // new parent shows it as well.
            if (!r.descriptions[i]) continue;
            EXPECT_EQ(attached(control, "Accessible.description").toString(), *r.descriptions[i])
                << r.step << ", " << controls[i];
        }
    }
    // The tip that leaves the description alone still offers the hint.
    StudioHelp::shared().setVerbosity("off");
    // describesParent: false stops the writing to the control only. The text stays available as
    // the tip's hint, for a control that wants to place it itself.
    EXPECT_EQ(find("keptTip")->property("hint").toString(), play);
}

// A tip made while the verbosity is already "off" describes its control at once.
TEST_F(HelpQmlTest, TipMadeAtOffDescribesItsControl) {
    // Set before the load, so no change of verbosity follows the tip's creation. The description
    // has to be written while the tip is being set up and cannot wait for a change signal.
    StudioHelp::shared().setVerbosity("off");
    ASSERT_TRUE(load(R"(
import QtQuick
import Velkor.Studio.Palette
Item {
    width: 400; height: 300
    Rectangle { objectName: "play"; StudioHelpTip { helpId: "transport.play" } }
    Rectangle {
        objectName: "kept"; Accessible.description: "own words"
        StudioHelpTip { helpId: "transport.play"; describesParent: false }
    }
}
)"));
    EXPECT_EQ(attached(find("play"), "Accessible.description").toString(),
              StudioHelpCatalog::entry("transport.play")->teaching);
    EXPECT_EQ(attached(find("kept"), "Accessible.description").toString(), "own words");
}

// The tooltip is wanted only while active, hovered and with a text to show.
TEST_F(HelpQmlTest, TooltipWantedByTheTable) {
    struct Row {
        const char* verbosity;
        const char* id;
        bool active;
        bool hovered;
        bool wanted;
    } rows[] = {
        {"teaching", "transport.play", true, true, true},
        {"terse", "transport.play", true, true, true},
        {"off", "transport.play", true, true, false},
        {"teaching", "transport.play", false, true, false},
        {"teaching", "transport.play", true, false, false},
        {"terse", "transport.play", false, false, false},
        {"teaching", "transport.nothing", true, true, false},
        {"teaching", "", true, true, false},
    };
    for (const Row& r : rows) {
        // The tip is used without QML, window or parent, so only its own state decides. It is made
        // before the verbosity is set and has to follow that change while it lives.
        StudioHelpTipBase tip;
        StudioHelp::shared().setVerbosity(r.verbosity);
        tip.setHelpId(r.id);
        tip.setActive(r.active);
        tip.setHovered(r.hovered);
        const std::string what = std::string(r.verbosity) + " " + r.id +
                                 (r.active ? " active" : " inactive") +
                                 (r.hovered ? " hovered" : " not hovered");
        EXPECT_EQ(tip.wanted(), r.wanted) << what;
        // wanted answers at once, while tooltipDue follows after a delay. Right after the setters
        // it is false even in the rows where the tooltip is wanted.
        EXPECT_FALSE(tip.tooltipDue()) << what;
        if (r.wanted) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return tip.tooltipDue(); }, 10000)) << what;
        }
        // Reached the other way round: the verbosity moves last.
        StudioHelp::shared().setVerbosity(r.verbosity == std::string("off") ? "teaching" : "off");
        StudioHelp::shared().setVerbosity(r.verbosity);
        EXPECT_EQ(tip.wanted(), r.wanted) << what << ", verbosity last";
        // Leaving takes the tooltip back at once.
        tip.setHovered(false);
        EXPECT_FALSE(tip.wanted()) << what;
        EXPECT_FALSE(tip.tooltipDue()) << what;
    }
}

// A verbosity change under a resting pointer builds no tooltip: it is made
// once its delay has run out, with the new text.
TEST_F(HelpQmlTest, VerbosityChangeUnderThePointerMakesNoTooltipUntilItsDelay) {
    ASSERT_TRUE(load(kTipQml));
    QQuickItem* play = find("play");
    QQuickItem* tip = find("playTip");
    ASSERT_TRUE(play && tip);
    // The pointer comes to rest while there is nothing to show, so the changes in the loop are
    // what first makes a tooltip wanted.
    StudioHelp::shared().setVerbosity("off");
    QTest::mouseMove(&view, QPoint(10, 10));
    settle();
    ASSERT_TRUE(tip->property("hovered").toBool());
    // Even rounds set "teaching" and odd ones "off", so wanted alternates, starting with true.
    // settle() does not wait for the delay, and each "off" comes before it has run out: tooltipDue
    // stays false and no popup object is built.
    for (int i = 0; i < 10; ++i) {
        StudioHelp::shared().setVerbosity(i % 2 ? "off" : "teaching");
        settle();
        EXPECT_EQ(tip->property("wanted").toBool(), i % 2 == 0) << i;
        EXPECT_FALSE(tip->property("tooltipDue").toBool()) << i;
        EXPECT_EQ(tip->property("popup").value<QObject*>(), nullptr) << i;
    }
    // Looks for the tooltip by its object name as well, in case one was built without appearing in
    // the popup property.
    EXPECT_TRUE(play->findChildren<QObject*>("helpToolTip").isEmpty());
    // The loop ended on "off" with i at 9, so this is a fresh start from no text. The tooltip must
    // carry the terse "Play" and nothing left from the teaching rounds.
    StudioHelp::shared().setVerbosity("terse");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("tooltipShown").toBool(); }, 10000));
    auto* popup = tip->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->property("text").toString(), "Play");
    EXPECT_TRUE(popup->property("visible").toBool());
    // Off while shown: the tooltip closes and goes.
    StudioHelp::shared().setVerbosity("off");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->property("tooltipShown").toBool(); }, 10000));
    // The popup is dropped and not merely hidden, so code that reads this property must expect
    // null whenever the tooltip is closed by "off".
    EXPECT_EQ(tip->property("popup").value<QObject*>(), nullptr);
}

}  // namespace
}  // namespace velkor::studio
