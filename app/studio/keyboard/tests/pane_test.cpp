// The pane offscreen: the rail's texts and states, pointer playing by QTest,
// the computer keys against the window's shortcuts, the sounding pitches
// passed to the controller. Every Qt warning fails the test.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <tuple>
#include <vector>

#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/keyboard/keyboard_keys.hpp"
#include "velkor/studio/keyboard/keyboard_pane.hpp"
#include "velkor/studio/view_model/musical_time.hpp"

// Runs the keyboard pane in a real QQuickView and compares what comes out with exact expectations:
// the notes recorded from the controller's callback, the controller's held and engine pitches, and
// properties read from named QML objects. The fixture owns the controller, the model and a virtual
// clock, and load() binds the first two to a fresh pane. load() has to run before any helper that
// reaches through root or keys, since it sets both. After a change made in C++ the tests call
// pump() before reading QML, so that queued updates have run. The plain text tests need no window.
Q_IMPORT_QML_PLUGIN(Velkor_Studio_KeyboardPlugin)

namespace velkor::studio {
namespace {

using engine_client::StudioNoteAuditionGate;
using PaneNote = std::tuple<int, int, StudioNoteAuditionGate>;
constexpr auto kPaneOn = StudioNoteAuditionGate::on;
constexpr auto kPaneOff = StudioNoteAuditionGate::off;

// Debug and info messages are dropped; warnings and anything graver become a test failure, so a
// broken binding or a missing property in the QML fails the test that loaded it even when its own
// checks pass.
void pane_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Depth first, and the first match wins. Returns null when nothing carries the name, or when the
// start itself is null.
QObject* pane_object(QObject* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    if (auto* found = from->findChild<QObject*>(name)) return found;
    // findChild follows QObject parents only. An item's visual parent can be a different object,
    // so the visual tree is walked as well, and each child is searched both ways again.
    if (auto* item = qobject_cast<QQuickItem*>(from))
        for (auto* child : item->childItems())
            if (auto* found = pane_object(child, name)) return found;
    return nullptr;
}

// A snapshot with only the performance part filled in: how many notes could be kept, and which
// pitches the engine sounds now. The rest keeps its defaults.
StudioProjectSnapshot played(int keepable, std::vector<uint8_t> sounding = {}) {
    StudioProjectSnapshot s;
    s.performance.keepableNotes = keepable;
    s.performance.sounding = std::move(sounding);
    return s;
}

// Members are destroyed in reverse order of declaration, so the view goes before the model and the
// controller its QML points at, and the controller goes before the clock whose address it holds.
// Keep that order when adding members.
class KeyboardPane : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed before anything else, so that warnings raised while the pane loads are caught
        // too.
        previous_ = qInstallMessageHandler(pane_trap);
        // The recorder stands where the engine's handler would. A test for the silent state
        // replaces it before load().
        keyboard.onNote = [this](uint8_t p, int v, StudioNoteAuditionGate g) {
            notes.emplace_back(p, v, g);
        };
        view.resize(900, 160);
    }
    void TearDown() override {
        // The window is hidden and its events are drained while the trap is still in place, so a
        // warning raised on the way down also counts against this test.
        view.hide();
        QCoreApplication::processEvents();
        qInstallMessageHandler(previous_);
    }

