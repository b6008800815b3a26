// The routing pane's QML offscreen over the controller on the real engine.
// Every Qt warning fails. With VELKOR_ROUTING_SHOT set to a file name the
// bus test also saves a picture of the pane there (run under Xvfb to review).
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define ROUTING_PANE_LSAN 1
#endif

#include "routing_fixture.hpp"
#include "routing_pane_presenter.hpp"
#include "velkor/foundation_testing/qml_click.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Studio_Routing_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Studio_RoutingPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Studio_PalettePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Studio_MixerPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

namespace velkor::studio::routing_testing {
namespace {

namespace R = StudioNodeRefs;
using namespace route_cmd;

void routing_pane_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

QQuickItem* pane_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = pane_item_named(child, name)) return found;
    return nullptr;
}

QObject* pane_object_named(QObject* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->children())
        if (auto* found = pane_object_named(child, name)) return found;
    if (auto* item = qobject_cast<QQuickItem*>(from))
        for (auto* child : item->childItems())
            if (auto* found = pane_object_named(child, name)) return found;
    return nullptr;
}

const QByteArray kPaneQml = R"(
import QtQuick
import Velkor.Studio.Routing
import Velkor.Studio.Routing.View
Item {
    required property StudioRoutingController routing
    width: 900; height: 640
    StudioRoutingPane { objectName: "pane"; anchors.fill: parent; controller: parent.routing }
}
)";

class RoutingPaneQml : public RoutingFixture {
  protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        if (HasFatalFailure()) return;
        previous = qInstallMessageHandler(routing_pane_trap);
        view = std::make_unique<QQuickView>();
        view->resize(900, 640);
    }
    void TearDown() override {
        // The view deletes its root item after its scene graph has let go of
        // the painted items' textures.
        root = nullptr;
        if (view) {
            view->hide();
            view->releaseResources();
            paint();
        }
        view.reset();
        qInstallMessageHandler(previous);
        RoutingFixture::TearDown();
    }
    bool load() {
        QQmlComponent component(view->engine());
        component.setData(kPaneQml, QUrl::fromLocalFile(QString::fromStdString(
                                        (dir.path() / "routing_pane_test.qml").string())));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"routing", QVariant::fromValue<QObject*>(controller.get())}}));
        if (!root) return false;
        view->setContent(QUrl(), nullptr, root);
        view->show();
        paint();
        return true;
    }
    void paint() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    QQuickItem* find(const QString& name) { return pane_item_named(root, name); }
    QString text(const QString& name) {
        auto* item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    bool shown(const QString& name) {
        auto* item = find(name);
        return item && item->isVisible();
    }
    void click(const QString& name, QPointF at = {-1, -1}) {
        auto* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        velkor::foundation_testing::click_where_shown(
            view.get(), item, at.x() < 0 ? std::nullopt : std::optional(at));
        paint();
    }
    // Closes a menu and waits (bounded) until its exit transition is over.
    void closeMenu(QObject* menu) {
        QMetaObject::invokeMethod(menu, "close");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 60000));
        paint();
    }
    // The texts and enabled states of an open menu's items, in order.
    std::vector<std::pair<QString, bool>> menuItems(QObject* menu) {
        std::vector<std::pair<QString, bool>> out;
        const int n = menu->property("count").toInt();
        for (int i = 0; i < n; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item),
                                      Q_ARG(int, i));
            if (!item) continue;
            out.emplace_back(item->property("text").toString(), item->property("enabled").toBool());
        }
        return out;
    }

    QtMessageHandler previous = nullptr;
    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;
};

TEST_F(RoutingPaneQml, OnlyMasterDrawsWithoutWarnings) {
    reloadNow();
    ASSERT_TRUE(load());
    EXPECT_EQ(text("focusName"), "Master");
    EXPECT_TRUE(shown("host.master"));
    EXPECT_FALSE(shown("removeNode"));
    EXPECT_FALSE(shown("busFaderRow"));
    EXPECT_FALSE(shown("connectButton"));
    EXPECT_FALSE(shown("routingWarning"));
    EXPECT_FALSE(shown("routingRefusal"));
    EXPECT_EQ(text("outputsEmpty"), "Master is the end of the chain.");
    EXPECT_EQ(text("emptyPrompt"), "No effects on Master yet. Pick one:");
    EXPECT_FALSE(shown("fxEditor"));
    EXPECT_FALSE(shown("hostCount"));
    // The add buttons reach the engine.
    click("add.bus");
    settle();
    paint();
    ASSERT_EQ(c().state().nodes.size(), 1u);
    EXPECT_EQ(c().state().nodes[0].name, "Bus 1");
    EXPECT_TRUE(shown("host.bus." + QString::fromStdString(c().state().nodes[0].id)));
}

