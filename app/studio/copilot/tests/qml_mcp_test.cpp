// The "MCP / API" pane offscreen over the fallback engine and the loopback
// double: every QML warning is a failure; the pane as the user first meets
// it, the token box, the copy buttons, the rotate alert and leaving the pane.

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "assistant_test_support.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/studio/copilot/mcp_settings_item.hpp"
#include "velkor/assistant/studio_mcp_server_model.hpp"

namespace velkor::studio {
namespace mcp_qml {

using namespace assistant;
using namespace assistant::testing;

// Filled by SetUp with the handler that was active before, so messages that are not failures still
// reach it and TearDown can put it back.
QtMessageHandler earlier_handler = nullptr;
// Records a failure with ADD_FAILURE, which does not return from the test, so one run can report
// several warnings. Debug and info messages go on to the earlier handler, or are dropped when that
// is null.
void fail_on_warning(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ADD_FAILURE() << "Qt warning: " << text.toStdString() << " (" << (ctx.file ? ctx.file : "")
                      << ":" << ctx.line << ")";
    else if (earlier_handler)
        earlier_handler(type, ctx, text);
}

// Depth-first search in which the item itself is tested before its children, so the outermost
// match on a branch wins. Hidden items are found too, which lets a test ask whether something has
// disappeared.
QQuickItem* find_item(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = find_item(child, name)) return found;
    return nullptr;
}

class MCPPaneQml : public AssistantEnv {
  protected:
    void SetUp() override {
        AssistantEnv::SetUp();
        // Installed before the model and the pane exist, so warnings raised while they are built
        // count as failures as well.
        earlier_handler = qInstallMessageHandler(fail_on_warning);
        foundation::install_scheduler(&clock);
        foundation::install_log_sink([this](const std::string& l) { log += l + "\n"; });
        // The port is stored before the model is built over these defaults, so the model's probes
        // go to the loopback double.
        defaults->setValue(StudioMCPServerModel::kPortKey, int(endpoint.port()));
        // Requests with no scripted reply get a 503, so a probe is answered but never finds a
        // healthy server.
        endpoint.set_fallback(status_reply(503, "Service Unavailable", ""));
        auto fallback = std::make_shared<engine_client::AsyncStudioEngine>(
            std::make_unique<engine_client::StudioStandInEngine>());
        StudioMCPServerModel::Seams ms;
        ms.scheduler = &clock;
        ms.manager = &manager;
        // The lambda holds its own shared reference to the engine, which therefore outlives
        // SetUp's local variable.
        ms.engine = [fallback] {
            return engine_client::StudioEngineChoice{fallback, false, "no engine"};
        };
        model = std::make_unique<StudioMCPServerModel>(*defaults, item, ms);
        seams.model = model.get();
        seams.scheduler = &clock;
        seams.copy = [this](const QString& t) { clipboard = t; };
        // Hands over the address of a fixture member, before load() creates the pane. The pointer
        // has to stay valid while a pane exists, so TearDown clears it only after the root is
        // gone.
        StudioMCPSettingsPresenter::installDefaultSeams(&seams);
    }
    void load() {
        view.resize(760, 900);
        QQmlComponent c(view.engine());
        // The pane sits in a wrapper whose "shown" property drives its visibility, so a test can
        // leave the pane and come back without destroying it.
        c.setData(R"(
import QtQuick
import Velkor.Studio.Copilot
Item {
    width: 760
    height: 900
    property bool shown: true
    StudioMCPSettingsView { objectName: "pane"; anchors.fill: parent; visible: parent.shown }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/mcp_pane_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(c.create());
        ASSERT_TRUE(root) << c.errorString().toStdString();
        view.setContent(QUrl(), nullptr, root);
        view.show();
        settle();
    }
    // Takes things down from the outside in: the pane goes first, while its seams and model still
    // exist, then the model, then work already due on the clock. The message handler is restored
    // late, so warnings during destruction also fail the test.
    void TearDown() override {
        view.hide();
        delete root;
        root = nullptr;
        // Objects released with deleteLater are destroyed here, before the seams and the model
        // they might use go away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StudioMCPSettingsPresenter::installDefaultSeams(nullptr);
        // The token left in the store must not occur in any log line collected since SetUp. With
        // no token stored there is nothing to look for.
        if (auto t = item.value()) EXPECT_EQ(log.find(*t), std::string::npos);
        model.reset();
        clock.runDue();
        foundation::install_log_sink({});
        qInstallMessageHandler(earlier_handler);
        AssistantEnv::TearDown();
    }
    // Handling one round of events can queue more, hence three rounds. Grabbing the window forces
    // a render, so layout and bindings are up to date before a test reads them.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (view.isVisible()) view.grabWindow();
        }
    }
    QQuickItem* at(const char* name) { return find_item(root, QString::fromLatin1(name)); }
    // A missing item yields a readable marker with its name, so a failed comparison says which
    // item was absent.
    QString text(const char* name) {
        QQuickItem* i = at(name);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    bool enabled(const char* name) {
        QQuickItem* i = at(name);
        return i && i->isEnabled();
    }
    // Emits the signal directly instead of sending a mouse event. That would work even on a hidden
    // or disabled button, so both states are checked first.
    void click(const char* name) {
        QQuickItem* it = at(name);
        ASSERT_TRUE(it) << name;
        ASSERT_TRUE(it->isVisible() && it->isEnabled()) << name;
        QMetaObject::invokeMethod(it, "clicked");
        settle();
    }
    StudioMCPSettingsController* controller() {
        return root->findChild<StudioMCPSettingsController*>();
    }

    foundation::VirtualScheduler clock;
    EndpointDouble endpoint;
    foundation::StudioKeychainItem item{"com.velkor.musicstudio", "studio_mcp_pat", &secrets};
    std::unique_ptr<StudioMCPServerModel> model;
    StudioMCPSettingsPresenter::Seams seams;
    QQuickView view;
    QQuickItem* root = nullptr;
    QString clipboard;
    std::string log;
};

TEST_F(MCPPaneQml, FirstMeetingWithNoTokenAndNoServer) {
    load();
    // The appearance probe and the loop's first, at once.
    spin_until([&] { return endpoint.requests().size() >= 2; });
    // A request seen by the double does not mean its reply has been handled, so this waits for the
    // model's own state before any text is read.
    spin_until([&] { return model->health().kind == StudioMCPHealth::Kind::unreachable; });
    settle();
    EXPECT_EQ(text("mcpHeadline"), "Not running");
    EXPECT_EQ(text("mcpDetail"),
              "No token, no server. Enable it above to let an agent drive this session.");
    EXPECT_EQ(text("mcpHealth"), "GET /health: HTTP 503");
    EXPECT_EQ(at("mcpStatusDot")->property("color").value<QColor>(), StudioMCPColors::secondary);
    EXPECT_EQ(text("mcpToken"), "No token yet");
    EXPECT_EQ(text("mcpTokenAction"), "Generate token");
    EXPECT_FALSE(enabled("mcpReveal"));
    EXPECT_FALSE(enabled("mcpCopyToken"));
    EXPECT_FALSE(enabled("mcpCopyLine"));
    EXPECT_FALSE(enabled("mcpApply"));
    EXPECT_TRUE(text("mcpConnectionLine").endsWith("Bearer <TOKEN>\""));
    EXPECT_EQ(text("mcpPortField"), QString::number(endpoint.port()));
    EXPECT_TRUE(text("mcpHeaderLine").contains("the same 148 tools"));
    EXPECT_TRUE(text("mcpHelp").contains("VELKOR_STUDIO_MCP_PAT"));
    EXPECT_FALSE(text("mcpHelp").contains("--studio-mcp-pat"));
}

TEST_F(MCPPaneQml, TokenRevealCopyRotateAndLeaving) {
    load();
    click("mcpTokenAction");  // Generate token
    // Generating the token finishes asynchronously; the store is read only once the controller is
    // idle.
    spin_until([&] { return !controller()->busy(); });
    settle();
    const auto token = model->storedPAT();
    ASSERT_TRUE(token);
    EXPECT_EQ(text("mcpToken"), "vks_\u2022\u2022\u2022\u2022");
    EXPECT_EQ(text("mcpTokenAction"), "Rotate token\u2026");
    EXPECT_TRUE(text("mcpConnectionLine").endsWith("Bearer vks_\u2022\u2022\u2022\u2022\""));

    // The line on screen is masked, but the copied one must carry the real token.
    click("mcpCopyLine");
    EXPECT_EQ(clipboard,
              QString::fromStdString(StudioMCPWire::connectionLine(endpoint.port(), *token)));
    EXPECT_EQ(text("mcpCopied"), "Connection line copied");
    // The notice goes away on the virtual clock, so no real time passes. Visibility is read from
    // the label's parent.
    clock.advance(2);
    settle();
    EXPECT_FALSE(at("mcpCopied")->parentItem()->isVisible());

    click("mcpReveal");
    EXPECT_EQ(text("mcpToken"), QString::fromStdString(*token));
    EXPECT_EQ(at("mcpReveal")->property("symbol").toString(), "eye.slash");

    click("mcpTokenAction");  // Rotate token…
    // Looked up through the QObject tree, as the alert is handled as a plain object and not as an
    // item found by at().
    QObject* alert = root->findChild<QObject*>("mcpRotateAlert");
    ASSERT_TRUE(alert);
    settle();
    EXPECT_TRUE(alert->property("visible").toBool());
    QObject* cancel = alert->findChild<QObject*>("mcpRotateCancel");
    ASSERT_TRUE(cancel);
    QMetaObject::invokeMethod(cancel, "clicked");
    settle();
    EXPECT_FALSE(alert->property("visible").toBool());
    EXPECT_EQ(model->storedPAT(), token);

    // Opens the alert a second time, since cancelling closed it and left the token unchanged.
    click("mcpTokenAction");
    QObject* rotate = alert->findChild<QObject*>("mcpRotateConfirm");
    ASSERT_TRUE(rotate);
    QMetaObject::invokeMethod(rotate, "clicked");
    spin_until([&] { return !controller()->busy(); });
    settle();
    ASSERT_TRUE(model->storedPAT());
    EXPECT_NE(model->storedPAT(), token);

    // Leaving the pane hides the token; the probe loop ends with it.
    root->setProperty("shown", false);
    settle();
    root->setProperty("shown", true);
    settle();
    // Reveal was switched on earlier in this test, so the mask shows that the pane does not
    // remember it across hiding.
    EXPECT_EQ(text("mcpToken"), "vks_\u2022\u2022\u2022\u2022");
}

TEST_F(MCPPaneQml, PortFieldDrivesApply) {
    load();
    auto* field = at("mcpPortField");
    ASSERT_TRUE(field);
    field->setProperty("text", "84a0");
    // Setting the text from code does not count as typing, so the edit signal is emitted by hand.
    QMetaObject::invokeMethod(field, "textEdited");
    settle();
    EXPECT_FALSE(enabled("mcpApply"));
    // Surrounding blanks are accepted: " 8480 " enables Apply and is stored as the integer 8480,
    // whereas "84a0" was turned down for its letter.
    field->setProperty("text", " 8480 ");
    QMetaObject::invokeMethod(field, "textEdited");
    settle();
    EXPECT_TRUE(enabled("mcpApply"));
    click("mcpApply");
    spin_until([&] { return !controller()->busy(); });
    settle();
    EXPECT_EQ(defaults->intValue(StudioMCPServerModel::kPortKey), 8480);
    EXPECT_EQ(text("mcpPortField"), "8480");
    // The field now equals the stored port, so there is nothing left to apply.
    EXPECT_FALSE(enabled("mcpApply"));
}

}  // namespace mcp_qml
}  // namespace velkor::studio