    // The pane alone, or under `wrapper` (a root item whose `pane` it fills).
    QQuickItem* load(const char* wrapper = nullptr) {
        QQmlComponent c(view.engine());
        const QByteArray plain =
            "import QtQuick\nimport Velkor.Studio.Keyboard\n"
            "StudioOnScreenKeyboardPane { width: 900; height: 160; paneHeight: 160 }\n";
        // The URL only gives the component a base for resolving names; the source comes from the
        // byte array and no file is read from there.
        c.setData(wrapper ? QByteArray(wrapper) : plain,
                  QUrl::fromLocalFile(QDir::tempPath() + "/keyboard_pane_test.qml"));
        if (!c.isReady()) {
            ADD_FAILURE() << c.errorString().toStdString();
            return nullptr;
        }
        // Controller and model are handed over during creation, so the pane is complete with them
        // from the start. A wrapper therefore needs properties of the same two names at its root,
        // as the aliases in kShortcutRoot provide.
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"controller", QVariant::fromValue(&keyboard)},
                                           {"model", QVariant::fromValue(&model)}}));
        if (!root) return nullptr;
        view.setContent(QUrl(), nullptr, root);
        view.show();
        pump();
        // Looked up through root, so only possible once root is set. It stays null if the pane has
        // no such object.
        keys = qobject_cast<StudioKeyboardKeys*>(find("keyboardKeys"));
        return root;
    }
    // One event can post another, so several rounds are run. No time is waited for: what depends
    // on a rendered frame or on the engine's answer is polled with qWaitFor instead.
    void pump() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    QObject* find(const char* name) { return pane_object(root, QString::fromLatin1(name)); }
    // An object that isn't found gives an invalid QVariant, which reads as false or as an empty
    // string.
    QVariant prop(const char* name, const char* property) {
        QObject* o = find(name);
        return o ? o->property(property) : QVariant();
    }
    // Under a wrapper the pane is found by its object name; loaded alone, the root is itself the
    // pane.
    StudioOnScreenKeyboardPresenter* rules() {
        QObject* pane = pane_object(root, "keyboardPane");
        if (!pane) pane = root;
        return qvariant_cast<StudioOnScreenKeyboardPresenter*>(pane->property("presenter"));
    }
    // A point of the keys area in window coordinates.
    QPoint at(double x, double y) { return keys->mapToScene(QPointF(x, y)).toPoint(); }
    QPointF local(QPoint windowPoint) { return keys->mapFromScene(QPointF(windowPoint)); }
    // The middle of a key, `down` of the way down it.
    QPoint keyPoint(int pitch, double down) {
        // The layout is taken anew on each call, so the point is right after a change of base or
        // span, provided the keys have their new size. `down` is a fraction of this key's own
        // height: 0.5 on a black key lies higher on the screen than 0.5 on a white one.
        const auto layout = keys->currentLayout();
        for (const auto& k : studio_is_black_key(pitch) ? layout.blackKeys() : layout.whiteKeys())
            if (k.pitch == pitch) return at(k.rect.center().x(), k.rect.height() * down);
        ADD_FAILURE() << "no key " << pitch;
        return {};
    }
    // Takes the point already rounded to whole pixels, as the mouse event carries it, so the
    // expected velocity has the same rounding as the played one.
    int velocityAt(QPoint windowPoint, int pitch) {
        const double h = keys->height() * (studio_is_black_key(pitch) ? 0.62 : 1.0);
        return StudioKeyboardVelocity::from(local(windowPoint).y(), h);
    }

    // Time moves only when a test calls advance(), so delayed work in the controller happens at a
    // chosen moment and not by the machine's speed.
    foundation::VirtualScheduler clock;
    StudioKeyboardController keyboard{nullptr, &clock};
    StudioViewModel model{std::make_shared<engine_client::AsyncStudioEngine>(
        std::make_unique<engine_client::StudioStandInEngine>())};
    // Pitch, velocity and gate in the order sent. Note offs are recorded with velocity 0.
    std::vector<PaneNote> notes;
    QQuickView view;
    QQuickItem* root = nullptr;
    StudioKeyboardKeys* keys = nullptr;

  private:
    QtMessageHandler previous_ = nullptr;
};

