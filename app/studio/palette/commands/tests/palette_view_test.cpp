// The command palette offscreen, driven by keys and clicks, over the view
// model on the real engine. Every Qt warning fails the test.

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "studio_fixture.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/palette/commands/command_palette_presenter.hpp"

// Statically linked QML plugins have to be named in the program, or the linker may drop them and
// the QML import below fails. The macros stay outside the namespaces because they refer to
// functions at global scope.
Q_IMPORT_QML_PLUGIN(Velkor_Studio_Palette_CommandsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Studio_PalettePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

namespace velkor::studio {
namespace {

using studio::testing::StudioFixture;
namespace cmd = engine_client::cmd;

// QML reports binding and type errors as warnings, which would otherwise go by unnoticed. The
// failure is recorded without stopping the test, and debug and info messages are dropped.
void palette_qml_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Searches depth first through the visual children and returns the first match, or null. Rows made
// by a view's delegate are visual children but need not be QObject children, so an ordinary
// findChild could miss them.
QQuickItem* palette_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = palette_item_named(child, name)) return found;
    return nullptr;
}

// Drives the palette as a user would: key events go to the window, and the results are read from
// the presenter `p`, the view model and the visible items. A command's effect on the song shows up
// later than the closing of the palette, so tests call settle() and poll() before they look at the
// snapshot.
class PaletteView : public StudioFixture {
  protected:
    // The order matters: the base fixture comes first because its view model is bound below, and
    // the temporary defaults and the message handler are in place before any QML is created, so
    // that warnings from loading count as well.
    void SetUp() override {
        StudioFixture::SetUp();
        foundation::install_defaults(&defaults);
        previous = qInstallMessageHandler(palette_qml_trap);
        view.resize(700, 600);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import Velkor.Studio.Palette.Commands
Item {
    width: 700; height: 600
    StudioCommandPalette { objectName: "palette"; anchors.fill: parent }
}
)",
                  QUrl::fromLocalFile(dir.filePath("palette_test.qml")));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(c.create());
        ASSERT_TRUE(root);
        view.setContent(QUrl(), nullptr, root);
        view.show();
        palette = find("palette");
        ASSERT_TRUE(palette);
        palette->setProperty("model", QVariant::fromValue<QObject*>(vm.get()));
        // The studio window's binding: shown while the view model says so.
        QObject::connect(vm.get(), &studio::StudioViewModel::paletteShownChanged, palette,
                         [this] { palette->setProperty("shown", vm->paletteShown()); });
        // The cast gives null if the property is empty or holds another type, and the assertion
        // then stops the setup.
        p = qobject_cast<StudioCommandPalettePresenter*>(
            palette->property("presenter").value<QObject*>());
        ASSERT_TRUE(p);
    }
    // The items are deleted while the message handler is still installed, so warnings raised
    // during destruction also fail the test. They go before the base fixture is torn down because
    // the palette holds a pointer to its view model.
    void TearDown() override {
        view.hide();
        delete root;
        root = nullptr;
        qInstallMessageHandler(previous);
        foundation::install_defaults(nullptr);
        StudioFixture::TearDown();
    }
    // Goes through the view model, whose change signal sets `shown` on the palette. A failed
    // assertion here leaves only this helper, and the calling test carries on.
    void open() {
        vm->setPaletteShown(true);
        pump();
        ASSERT_TRUE(palette->isVisible());
    }
    // Handling one event can post others, so several passes are made. This does not wait for the
    // engine.
    static void pump() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    void key(Qt::Key k) {
        QTest::keyClick(&view, k);
        pump();
    }
    // Sends one key click per char, so the text must be plain ASCII; events are pumped once at the
    // end.
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&view, *c);
        pump();
    }
    // Needed before typing an answer, because the field may already hold text, such as the current
    // tempo. Qt maps this modifier to the Command key on macOS.
    void clearField() {
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Backspace);
        pump();
    }
    QString rowID(int i) {
        return p->rows()->data(p->rows()->index(i), StudioPaletteRows::idRole).toString();
    }
    int rowCount() { return p->rows()->rowCount(); }
    QQuickItem* find(const char* name) {
        return palette_item_named(root, QString::fromLatin1(name));
    }
    // Active focus means the item really receives the keys, which its `focus` property alone does
    // not show. A missing item counts as not focused.
    bool hasFocus(const char* name) {
        auto* item = find(name);
        return item && item->hasActiveFocus();
    }

    QTemporaryDir dir;
    // Must be declared after `dir`, since members are initialised in order of declaration and this
    // path comes from it.
    foundation::SettingsDefaults defaults{dir.filePath("palette.ini")};
    QtMessageHandler previous = nullptr;
    QQuickView view;
    // Owned by the fixture and deleted in TearDown; `palette` points into its tree and must not be
    // used after that.
    QQuickItem* root = nullptr;
    QQuickItem* palette = nullptr;
    StudioCommandPalettePresenter* p = nullptr;
};

