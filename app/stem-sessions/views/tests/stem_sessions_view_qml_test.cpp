// The Stems tab offscreen, every QML warning a failure: the sidebar with no
// sessions and with some, new sessions on top and selected, a split held in
// its separator (both split buttons disabled, the progress block showing,
// the other buttons usable), "Rename…" from an entry's menu, the rename and
// split-failure alerts, and the progress block's default text wrapping.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "tab_rig.hpp"
#include "velkor/backend/stem_separating.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/stem_sessions/run/stem_separation_run.hpp"

namespace {

using namespace tab_rig;
using velkor::foundation_testing::qml_warning_trap;
using velkor::foundation_testing::spin_until;
using velkor::stem_sessions::run::StemSeparationRun;

// Holds its answer until the test gives it.
struct HeldSeparator : velkor::backend::StemSeparating {
    // Null until exportStems is first called, which lets a test tell that no split reached the
    // separator.
    std::shared_ptr<QPromise<velkor::backend::StemExportResult>> reply;
    // Each call makes a new promise, so answer() settles the latest request. The promise is
    // started but not finished, which keeps the caller waiting on the future for as long as the
    // test likes.
    QFuture<velkor::backend::StemExportResult> exportStems(const std::string&,
                                                           const std::string&) override {
        reply = std::make_shared<QPromise<velkor::backend::StemExportResult>>();
        reply->start();
        return reply->future();
    }
    // Needs an earlier exportStems call, since it uses `reply` unchecked. The result goes in
    // before finish(), because a finished future takes no more results.
    void answer(std::map<std::string, std::string> stems) {
        reply->addResult(velkor::backend::StemExportResult(std::move(stems)));
        reply->finish();
    }
};

// An item below `from` in the visual tree by its name (delegates and
// popups' contents are not QObject children), or null.
QQuickItem* view_find(QQuickItem* from, const QString& name) {
    // Depth first, a child before its own descendants, and the first match wins. `from` itself is
    // not tested, and hidden items are found too.
    for (QQuickItem* c : from->childItems()) {
        if (c->objectName() == name) return c;
        if (QQuickItem* i = view_find(c, name)) return i;
    }
    return nullptr;
}
// Collects visible items only, and isVisible counts hidden ancestors as well. The order is that of
// the visual tree, which need not be the order on screen; callers that care compare positions.
void view_find_all(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
    for (QQuickItem* c : from->childItems()) {
        if (c->objectName() == name && c->isVisible()) out.push_back(c);
        view_find_all(c, name, out);
    }
}

// Fixture for the whole tab in a real window over a TabRig. Tests act through the window's items
// or the presenter that show() returns, then check the view, the presenter and the store against
// each other.
class StemSessionsViewQml : public ::testing::Test {
  protected:
    // The separation run is one object shared by the whole process, so a status or failure left by
    // an earlier test would show up in this one's view unless it is reset.
    void SetUp() override {
        previous = qInstallMessageHandler(qml_warning_trap);
        StemSeparationRun::shared().resetForTesting();
    }
    // The order matters. The window goes first, while the trap still catches warnings from its
    // destruction. Deferred deletions are then sent by hand, as no event loop is running to do it.
    // The shared run is reset once no view is left to react, and the old handler comes back last.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StemSeparationRun::shared().resetForTesting();
        qInstallMessageHandler(previous);
    }
    // `behindAnotherTab`: the view is made as the main window makes it, in a stack of tabs
    // behind the one in front (bring it forward with `stack`'s `currentIndex`).
    StemSessionsPresenter* show(bool behindAnotherTab = false) {
        QQmlComponent c(&engine);
        // %1 takes the anchors when the view fills the window alone. Inside the StackLayout it
        // stays empty, because the layout sizes its children itself.
        const QByteArray view =
            " StemSessionsView { objectName: \"tab\"; %1\n"
            "  stemSessionStore: win.store; coordinator: win.coordinator\n"
            "  player: win.player; libraryStore: null }\n";
        // Index 0 is an empty Item, so the tab starts hidden. `view` is copied first because
        // QByteArray::replace changes the array it is called on.
        const QByteArray body = behindAnotherTab
            ? " StackLayout { objectName: \"stack\"; anchors.fill: parent; currentIndex: 0\n"
              "  Item {}\n" + QByteArray(view).replace("%1", "") + " }\n"
            : QByteArray(view).replace("%1", "anchors.fill: parent");
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\n"
                  "import Velkor.Library.View\nimport Velkor.StemSessions.Views\n"
                  "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
                  " required property QtObject store\n required property QtObject coordinator\n"
                  " required property AudioPlayer player\n" + body + "}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/stem_sessions_view_test.qml"));
        // EXPECT rather than ASSERT here and below, since gtest's ASSERT macros return without a
        // value and this function returns a pointer. A failure ends in a null return, which
        // callers assert on.
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The window's properties are declared `required`, so they have to be supplied at
        // creation; setting them afterwards would be too late and creation would fail.
        QObject* made = c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(&rig.store)},
             {"coordinator", QVariant::fromValue<QObject*>(&rig.coordinator)},
             {"player", QVariant::fromValue(&rig.player)}});
        window.reset(qobject_cast<QQuickWindow*>(made));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        QQuickItem* tab = window->findChild<QQuickItem*>("tab");
        // Read as a plain QObject and then cast, so a view without a presenter of this type gives
        // null.
        return tab ? qobject_cast<StemSessionsPresenter*>(
                         tab->property("presenter").value<QObject*>())
                   : nullptr;
    }
    QQuickItem* item(const char* name) const {
        return view_find(window->contentItem(), QString::fromLatin1(name));
    }
    // Inside a popup: its contents are its QObject children.
    QObject* popupPart(const char* name) const {
        return window->findChild<QObject*>(QString::fromLatin1(name));
    }
    // Searches afresh on each call, because rows come and go as the store changes; pointers from
    // an earlier call may belong to rows since removed.
    std::vector<QQuickItem*> rows() const {
        std::vector<QQuickItem*> out;
        view_find_all(window->contentItem(), "sessionRow", out);
        return out;
    }
    // Stricter than item(): an item that exists but is hidden, itself or through an ancestor,
    // counts as not shown.
    bool shows(const char* name) const {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    // Raises the signal directly, so neither the button's position nor its enabled state plays a
    // part; tests check isEnabled separately. A failed ASSERT leaves this helper, not the test
    // that called it.
    static void press(QObject* button) {
        ASSERT_TRUE(button);
        // As a press and release on it do.
        ASSERT_TRUE(QMetaObject::invokeMethod(button, "clicked"));
    }
    // Several rounds, because handling one event may post another. It does not wait for time to
    // pass, so animations and longer work use spin_until instead.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the window goes before the engine that made it
    // and the rig whose objects it uses.
    TabRig rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

TEST_F(StemSessionsViewQml, NoSessionsShowsTheTitleSplitDividerAndPlaceholder) {
    StemSessionsPresenter* p = show();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isShown());
    EXPECT_TRUE(shows("newSessionButton"));
    EXPECT_TRUE(shows("splitButton"));
    EXPECT_TRUE(item("splitButton")->isEnabled());
    EXPECT_TRUE(shows("sidebarDivider"));
    EXPECT_TRUE(shows("emptySidebarPlaceholder"));
    EXPECT_FALSE(shows("sessionList"));
    EXPECT_FALSE(shows("separationProgress"));
    EXPECT_TRUE(shows("noSelectionPlaceholder"));
    // An inactive slot means that no editor is loaded, not merely that one is hidden.
    EXPECT_FALSE(item("editorSlot")->property("active").toBool());

    // "New Empty Session": listed and selected, the editor in place.
    press(item("newEmptySessionButton"));
    settle();
    EXPECT_TRUE(shows("sessionList"));
    EXPECT_FALSE(shows("emptySidebarPlaceholder"));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]->property("name").toString(), "New Stem Session");
    EXPECT_TRUE(rows()[0]->property("highlighted").toBool());
    EXPECT_TRUE(item("editorSlot")->property("active").toBool());
    EXPECT_FALSE(shows("noSelectionPlaceholder"));

    // "+": another, on top and selected.
    press(item("newSessionButton"));
    settle();
    ASSERT_TRUE(spin_until([&] { return rows().size() == 2; }));
    // Top and bottom are told apart by y, since rows() follows the visual tree and a newly
    // inserted row can come last there.
    QQuickItem* top = rows()[0]->y() < rows()[1]->y() ? rows()[0] : rows()[1];
    QQuickItem* below = top == rows()[0] ? rows()[1] : rows()[0];
    EXPECT_TRUE(top->property("highlighted").toBool());
    EXPECT_FALSE(below->property("highlighted").toBool());
    EXPECT_EQ(top->property("sessionID").toString(), p->selectedSessionIDText());
    EXPECT_EQ(below->property("stemCountText").toString(), "0 stems");
}

