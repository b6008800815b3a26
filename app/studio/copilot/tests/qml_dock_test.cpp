// The dock's views offscreen over a scripted back end: every QML warning is
// a failure; the situation, the card, the sheet, the conversation and the
// shortcut as the user meets them.

#include <QAccessible>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <nlohmann/json.hpp>

#include "assistant_test_support.hpp"
#include "scripted_backend.hpp"
#include "velkor/account/orbanth_account_model.hpp"
#include "velkor/account/orbanth_sign_in_section.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/copilot/dock_items.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {
namespace {

using namespace assistant;
using namespace assistant::testing;
using nlohmann::json;

// Kept at file level because a Qt message handler is a plain function and cannot carry a fixture
// pointer.
QtMessageHandler previous_handler = nullptr;
// Warnings and worse are recorded as non-fatal failures, so the test runs on and reports further
// ones too. Lesser messages go to the handler that was there before. The file name in the context
// can be null, which must not reach the stream.
void warning_trap(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ADD_FAILURE() << "Qt warning: " << text.toStdString() << " (" << (ctx.file ? ctx.file : "")
                      << ":" << ctx.line << ")";
    else if (previous_handler)
        previous_handler(type, ctx, text);
}

// Finds items through the visual tree, depth first. This reaches rows made by a view, which need
// not be QObject children of the item they are shown in.
QQuickItem* named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = named(child, name)) return found;
    return nullptr;
}
// Searches the QObject tree instead, for things such as menus and sheets that are not items and so
// never appear among childItems(). Unlike the search above it needs a non-null start.
QObject* named_object(QObject* from, const QString& name) {
    return from->findChild<QObject*>(name);
}

// Loading the dock is a separate step from SetUp, so a test can first store keys or settings that
// the dock should find at its start. Tests may also skip load() and put a view of their own in
// `root`; TearDown copes with both.
class DockQml : public AssistantEnv {
  protected:
    void SetUp() override {
        AssistantEnv::SetUp();
        previous_handler = qInstallMessageHandler(warning_trap);
        // One virtual clock serves the global scheduler, the view model, the saver, the HTTP seam
        // and the dock, so their timers agree on the time.
        foundation::install_scheduler(&clock);
        // Both keys are removed so that each test starts without one; a test that needs a key
        // stores it itself before load().
        VantorelKeychain::item().deleteItem();
        TarvixKeychain::item().deleteItem();
        engine = std::make_shared<engine_client::AsyncStudioEngine>(
            std::make_unique<engine_client::StudioStandInEngine>());
        studio::StudioViewModelSeams vs;
        vs.scheduler = &clock;
        vs.saver = &saver;
        vm = std::make_unique<studio::StudioViewModel>(engine, vs);
        store = std::make_unique<chat::AgentStore>(*defaults);
        store->load();
    }
    // `beforeView` runs once the controller exists and before its view is made.
    void load(bool configured = true, const std::function<void()>& beforeView = {}) {
        if (configured) {
            defaults->setValue("vantorel.endpoint", "http://127.0.0.1:9/v1");
            defaults->setValue("vantorel.model", "m");
        }
        auto b = std::make_unique<ScriptedBackend>();
        // The presenter takes ownership further down; this pointer stays for scripting answers and
        // reading what was sent, and is valid until the controller is deleted.
        backend = b.get();
        StudioCopilotDockSeams seams;
        seams.http = seam(&clock);
        seams.model.scheduler = &clock;
        seams.model.arguments = QStringList{};
        controller = new StudioCopilotDockController;
        // The tab is read through `this` on each call, so a test can change `tab` after loading
        // and the dock sees the new value.
        controller->adopt(std::make_unique<StudioCopilotDockPresenter>(
            std::move(b), vm.get(), *store, [this] { return tab; }, seams));
        if (beforeView) beforeView();
        view.resize(720, 720);
        QQmlComponent c(view.engine());
        // The dock does not change `open` itself: it asks through onSetOpen and the outer item
        // stores the value. Tests therefore read and write `open` on the root.
        c.setData(R"(
import QtQuick
import Velkor.Studio.Copilot
Item {
    id: top
    width: 720
    height: 720
    property QtObject ctl: null
    property bool open: true
    StudioCopilotDock {
        objectName: "dock"
        height: top.height
        studio: null
        panelWidth: 320
        open: top.open
        controller: top.ctl
        onSetOpen: (o) => { top.open = o }
    }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/copilot_dock_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The controller is passed as an initial property so that it is set before the bindings
        // first run. Set afterwards, they would first be evaluated against null, and any warning
        // from that fails the test.
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"ctl", QVariant::fromValue<QObject*>(controller)}}));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        view.setContent(QUrl(), nullptr, root);
        view.show();
        settle();
    }
    // Takes things down from the outside in: the items that use the controller, then the
    // controller with its presenter, then the view model and engine that the presenter was given.
    // Work due on the clock is run before the base fixture goes. The warning trap stays in place
    // until then, so a warning during destruction also fails the test.
    void TearDown() override {
        view.hide();
        delete root;
        root = nullptr;
        // Runs the deletions queued by deleteLater now, while the controller they may refer to
        // still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Null in tests that never called load(), where this does nothing.
        delete controller;
        vm.reset();
        engine.reset();
        clock.runDue();
        qInstallMessageHandler(previous_handler);
        AssistantEnv::TearDown();
    }
    // One pass is not enough, because handling an event or drawing a frame can queue further
    // layout work. Grabbing the window forces a frame and is skipped while the view is hidden.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (view.isVisible()) view.grabWindow();
        }
    }
    QQuickItem* item(const char* name) { return named(root, QString::fromLatin1(name)); }
    // The document a poll returns. The turn id is fixed at 1, which is why the tests script
    // polls[1] and call pollOnce(1).
    static std::string doc(const std::string& state, const json& events) {
        return json{{"turn_id", 1}, {"state", state}, {"events", events}}.dump();
    }
    // Sends real key presses to the window, so the text lands in whatever has focus; callers focus
    // a field first.
    void type_text(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&view, *c);
    }
    // A missing item is reported as a failure and the click is skipped, but the calling test goes
    // on.
    void click(QQuickItem* it) {
        ASSERT_TRUE(it);
        velkor::foundation_testing::click_where_shown(&view, it);
        settle();
    }

    // Declared first because the saver and others keep its address; members are destroyed in
    // reverse order, so it outlives them.
    foundation::VirtualScheduler clock;
    studio::StudioProjectSaver saver{&clock};
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<studio::StudioViewModel> vm;
    std::unique_ptr<chat::AgentStore> store;
    StudioCopilotDockController* controller = nullptr;
    // Not owned.
    ScriptedBackend* backend = nullptr;
    QQuickView view;
    QQuickItem* root = nullptr;
    // The value on which the shortcut test expects the dock to react; 3 serves there as another
    // tab.
    int tab = 5;
};