TEST_F(RoutingPaneQml, ABusWithAChainAndSends) {
    addTrack("t1", "Vox");
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Drum Bus"});
    directRoute(NodeAdd{"b2", StudioRouteNodeKind::bus, "Verb"});
    directRoute(NodeSet{"b1", -3.5});
    for (auto [id, kind] :
         std::vector<std::pair<std::string, StudioFxKind>>{{"eq", StudioFxKind::eq},
                                                           {"glue", StudioFxKind::compressor},
                                                           {"sat", StudioFxKind::saturator},
                                                           {"verb", StudioFxKind::reverb},
                                                           {"lim", StudioFxKind::limiter}})
        directRoute(FxAdd{R::bus("b1"), id, kind});
    directRoute(FxParamSet{R::bus("b1"), "sat", "bypass", 1});
    directRoute(FxParamSet{R::bus("b1"), "glue", "threshold", -24});
    directRoute(SidechainSet{R::bus("b1"), "glue", R::track("t1")});
    directRoute(Connect{"e1", R::bus("b1"), R::bus("b2"), 0.5, StudioTap::pre});
    directRoute(Connect{"e2", R::bus("b1"), R::master(), 1, StudioTap::post});
    reloadNow();
    ASSERT_TRUE(load());
    click("host.bus.b1");
    c().setSelectedFxID("glue");
    paint();
    EXPECT_EQ(text("focusName"), "Drum Bus");
    EXPECT_TRUE(shown("removeNode"));
    EXPECT_TRUE(shown("busFaderRow"));
    EXPECT_TRUE(shown("connectButton"));
    EXPECT_TRUE(shown("fxEditor"));
    EXPECT_EQ(text("fxTitle"), "COMPRESSOR");
    EXPECT_EQ(text("fxKey"), "KEY: Vox");
    EXPECT_TRUE(shown("send.e1"));
    EXPECT_TRUE(shown("send.e2"));
    EXPECT_FALSE(shown("outputsEmpty"));
    auto* canvas = find("chainCanvas");
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->property("count").toInt(), 5);
    EXPECT_EQ(canvas->property("accessibleLabel").toString(),
              "Effect chain on Drum Bus, 5 effects");

    // The tap toggle of the PRE send sends post; its help has the fallback text.
    auto* tapHelp = find("sendTapHelp");
    ASSERT_TRUE(tapHelp);
    EXPECT_TRUE(tapHelp->property("tooltip").toString().contains("Right now: Pre-fader"));
    click("sendTap");
    settle();
    paint();
    EXPECT_EQ(engineGraph()->edges[0].tap, StudioTap::post);

    // Qt 6.4's scene graph keeps the textures of an opened menu's item images
    // past the view's end; the leak checker does not count what the menus
    // allocate from here on (the rest of the test stays checked).
#ifdef ROUTING_PANE_LSAN
    __lsan::ScopedDisabler menusAllocateUnchecked;
#endif
    // The connect menu, built when opened.
    QObject* menu = pane_object_named(root, "connectMenu");
    ASSERT_TRUE(menu);
    click("connectButton");
    const auto items = menuItems(menu);
    ASSERT_EQ(items.size(), 5u);  // Master, Verb, Vox, divider, Master
    EXPECT_EQ(items[0].first, "Master");
    EXPECT_TRUE(items[1].first.startsWith("Verb"));
    // Vox keys the bus's compressor: a connection to it would close a loop.
    EXPECT_TRUE(items[2].first.startsWith(u"Vox \u2014 ")) << items[2].first.toStdString();
    EXPECT_FALSE(items[2].second);
    EXPECT_TRUE(items[0].second);
    EXPECT_EQ(items[4].first, "Master");
    closeMenu(menu);

    // The key menu: Internal, a divider, then every host with its reason.
    QObject* keyMenu = pane_object_named(root, "fxKeyMenu");
    ASSERT_TRUE(keyMenu);
    click("fxKey");
    const auto keys = menuItems(keyMenu);
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].first, "Internal (its own input)");
    EXPECT_EQ(keys[2].first, "Master \u2014 Master is the mix bus and can never be a key source.");
    EXPECT_FALSE(keys[2].second);
    EXPECT_TRUE(keys[3].first.startsWith(u"Drum Bus \u2014 "));
    // The bus sends to Verb, so Verb keying it would close a loop.
    EXPECT_TRUE(keys[4].first.startsWith(u"Verb \u2014 That key would make a loop: "))
        << keys[4].first.toStdString();
    EXPECT_FALSE(keys[4].second);
    EXPECT_TRUE(keys[5].second);  // Vox, the current key, is not marked
    closeMenu(keyMenu);
    // Opened again, it is built again, not added to.
    click("fxKey");
    EXPECT_EQ(menuItems(keyMenu).size(), 6u);
    closeMenu(keyMenu);

    // The add menu lists the nine kinds; choosing one adds it to the focus.
    QObject* addMenu = pane_object_named(root, "chainAddMenu");
    ASSERT_TRUE(addMenu);
    // Its items are made on the first opening, not with the pane.
    EXPECT_EQ(addMenu->property("count").toInt(), 0);
    click("chainAdd");
    const auto kinds = menuItems(addMenu);
    ASSERT_EQ(kinds.size(), 9u);
    EXPECT_EQ(kinds[0].first, "EQ");
    EXPECT_EQ(kinds[8].first, "Limiter");
    closeMenu(addMenu);
    // Opened again, the same nine.
    click("chainAdd");
    EXPECT_EQ(menuItems(addMenu).size(), 9u);
    closeMenu(addMenu);

    if (const char* shot = std::getenv("VELKOR_ROUTING_SHOT")) {
        c().setSelectedFxID("glue");
        paint();
        QImage img = view->grabWindow();
        EXPECT_TRUE(img.save(QString::fromLocal8Bit(shot)));
    }
}

TEST_F(RoutingPaneQml, AnUnreadGraphWarnsAndARefusalShowsOnOneLine) {
    ASSERT_TRUE(load());
    EXPECT_TRUE(shown("routingWarning"));
    reloadNow();
    paint();
    EXPECT_FALSE(shown("routingWarning"));
    c().setLastRefusal(std::string(300, 'x') + ".");
    paint();
    auto* refusal = find("routingRefusal");
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_LE(refusal->width(), 900);
    EXPECT_LT(refusal->height(), 20);  // one line
    EXPECT_EQ(refusal->property("elide").toInt(), Qt::ElideMiddle);
}

}  // namespace
}  // namespace velkor::studio::routing_testing
