// The toolbar in the studio root view offscreen on the real engine, driven
// by the mouse: every QML warning fails the test.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "transport_fixture.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/window/root_presenter.hpp"
#include "window_fixture.hpp"

namespace velkor::studio {
namespace {

void toolbar_view_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Through the visual tree: menus and repeaters keep their items off the QObject tree.
QQuickItem* toolbar_view_item(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = toolbar_view_item(child, name)) return found;
    return nullptr;
}

class StudioToolbarView : public ::testing::Test {
  protected:
    void SetUp() override { qInstallMessageHandler(toolbar_view_trap); }
    void TearDown() override {
        view.reset();
        presenter.reset();
        qInstallMessageHandler(nullptr);
    }
    void load() {
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "velkor-toolbar-no-server", 1);
        engine_client::StudioPaths paths;
        paths.arguments = {"velkor", "--studio-project",
                           dir.filePath("Studio.vstudio").toStdString()};
        paths.temporary = dir.path().toStdString();
        paths.music = dir.path().toStdString();
        StudioRootSeams s;
        s.choice = engine_client::StudioEngineFactory::makeDefault(paths);
        s.scheduler = &scheduler;
        s.saver = saver.get();
        s.paneSizes = sizes.get();
        s.defaults = defaults.get();
        s.toasts = toasts.get();
        s.recovery = &recovery;
        s.silentPreview = &silent;
        s.arguments = QStringList{"velkor"};
        presenter = std::make_unique<StudioRootPresenter>(std::move(s));
        coordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath("qrc:/qt-project.org/imports");
        view->setInitialProperties({{"coordinator", QVariant::fromValue(&coordinator)},
                                    {"presenter", QVariant::fromValue(presenter.get())}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Wide enough that nothing of the top row folds.
        view->resize(2400, 900);
        view->setSource(
            QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Window/StudioRootView.qml"));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(turn([&] { return presenter->model().snapshot().has_value(); }));
    }
    template <class P>
    bool turn(P done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60000) {
            QTest::qWait(2);
            scheduler.advance(0.01);
        }
        return done();
    }
    QQuickItem* item(const char* name) {
        return toolbar_view_item(view->rootObject(), QString::fromLatin1(name));
    }
    void click(QQuickItem* i) {
        ASSERT_NE(i, nullptr);
        velkor::foundation_testing::click_where_shown(view.get(), i);
    }

    QTemporaryDir dir;
    testing::ScratchSettings scratch;
    std::unique_ptr<foundation::SettingsDefaults> defaults = scratch.open();
    foundation::VirtualScheduler scheduler;
    std::unique_ptr<foundation::ToastManager> toasts = std::make_unique<foundation::ToastManager>(
        [n = std::make_shared<uint32_t>(0)] {
            engine_client::Uuid u;
            const uint32_t v = ++*n;
            u.bytes[13] = 0x7B;
            u.bytes[15] = static_cast<uint8_t>(v);
            u.bytes[14] = static_cast<uint8_t>(v >> 8);
            return u;
        },
        &scheduler);
    std::unique_ptr<StudioPaneSizes> sizes = std::make_unique<StudioPaneSizes>(defaults.get());
    std::unique_ptr<StudioProjectSaver> saver = std::make_unique<StudioProjectSaver>(&scheduler);
    StudioProjectRecoveryReporter recovery;
    StudioSilentPreviewReporter silent;
    handoff::StudioCoordinator coordinator{QStringList{}};
    std::unique_ptr<StudioRootPresenter> presenter;
    std::unique_ptr<QQuickView> view;
};

TEST_F(StudioToolbarView, ClicksReachTheStudioAndEveryPopupOpensAndCloses) {
    load();
    auto& model = presenter->model();
    // Play, and the face follows the snapshot.
    click(item("playPause"));
    ASSERT_TRUE(turn([&] { return model.snapshot()->transport.isPlaying; }));
    QQuickItem* play = item("playPause");
    EXPECT_TRUE(turn([&] { return play->property("face").toMap()["help"] == "transport.pause"; }));
    click(item("stop"));
    ASSERT_TRUE(turn([&] { return !model.snapshot()->transport.isPlaying; }));

    // The pane switches flip the panes.
    const bool browserCollapsed = model.browserCollapsed();
    click(item("toolbar.browser"));
    EXPECT_NE(model.browserCollapsed(), browserCollapsed);
    click(item("toolbar.routing"));
    EXPECT_TRUE(model.routingShown());

    // Export only asks for the sheet; the sheet is the root view's.
    click(item("export"));
    EXPECT_TRUE(model.exportSheetShown());
    model.setExportSheetShown(false);

    // The generate popover opens under its button and Escape closes it.
    click(item("generate"));
    auto* popover = view->rootObject()->findChild<QObject*>("generatePopover");
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(turn([&] { return popover->property("opened").toBool(); }));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(turn([&] { return !popover->property("visible").toBool(); }));

    // The menus open and close; the studio's keys wait meanwhile.
    for (const char* button : {"toolbar.import", "toolbar.instrument", "clickLevel"}) {
        SCOPED_TRACE(button);
        click(item(button));
        QQuickItem* b = item(button);
        auto menus = b->findChildren<QObject*>();
        QObject* menu = nullptr;
        for (auto* o : menus)
            if (o->objectName().endsWith("Menu")) menu = o;
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(turn([&] { return menu->property("opened").toBool(); }));
        QTest::keyClick(view.get(), Qt::Key_Escape);
        EXPECT_TRUE(turn([&] { return !menu->property("visible").toBool(); }));
    }
    // The volume track: a click at its middle sends -24 dB.
    QQuickItem* track = item("volumeTrack");
    ASSERT_NE(track, nullptr);
    const QPoint mid = track->mapToScene(QPointF(36, 7)).toPoint();
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, mid);
    EXPECT_TRUE(turn([&] { return std::abs(model.snapshot()->master.volumeDB + 24) < 0.05; }));
    EXPECT_EQ(item("volumeText")->property("text").toString(), QStringLiteral("-24.0 dB"));
}

// At each laptop and desktop width, with every pane shown: the row's controls
// lie side by side inside the window, and what folded is in the overflow menu.
TEST_F(StudioToolbarView, EveryControlOfTheRowFitsAtEachScreenWidth) {
    load();
    presenter->model().setRoutingShown(true);
    presenter->model().setMixerCollapsed(false);
    presenter->pianoRoll()->setShown(true);
    presenter->keyboard()->setShown(true);
    const char* controls[] = {"toolbar.browser",
                              "returnToStart",
                              "rewind",
                              "playPause",
                              "forward",
                              "stop",
                              "record",
                              "metronome",
                              "clickLevel",
                              "loop",
                              "position",
                              "tempo",
                              "key",
                              "timeSignature",
                              "snap",
                              "follow",
                              "masterVolume",
                              "meters",
                              "saveIndicator",
                              "engineChip",
                              "export",
                              "generate",
                              "toolbar.overflow",
                              "toolbar.import",
                              "toolbar.instrument",
                              "toolbar.pianoRoll",
                              "toolbar.routing",
                              "toolbar.keys",
                              "toolbar.inspector",
                              "toolbar.help"};
    QQuickItem* toolbar = item("studioToolbar");
    ASSERT_NE(toolbar, nullptr);
    QStringList seenFolded;
    for (int width : {1280, 1366, 1440, 1920}) {
        SCOPED_TRACE(width);
        view->resize(width, 800);
        ASSERT_TRUE(turn([&] { return toolbar->width() == width; }));
        QCoreApplication::processEvents();
        const QStringList folded = toolbar->property("folded").toStringList();
        seenFolded += folded;
        std::vector<std::pair<std::string, QRectF>> shown;
        for (const char* name : controls) {
            QQuickItem* i = item(name);
            ASSERT_NE(i, nullptr) << name;
            if (!i->isVisible()) continue;
            // Never squeezed below its natural width: a squeezed row draws its
            // children over the next control (the engine chip's title over its text).
            // (The snap box has its own fixed width and elides inside it.)
            if (std::string_view(name) != "snap")
                EXPECT_GE(i->width() + 0.5, i->implicitWidth()) << name;
            shown.emplace_back(name, i->mapRectToScene(QRectF(0, 0, i->width(), i->height())));
        }
        for (const auto& [name, r] : shown) {
            EXPECT_GT(r.width(), 0) << name;
            EXPECT_GE(r.left(), 0) << name;
            EXPECT_LE(r.right(), width) << name;
        }
        for (size_t a = 0; a < shown.size(); ++a)
            for (size_t b = a + 1; b < shown.size(); ++b) {
                const QRectF both = shown[a].second.intersected(shown[b].second);
                EXPECT_FALSE(both.width() > 0 && both.height() > 0)
                    << shown[a].first << " overlaps " << shown[b].first;
            }
        // Export and the transport never fold; the overflow button shows exactly
        // when something folded, and every group is either shown or folded.
        EXPECT_TRUE(item("export")->isVisible());
        EXPECT_TRUE(item("playPause")->isVisible());
        EXPECT_EQ(item("toolbar.overflow")->isVisible(), !folded.isEmpty());
        EXPECT_EQ(item("generate")->isVisible(), !folded.contains("generate"));
        EXPECT_EQ(item("engineChip")->isVisible(), !folded.contains("engine"));
        EXPECT_EQ(item("toolbar.import")->isVisible(), !folded.contains("trackMenus"));
        EXPECT_EQ(item("toolbar.keys")->isVisible(), !folded.contains("panes"));
    }
    // The engine chip's title and text side by side, apart.
    QQuickItem* chipText = item("engineChipText");
    ASSERT_NE(chipText, nullptr);
    EXPECT_GE(chipText->x(), 4);
    // The laptop widths fold something, so the checks above saw the overflow at work.
    EXPECT_FALSE(seenFolded.isEmpty());
}

// What folds is in the overflow menu and acts as the row's own control does.
TEST_F(StudioToolbarView, TheOverflowMenuHoldsTheFoldedActions) {
    load();
    view->resize(1000, 800);
    QQuickItem* toolbar = item("studioToolbar");
    ASSERT_TRUE(turn([&] { return toolbar->width() == 1000; }));
    const QStringList folded = toolbar->property("folded").toStringList();
    ASSERT_TRUE(folded.contains("panes")) << folded.join(",").toStdString();
    click(item("toolbar.overflow"));
    QObject* menu = toolbar->findChild<QObject*>("overflowMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(turn([&] { return menu->property("opened").toBool(); }));
    // The entries that show are exactly the folded groups' ones.
    QStringList entries;
    QQuickItem* routingEntry = nullptr;
    auto* list = qobject_cast<QQuickItem*>(menu->property("contentItem").value<QObject*>());
    ASSERT_NE(list, nullptr);
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* i) {
        const QString text = i->property("text").toString();
        if (i->inherits("QQuickMenuItem") && i->isVisible()) {
            entries << text;
            if (text == QStringLiteral("Show routing and effects")) routingEntry = i;
        }
        for (auto* c : i->childItems())
            collect(c);
    };
    collect(list);
    EXPECT_TRUE(entries.contains("Generate")) << entries.join(" | ").toStdString();
    EXPECT_TRUE(entries.contains("Show piano roll"));
    ASSERT_NE(routingEntry, nullptr) << entries.join(" | ").toStdString();
    EXPECT_FALSE(presenter->model().routingShown());
    QMetaObject::invokeMethod(routingEntry, "triggered");
    EXPECT_TRUE(turn([&] { return presenter->model().routingShown(); }));
    EXPECT_TRUE(turn([&] { return !menu->property("visible").toBool(); }));
}

// The studio is built at launch and its toolbar menus are made only when they
// first open, once; the studio's keys work before any of them opened and wait
// while one is open.
TEST_F(StudioToolbarView, MenusAreMadeOnTheirFirstOpeningAndKeysWorkBeforeAny) {
    // No first-run card holding the keys.
    defaults->setValue("studio.coachMarksSeen.v2", true);
    load();
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QQuickItem* toolbar = item("studioToolbar");
    ASSERT_NE(toolbar, nullptr);
    QObject* keys = toolbar->property("keys").value<QObject*>();
    ASSERT_NE(keys, nullptr);
    struct Case {
        const char* button;
        const char* menu;
    };
    const Case cases[] = {{"toolbar.import", "importMenu"},
                          {"toolbar.instrument", "instrumentMenu"},
                          {"clickLevel", "clickMenu"},
                          {"toolbar.overflow", "overflowMenu"}};
    for (const Case& c : cases)
        EXPECT_EQ(toolbar->findChild<QObject*>(c.menu), nullptr) << c.menu << " made at start";

    // A studio key before any menu ever opened.
    auto& model = presenter->model();
    ASSERT_TRUE(keys->property("keysLive").toBool());
    ASSERT_FALSE(model.paletteShown());
    QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(turn([&] { return model.paletteShown(); }));
    QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(turn([&] { return !model.paletteShown(); }));
    for (const Case& c : cases)
        EXPECT_EQ(toolbar->findChild<QObject*>(c.menu), nullptr) << c.menu << " made by a key";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        // The overflow button shows only while something folds.
        if (std::string_view(c.button) == "toolbar.overflow") {
            view->resize(1000, 800);
            ASSERT_TRUE(turn([&] { return item(c.button)->isVisible(); }));
        }
        QObject* first = nullptr;
        for (int round = 0; round < 2; ++round) {
            click(item(c.button));
            QObject* menu = toolbar->findChild<QObject*>(c.menu);
            ASSERT_NE(menu, nullptr);
            if (round == 0) first = menu;
            EXPECT_EQ(menu, first) << "made again";
            ASSERT_TRUE(turn([&] { return menu->property("opened").toBool(); }));
            EXPECT_TRUE(keys->property("overlayOpen").toBool());
            QTest::keyClick(view.get(), Qt::Key_Escape);
            EXPECT_TRUE(turn([&] { return !menu->property("visible").toBool(); }));
            EXPECT_TRUE(turn([&] { return !keys->property("overlayOpen").toBool(); }));
        }
    }
    QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(turn([&] { return model.paletteShown(); }));
}

}  // namespace
}  // namespace velkor::studio