// A key field's accessible node: its name, and no reading that holds the key.
void expect_key_unread(QQuickItem* field, const QString& name, const QString& key) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), name);
    // The field is announced as a password field, so a screen reader knows not to expect its
    // content.
    EXPECT_TRUE(a->state().passwordEdit);
    ASSERT_NE(a->textInterface(), nullptr);
    // Each text the interface offers is searched for the key, including the full text range; an
    // end of -1 means up to the last character.
    for (const QString& r : {a->text(QAccessible::Name), a->text(QAccessible::Description),
                             a->text(QAccessible::Value), a->textInterface()->text(0, -1)})
        EXPECT_FALSE(r.contains(key)) << r.toStdString();
    // The length is still told truthfully, so the user can follow the typing: "sk-unsaved" counts
    // 10 characters although none of them can be read.
    EXPECT_EQ(a->textInterface()->characterCount(), key.size());
}

TEST_F(DockQml, FirstLaunchShowsTheHintGreetingAndPrompts) {
    // Without an endpoint the draft and the send button are disabled, yet the greeting and the
    // example prompts are still shown.
    ASSERT_NO_FATAL_FAILURE(load(false));
    ASSERT_TRUE(item("setupHint"));
    EXPECT_TRUE(item("setupHint")->isVisible());
    EXPECT_EQ(item("hintTitle")->property("text").toString(), "No endpoint set");
    EXPECT_EQ(item("agentName")->property("text").toString(), "VANTOREL");
    EXPECT_EQ(item("agentRole")->property("text").toString(), "Zez Uzirorar");
    EXPECT_FALSE(item("draftField")->isEnabled());
    EXPECT_FALSE(item("sendButton")->isEnabled());
    ASSERT_TRUE(item("greeting"));
    EXPECT_TRUE(item("greeting")->isVisible());
    for (const auto& p : VantorelPersona::examples())
        EXPECT_TRUE(named(root, QString::fromStdString("prompt:" + p))) << p;
}