TEST(KeyboardPaneText, KeepAndTrashForZeroOneAndThreeNotes) {
    namespace T = StudioKeyboardPaneText;
    struct Case {
        int n;
        const char *keep, *keepHelp, *keepSpoken, *trashSpoken;
    };
    // Zero has wording of its own, one takes the singular in the visible texts, and three stands
    // for the plural.
    const Case cases[] = {
        {0, "Keep", "Play something and this will keep it. Nothing needs to be armed first.",
         "Nothing to keep yet", "Nothing to throw away yet"},
        {1, "Keep 1 note",
         "Put the 1 note you just played into the project. One undo takes it back.",
         "Keep the 1 notes you just played", "Throw away the 1 notes you just played"},
        {3, "Keep 3 notes",
         "Put the 3 notes you just played into the project. One undo takes it back.",
         "Keep the 3 notes you just played", "Throw away the 3 notes you just played"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(T::keepLabel(c.n), QString::fromUtf8(c.keep));
        EXPECT_EQ(T::keepHelp(c.n), QString::fromUtf8(c.keepHelp));
        EXPECT_EQ(T::keepAccessibleLabel(c.n), QString::fromUtf8(c.keepSpoken));
        EXPECT_EQ(T::trashAccessibleLabel(c.n), QString::fromUtf8(c.trashSpoken));
    }
    EXPECT_EQ(T::trashHelp(0),
              "Once you have played something, this throws it away instead of keeping it. It only "
              "ever reaches notes you have played and not kept, never anything already in your "
              "song.");
    // Shared by both counts, so that only the number and the noun may differ between the two
    // texts.
    const QString tail =
        " you just played, without putting any of them in the project. It cannot touch anything "
        "already in your song \u2014 only what you have played and not kept \u2014 so nothing "
        "you have made can be lost. There is nothing to undo afterwards; just play again.";
    EXPECT_EQ(T::trashHelp(1), "Throw away the 1 note" + tail);
    EXPECT_EQ(T::trashHelp(3), "Throw away the 3 notes" + tail);
    EXPECT_EQ(T::trashAccessibleHint(),
              "Empties what you have played without adding it to the project");
}

TEST(KeyboardPaneText, SpanNamesAndFit) {
    namespace T = StudioKeyboardPaneText;
    // An octave's number is the pitch divided by 12, less 2: 48 / 12 - 2 gives C2. For 83 the
    // quotient is 6 with 11 left over, which is B4, the last key of three octaves from 48 (48 + 36
    // - 1).
    EXPECT_EQ(T::baseName(48), "C2");
    EXPECT_EQ(T::topName(83), "\u2013B4");
    EXPECT_EQ(T::spanText(3), "3 oct");
    // Three cases: fitting turned off, turned on with nothing played yet, and turned on with a
    // known range. By the same numbering 36 is C1 and 96 is C6.
    EXPECT_EQ(T::fitHelp(false, std::nullopt),
              "Not widening the keys. Turn this on and the keyboard grows to cover every note "
              "your MIDI instrument sends.");
    EXPECT_TRUE(T::fitHelp(true, std::nullopt)
                    .startsWith("Widen the keys to cover whatever your MIDI instrument plays."));
    EXPECT_TRUE(T::fitHelp(true, std::nullopt)
                    .endsWith("play the lowest and highest key once and the range is set."));
    EXPECT_EQ(T::fitHelp(true, StudioKeyboardController::PitchRange{36, 96}),
              "Widened to cover C1\u2013C6, which is what your MIDI instrument has played so far.");
    EXPECT_EQ(T::fitAccessibleLabel(true), "Fitting the keys to your MIDI keyboard");
    EXPECT_EQ(T::fitAccessibleLabel(false), "Not fitting the keys to your MIDI keyboard");
}

TEST_F(KeyboardPane, TheRailAtStartAndAtItsEnds) {
    ASSERT_TRUE(load());
    EXPECT_EQ(prop("keyboardKeepLabel", "text").toString(), "Keep");
    EXPECT_FALSE(prop("keyboardKeep", "enabled").toBool());
    EXPECT_FALSE(prop("keyboardTrash", "enabled").toBool());
    EXPECT_EQ(prop("keyboardBaseName", "text").toString(), "C2");
    EXPECT_EQ(prop("keyboardTopName", "text").toString(), "\u2013B4");
    EXPECT_EQ(prop("keyboardSpan", "text").toString(), "3 oct");
    EXPECT_FALSE(prop("keyboardSilent", "visible").toBool());
    for (const char* b :
         {"keyboardOctaveDown", "keyboardOctaveUp", "keyboardFewer", "keyboardMore"})
        EXPECT_TRUE(prop(b, "enabled").toBool()) << b;

    // Pitch 0 is the bottom of the MIDI range, so there is no octave left below.
    keyboard.setBasePitch(0);
    pump();
    EXPECT_FALSE(prop("keyboardOctaveDown", "enabled").toBool());
    // Three octaves from 84 end at 84 + 36 - 1 = 119. One octave higher they would end at 131,
    // past 127, so the upward button has to be off while the downward one comes back.
    keyboard.setBasePitch(84);  // clampBase(127, 3)
    pump();
    EXPECT_FALSE(prop("keyboardOctaveUp", "enabled").toBool());
    EXPECT_TRUE(prop("keyboardOctaveDown", "enabled").toBool());
    // One octave is the narrowest span and nine the widest. Each end turns off its own button
    // only.
    keyboard.setOctaves(1);
    pump();
    EXPECT_FALSE(prop("keyboardFewer", "enabled").toBool());
    keyboard.setOctaves(9);
    pump();
    EXPECT_FALSE(prop("keyboardMore", "enabled").toBool());
    EXPECT_TRUE(prop("keyboardFewer", "enabled").toBool());
    EXPECT_EQ(prop("keyboardSpan", "text").toString(), "9 oct");
}

TEST_F(KeyboardPane, KeepableNotesEnableBothButtons) {
    ASSERT_TRUE(load());
    model.setSnapshot(played(3));
    pump();
    EXPECT_EQ(prop("keyboardKeepLabel", "text").toString(), "Keep 3 notes");
    EXPECT_TRUE(prop("keyboardKeep", "enabled").toBool());
    EXPECT_TRUE(prop("keyboardTrash", "enabled").toBool());
    EXPECT_EQ(rules()->keepAccessibleLabel(), "Keep the 3 notes you just played");
    model.setSnapshot(played(0));
    pump();
    EXPECT_FALSE(prop("keyboardKeep", "enabled").toBool());
    // No snapshot at all must read like one with nothing to keep, and not leave the last count
    // standing.
    model.setSnapshot(std::nullopt);
    pump();
    EXPECT_EQ(prop("keyboardKeepLabel", "text").toString(), "Keep");
}

// The snapshot's count enables the buttons, but the engine behind the model has nothing to hand
// over. The click therefore goes the whole way through the view model and comes back as a refusal.
TEST_F(KeyboardPane, ARefusedKeepOrTrashShowsTheViewModelsToast) {
    ASSERT_TRUE(load());
    model.setSnapshot(played(2));  // counted, but this engine holds no notes
    pump();
    auto& toasts = foundation::ToastManager::shared();
    struct Case {
        const char* button;
        const char* toast;
    };
    for (const Case c : {Case{"keyboardKeep",
                              "This build is running on the mock engine, so there is nothing "
                              "to keep."},
                         Case{"keyboardTrash",
                              "This build is running on the mock engine, so there is nothing "
                              "to throw away."}}) {
        auto* b = qobject_cast<QQuickItem*>(find(c.button));
        velkor::foundation_testing::click_where_shown(&view, b);
        // The answer is asynchronous, so it is polled for; 30000 ms is only the upper limit. The
        // toast manager is shared and may still show the first message during the second case,
        // which is why the text is compared and not just its presence.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return toasts.hasToast() && toasts.currentMessage() == c.toast; }, 30000))
            << c.button << ": " << toasts.currentMessage().toStdString();
    }
    EXPECT_TRUE(notes.empty());
}

TEST_F(KeyboardPane, TheFitHelpFollowsTheController) {
    ASSERT_TRUE(load());
    EXPECT_TRUE(rules()->fitHelp().startsWith("Widen the keys"));
    // The two pitches arrive in separate snapshots, never together, so the help can name C1 to C6
    // only if the controller widens a remembered range with each one.
    model.setSnapshot(played(0, {36}));
    pump();
    model.setSnapshot(played(0, {96}));
    pump();
    EXPECT_EQ(rules()->fitHelp(),
              "Widened to cover C1\u2013C6, which is what your MIDI instrument has played so far.");
    velkor::foundation_testing::click_where_shown(
        &view, qobject_cast<QQuickItem*>(find("keyboardFit")), QPointF(5, 5));
    pump();
    // Turning the fit off changes the help although the range was already learned: the off case is
    // chosen first.
    EXPECT_FALSE(keyboard.fitsToHardware());
    EXPECT_TRUE(rules()->fitHelp().startsWith("Not widening the keys."));
    EXPECT_EQ(rules()->fitAccessibleLabel(), "Not fitting the keys to your MIDI keyboard");
}

TEST_F(KeyboardPane, SilentOnlyWithoutACallback) {
    // Cleared before load(), so the pane meets a controller without a handler from its first
    // binding on.
    keyboard.onNote = nullptr;
    ASSERT_TRUE(load());
    EXPECT_TRUE(prop("keyboardSilent", "visible").toBool());
    EXPECT_EQ(prop("keyboardSilent", "text").toString(), "Silent build");
}

// The engine's note handler arrives after the pane has drawn (the studio
// installs it as it appears): the line follows it both ways.
TEST_F(KeyboardPane, SilentFollowsAHandlerSetAfterThePaneDrew) {
    keyboard.onNote = nullptr;
    ASSERT_TRUE(load());
    ASSERT_TRUE(prop("keyboardSilent", "visible").toBool());
    // Goes through the setter and not the bare field, because the pane is already drawn and has to
    // hear of the change.
    keyboard.setOnNote([](uint8_t, int, StudioNoteAuditionGate) {});
    pump();
    EXPECT_FALSE(prop("keyboardSilent", "visible").toBool());
    keyboard.setOnNote(nullptr);
    pump();
    EXPECT_TRUE(prop("keyboardSilent", "visible").toBool());
}

TEST_F(KeyboardPane, SoundingPitchesLightWhileShownAndOutOfRangeOnesAreDropped) {
    // Set before the pane exists, to show that it passes on what is sounding when it appears and
    // not only later changes. 200 lies above 127, the highest MIDI pitch.
    model.setSnapshot(played(0, {60, 200}));
    ASSERT_TRUE(load());
    EXPECT_EQ(keyboard.enginePitches(), (std::set<int>{60}));  // passed on appearing
    model.setSnapshot(played(0, {62}));
    pump();
    // 60 is no longer in the snapshot but stays for a moment, as the virtual clock hasn't moved.
    // After 0.1 it is gone and 62, still sounding, remains.
    EXPECT_EQ(keyboard.enginePitches(), (std::set<int>{60, 62}));
    // The drawn frame can lag behind the controller, so it is polled for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys->frame().lit.test(62); }));
    EXPECT_FALSE(keys->frame().lit.test(0));
    clock.advance(0.1);
    EXPECT_EQ(keyboard.enginePitches(), (std::set<int>{62}));
    // Hiding cuts the path from model to controller: the model takes the new snapshot, yet 64
    // never reaches the engine pitches, even once the clock has moved.
    root->setVisible(false);
    pump();
    model.setSnapshot(played(0, {64}));
    pump();
    clock.advance(0.1);
    EXPECT_FALSE(keyboard.enginePitches().contains(64));  // hidden: nothing is passed
}

TEST_F(KeyboardPane, ADragPlaysOneNoteAtATimeWithThePointersHeight) {
    ASSERT_TRUE(load());
    // The top edge of a white key gives 32, the softest value here, and 0.99 of the way down gives
    // at least 116. Velocity grows with the distance from the top.
    const QPoint first = keyPoint(48, 0);
    const QPoint second = keyPoint(50, 0.99);
    const QPoint third = keyPoint(51, 0.5);  // a black key, on 0.62 of the height
    QTest::mousePress(&view, Qt::LeftButton, {}, first);
    QTest::mouseMove(&view, second);
    QTest::mouseMove(&view, third);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, third);
    // Three keys crossed make three on and off pairs. Each off must come before the next on,
    // otherwise two notes would overlap during a drag.
    ASSERT_EQ(notes.size(), 6u);
    EXPECT_EQ(notes[0], (PaneNote{48, 32, kPaneOn}));
    EXPECT_EQ(notes[1], (PaneNote{48, 0, kPaneOff}));
    EXPECT_EQ(notes[2], (PaneNote{50, velocityAt(second, 50), kPaneOn}));
    EXPECT_GE(std::get<1>(notes[2]), 116);
    EXPECT_EQ(notes[3], (PaneNote{50, 0, kPaneOff}));
    EXPECT_EQ(notes[4], (PaneNote{51, velocityAt(third, 51), kPaneOn}));
    // Halfway down the black key, measured on its own shorter height. The tolerance of 1 covers
    // the rounding of the point to whole pixels.
    EXPECT_NEAR(std::get<1>(notes[4]), 75, 1);
    EXPECT_EQ(notes[5], (PaneNote{51, 0, kPaneOff}));
    EXPECT_TRUE(keyboard.held.empty());
    EXPECT_TRUE(keys->hasActiveFocus());  // the click gave the keys focus
}

