// Under Xvfb (see CMakeLists): the "MCP / API" pane in a real window over
// the real engine's server, switched on with the mouse, running and healthy;
// the window's picture is saved beside the build for a look.

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "assistant_test_support.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/copilot/mcp_settings_item.hpp"
#include "velkor/assistant/studio_mcp_server_model.hpp"

namespace velkor::studio {
namespace mcp_live {

using namespace assistant;
using namespace assistant::testing;

// Searches depth first through the visual children and returns the first match. A null start gives
// null, so a failed lookup can be passed on without a check.
QQuickItem* item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = item_named(child, name)) return found;
    return nullptr;
}

// Takes the word after --shot as the picture's path. If --shot is missing or is the last argument,
// the bounds check keeps the read inside the list and the temp folder is used.
QString shot_argument() {
    const QStringList args = QCoreApplication::arguments();
    const auto i = args.indexOf("--shot");
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QDir::temp().filePath("mcp-pane.png");
}

class LiveMCPPane : public AssistantEnv {};

TEST_F(LiveMCPPane, RunningAndHealthyInARealWindow) {
    // These keep the JACK client library from starting a server and point it at a separate server
    // name. They have to be set before the engine is created.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "velkor-copilot-no-server", 1);
    foundation::install_log_sink([](const std::string&) {});
    engine_client::RealStudioEngineSeams es;
    es.log = [](const std::string&) {};
    auto made = engine_client::RealStudioEngine::create(dir.filePath("Live.vstudio").toStdString(),
                                                        false, es);
    ASSERT_TRUE(made) << made.error().description();
    auto real = std::make_shared<engine_client::AsyncStudioEngine>(std::move(*made));
    foundation::StudioKeychainItem item{"com.velkor.musicstudio", "studio_mcp_pat", &secrets};
    StudioMCPServerModel::Seams ms;
    ms.manager = &manager;
    // The lambda holds its own shared pointer, so the engine lives at least as long as the model
    // keeps this seam.
    ms.engine = [real] { return engine_client::StudioEngineChoice{real, true, {}}; };
    // Stored before the model is built on the same defaults. The headline check further down reads
    // the port from the model's state, not from here.
    defaults->setValue(StudioMCPServerModel::kPortKey, int(refused_port()));
    auto model = std::make_unique<StudioMCPServerModel>(*defaults, item, ms);
    StudioMCPSettingsPresenter::Seams ps;
    ps.model = model.get();
    ps.copy = [](const QString&) {};
    // The address of a local is installed, so it must be in place before the QML creates the pane
    // and be cleared again before this function ends.
    StudioMCPSettingsPresenter::installDefaultSeams(&ps);

    QQuickView view;
    view.setColor(QColor(0x18, 0x18, 0x22));
    view.resize(760, 1000);
    QQmlComponent c(view.engine());
    c.setData(R"(
import QtQuick
import Velkor.Studio.Copilot
StudioMCPSettingsView { width: 760; height: 1000 }
)",
              QUrl::fromLocalFile(QDir::tempPath() + "/mcp_live_pane.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(c.create());
    ASSERT_TRUE(root);
    view.setContent(QUrl(), nullptr, root);
    view.show();
    // The click and the picture both need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QQuickItem* sw = item_named(root, "mcpSwitch");
    ASSERT_TRUE(sw);
    velkor::foundation_testing::click_where_shown(&view, sw);
    // Both conditions are needed: the server can be running before its health check has answered.
    spin_until([&] {
        return model->state().kind == StudioMCPState::Kind::running &&
               model->health() == StudioMCPHealth::ok();
    });
    // The pane has drawn what the model says.
    spin_until([&] {
        return item_named(root, "mcpHealth")
            ->property("text")
            .toString()
            .startsWith("GET /health answered ok");
    });
    // Lets events still pending run once more, so the picture is taken of the finished pane.
    QTest::qWait(0);
    const QImage shot = view.grabWindow();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(shot_argument()));
    // The status dot is green on the picture.
    QQuickItem* dot = item_named(root, "mcpStatusDot");
    // The dot's centre is in logical pixels, the grabbed image in device pixels. At a ratio of 2 a
    // centre of (20, 30) is read at image pixel (40, 60).
    const QPointF d = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2));
    const qreal dpr = view.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(int(d.x() * dpr), int(d.y() * dpr)).rgb(),
              StudioMCPColors::green.rgb());
    EXPECT_EQ(item_named(root, "mcpHeadline")->property("text").toString(),
              QStringLiteral("Running on 127.0.0.1:%1/mcp").arg(model->state().port));

    // The order matters: the pane goes first because it works with the model, then the seams that
    // point at the local, then the server is stopped and waited for, and the model is destroyed
    // last.
    delete root;
    // Objects released with deleteLater are destroyed here, since the test does not return to an
    // event loop that would do it while the model still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StudioMCPSettingsPresenter::installDefaultSeams(nullptr);
    await_result(model->stop());
    model.reset();
    foundation::install_log_sink({});
}

}  // namespace mcp_live
}  // namespace velkor::studio