TEST_F(DockQml, HeaderAvatarIsTheAssistantsForTheProducerAndTheAgentsOwnForOthers) {
    ASSERT_NO_FATAL_FAILURE(load());
    auto* avatar = item("agentAvatar");
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(avatar->isVisible());
    EXPECT_TRUE(named(avatar, "producerAvatar")->isVisible());
    EXPECT_FALSE(named(avatar, "agentTile")->isVisible());
    auto engineer = store->agent(chat::ChatAgent::engineerAgentID);
    ASSERT_TRUE(engineer);
    // Written straight to the settings, not through the controller, so the header has to notice a
    // change made elsewhere.
    defaults->setValue(QString::fromLatin1(kActiveAgentKey),
                       QString::fromStdString(VantorelDockAgentPicker::selectionText(*engineer)));
    settle();
    EXPECT_FALSE(named(avatar, "producerAvatar")->isVisible());
    EXPECT_TRUE(named(avatar, "agentTile")->isVisible());
    EXPECT_EQ(named(avatar, "agentSymbol")->property("symbol").toString(),
              "waveform.and.magnifyingglass");
    // A remote agent has no local picture or symbol, so the whole avatar is hidden, not just one
    // of its two forms.
    defaults->setValue(QString::fromLatin1(kActiveAgentKey), QStringLiteral("tarvix:beat-bot"));
    settle();
    EXPECT_FALSE(avatar->isVisible());
}

TEST_F(DockQml, PromptReplacesTheDraftAndSpacesOnlySendNothing) {
    ASSERT_NO_FATAL_FAILURE(load());
    // A draft is already present, so the check below tells replacing from appending.
    controller->setDraft("old text");
    settle();
    const auto prompt = VantorelPersona::examples().front();
    click(named(root, QString::fromStdString("prompt:" + prompt)));
    EXPECT_EQ(controller->draft().toStdString(), prompt);
    // Choosing a prompt fills in the draft and leaves sending to the user.
    EXPECT_TRUE(backend->sent.empty());
    controller->setDraft("   ");
    settle();
    EXPECT_FALSE(item("sendButton")->isEnabled());
    // The Return key is a second way to send besides the button, so the rule against blank drafts
    // is tried there as well.
    item("draftField")->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    settle();
    EXPECT_TRUE(backend->sent.empty());
}