TEST_F(KeyboardPane, LeavingTheKeysEndsTheNoteAndComingBackStartsOne) {
    ASSERT_TRUE(load());
    const QPoint key = keyPoint(52, 0.9);
    QTest::mousePress(&view, Qt::LeftButton, {}, key);
    QTest::mouseMove(&view, QPoint(20, 40));  // over the rail, the grab kept
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_TRUE(keyboard.held.empty());
    // The button is still down, so coming back onto a key starts a new note without a second
    // press.
    QTest::mouseMove(&view, key);
    EXPECT_EQ(notes.size(), 3u);
    EXPECT_EQ(std::get<2>(notes.back()), kPaneOn);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, key);
    EXPECT_EQ(notes.back(), (PaneNote{52, 0, kPaneOff}));
}

TEST_F(KeyboardPane, BlankSpacePast127EndsTheNote) {
    ASSERT_TRUE(load());
    // One octave from 120 has room for seven white keys, but the pitches end at 127, a G, which is
    // the fifth of them. The last two places stay blank, and 6.5 key widths is the middle of the
    // seventh.
    keyboard.setOctaves(1);
    keyboard.setBasePitch(120);
    pump();
    const QPoint top = keyPoint(127, 0.9);
    const double w = keys->width() / 7;
    const QPoint blank = at(w * 6.5, keys->height() * 0.9);
    QTest::mousePress(&view, Qt::LeftButton, {}, top);
    QTest::mouseMove(&view, blank);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, blank);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], (PaneNote{127, 0, kPaneOff}));
    QTest::mouseClick(&view, Qt::LeftButton, {}, blank);  // a click there sounds nothing
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_TRUE(keyboard.held.empty());
}

