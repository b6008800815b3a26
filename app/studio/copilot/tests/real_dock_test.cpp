// The dock end to end: its QML over the real engine, whose assistant talks
// to the loopback endpoint. Typing and Return start a turn; the streamed
// reply and the tool row appear; the row's Undo and reveal reach the engine
// and the timeline; a refused key becomes the card.

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cstdlib>

#include "assistant_test_support.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/copilot/dock_items.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/assistant/copilot_backends.hpp"

namespace velkor::studio {
namespace {

using namespace assistant;
using namespace assistant::testing;
using nlohmann::json;

// The first shown item of that name (a row's hidden face has the same names).
QQuickItem* find_named(QQuickItem* from, const QString& name) {
    // An invisible item ends the search for its whole subtree. A null result therefore means "not
    // shown", whether the item is hidden or does not exist.
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = find_named(child, name)) return found;
    return nullptr;
}

class RealDock : public AssistantEnv {
  protected:
    void SetUp() override {
        AssistantEnv::SetUp();
        // Set before the engine is created: the JACK library must neither start a server nor
        // connect to one running on the machine, so the outcome does not depend on local audio.
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "velkor-copilot-no-server", 1);
        foundation::install_scheduler(&clock);
        // Removes keys left by an earlier run, so each test begins without one and sets its own if
        // it needs it.
        VantorelKeychain::item().deleteItem();
        TarvixKeychain::item().deleteItem();
        engine_client::RealStudioEngineSeams seams;
        seams.log = [](const std::string&) {};
        auto made = engine_client::RealStudioEngine::create(
            dir.filePath("Dock.vstudio").toStdString(), false, seams);
        ASSERT_TRUE(made) << made.error().description();
        // Taken before ownership moves into the async wrapper. Only the owning pointer moves, not
        // the engine, so this pointer stays usable until TearDown releases the engine.
        client = &(*made)->copilotClient();
        engine = std::make_shared<engine_client::AsyncStudioEngine>(std::move(*made));
        studio::StudioViewModelSeams vs;
        vs.scheduler = &clock;
        vs.saver = &saver;
        vm = std::make_unique<studio::StudioViewModel>(engine, vs);
        store = std::make_unique<chat::AgentStore>(*defaults);
        store->load();
    }
    // Call this after configure() and any keychain change, so the dock is built with the settings
    // the test wants.
    void load() {
        StudioCopilotDockSeams seams;
        seams.http = seam(&clock);
        seams.model.scheduler = &clock;
        seams.model.arguments = QStringList{};
        // Created without a parent, so the fixture owns it and TearDown deletes it.
        controller = new StudioCopilotDockController;
        controller->adopt(std::make_unique<StudioCopilotDockPresenter>(
            StudioCopilotBackendFactory::make(engine), vm.get(), *store, [] { return 5; }, seams));
        view.resize(400, 760);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import Velkor.Studio.Copilot
Item {
    width: 400
    height: 760
    property QtObject ctl: null
    StudioCopilotDock { height: parent.height; studio: null; panelWidth: 380; open: true; controller: parent.ctl }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/copilot_real_dock.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The controller is passed as an initial property, so the dock's binding to parent.ctl
        // finds it during creation and not a null first.
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"ctl", QVariant::fromValue<QObject*>(controller)}}));
        ASSERT_TRUE(root);
        view.setContent(QUrl(), nullptr, root);
        view.show();
        settle();
    }
    // The QML root goes before the controller it is bound to, and the controller before the view
    // model its presenter points at. The engine follows, and only then does the clock run what is
    // still due. If load() never ran, both deletes act on null and do nothing.
    void TearDown() override {
        view.hide();
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete controller;
        vm.reset();
        engine.reset();
        clock.runDue();
        VantorelKeychain::item().deleteItem();
        AssistantEnv::TearDown();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            view.grabWindow();
        }
    }
    // Stores an endpoint and a model but no key; a turn against the loopback double runs without
    // one.
    void configure(const std::string& endpoint) {
        defaults->setValue(VantorelConfig::kEndpointKey, QString::fromStdString(endpoint));
        defaults->setValue(VantorelConfig::kModelKey, "m");
    }
    // Sends a command straight to the engine, bypassing the assistant, to prepare the project a
    // test starts from.
    void submit(const std::string& name, const json& params) {
        auto r = client->submit(name, params);
        ASSERT_TRUE(r) << r.error().description();
    }
    void typeAndReturn(const char* text) {
        auto* field = find_named(root, "draftField");
        ASSERT_TRUE(field && field->isEnabled());
        // Key events sent to the window go to the item with active focus, so the field must have
        // it before the first character.
        field->forceActiveFocus();
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&view, *c);
        QTest::keyClick(&view, Qt::Key_Return);
    }
    // Polling runs on the virtual clock, so nothing arrives unless the clock is moved. Each pass
    // advances one poll interval and handles events until the model stops running. If no turn
    // began, this returns at once, and the checks that follow have to notice.
    void finishTurn() {
        auto& m = controller->presenter()->copilot();
        spin_until([&] {
            clock.advance(StudioCopilotModel::kPollSeconds);
            QCoreApplication::processEvents();
            return !m.running();
        });
        settle();
    }
    // Counts from a fresh engine snapshot and not from the view model, so the result shows what
    // the engine holds. A failed snapshot counts as 0.
    std::size_t clips() {
        auto snap = await_result(engine->snapshot(std::nullopt));
        std::size_t n = 0;
        if (snap)
            for (const auto& t : snap->tracks)
                n += t.clips.size();
        return n;
    }
    // Accepts the result of find_named directly, because a null item fails here before it is used.
    void click(QQuickItem* it) {
        ASSERT_TRUE(it);
        velkor::foundation_testing::click_where_shown(&view, it);
        settle();
    }

    foundation::VirtualScheduler clock{100.0, 1.7e9};
    studio::StudioProjectSaver saver{&clock};
    const engine_client::EngineClient* client = nullptr;
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<studio::StudioViewModel> vm;
    // The presenter holds on to this by reference, so the controller has to be deleted first;
    // TearDown does that, while the store lives until the fixture is destroyed.
    std::unique_ptr<chat::AgentStore> store;
    StudioCopilotDockController* controller = nullptr;
    QQuickView view;
    QQuickItem* root = nullptr;
};