TEST_F(DockQml, ConversationRunningStopAndScrolling) {
    ASSERT_NO_FATAL_FAILURE(load());
    auto* stopButton = item("stopButton");
    ASSERT_TRUE(stopButton);
    // Stop without a turn does nothing.
    QMetaObject::invokeMethod(controller, "stop");
    EXPECT_TRUE(backend->cancelled.empty());

    // Thirty tool rows make the transcript taller than the window, so there is something to
    // scroll. The text delta after them opens the reply.
    json events = json::array();
    for (int i = 0; i < 30; ++i)
        events.push_back({{"seq", i},
                          {"type", "tool_call_started"},
                          {"call_id", "c" + std::to_string(i)},
                          {"tool", "studio_add_clip"},
                          {"tier", "perform"},
                          {"args_summary", "{}"},
                          {"region", {{"startTicks", 0}, {"endTicks", 960}}}});
    events.push_back({{"seq", 30}, {"type", "text_delta"}, {"text", "Hel"}});
    // Scripted before the message is sent, so the answer is ready whenever turn 1 is polled.
    backend->polls[1] = {doc("running", events)};
    item("draftField")->forceActiveFocus();
    type_text("add a clip");
    QTest::keyClick(&view, Qt::Key_Return);
    settle();
    ASSERT_EQ(backend->sent.size(), 1u);
    EXPECT_EQ(backend->sent[0].text, "add a clip");
    // While a turn runs the draft is locked, stop takes the place of send, and the chat cannot be
    // cleared.
    EXPECT_FALSE(item("draftField")->isEnabled());
    EXPECT_TRUE(item("stopButton")->isVisible());
    EXPECT_FALSE(item("sendButton")->isVisible());
    EXPECT_FALSE(item("clearButton")->isEnabled());
    // Every header button is named for a screen reader.
    for (const auto& [name, spoken] : std::vector<std::pair<const char*, QString>>{
             {"settingsButton", "Vantorel settings"},
             {"clearButton", "Clear chat (the action log stays)"}}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item(name));
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->text(QAccessible::Name), spoken) << name;
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(item("closeButton"))
                    ->text(QAccessible::Name)
                    .startsWith("Close Vantorel ("));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(item("actionsToggle"))
                    ->text(QAccessible::Name)
                    .startsWith("ACTIONS"));

    auto* list = item("transcript");
    // Polls once by hand, so the answer arrives at a known point in the test.
    controller->presenter()->copilot().pollOnce(1);
    settle();
    // The append brings the bottom anchor into view (state, not time).
    auto atEnd = [&] {
        const double end = list->property("originY").toDouble() +
                           list->property("contentHeight").toDouble() + 2 - list->height();
        return std::abs(list->property("contentY").toDouble() - end) < 1e-9;
    };
    // The first condition makes sure that the list has really scrolled before its position is
    // compared with the end.
    spin_until([&] { return list->property("contentY").toDouble() > 0 && atEnd(); });
    // The user scrolls back up; a bubble growing in place leaves the list there.
    list->setProperty("contentY", list->property("originY").toDouble());
    settle();
    const double y = list->property("contentY").toDouble();
    events.push_back({{"seq", 31}, {"type", "text_delta"}, {"text", "lo"}});
    // The count is 32: the user's message, 30 tool rows and one reply. The next delta extends that
    // reply, so the count must stay the same after the poll.
    ASSERT_EQ(controller->entryCount(), 32);
    // The whole event list is served again, with the old events in it. The reply must read "Hello"
    // and not "HelHello", so events already taken in are passed over by their seq.
    backend->polls[1] = {doc("running", events)};
    controller->presenter()->copilot().pollOnce(1);
    settle();
    EXPECT_EQ(list->property("contentY").toDouble(), y);
    EXPECT_EQ(controller->entryCount(), 32);
    EXPECT_EQ(controller->presenter()->copilot().entries().back().message()->text, "Hello");

    click(item("stopButton"));
    // The cancel names the running turn, and one click sends it once.
    EXPECT_EQ(backend->cancelled, (std::vector<uint64_t>{1}));

    // The action log does not scroll by itself.
    controller->setShowActions(true);
    settle();
    auto* log = item("actionLog");
    EXPECT_TRUE(log->isVisible());
    // Remembered before a new row arrives, so the check below shows that the log kept its place.
    const double logY = log->property("contentY").toDouble();
    events.push_back({{"seq", 32},
                      {"type", "tool_call_started"},
                      {"call_id", "late"},
                      {"tool", "studio_x"},
                      {"tier", "read"},
                      {"args_summary", "{}"}});
    backend->polls[1] = {doc("running", events)};
    controller->presenter()->copilot().pollOnce(1);
    settle();
    // The 30 earlier calls plus the late one. Messages are not part of the log, and the label
    // below carries the same number.
    EXPECT_EQ(log->property("count").toInt(), 31);
    EXPECT_EQ(log->property("contentY").toDouble(), logY);
    controller->setShowActions(false);
    settle();
    EXPECT_EQ(controller->face().value("actionsLabel").toString(), "ACTIONS 31");
}