TEST_F(KeyboardPane, ClickingAKeyATypedKeyHoldsChangesNothing) {
    ASSERT_TRUE(load());
    keys->forceActiveFocus();
    QTest::keyPress(&view, Qt::Key_A);
    ASSERT_EQ(notes, (std::vector<PaneNote>{{48, 100, kPaneOn}}));
    const QPoint c2 = keyPoint(48, 0.5);
    QTest::mousePress(&view, Qt::LeftButton, {}, c2);
    // 48 is already held by the typed A, so the press must not send a second on for it.
    EXPECT_EQ(notes.size(), 1u);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, c2);  // ends the typed note too
    EXPECT_EQ(notes.back(), (PaneNote{48, 0, kPaneOff}));
    // The mouse release has already ended the note, so letting go of the typed key finds nothing
    // to end and sends no second off.
    QTest::keyRelease(&view, Qt::Key_A);
    EXPECT_EQ(notes.size(), 2u);

    // A click on another key ends the typed note and starts the clicked one.
    QTest::keyPress(&view, Qt::Key_S);
    QTest::mouseClick(&view, Qt::LeftButton, {}, c2);
    // The order is the point: 50 goes on by typing, then off, and only then does the clicked 48
    // start.
    EXPECT_EQ(notes[2], (PaneNote{50, 100, kPaneOn}));
    EXPECT_EQ(notes[3], (PaneNote{50, 0, kPaneOff}));
    EXPECT_EQ(std::get<0>(notes[4]), 48);
    QTest::keyRelease(&view, Qt::Key_S);
}