// Brought forward from behind another tab, as the main window shows it, the empty
// sidebar's wrapped description sits whole above the button under it.
TEST_F(StemSessionsViewQml, TheEmptySidebarsDescriptionIsNotCoveredOnceTheTabComesForward) {
    ASSERT_TRUE(show(true));
    // Switching the index afterwards makes the sidebar lay itself out on becoming visible, which
    // is the situation under test.
    window->findChild<QObject*>("stack")->setProperty("currentIndex", 1);
    QQuickItem* text = item("emptySidebarText");
    QQuickItem* split = item("emptySplitButton");
    ASSERT_TRUE(text && split);
    // Visibility changes before the layout has given the button a size, so the wait covers both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return split->isVisible() && split->width() > 0; }, 30000));
    // The layout places its items on later frames: wait for the text to wrap in the sidebar
    // and take its height.
    QTest::qWaitFor([&] {
        return text->property("lineCount").toInt() > 1 &&
               text->height() + 0.5 >= text->property("contentHeight").toDouble();
    }, 5000);
    // A text on a single line would fit in any case; the check below means something only once the
    // text has wrapped.
    ASSERT_GT(text->property("lineCount").toInt(), 1);
    const double content = text->property("contentHeight").toDouble();
    const QRectF t = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    const QRectF b = split->mapRectToScene(QRectF(0, 0, split->width(), split->height()));
    EXPECT_GE(t.height() + 0.5, content);
    // A Text item can paint beyond its own height, so the bottom edge is taken from contentHeight.
    // With the text's top at 100 and 48 px of content, the button must start at 147.5 or lower;
    // the half pixel allows for fractional layout.
    EXPECT_LE(t.top() + content, b.top() + 0.5)
        << "the text's " << content << " px from " << t.top() << ", the button at " << b.top();
}