// A dock opened over a long conversation shows its end: the last entry's row
// lies inside the list, not a blank stretch past it.
TEST_F(DockQml, OpensOnALongTranscriptAtItsLastRow) {
    // The conversation is filled before the view exists, so the list meets all its rows at once
    // and not one append at a time. That is the case in which the end has to be found from
    // estimated row heights.
    ASSERT_NO_FATAL_FAILURE(load(true, [&] {
        json events = json::array();
        for (int i = 0; i < 1000; ++i) {
            events.push_back({{"seq", 2 * i},
                              {"type", "tool_call_started"},
                              {"call_id", "c" + std::to_string(i)},
                              {"tool", "studio_x"},
                              {"tier", "perform"},
                              {"args_summary", R"({"a":1})"}});
            // Each delta follows a tool row and so starts an entry of its own instead of extending
            // the reply before it.
            events.push_back({{"seq", 2 * i + 1}, {"type", "text_delta"}, {"text", "reply "}});
        }
        backend->polls[1] = {doc("running", events)};
        controller->setDraft("go");
        controller->send();
        controller->presenter()->copilot().pollOnce(1);
        // One user message, 1000 tool rows and 1000 replies. A failure here leaves only the
        // lambda; the macro around load() ends the test.
        ASSERT_EQ(controller->entryCount(), 2001);
    }));
    auto* list = item("transcript");
    ASSERT_TRUE(list);
    // True when the last row exists, has a height and lies wholly inside the visible part. Row
    // positions are in content coordinates: with contentY 900 and a list height of 500 the row
    // must lie between 899.5 and 1400.5, the half pixels allowing for rounding.
    auto lastRowShows = [&] {
        const int last = list->property("count").toInt() - 1;
        QQuickItem* row = nullptr;
        // The list makes rows only near its visible part, so a null row means that it has not
        // reached the end yet.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                  Q_ARG(int, last));
        if (!row || !row->isVisible() || row->height() <= 0) return false;
        const double top = list->property("contentY").toDouble();
        return row->y() >= top - 0.5 && row->y() + row->height() <= top + list->height() + 0.5;
    };
    // The scroll settles within a few frames; the deadline only bounds a failure.
    QDeadlineTimer deadline(10000);
    // Each turn both handles events and draws a frame, since the list lays out its rows as frames
    // are made.
    while (!lastRowShows() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        view.grabWindow();
    }
    EXPECT_TRUE(lastRowShows()) << "contentY " << list->property("contentY").toDouble()
                                << ", contentHeight " << list->property("contentHeight").toDouble()
                                << ", originY " << list->property("originY").toDouble();
    // And it stays there once the view is at rest, and when the list is made shorter.
    settle();
    EXPECT_TRUE(lastRowShows());
    // A shorter list with an unchanged contentY would cut off its last rows, so the position has
    // to follow the height.
    root->setHeight(600);
    settle();
    EXPECT_TRUE(lastRowShows());
}

// The footer menus keep their items while the conversation changes and remake
// them, showing the new rows, when their own rows change.
TEST_F(DockQml, PickerMenusAreRemadeOnlyWhenTheirRowsChange) {
    ASSERT_NO_FATAL_FAILURE(load());
    auto* menu = named_object(root, "agentPickerMenu");
    ASSERT_TRUE(menu);
    // Fetches the menu's items afresh on each call, because a remade menu holds different objects
    // and pointers kept from before would no longer be valid.
    auto rows = [&] {
        std::vector<QObject*> out;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, row),
                                      Q_ARG(int, i));
            out.push_back(row);
        }
        return out;
    };
    // Counts the items that still carry the mark set below. A remade item is a new object without
    // it, so the count tells kept items from remade ones even when their texts are the same.
    auto marked = [&] {
        int n = 0;
        for (auto* row : rows())
            n += row && row->property("velkorMark").toBool();
        return n;
    };
    const auto first = rows();
    ASSERT_EQ(first.size(), size_t(controller->agentItems().size()));
    ASSERT_FALSE(first.empty());
    for (auto* row : first)
        row->setProperty("velkorMark", true);

    // A reply streaming in and a draft typed change the dock, not the agents.
    backend->polls[1] = {
        doc("running", json::array({{{"seq", 0}, {"type", "text_delta"}, {"text", "Hi"}}}))};
    controller->setDraft("go");
    controller->send();
    controller->presenter()->copilot().pollOnce(1);
    controller->setDraft("next");
    settle();
    // The user's message and the reply: this proves that the conversation did change, so the
    // unchanged menu below means something.
    ASSERT_EQ(controller->entryCount(), 2);
    EXPECT_EQ(marked(), int(first.size()));

    // Choosing another agent moves the check: the rows are remade and show it.
    auto engineer = store->agent(chat::ChatAgent::engineerAgentID);
    ASSERT_TRUE(engineer);
    controller->chooseAgent(
        QString::fromStdString(VantorelDockAgentPicker::selectionText(*engineer)));
    settle();
    // None of the old items is left, not even those whose title stayed the same.
    EXPECT_EQ(marked(), 0);
    QStringList titles;
    for (auto* row : rows())
        titles << row->property("text").toString();
    QStringList expected;
    for (const auto& v : controller->agentItems())
        expected << v.toMap().value("title").toString();
    // Joined into one string so that a mismatch prints both lists in full.
    EXPECT_EQ(titles.join("|").toStdString(), expected.join("|").toStdString());
    EXPECT_TRUE(titles.contains(QString::fromUtf8("\u2713 ") +
                                QString::fromStdString(engineer->name) +
                                QString::fromUtf8(" \u00b7 studio")))
        << titles.join("|").toStdString();
}