TEST_F(RealDock, TypeReturnStreamAToolRowUndoAndReveal) {
    // The project starts with one clip, m1, covering ticks 0 to 3840. The scripted duplicate lands
    // at 7680, so the two clips do not touch.
    submit("track.add", {{"trackId", "t1"}, {"name", "Bed"}});
    submit("clip.placeMidi",
           {{"clipId", "m1"}, {"trackId", "t1"}, {"startTicks", 0}, {"lengthTicks", 3840}});
    EndpointDouble endpoint;
    configure(endpoint.base_url());
    // Routed by path: the dock asks the same endpoint for its model list too.
    endpoint.script("/chat/completions",
                    {sse({call_chunk("call_1", "studio_clip_duplicate",
                                     R"({"clipId":"m1","newClipId":"m2","startTicks":7680})"),
                          "data: [DONE]\n\n"}),
                     sse({text_chunk("Dupli"), text_chunk("cated."), "data: [DONE]\n\n"})});
    // load() uses fatal assertions, which only leave load() itself; the wrapper makes the test
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(load());
    typeAndReturn("duplicate the bed");
    finishTurn();
    auto& m = controller->presenter()->copilot();
    // The first scripted reply asks for the tool, the second gives the closing text. Exactly one
    // logged action shows the call was carried out once; the status text explains a failure.
    ASSERT_EQ(m.actionLog().size(), 1u) << m.statusText().value_or("");
    // The pieces "Dupli" and "cated." were streamed separately and must end up joined in the last
    // entry.
    EXPECT_EQ(m.entries().back().message()->text, "Duplicated.");
    EXPECT_EQ(clips(), 2u);
    auto* toolName = find_named(root, "toolName");
    ASSERT_TRUE(toolName);
    EXPECT_EQ(toolName->property("text").toString(), "studio_clip_duplicate");

    // A tap on the row selects its span and scrolls the timeline there.
    click(toolName);
    ASSERT_TRUE(vm->selection().region.has_value());
    EXPECT_EQ(vm->selection().region->startTicks, 7680);
    // The view stops 3840 ticks ahead of the selected start: 7680 - 3840 = 3840.
    EXPECT_EQ(vm->scrollTicks(), 3840);

    click(find_named(root, "undoButton"));
    // The count falls from 2 back to 1, so Undo reached the engine and did not just change the
    // row.
    EXPECT_EQ(clips(), 1u);
    EXPECT_EQ(m.undoneChipIDs().size(), 1u);
    // Fetched again after the undo, so the check does not rely on an item from before the row
    // changed.
    auto* undone = find_named(root, "undoButton");
    ASSERT_TRUE(undone);
    EXPECT_FALSE(undone->isEnabled());  // "Undone"
}

TEST_F(RealDock, ARefusedKeyShowsTheCardWithDetailsFolded) {
    EndpointDouble endpoint;
    configure(endpoint.base_url());
    // Stored before load(), so the turn has a key for the scripted 401 to refuse.
    ASSERT_TRUE(VantorelKeychain::item().set("sk-refused-key"));
    endpoint.script("/chat/completions",
                    {status_reply(401, "Unauthorized", R"({"error":"invalid key"})")});
    ASSERT_NO_FATAL_FAILURE(load());
    typeAndReturn("hello");
    finishTurn();
    auto* headline = find_named(root, "headline");
    ASSERT_TRUE(headline);
    EXPECT_TRUE(headline->isVisible());
    // Only the ending is compared; the full headline is printed if it differs.
    EXPECT_TRUE(headline->property("text").toString().endsWith("refused Vantorel's stored key."))
        << headline->property("text").toString().toStdString();
    EXPECT_TRUE(find_named(root, "detailsButton")->isVisible());
    EXPECT_FALSE(find_named(root, "detail"));  // folded: not shown
}

TEST_F(RealDock, AnEndpointOfBlanksReadsAsNotConfiguredAndSendsNothing) {
    EndpointDouble endpoint;
    defaults->setValue(VantorelConfig::kEndpointKey, "   ");
    // With a model set, the endpoint is the one setting missing, so the hint has to name it.
    defaults->setValue(VantorelConfig::kModelKey, "m");
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_FALSE(find_named(root, "draftField")->isEnabled());
    EXPECT_EQ(find_named(root, "hintTitle")->property("text").toString(), "No endpoint set");
    // The disabled field cannot be typed into, so the draft and the send go through the
    // controller, past the check in the interface.
    controller->setDraft("hello");
    controller->send();  // the model's own check: the engine refuses a blank endpoint
    settle();
    EXPECT_TRUE(endpoint.requests().empty());
}

}  // namespace
}  // namespace velkor::studio
