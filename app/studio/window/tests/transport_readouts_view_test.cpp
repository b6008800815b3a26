// The readouts' QML offscreen over a presenter of recorded actions: typing
// into the boxes, Return and focus loss, the time-signature menu. Every Qt
// warning fails the test.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/palette/studio_help.hpp"
#include "velkor/studio/window/transport_readouts.hpp"

namespace velkor::studio {
namespace {

// Sends mouse and key events to the readouts' QML and checks both what the items show and what the
// presenter passes to its recording callbacks. The fixture compiles a small inline component,
// hands it the presenter and shows it in a view, and the tests then find items by object name.
// This handler is installed before the QML is compiled, so warnings from loading count as failures
// too, while debug and info messages are dropped. As in the presenter tests, project values change
// only when a test adopts a snapshot.
void readouts_view_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Depth-first search through the visual children, returning the first match. A null start gives
// null, so lookups can be nested without a check in between.
QQuickItem* readouts_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = readouts_item_named(child, name)) return found;
    return nullptr;
}

class ReadoutsViewTest : public ::testing::Test {
  protected:
    // The order matters: the defaults and the message handler are in place before any QML is
    // compiled, and the presenter has a snapshot before the bindings first read it. A failed
    // ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        foundation::install_defaults(&defaults);
        previous = qInstallMessageHandler(readouts_view_trap);
        presenter = std::make_unique<StudioReadoutsPresenter>(
            StudioReadoutActions{
                [this](double bpm) { tempos.push_back(bpm); },
                [this](const std::string& k) { keys.push_back(k); },
                [this](int n, int d) { signatures.emplace_back(n, d); },
                [](double) { return int64_t(0); },
            },
            &clock);
        engine_client::StudioProjectSnapshot s;
        s.tempoBPM = 120;
        s.key = "C major";
        presenter->adopt(s);
        view.resize(500, 120);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import Velkor.Studio.Window
Item {
    width: 500; height: 120
    required property StudioReadoutsPresenter readouts
    StudioTransportReadouts { x: 10; y: 10; readouts: parent.readouts }
    Rectangle { objectName: "elsewhere"; x: 10; y: 80; width: 40; height: 30; focus: false }
}
)",
                  QUrl::fromLocalFile(dir.filePath("readouts_view_test.qml")));
        // Compile errors would otherwise show up only as a null root, without the reason.
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The component declares the presenter as a required property, so it has to be supplied at
        // creation and cannot be set afterwards.
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"readouts", QVariant::fromValue(presenter.get())}}));
        ASSERT_TRUE(root);
        view.setContent(QUrl(), nullptr, root);
        view.show();
        // Clicks and key events need an exposed window, so no test starts before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // The root goes while the presenter it is bound to is still alive and the handler is still
    // installed, so a warning during destruction also fails the test. The earlier handler and the
    // defaults are put back last.
    void TearDown() override {
        view.hide();
        delete root;
        qInstallMessageHandler(previous);
        foundation::install_defaults(nullptr);
    }
    QQuickItem* find(const char* name) {
        return readouts_item_named(root, QString::fromLatin1(name));
    }
    // The tempo and key fields each contain an item named "box", so the search starts inside the
    // named field.
    QQuickItem* box(const char* field) {
        return readouts_item_named(find(field), QStringLiteral("box"));
    }
    void clickOn(QQuickItem* item) { velkor::foundation_testing::click_where_shown(&view, item); }
    // Sends one key click per character to whichever item has focus, so the box must be clicked
    // first.
    void type_into(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(&view, *c);
    }
    // Attached properties such as Accessible.name cannot be read with a plain property() call. The
    // item's QML context is needed to resolve the attached type's name.
    QVariant attached(QQuickItem* item, const char* name) {
        return QQmlProperty(item, QString::fromLatin1(name), qmlContext(item)).read();
    }

    // Declared before the defaults, whose file lies in this folder.
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults{dir.filePath("readouts.ini")};
    foundation::VirtualScheduler clock;
    QtMessageHandler previous = nullptr;
    std::vector<double> tempos;
    std::vector<std::string> keys;
    std::vector<std::pair<int, int>> signatures;
    std::unique_ptr<StudioReadoutsPresenter> presenter;
    QQuickView view;
    QQuickItem* root = nullptr;
};