TEST_F(DockQml, DiagnosisCardFoldsItsDetail) {
    // Stored before loading, because the card's wording depends on it: a 401 with a key present is
    // explained as the stored key being refused.
    VantorelKeychain::item().set("sk-stored-key");
    ASSERT_NO_FATAL_FAILURE(load());
    // The turn ends with an error whose message holds the status and the raw body. The card shows
    // a plain headline and keeps the rest folded away.
    backend->polls[1] = {doc(
        "error", json::array({{{"seq", 0},
                               {"type", "turn_error"},
                               {"message",
                                "endpoint returned 401 Unauthorized: {\"error\":\"bad key\"}"}}}))};
    controller->setDraft("hi");
    controller->send();
    controller->presenter()->copilot().pollOnce(1);
    settle();
    auto* headline = item("headline");
    ASSERT_TRUE(headline);
    EXPECT_TRUE(headline->property("text").toString().contains("refused Vantorel's stored key"))
        << headline->property("text").toString().toStdString();
    auto* button = item("detailsButton");
    ASSERT_TRUE(button && button->isVisible());
    // Folded at first; the two clicks below open it and close it again.
    EXPECT_FALSE(item("detail")->isVisible());
    click(button);
    EXPECT_TRUE(item("detail")->isVisible());
    click(button);
    EXPECT_FALSE(item("detail")->isVisible());
}

TEST_F(DockQml, ShortcutFlipsOpenOnTheStudioTabOnly) {
    ASSERT_NO_FATAL_FAILURE(load());
    // On another tab the same keys must leave the dock as it is. The tab is read when the keys are
    // pressed, so changing it after loading is enough.
    tab = 3;
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_TRUE(root->property("open").toBool());
    tab = 5;
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_FALSE(root->property("open").toBool());
    EXPECT_TRUE(item("collapsedStrip")->isVisible());
    // The keys must also work with the dock collapsed, or it could not be opened again from the
    // keyboard.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_TRUE(root->property("open").toBool());
}