TEST_F(StemSessionsViewQml, AHeldSplitDisablesBothSplitButtonsAndShowsItsProgress) {
    HeldSeparator separator;
    // In place before the view is made, so the split started below goes to the held separator.
    rig.coordinator.stemSeparator = &separator;
    StemSessionsPresenter* p = show();
    ASSERT_TRUE(p);
    press(item("emptySplitButton"));
    ASSERT_TRUE(p->splitChooser()->asking());
    // The desktop's dialog asks for one song and is answered as a person would.
    QObject* dialog =
        window->findChild<QObject*>("splitChooserDialog")->property("dialog").value<QObject*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(spin_until([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(),
              "Choose a song to split into vocals, drums, bass and everything else");
    EXPECT_EQ(dialog->property("acceptLabel").toString(), "Split");
    EXPECT_EQ(dialog->property("nameFilters").toStringList(),
              velkor::foundation::FileChooser::audioNameFilters());
    EXPECT_EQ(dialog->property("fileMode").toInt(), 0) << "one file to open";
    // Dismissed there: nothing starts.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "reject"));
    ASSERT_TRUE(spin_until([&] { return !p->splitChooser()->asking(); }));
    settle();
    EXPECT_FALSE(StemSeparationRun::shared().isRunning());
    // No promise was made, so the dismissed dialog did not reach the separator.
    EXPECT_FALSE(separator.reply);
    // Asked again and answered with a song: the split starts and is held.
    press(item("emptySplitButton"));
    ASSERT_TRUE(p->splitChooser()->asking());
    // The answer is given to the chooser, not to the dialog, so the dialog has to close by itself
    // in response.
    p->splitChooser()->accept(QUrl::fromLocalFile(rig.audio("Song.wav")));
    ASSERT_TRUE(spin_until([&] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(spin_until([&] { return StemSeparationRun::shared().isRunning(); }));
    settle();
    EXPECT_FALSE(item("splitButton")->isEnabled());
    EXPECT_FALSE(item("emptySplitButton")->isEnabled());
    EXPECT_TRUE(shows("separationProgress"));
    EXPECT_EQ(item("separationStatus")->property("text").toString(),
              StemSeparationRun::defaultStatus());
    // A running split holds back further splits but not the making of empty sessions.
    EXPECT_TRUE(item("newSessionButton")->isEnabled());
    EXPECT_TRUE(item("newEmptySessionButton")->isEnabled());

    // The split lands: its session listed and selected, the block gone.
    separator.answer({{"vocals", rig.audio("vocals.wav").toStdString()}});
    // The answer is finished at once, but the run takes it up and makes its session from the event
    // loop, so the test has to spin.
    ASSERT_TRUE(spin_until([&] { return !StemSeparationRun::shared().isRunning(); }));
    settle();
    EXPECT_FALSE(shows("separationProgress"));
    EXPECT_TRUE(item("splitButton")->isEnabled());
    ASSERT_EQ(rows().size(), 1u);
    // The name comes from the chosen song: Song.wav loses its extension and gains the suffix. The
    // single entry in the answer gives the one stem counted below.
    EXPECT_EQ(rows()[0]->property("name").toString(), QString::fromUtf8("Song \u2014 Stems"));
    EXPECT_EQ(rows()[0]->property("stemCountText").toString(), "1 stem");
    EXPECT_EQ(p->selectedSessionIDText(), StemSeparationRun::shared().lastSessionIDText());
}

TEST_F(StemSessionsViewQml, RenameFromAnEntrysMenuTargetsItWithoutSelectingIt) {
    // Made first, so "Newer" lies above it and is what the tab selects by default. The rename then
    // targets a row that is not selected.
    const QUuid older = rig.session("Older", 1).id;
    rig.session("Newer", 4);
    StemSessionsPresenter* p = show();
    ASSERT_TRUE(p);
    ASSERT_EQ(rows().size(), 2u);
    const QString selected = p->selectedSessionIDText();
    QQuickItem* olderRow = nullptr;
    for (QQuickItem* r : rows())
        if (r->property("name").toString() == "Older") olderRow = r;
    ASSERT_TRUE(olderRow);
    EXPECT_EQ(olderRow->property("stemCountText").toString(), "1 stem");
    QQuickItem* newerRow = olderRow == rows()[0] ? rows()[1] : rows()[0];
    EXPECT_EQ(newerRow->property("stemCountText").toString(), "4 stems");

    // A real mouse click on the row, unlike press(), because the test is also about what a right
    // click does to the selection.
    velkor::foundation_testing::click_where_shown(window.get(), olderRow, Qt::RightButton);
    QObject* menu = olderRow->findChild<QObject*>("sessionMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(p->selectedSessionIDText(), selected) << "a right click selects nothing";
    // `opened` turns true once the popup's opening transition is over; `visible` would be true
    // earlier.
    ASSERT_TRUE(spin_until([&] { return menu->property("opened").toBool(); }));
    press(menu->findChild<QObject*>("renameItem"));
    settle();
    EXPECT_EQ(p->renameTargetID(), std::optional(older));
    EXPECT_EQ(p->renameText(), "Older");
    EXPECT_EQ(p->selectedSessionIDText(), selected) << "the selection untouched";

    QObject* alert = window->findChild<QObject*>("renameAlert");
    ASSERT_TRUE(alert);
    ASSERT_TRUE(spin_until([&] { return alert->property("opened").toBool(); }));
    QObject* field = popupPart("renameField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), "Older");
    press(popupPart("renameCancelButton"));
    // The closing transition runs first, so the alert stays visible for a while after the button.
    ASSERT_TRUE(spin_until([&] { return !alert->property("visible").toBool(); }));
    EXPECT_FALSE(p->renameTargetID());
    EXPECT_EQ(rig.store.session(older)->name, "Older");

    // Again, and "Rename" with the field's text reaches the store.
    p->beginRename(velkor::stem_sessions::store::uuidText(older));
    ASSERT_TRUE(spin_until([&] { return alert->property("opened").toBool(); }));
    // Setting the property does not emit textEdited, which a TextField keeps for edits by the
    // user. The signal is raised by hand so that the view passes the text on, as it would after
    // typing.
    field->setProperty("text", "Renamed");
    ASSERT_TRUE(QMetaObject::invokeMethod(field, "textEdited"));
    press(popupPart("renameButton"));
    ASSERT_TRUE(spin_until([&] { return !alert->property("visible").toBool(); }));
    EXPECT_EQ(rig.store.session(older)->name, "Renamed");
    EXPECT_FALSE(p->renameTargetID());
}

TEST_F(StemSessionsViewQml, ASplitFailureFromAnotherScreenShowsHereAndOkClearsIt) {
    StemSessionsPresenter* p = show();
    ASSERT_TRUE(p);
    // As the Library tab's split leaves it.
    StemSeparationRun::shared().setFailure(QString::fromUtf8(StemSeparationRun::needsEngineText));
    // This view did not start a split. It opens the alert purely from the shared run's failure.
    QObject* alert = window->findChild<QObject*>("splitFailureAlert");
    ASSERT_TRUE(alert);
    ASSERT_TRUE(spin_until([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(popupPart("splitFailureMessage")->property("text").toString(),
              QString::fromUtf8(StemSeparationRun::needsEngineText));
    press(popupPart("splitFailureOkButton"));
    ASSERT_TRUE(spin_until([&] { return !alert->property("visible").toBool(); }));
    EXPECT_FALSE(StemSeparationRun::shared().failure()) << "cleared for every screen";
}

TEST_F(StemSessionsViewQml, TheProgressBlockShowsTheDefaultTextAndWraps) {
    // The block stands alone in a window of its own, without show(), so its width is exactly 220
    // and the wrapping does not depend on the sidebar.
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport Velkor.StemSessions.Views\n"
              "Window { width: 220; height: 300; visible: true\n"
              " StemSeparationProgress { objectName: \"block\"; width: 220 } }\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/stem_progress_test.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    window.reset(qobject_cast<QQuickWindow*>(c.create()));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
    QQuickItem* status = item("separationStatus");
    ASSERT_TRUE(status);
    EXPECT_FALSE(StemSeparationRun::shared().status());
    EXPECT_EQ(status->property("text").toString(), StemSeparationRun::defaultStatus());
    EXPECT_GT(status->property("lineCount").toInt(), 3) << "wraps at 220 px";
    // 12 px of margin on each side leave 220 - 24 = 196 for the text; the next check pins the left
    // margin.
    EXPECT_LE(status->width(), 220 - 24);
    EXPECT_EQ(status->mapToItem(item("block"), QPointF(0, 0)).x(), 12);
    QQuickItem* block = item("block");
    // The block has to grow with its wrapped text: if the status ends at y = 100, the block must
    // be at least 110 high.
    EXPECT_GE(block->height(), status->mapToItem(block, QPointF(0, status->height())).y() + 10);
}

}  // namespace

namespace {

TEST_F(StemSessionsViewQml, TheUndoKeysDriveTheWindowsUndoOnlyWhileTheTabShows) {
    const QUuid id = rig.session("First", 0).id;
    StemSessionsPresenter* p = show();
    ASSERT_TRUE(p);
    // Shortcuts are matched for the active window, so the key events below depend on this request.
    window->requestActivate();
    p->beginRename(velkor::stem_sessions::store::uuidText(id));
    p->setRenameText("Second");
    p->confirmRename();
    ASSERT_EQ(rig.store.session(id)->name, "Second");
    QObject* alert = window->findChild<QObject*>("renameAlert");
    // An alert still open would take the keys for itself or its text field, and Ctrl+Z would not
    // reach the tab's undo.
    ASSERT_TRUE(spin_until([&] { return !alert->property("visible").toBool(); }));
    settle();

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.store.session(id)->name, "First") << "Ctrl+Z undid the rename";
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.store.session(id)->name, "Second") << "Ctrl+Shift+Z redid it";

    // The tab hidden (another tab in front): the keys are not its own.
    window->findChild<QQuickItem*>("tab")->setVisible(false);
    settle();
    EXPECT_FALSE(p->isShown());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.store.session(id)->name, "Second");
    // The rename is still there to undo, so the key press was not handled, rather than handled
    // without effect.
    EXPECT_TRUE(p->undoManager()->canUndo());
}

}  // namespace

namespace {

TEST_F(StemSessionsViewQml, TheBounceCompleteAlertShowsTheFileAndDoneClosesIt) {
    const StemSessionDocument d = rig.session("Mix", 2);
    StemSessionsPresenter* p = show();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->selectedSessionID(), std::optional(d.id));
    // This asks for a destination and no more; rendering waits for the chooser's answer.
    p->bounceSession(velkor::stem_sessions::views::StemSessionDocumentValue(*rig.store.session(d.id)));
    ASSERT_TRUE(p->bounceChooser()->asking());
    p->bounceChooser()->accept(QUrl::fromLocalFile(rig.dir.filePath("take1.wav")));
    QObject* alert = window->findChild<QObject*>("bounceCompleteAlert");
    ASSERT_TRUE(alert);
    // The alert comes after the two stems have really been rendered to the file, so this wait
    // covers the bounce as well as the opening transition.
    ASSERT_TRUE(spin_until([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(alert->property("title").toString(), "Bounce Complete");
    EXPECT_EQ(popupPart("bounceCompleteMessage")->property("text").toString(),
              "Saved take1.wav. Add a copy to your Library with the session's full provenance?");
    press(popupPart("bounceDoneButton"));
    ASSERT_TRUE(spin_until([&] { return !alert->property("visible").toBool(); }));
    // Closing the alert must also clear the presenter's record of the bounce, not just hide the
    // popup.
    EXPECT_FALSE(p->completedBounce().active());
}

}  // namespace