// A root that competes with the pane for keys. E is also a typing key of the pane, R isn't, and
// the three A shortcuts differ from the pane's A only by a modifier. The last item gives the focus
// somewhere else to go.
constexpr const char* kShortcutRoot = R"(
import QtQuick
import Velkor.Studio.Keyboard
Item {
    id: root
    width: 900; height: 160
    property alias controller: pane.controller
    property alias model: pane.model
    property var fired: []
    function note(name) { fired = fired.concat([name]) }
    Shortcut { sequence: "E"; onActivated: root.note("E") }
    Shortcut { sequence: "R"; onActivated: root.note("R") }
    Shortcut { sequence: "Shift+A"; onActivated: root.note("Shift+A") }
    Shortcut { sequence: "Ctrl+A"; onActivated: root.note("Ctrl+A") }
    Shortcut { sequence: "Alt+A"; onActivated: root.note("Alt+A") }
    StudioOnScreenKeyboardPane { id: pane; objectName: "keyboardPane"; anchors.fill: parent; paneHeight: 160 }
    Item { objectName: "elsewhere"; focus: false; activeFocusOnTab: true; width: 1; height: 1 }
}
)";

// The names of the shortcuts that fired, in order.
QStringList fired_of(QQuickItem* root) {
    return root->property("fired").toStringList();
}

TEST_F(KeyboardPane, TheKeysTakeOnlyTheirOwnPresses) {
    ASSERT_TRUE(load(kShortcutRoot));
    keys->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_E);  // D# here, never the studio's E
    EXPECT_EQ(notes, (std::vector<PaneNote>{{51, 100, kPaneOn}, {51, 0, kPaneOff}}));
    QTest::keyClick(&view, Qt::Key_R);
    // A with a modifier belongs to the shortcuts: each must fire, and none may sound the 48 that a
    // bare A plays.
    for (auto mods : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(&view, Qt::Key_A, mods);
    // E is absent from the list, so the keys took that press before its shortcut could, while they
    // let the other four through.
    EXPECT_EQ(fired_of(root), (QStringList{"R", "Shift+A", "Ctrl+A", "Alt+A"}));
    EXPECT_EQ(notes.size(), 2u);
    QTest::keyClick(&view, Qt::Key_1);  // unmapped: nothing sounds
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_TRUE(keyboard.held.empty());
}