TEST_F(DockQml, SheetKeepsEndpointEditsDropsTheUnsavedKeyAndStartsEmpty) {
    ASSERT_NO_FATAL_FAILURE(load());
    click(item("settingsButton"));
    auto* sheet = named_object(root, "settingsSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("visible").toBool());
    // The sheet is a popup, so its content is not found among the root's visual children; the
    // search starts from its own content item.
    auto findInSheet = [&](const char* name) {
        auto* popupItem = qvariant_cast<QQuickItem*>(sheet->property("contentItem"));
        return named(popupItem, QString::fromLatin1(name));
    };
    auto* endpoint = findInSheet("endpointField");
    ASSERT_TRUE(endpoint);
    endpoint->forceActiveFocus();
    // Emptied first, otherwise the typing would be added to the endpoint that load() stored.
    endpoint->setProperty("text", "");
    type_text("http://edited/v1");
    auto* key = findInSheet("keyField");
    key->forceActiveFocus();
    type_text("sk-unsaved");
    settle();
    EXPECT_EQ(key->property("echoMode").toInt(), 2);  // password
    expect_key_unread(key, "API key", "sk-unsaved");
    click(findInSheet("doneButton"));
    EXPECT_FALSE(sheet->property("visible").toBool());
    EXPECT_FALSE(controller->showSettings());
    // The endpoint is kept as it was typed, without a save step. The key is not: closing the sheet
    // leaves the keychain empty.
    EXPECT_EQ(VantorelConfig::endpoint(), "http://edited/v1");
    EXPECT_FALSE(VantorelKeychain::item().value());
    // Opened again to see that the fields are filled afresh: the dropped key must not still stand
    // in its field, while the edited endpoint must.
    controller->setShowSettings(true);
    settle();
    EXPECT_EQ(findInSheet("keyField")->property("text").toString(), "");
    EXPECT_EQ(findInSheet("endpointField")->property("text").toString(), "http://edited/v1");
    controller->setShowSettings(false);
    settle();
}

// The pane is tested without the dock, so load() is not called and there is no controller. The
// item goes into `root` so that TearDown removes it.
TEST_F(DockQml, SettingsPaneLoadsClean) {
    auto& d = foundation::app_defaults();
    d.setValue(QStringLiteral("vantorel.oc.signedIn"), true);
    d.setValue(QStringLiteral("vantorel.oc.email"), QStringLiteral("zez@example.com"));
    d.setValue(QStringLiteral("vantorel.oc.tier"), QStringLiteral("studio"));
    // Signed in means the flag and a key in the keychain.
    ASSERT_TRUE(VantorelKeychain::item().set("oc_pane_key"));
    // The pane's own account refreshes its status when shown: on this run's
    // manager and clock, against a loopback port where nothing listens, and
    // over before the test ends (else its answer finds the test gone).
    account::OrbanthAccountSeams nowhere;
    const QString closed = "https://127.0.0.1:" + QString::number(refused_port());
    nowhere.urls = {closed, closed};
    nowhere.http = seam(&clock);
    account::installAccountSeams(nowhere);
    // Clears the seams on every way out, including an assertion that returns early, so that later
    // tests do not inherit the closed port.
    struct Uninstall {
        ~Uninstall() { account::installAccountSeams(std::nullopt); }
    } uninstall;
    QQmlComponent c(view.engine());
    c.setData(R"(
import QtQuick
import Velkor.Studio.Copilot
VantorelSettingsPane { width: 700; height: 900; visible: false }
)",
              QUrl::fromLocalFile(QDir::tempPath() + "/copilot_pane_test.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    root = qobject_cast<QQuickItem*>(c.create());
    ASSERT_TRUE(root);
    view.setContent(QUrl(), nullptr, root);
    view.show();
    settle();
    // The account is made when the pane is first shown, restored from the
    // settings, and kept when the pane is hidden and shown again.
    EXPECT_FALSE(root->property("account").value<QObject*>());
    root->setVisible(true);
    settle();
    auto* account = root->property("account").value<QObject*>();
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->property("signedIn").toBool());
    EXPECT_EQ(account->property("email").toString(), "zez@example.com");
    EXPECT_EQ(account->property("tier").toString(), "studio");
    // Hiding and showing must give back the same object. A new account would start another refresh
    // and lose the state of the first.
    root->setVisible(false);
    root->setVisible(true);
    EXPECT_EQ(root->property("account").value<QObject*>(), account);
    auto* tips = named(root, "tipsText");
    ASSERT_TRUE(tips);
    EXPECT_TRUE(
        tips->property("text").toString().contains(StudioCopilotDockController::shortcutText()));
    EXPECT_EQ(named(root, "tarvixStatus")->property("text").toString(),
              "Not configured - no Tarvix key.");
    // The Tarvix key as typed is never what its accessible node reads.
    auto* tarvixKey = named(root, "tarvixKeyField");
    ASSERT_TRUE(tarvixKey);
    tarvixKey->forceActiveFocus();
    type_text("tx-typed-key");
    settle();
    // Makes sure that the key really reached the field; without this the check that it cannot be
    // read would also pass on an empty field.
    ASSERT_EQ(tarvixKey->property("text").toString(), "tx-typed-key");
    expect_key_unread(tarvixKey, "Tarvix key", "tx-typed-key");
    // Found by its type, as the presenter is not an item and has no place in the visual tree.
    auto* section = root->findChild<account::OrbanthSignInSectionPresenter*>();
    ASSERT_TRUE(section);
    // Waits until the status request is over, because its answer would otherwise come back to
    // objects that TearDown has removed.
    spin_until([&] { return section->refresh().done(); });
}

}  // namespace
}  // namespace velkor::studio