TEST_F(PaletteView, ABlankQueryListsAllSixtyFourLinesAndEscapeCloses) {
    open();
    ASSERT_EQ(rowCount(), 64);
    const auto lines = StudioPaletteCatalog::entries();
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(rowID(i), lines[static_cast<size_t>(i)].id);
    EXPECT_TRUE(hasFocus("search"));
    // `dismissed` is declared in QML and has no C++ member to point to, so the spy needs the
    // string form.
    QSignalSpy dismissed(palette, SIGNAL(dismissed()));
    key(Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(vm->paletteShown());
    EXPECT_FALSE(palette->isVisible());
}

TEST_F(PaletteView, TypingRanksAndTheHighlightKeepsInsideTheList) {
    open();
    type("loop");
    EXPECT_EQ(p->query(), "loop");
    EXPECT_EQ(rowID(0), "transport.loop.clear");
    EXPECT_EQ(rowID(1), "transport.loop.set");
    key(Qt::Key_Up);
    EXPECT_EQ(p->highlighted(), 0);
    // Three more presses than there are rows show that the highlight stops at the last row and
    // does not wrap to the top.
    for (int i = 0; i < rowCount() + 3; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(p->highlighted(), rowCount() - 1);
    EXPECT_TRUE(p->rows()
                    ->data(p->rows()->index(rowCount() - 1), StudioPaletteRows::highlightedRole)
                    .toBool());
    // This is appended to the earlier text, so the query becomes "loopqqqq" and matches nothing.
    // The highlight then rests at 0 although there is no row 0, and Return must neither close the
    // palette nor complain.
    type("qqqq");
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(p->highlighted(), 0);
    key(Qt::Key_Down);
    EXPECT_EQ(p->highlighted(), 0);
    key(Qt::Key_Return);
    EXPECT_TRUE(vm->paletteShown());
    EXPECT_FALSE(p->hasComplaint());
}

TEST_F(PaletteView, ABlockedRowSaysWhyAndTypingClearsIt) {
    startPolling();
    open();
    type("clip.remove");
    ASSERT_EQ(rowID(0), "clip.remove");
    EXPECT_TRUE(p->rows()->data(p->rows()->index(0), StudioPaletteRows::blockedRole).toBool());
    // The highlight stops at both ends, so Down and Up lead back to row 0 however many rows
    // matched.
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(p->complaint(), QString(StudioPaletteReasons::needsClip));
    EXPECT_EQ(p->stageText(), "browsing");
    EXPECT_TRUE(vm->paletteShown());
    EXPECT_TRUE(find("complaint")->isVisible());
    // Moves the highlight where it can, so that the check for 0 shows that typing resets it.
    key(Qt::Key_Down);
    type("x");
    EXPECT_FALSE(p->hasComplaint());
    EXPECT_EQ(p->highlighted(), 0);
}

TEST_F(PaletteView, DeleteAsksForASecondReturnAndEscapeGoesBack) {
    const auto [t, c] = midiTrack("One", 0, 3840);
    startPolling();
    // Without a selected clip the command would be blocked and never reach the confirmation.
    vm->setSelection({{c}, std::nullopt});
    open();
    type("clip.remove");
    key(Qt::Key_Return);
    EXPECT_EQ(p->stageText(), "confirming");
    EXPECT_EQ(p->prompt(), "Press Return again to delete the selected clip.");
    EXPECT_TRUE(find("hint")->isVisible());
    EXPECT_FALSE(find("results")->isVisible());
    // Escape leaves only the confirmation: the query and highlight survive, so two more Returns
    // ask again and then delete.
    key(Qt::Key_Escape);
    EXPECT_EQ(p->stageText(), "browsing");
    EXPECT_EQ(p->query(), "clip.remove");
    EXPECT_EQ(p->highlighted(), 0);
    EXPECT_TRUE(hasFocus("search"));
    EXPECT_TRUE(vm->paletteShown());
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_FALSE(vm->paletteShown());
    settle();
    poll();
    EXPECT_TRUE(vm->snapshot()->tracks.front().clips.empty());
    (void)t;
}

TEST_F(PaletteView, TheTempoPromptRefusesWordsAndTakesNumbers) {
    startPolling();
    open();
    type("project.setTempo");
    key(Qt::Key_Return);
    EXPECT_EQ(p->stageText(), "argument");
    EXPECT_EQ(p->prompt(), "Set the song's speed. Beats per minute?");
    EXPECT_EQ(p->argumentText(), "120");
    EXPECT_TRUE(hasFocus("answer"));
    // Up and Down do not move the line the answer is for.
    key(Qt::Key_Down);
    EXPECT_EQ(p->highlighted(), 0);
    clearField();
    type("fast");
    // A refused answer keeps the stage and the typed text, so the user can correct it in place.
    key(Qt::Key_Return);
    EXPECT_EQ(p->stageText(), "argument");
    EXPECT_EQ(p->complaint(), "fast is not a beats per minute.");
    EXPECT_EQ(p->argumentText(), "fast");
    EXPECT_TRUE(find("stageComplaint")->isVisible());
    clearField();
    type("96");
    key(Qt::Key_Return);
    EXPECT_FALSE(vm->paletteShown());
    settle();
    poll();
    EXPECT_DOUBLE_EQ(vm->snapshot()->tempoBPM, 96);
}

TEST_F(PaletteView, AClickedRowGetsTheAnswer) {
    startPolling();
    open();
    type("project.set");
    int keyRow = -1;
    for (int i = 0; i < rowCount(); ++i)
        if (rowID(i) == "project.setTimeSig") keyRow = i;
    // Rules out both a missing row (-1) and row 0, which is highlighted already and would let the
    // test pass without the click moving anything.
    ASSERT_GT(keyRow, 0);
    auto* row = find("row:project.setTimeSig");
    ASSERT_TRUE(row);
    velkor::foundation_testing::click_where_shown(&view, row, QPointF(20, row->height() / 2));
    pump();
    EXPECT_EQ(p->stageCommand(), "project.setTimeSig");
    EXPECT_EQ(p->highlighted(), keyRow);
    clearField();
    type("3/4");
    key(Qt::Key_Return);
    EXPECT_FALSE(vm->paletteShown());
    settle();
    poll();
    EXPECT_EQ(vm->snapshot()->timeSignature.beatsPerBar, 3);
}

// Opening uses up the seed, so it has to be set before each open(). A command that needs an
// argument goes straight to its question; one that needs none is only entered as the query, and
// Return is left to the user.
TEST_F(PaletteView, SeedsOpenTheAnswerOrTheLine) {
    startPolling();
    vm->setPaletteSeed("project.setTempo");
    open();
    EXPECT_FALSE(vm->paletteSeed());
    EXPECT_EQ(p->stageText(), "argument");
    EXPECT_EQ(p->prompt(), "Set the song's speed. Beats per minute?");
    EXPECT_TRUE(hasFocus("answer"));
    // The first Escape leaves the question and the second closes the palette.
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    EXPECT_FALSE(vm->paletteShown());

    vm->setPaletteSeed("transport.play");
    open();
    EXPECT_EQ(p->stageText(), "browsing");
    EXPECT_EQ(p->query(), "transport.play");
    EXPECT_EQ(rowID(0), "transport.play");
    EXPECT_FALSE(vm->paletteSeed());
}

TEST_F(PaletteView, ReviseNeedsBarsAndThenOpensTheRightPanel) {
    const auto [t, c] = midiTrack("One", 0, 3840);
    startPolling();
    // Collapsed first, so that the last check proves the command opened the panel.
    vm->setInspectorCollapsed(true);
    open();
    type("studio.revise");
    key(Qt::Key_Return);
    EXPECT_EQ(p->complaint(), "Drag across the bar numbers at the top to choose the bars first.");
    EXPECT_TRUE(vm->paletteShown());
    // The palette kept its query after the complaint, so Return works again once a region is
    // selected, without retyping.
    vm->setSelection({{}, studio::StudioRegionSelection{0, 3840, {t}}});
    key(Qt::Key_Return);
    EXPECT_FALSE(vm->paletteShown());
    EXPECT_TRUE(vm->reviseArmed());
    EXPECT_FALSE(vm->inspectorCollapsed());
    (void)c;
}

TEST_F(PaletteView, ZoomToFitStaysInTheTimelinesRange) {
    struct Case {
        bool project;
        double width;
        std::optional<double> zoom;  // none: unchanged
    };
    const double before = vm->pxPerTick();
    // The order counts, because the project stays loaded once polling has started. With no
    // project, zoom and scroll stay as they were. The extreme widths then hit the limits: 1e7
    // stops at 5/24 pixels per tick and 1 stops at 1/960.
    const Case cases[] = {
        {false, 1000, std::nullopt}, {true, 1e7, 5.0 / 24.0}, {true, 1, 1.0 / 960.0}};
    for (const auto& c : cases) {
        if (c.project && !vm->snapshot()) startPolling();
        vm->timelineViewportWidth = c.width;
        // A scroll position other than zero makes the jump back to the start visible.
        vm->setScrollTicks(500);
        open();
        type("studio.zoomToFit");
        key(Qt::Key_Return);
        EXPECT_FALSE(vm->paletteShown());
        EXPECT_DOUBLE_EQ(vm->pxPerTick(), c.zoom.value_or(before)) << c.width;
        EXPECT_EQ(vm->scrollTicks(), c.zoom ? 0 : 500) << c.width;
    }
}

// The expected text is computed because native key names differ by platform. Qt's "Ctrl" stands
// for Command on macOS, and texts without "Cmd" come back unchanged.
TEST(PaletteKeys, CommandKeysInTheNativeText) {
    EXPECT_EQ(studio_native_keys("Cmd E"),
              QKeySequence("Ctrl+E").toString(QKeySequence::NativeText));
    EXPECT_EQ(studio_native_keys("Cmd U"),
              QKeySequence("Ctrl+U").toString(QKeySequence::NativeText));
    EXPECT_EQ(studio_native_keys("Space"), "Space");
    EXPECT_EQ(studio_native_keys("Shift ← / Shift →"), "Shift ← / Shift →");
}

}  // namespace
}  // namespace velkor::studio