TEST_F(KeyboardPane, AutoRepeatSendsNothing) {
    ASSERT_TRUE(load());
    keys->forceActiveFocus();
    QTest::keyPress(&view, Qt::Key_D);
    for (int i = 0; i < 3; ++i) {
        // A held key may repeat as pairs of release and press, both flagged as auto-repeat. The
        // events are built by hand to set that flag, the last argument, and go straight to the
        // keys item. Were the flag ignored, each pair would end the note and strike it again.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, "d", true);
        QCoreApplication::sendEvent(keys, &release);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d", true);
        QCoreApplication::sendEvent(keys, &press);
    }
    EXPECT_EQ(notes, (std::vector<PaneNote>{{52, 100, kPaneOn}}));
    QTest::keyRelease(&view, Qt::Key_D);
    EXPECT_EQ(notes.back(), (PaneNote{52, 0, kPaneOff}));
}

TEST_F(KeyboardPane, ATypedNoteEndsWhateverTheModifiersAtItsRelease) {
    ASSERT_TRUE(load(kShortcutRoot));
    keys->forceActiveFocus();
    QTest::keyPress(&view, Qt::Key_A);
    QTest::keyPress(&view, Qt::Key_Control);
    // Ctrl went down after the note began, so the release carries a modifier the press lacked. It
    // must still match the held A, or the note would hang.
    QTest::keyRelease(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyRelease(&view, Qt::Key_Control);
    EXPECT_EQ(notes, (std::vector<PaneNote>{{48, 100, kPaneOn}, {48, 0, kPaneOff}}));
    QTest::keyPress(&view, Qt::Key_A);  // a new A is not taken for one still held
    EXPECT_EQ(notes.size(), 3u);
    QTest::keyRelease(&view, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(notes.size(), 4u);
    EXPECT_TRUE(keyboard.held.empty());
}

TEST_F(KeyboardPane, LosingFocusReleasesTypedNotes) {
    ASSERT_TRUE(load(kShortcutRoot));
    keys->forceActiveFocus();
    QTest::keyPress(&view, Qt::Key_A);
    QTest::keyPress(&view, Qt::Key_G);
    // A plays 48 and G plays 55, so two typed notes are held at once and both have to end.
    ASSERT_EQ(keyboard.held, (std::set<int>{48, 55}));
    // The release of a typed key goes to whichever item has the focus, so once it moves the keys
    // would never see it. The notes must therefore end at the moment of the move: two ons and two
    // offs make four.
    qobject_cast<QQuickItem*>(find("elsewhere"))->forceActiveFocus();
    EXPECT_TRUE(keyboard.held.empty());
    EXPECT_EQ(notes.size(), 4u);
    QTest::keyRelease(&view, Qt::Key_A);  // delivered elsewhere: nothing more
    EXPECT_EQ(notes.size(), 4u);
}

TEST_F(KeyboardPane, HidingTheKeysReleasesHeldNotes) {
    ASSERT_TRUE(load());
    QTest::mousePress(&view, Qt::LeftButton, {}, keyPoint(60, 0.5));
    ASSERT_EQ(keyboard.held, (std::set<int>{60}));
    // The button is still down and no release is sent, so hiding alone has to end the note.
    root->setVisible(false);
    pump();
    EXPECT_TRUE(keyboard.held.empty());
    EXPECT_EQ(notes.back(), (PaneNote{60, 0, kPaneOff}));
}

TEST_F(KeyboardPane, OctaveButtonsReleaseBeforeMoving) {
    ASSERT_TRUE(load());
    // 50 is held through the controller and not by the pointer, so the off seen below comes from
    // the octave change, which moves the base from 48 to 60.
    keyboard.press(50, 100);
    auto* up = qobject_cast<QQuickItem*>(find("keyboardOctaveUp"));
    velkor::foundation_testing::click_where_shown(&view, up, QPointF(4, 4));
    EXPECT_EQ(keyboard.basePitch(), 60);
    EXPECT_EQ(notes.back(), (PaneNote{50, 0, kPaneOff}));
    EXPECT_EQ(prop("keyboardBaseName", "text").toString(), "C3");
    // The slider's fractions are rounded, 74.5 to 75, and values beyond its range are cut to the
    // top, 118.
    rules()->setVelocityFromSlider(74.5);
    EXPECT_EQ(keyboard.typingVelocity(), 75);
    rules()->setVelocityFromSlider(500);
    EXPECT_EQ(keyboard.typingVelocity(), 118);
}

// A screen reader reads each key apart: its name, pressed while it sounds,
// its rectangle where it is drawn, and a Press that plays it once.
TEST_F(KeyboardPane, EachKeyIsReadWithItsNameStateAndRectangle) {
    keyboard.setOctaves(1);
    ASSERT_TRUE(load());
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(keys);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->text(QAccessible::Name), "Keys");
    const auto layout = keys->currentLayout();
    const int drawn = int(layout.whiteKeys().size() + layout.blackKeys().size());
    ASSERT_EQ(area->childCount(), drawn);
    struct Case {
        int pitch;
        bool black;
    };
    // The first key, a black one and the last key of the single octave shown, so both edges and
    // both shapes are covered.
    for (const Case& k : {Case{keyboard.basePitch(), false}, Case{keyboard.basePitch() + 1, true},
                          Case{keyboard.basePitch() + 11, false}}) {
        SCOPED_TRACE(k.pitch);
        // childAt takes screen coordinates, so the window point is turned back into the item's own
        // and then into global ones.
        const QPoint mid = keys->mapToGlobal(QPointF(local(keyPoint(k.pitch, 0.3)))).toPoint();
        QAccessibleInterface* key = area->childAt(mid.x(), mid.y());
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->parent(), area);
        // The index and the child must agree in both directions, as a reader may walk by either.
        EXPECT_EQ(area->child(area->indexOfChild(key)), key);
        EXPECT_EQ(key->role(), QAccessible::Button);
        EXPECT_EQ(key->text(QAccessible::Name).toStdString(),
                  StudioPitchName::label(static_cast<uint8_t>(k.pitch)));
        EXPECT_TRUE(key->rect().contains(mid));
        // A black key is the shorter one.
        EXPECT_EQ(key->rect().height() < keys->height() - 1, k.black);
        EXPECT_FALSE(key->state().pressed);
        keyboard.press(k.pitch, 90);
        EXPECT_TRUE(key->state().pressed);
        keyboard.releaseAll();
        EXPECT_FALSE(key->state().pressed);
        // Drops the on and off of the check above, so that only what the action sends is compared.
        notes.clear();
        ASSERT_NE(key->actionInterface(), nullptr);
        key->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A one-shot needs no matching off, which is why a single entry is expected and nothing is
        // held afterwards.
        EXPECT_EQ(notes, (std::vector<PaneNote>{
                             {k.pitch, keyboard.typingVelocity(), StudioNoteAuditionGate::oneShot}}));
        EXPECT_TRUE(keyboard.held.empty()) << "a press holds no key";
    }
    // A key the engine sounds reads pressed too.
    model.setSnapshot(played(0, {uint8_t(keyboard.basePitch() + 4)}));
    pump();
    bool sounding = false;
    for (int i = 0; i < area->childCount(); ++i)
        if (area->child(i)->state().pressed)
            sounding = area->child(i)->text(QAccessible::Name).toStdString() ==
                       StudioPitchName::label(static_cast<uint8_t>(keyboard.basePitch() + 4));
    EXPECT_TRUE(sounding);
    // Another span: the keys read are the keys drawn.
    keyboard.setOctaves(2);
    pump();
    // Two octaves of twelve, counted through the same interface as before: it must follow the new
    // span without being queried again.
    EXPECT_EQ(area->childCount(), 24);
}

// Asked for by the Keys switch, the keys take the focus once they are on
// screen; the focus is one accessible action away too.
TEST_F(KeyboardPane, TheKeysTakeTheFocusWhenAskedForAndFromTheirNode) {
    ASSERT_TRUE(load());
    root->setVisible(false);
    pump();
    // Asked for while hidden, where focus can't be taken yet. The request has to be remembered
    // until the pane is shown.
    keyboard.requestKeysFocus();
    pump();
    EXPECT_FALSE(keys->hasActiveFocus());
    root->setVisible(true);
    pump();
    EXPECT_TRUE(keys->hasActiveFocus());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(keys)->state().focused);

    // Both steps move the focus off the keys, so that the accessible action below has something to
    // do.
    keys->setFocus(false);
    root->forceActiveFocus();
    pump();
    ASSERT_FALSE(keys->hasActiveFocus());
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(keys);
    ASSERT_TRUE(area->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::setFocusAction()));
    area->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_TRUE(keys->hasActiveFocus());
    EXPECT_TRUE(notes.empty()) << "taking the focus plays nothing";
}

}  // namespace
}  // namespace velkor::studio