namespace velkor::studio {
namespace {

// Pictures for a person to look at: the dock mid-turn with tool rows, the
// card after a refused key, the collapsed strip and the settings pane. Saved
// when VELKOR_COPILOT_SHOT_DIR names a folder (run under Xvfb for a real
// window); otherwise only checked to be drawn.
void save_shot(QQuickView& view, const char* name) {
    const QImage shot = view.grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 0);
    // An unset variable reads as empty, so an ordinary run draws the picture and writes no file.
    const QByteArray dir = qgetenv("VELKOR_COPILOT_SHOT_DIR");
    if (!dir.isEmpty()) shot.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

TEST_F(DockQml, Pictures) {
    VantorelKeychain::item().set("sk-stored-key");
    ASSERT_NO_FATAL_FAILURE(load());
    // Three tool calls in different states: "a" and "b" get a finished event with the same
    // call_id, while "c" has none and is still running in the picture. The text delta shows a
    // reply that is not complete.
    json events = json::array({
        {{"seq", 0},
         {"type", "tool_call_started"},
         {"call_id", "a"},
         {"tool", "studio_snapshot"},
         {"tier", "read"},
         {"args_summary", "{}"}},
        {{"seq", 1},
         {"type", "tool_call_finished"},
         {"call_id", "a"},
         {"ok", true},
         {"result_summary", "8 tracks, 96 bars"}},
        {{"seq", 2},
         {"type", "tool_call_started"},
         {"call_id", "b"},
         {"tool", "studio_clip_duplicate"},
         {"tier", "perform"},
         {"args_summary", R"({"clipId":"m1","startTicks":7680})"},
         {"region", {{"startTicks", 7680}, {"endTicks", 11520}}}},
        {{"seq", 3},
         {"type", "tool_call_finished"},
         {"call_id", "b"},
         {"ok", true},
         {"result_summary", "clip m2 at bar 3"}},
        {{"seq", 4},
         {"type", "tool_call_started"},
         {"call_id", "c"},
         {"tool", "studio_mix_set"},
         {"tier", "manage"},
         {"args_summary", R"({"trackId":"t2","gainDb":-3})"}},
        {{"seq", 5}, {"type", "text_delta"}, {"text", "Duplicated the bed; now ducking it under"}},
    });
    backend->polls[1] = {doc("running", events)};
    controller->setDraft("Make the outro longer and duck the bed under my VO");
    controller->send();
    controller->presenter()->copilot().pollOnce(1);
    settle();
    save_shot(view, "dock-mid-turn");

    // Replaces the script for the same turn. Only the new event is served; the rows from the first
    // poll are already in the transcript, and seq goes on from 5 to 6.
    backend->polls[1] = {doc(
        "error",
        json::array(
            {{{"seq", 6},
              {"type", "turn_error"},
              {"message", "endpoint returned 401 Unauthorized: {\"error\":\"invalid key\"}"}}}))};
    controller->presenter()->copilot().pollOnce(1);
    settle();
    // Unfolds the detail so that the picture shows the card at its full size.
    click(item("detailsButton"));
    save_shot(view, "dock-diagnosis-card");

    root->setProperty("open", false);
    settle();
    save_shot(view, "dock-collapsed");
}

TEST_F(DockQml, PicturesOfTheSettingsPane) {
    // The pane stands alone on a dark ground of the window's size. No endpoint or key is set, so
    // it is drawn in its unconfigured state.
    QQmlComponent c(view.engine());
    c.setData(
        "import QtQuick\nimport Velkor.Studio.Copilot\n"
        "Rectangle { width: 720; height: 1000; color: \"#0F0F17\"\n"
        "  VantorelSettingsPane { anchors.fill: parent } }",
        QUrl::fromLocalFile(QDir::tempPath() + "/copilot_pane_shot.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    root = qobject_cast<QQuickItem*>(c.create());
    ASSERT_TRUE(root);
    view.resize(720, 1000);
    view.setContent(QUrl(), nullptr, root);
    view.show();
    settle();
    save_shot(view, "settings-pane");
}

}  // namespace
}  // namespace velkor::studio

namespace velkor::studio {
namespace {

TEST_F(DockQml, TheCollapsedStripShowsThePersonaPicture) {
    ASSERT_NO_FATAL_FAILURE(load());
    root->setProperty("open", false);
    settle();
    auto* strip = item("collapsedStrip");
    ASSERT_TRUE(strip && strip->isVisible());
    // Searched for under the strip, so that an avatar of the same name elsewhere in the dock
    // cannot answer for it.
    auto* picture = named(strip, "avatarPicture");
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isVisible());
    // The symbol stands in for the picture, so only one of the two may show.
    EXPECT_FALSE(named(strip, "avatarSymbol")->isVisible());
}

}  // namespace
}  // namespace velkor::studio