TEST_F(ReadoutsViewTest, TypingIntoTheTempoBoxCommitsOnReturn) {
    QQuickItem* tempo = box("tempo");
    ASSERT_TRUE(tempo);
    EXPECT_EQ(tempo->property("text").toString(), "120.0");
    clickOn(tempo);
    ASSERT_TRUE(tempo->hasActiveFocus());
    // Selects the whole text, so that typing replaces "120.0" instead of adding to it.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    // Letters and digits the studio binds elsewhere edit the box only.
    type_into("re1");
    EXPECT_EQ(tempo->property("text").toString(), "re1");
    EXPECT_TRUE(tempos.empty());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    type_into("128");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(tempos, std::vector<double>{128});
    EXPECT_EQ(tempo->property("text").toString(), "128.0");
}

TEST_F(ReadoutsViewTest, LosingFocusCommitsAndANewerSnapshotWaits) {
    QQuickItem* tempo = box("tempo");
    ASSERT_TRUE(tempo);
    clickOn(tempo);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    type_into("96");
    engine_client::StudioProjectSnapshot s;
    s.tempoBPM = 110;
    s.key = "C major";
    presenter->adopt(s);
    EXPECT_EQ(tempo->property("text").toString(), "96") << "the draft stays while focused";
    tempo->setFocus(false);
    // Focus moves to another item, and the box commits as it loses it. 96 is compared with the
    // newer tempo of 110 and sent, and the box shows 96.0, not 110.0.
    find("elsewhere")->forceActiveFocus();
    EXPECT_FALSE(tempo->hasActiveFocus());
    EXPECT_EQ(tempos, std::vector<double>{96});
    EXPECT_EQ(tempo->property("text").toString(), "96.0");
}

TEST_F(ReadoutsViewTest, KeyBoxAndTimeSignatureMenu) {
    QQuickItem* key = box("key");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->property("text").toString(), "C major");
    clickOn(key);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    type_into(" A minor ");
    // The keypad's Enter commits just as Return does in the tempo test.
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(keys, std::vector<std::string>{"A minor"});
    EXPECT_EQ(key->property("text").toString(), "A minor");
    // The key box overhangs its 48-point slot by 4 on each side.
    EXPECT_EQ(find("keySlot")->width(), 48);
    EXPECT_EQ(key->width(), 56);
    EXPECT_EQ(find("key")->x(), -4);

    QQuickItem* picker = find("timeSignature");
    ASSERT_TRUE(picker);
    clickOn(picker);
    auto* menu = picker->findChild<QObject*>("menu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("visible").toBool());
    QObject* sixEight = nullptr;
    QObject* fourFour = nullptr;
    const int count = menu->property("count").toInt();
    EXPECT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        QQuickItem* o = nullptr;
        // The menu's entries are reached through its own itemAt method, called by name. The entry
        // stays null if the call fails, which is why it is tested before use.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, o), Q_ARG(int, i));
        if (o && o->objectName() == "choice.6/8") sixEight = o;
        if (o && o->objectName() == "choice.4/4") fourFour = o;
    }
    ASSERT_TRUE(sixEight && fourFour);
    EXPECT_TRUE(fourFour->property("checked").toBool());
    // Emits the entry's signal directly, so its handler runs without a click on the entry.
    QMetaObject::invokeMethod(sixEight, "triggered");
    EXPECT_EQ(signatures, (std::vector<std::pair<int, int>>{{6, 8}}));
    EXPECT_FALSE(sixEight->property("checked").toBool()) << "checked once the snapshot says so";
    QMetaObject::invokeMethod(fourFour, "triggered");
    EXPECT_EQ(signatures.back(), (std::pair<int, int>{4, 4}));
}

TEST_F(ReadoutsViewTest, SpokenValuesCarryTheHintWhenTooltipsAreOff) {
    QQuickItem* tempo = box("tempo");
    ASSERT_TRUE(tempo);
    EXPECT_EQ(attached(tempo, "Accessible.name").toString(), "Tempo");
    EXPECT_EQ(attached(tempo, "Accessible.description").toString(), "120 beats per minute");
    // The help object is shared by the whole process, so the verbosity set here would carry over
    // into later tests. The end of this test sets it to "teaching" again.
    studio::StudioHelp::shared().setVerbosity("off");
    QCoreApplication::processEvents();
    const QString teaching = studio::StudioHelpCatalog::entry("transport.bpm")->teaching;
    // With tooltips off, the teaching text is appended to the spoken value after a full stop and a
    // space.
    EXPECT_EQ(attached(tempo, "Accessible.description").toString(),
              "120 beats per minute. " + teaching);
    EXPECT_EQ(attached(find("position"), "Accessible.description").toString(),
              "1.1.1. " + studio::StudioHelpCatalog::entry("transport.position")->teaching);
    studio::StudioHelp::shared().setVerbosity("teaching");
    QCoreApplication::processEvents();
    EXPECT_EQ(attached(find("position"), "Accessible.description").toString(), "1.1.1");
}

}  // namespace
}  // namespace velkor::studio
