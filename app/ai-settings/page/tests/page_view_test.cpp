// The page offscreen over the real store and bridge; every QML warning is a
// failure. Clicks are real mouse events delivered to the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "page_rig.hpp"
#include "velkor/shell/update_checker.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace ai_settings_page_test {
namespace {

// Depth-first search that includes the start item. The first match wins, so when two items share
// an objectName the later one in tree order is not reached. A null start gives null.
QQuickItem* item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = item_named(child, name)) return found;
    return nullptr;
}

// The titles a section shows, in the order of the page's column.
QStringList texts_below(QQuickItem* from) {
    QStringList out;
    if (!from) return out;
    const QVariant t = from->property("text");
    // Buttons and other controls also have a "text" property, so the class check keeps only real
    // Text items. A parent's text comes before that of its children, which gives the order the
    // section tests compare.
    if (t.isValid() && from->inherits("QQuickText")) out << t.toString();
    for (auto* child : from->childItems())
        out << texts_below(child);
    return out;
}

// One page in a real window per test. load() builds the rig, then the update checker, then the QML
// host that refers to both, and TearDown() takes them apart in the opposite order. After load(),
// `p` is the page's own presenter, which belongs to the page and must not be used once `root` is
// deleted.
struct PageView : ::testing::Test {
    std::unique_ptr<PageRig> rig;
    foundation::SettingsDefaults updateDefaults{QDir::tempPath() + "/ai_settings_page_updates.ini"};
    std::unique_ptr<velkor::shell::UpdateChecker> updates;
    QQuickView view;
    QQuickItem* root = nullptr;
    LLMSettingsPresenter* p = nullptr;

    void SetUp() override {
        // Written before load() constructs the checker on these defaults, so the setting is
        // already in place when the checker first sees them.
        updateDefaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    }
    void TearDown() override {
        view.hide();
        // The host item holds the rig's settings and bridge and the update checker as properties,
        // so it has to go before any of them.
        delete root;
        root = nullptr;
        // deleteLater() only queues a deletion. Flushing the queue here destroys such objects
        // while the checker and the rig they may refer to still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The checker keeps pointers to the rig's clock and to updateDefaults, so it is released
        // before the rig.
        updates.reset();
        rig.reset();
    }
    void load(const std::string& scenario, int width = 1000, int height = 860) {
        rig = std::make_unique<PageRig>(scenario);
        velkor::shell::UpdateCheckerSeams seams;
        seams.defaults = &updateDefaults;
        // The checker shares the rig's clock, so its timers move only when a test advances that
        // clock.
        seams.scheduler = &rig->clock;
        seams.print = [](const std::string&) {};
        updates = std::make_unique<velkor::shell::UpdateChecker>(seams);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(width, height);
        QQmlComponent c(view.engine());
        // The component is compiled from text, with a file URL that gives it a base for relative
        // names and for warnings. The host's three properties are `required`, so creation fails
        // unless each one is passed in at the start.
        c.setData(R"(
import QtQuick
import Velkor.AiSettings
import Velkor.Shell.Core
Item {
    id: host
    required property QtObject llm
    required property QtObject bridge
    required property UpdateChecker updates
    LLMSettingsView {
        objectName: "page"
        anchors.fill: parent
        settings: host.llm
        backend: host.bridge
        updateChecker: host.updates
    }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/ai_settings_page_view_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
            {{"llm", QVariant::fromValue<QObject*>(rig->settings.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig->bridge.get())},
             {"updates", QVariant::fromValue<QObject*>(updates.get())}}));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        // The item is already built, so the view gets it directly with an empty URL and no
        // component. With SizeRootObjectToView the host, and the page anchored to it, then take
        // the window's size, 1000 by 860 unless the test says otherwise.
        view.setContent(QUrl(), nullptr, root);
        view.show();
        // Until the window is exposed it may not render, and both grabWindow() and the mouse
        // events depend on a live window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The page creates its presenter itself, so it can be fetched only after the QML tree
        // exists.
        p = at("page")->property("presenter").value<LLMSettingsPresenter*>();
        ASSERT_TRUE(p);
        // The page's own presenter runs its restart delays on the rig's clock.
        p->setScheduler(&rig->clock);
        settle();
    }
    // Brings the page to rest. One round of events can queue another, for example a changed
    // binding that asks for a new layout, hence three passes. grabWindow() renders a frame, which
    // makes pending layout happen now so that sizes and positions read afterwards are current. It
    // is left out while the window is hidden.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (view.isVisible()) view.grabWindow();
        }
    }
    QQuickItem* at(const QString& name) { return item_named(view.contentItem(), name); }
    // Scrolls the page until `item` is in view, then clicks its centre.
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        auto* page = at("page");
        // The page's contentItem is the flickable, and the flickable's own contentItem is the
        // moving content. Mapping into the latter gives a position that does not depend on how far
        // the page is scrolled at the moment.
        auto* flick = page->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(flick);
        const QPointF inContent = item->mapToItem(flick->property("contentItem").value<QQuickItem*>(),
                                                  QPointF(0, 0));
        // Leaves 100 pixels above the item: one at 900 scrolls the page to 800, while one at 40
        // would give -60 and is held at 0.
        flick->setProperty("contentY", std::max(0.0, inContent.y() - 100));
        // The scroll must take effect before the centre is mapped below, or the click would land
        // where the item used to be.
        settle();
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, c.toPoint());
        settle();
    }
    QColor colorOf(const QString& name) { return at(name)->property("color").value<QColor>(); }
};

TEST_F(PageView, EverySectionStandsInItsOrder) {
    load("");
    // The header's parent is taken as the column, so the test needs no name for the column itself.
    // childItems() lists hidden children too, which is why systemInfoRow and testResultBox are
    // expected here although they are not visible yet.
    auto* column = at("header")->parentItem();
    QStringList names;
    for (auto* child : column->childItems())
        names << child->objectName();
    const QStringList expected = {
        "header", "systemInfoRow", "divider3", "GenerationEngineSection", "McpIntegrationCard",
        "divider6", "AceStepLanguageModelsSection", "divider8", "MlxModelsSection", "divider10",
        "PrimaryModelSection", "divider12", "ParameterExtractionSection", "divider14",
        "FallbackModelSection", "divider16", "AdvancedSettingsGroup", "divider18",
        "behaviorSettings", "divider20", "actionRow", "testResultBox", "divider23",
        "AccountSection", "divider25", "PublishingServerSection", "divider27", "updateSettings"};
    EXPECT_EQ(names, expected);
    // The whole list is compared, so an extra text in either placeholder section fails the test as
    // well.
    EXPECT_EQ(texts_below(at("MlxModelsSection")),
              QStringList({"MLX Models (this computer)", "Not built yet."}));
    EXPECT_EQ(texts_below(at("McpIntegrationCard")),
              QStringList({"MCP Integration", "Not built yet."}));
    EXPECT_TRUE(texts_below(at("updateSettings")).contains("Software Updates"));
}

TEST_F(PageView, ADownBackEndShowsARedDotAndNoSystemRowUntilTheNextShowing) {
    // 9.96 is chosen to sit just under 10: the text rounds it to "10.0GB Free", yet the colour
    // must still be the warning one. This shows that the colour goes by the raw number and not by
    // the rounded text.
    load(R"(on get_system_info result {"total_ram_gb":16.0,"available_disk_gb":9.96,"cpu_architecture":"x86_64"})");
    EXPECT_EQ(colorOf("backendDot"), QColor(velkor::theme::studio_token("bad")));
    EXPECT_EQ(at("backendStatus")->property("text").toString(), "Backend Disconnected");
    EXPECT_FALSE(at("systemInfoRow")->isVisible());
    EXPECT_FALSE(at("testResultBox")->isVisible());

    rig->connect();
    settle();
    EXPECT_EQ(colorOf("backendDot"), QColor(velkor::theme::studio_token("good")));
    EXPECT_EQ(at("backendStatus")->property("text").toString(), "Backend Connected");
    // Connecting turns the dot at once but does not bring up the row; that takes another showing
    // of the page.
    EXPECT_FALSE(at("systemInfoRow")->isVisible());

    // Hiding and showing the page makes it appear again without a reload. The answer comes back
    // asynchronously, so the row is waited for.
    at("page")->setVisible(false);
    at("page")->setVisible(true);
    ASSERT_TRUE(wait_until([&] { return at("systemInfoRow")->isVisible(); }));
    EXPECT_EQ(at("memoryText")->property("text").toString(), "16.0GB RAM");
    EXPECT_EQ(at("diskText")->property("text").toString(), "10.0GB Free");
    EXPECT_EQ(colorOf("diskText"), QColor(velkor::theme::studio_token("bad")));
    EXPECT_EQ(colorOf("memoryText"), QColor(velkor::theme::studio_token("dim")));
    EXPECT_EQ(at("cpuText")->property("text").toString(), "x86_64");
}

TEST_F(PageView, TenGigabytesFreeIsShownInTheSecondaryColour) {
    // The other side of the limit. Exactly 10.0 prints the same text as 9.96 in the test above but
    // counts as enough, so the low-space bound is exclusive.
    load(R"(on get_system_info result {"total_ram_gb":8,"available_disk_gb":10.0,"cpu_architecture":"arm64"})");
    rig->connect();
    p->onAppear();
    ASSERT_TRUE(wait_until([&] { return at("systemInfoRow")->isVisible(); }));
    EXPECT_EQ(at("diskText")->property("text").toString(), "10.0GB Free");
    EXPECT_EQ(colorOf("diskText"), QColor(velkor::theme::studio_token("dim")));
}

TEST_F(PageView, TestConnectionAndRestartWriteTheResultBox) {
    // The "hold" line keeps the scripted answer back, so the button's "Testing..." state can be
    // observed before the reply ends it.
    load(R"(on list_llm_providers result {"available":["mlx_local","openrouter","ollama"],"current":"mlx_local"}
on list_llm_providers hold
)");
    rig->connect();
    auto* test = at("testConnection");
    ASSERT_TRUE(test->isEnabled());
    click(test);
    EXPECT_EQ(test->property("text").toString(), "Testing...");
    EXPECT_FALSE(test->isEnabled());
    EXPECT_TRUE(at("testSpinner")->isVisible());
    EXPECT_FALSE(at("testSymbol")->isVisible());
    // The request has to have arrived before release() lets the answer go, so that the reply
    // belongs to this click.
    ASSERT_TRUE(rig->requestsRead(1));
    rig->release();
    ASSERT_TRUE(wait_until([&] { return at("testResultBox")->isVisible(); }));
    settle();
    EXPECT_EQ(at("testResultLineText")->property("text").toString(),
              "✓ Connected! Using mlx_local with 3 provider(s) available");
    EXPECT_EQ(at("testResultLineIcon")->property("symbol").toString(), "checkmark.circle.fill");
    EXPECT_EQ(test->property("text").toString(), "Test Connection");
    EXPECT_TRUE(test->isEnabled());

    click(at("restartBackend"));
    EXPECT_EQ(at("testResultLineText")->property("text").toString(), "Restarting backend...");
    // While the restart runs, the line has no leading check mark and carries the cross in the bad
    // colour, unlike the successful result checked above.
    EXPECT_EQ(at("testResultLineIcon")->property("symbol").toString(), "xmark.circle.fill");
    EXPECT_EQ(at("testResultLineIcon")->property("color").value<QColor>(),
              QColor(velkor::theme::studio_token("bad")));
    // The restart delays run on the rig's clock, so time is moved by hand: 1.0 s, then a wait for
    // the second run of the back end, then 0.5 s, after which the success line is due. The wait
    // sits between the steps because a process start is real work that the clock does not cover.
    rig->clock.advance(1.0);
    rig->waitForRun(2);
    rig->clock.advance(0.5);
    settle();
    EXPECT_EQ(at("testResultLineText")->property("text").toString(),
              QString("✓ Backend restarted successfully: ") + kRunning);
}

TEST_F(PageView, ACloudProviderWithoutKeyDisablesTheTestUntilAKeyIsTyped) {
    load("");
    rig->settings->setPrimaryProvider(LLMProvider::openrouter);
    rig->settings->setPrimaryAPIKey("");
    // With the fallback cleared, the primary's missing key alone decides whether the test button
    // is enabled.
    rig->settings->setFallbackProvider(std::nullopt);
    settle();
    EXPECT_FALSE(at("testConnection")->isEnabled());
    rig->settings->setPrimaryAPIKey("sk-typed");
    settle();
    EXPECT_TRUE(at("testConnection")->isEnabled());
}

TEST_F(PageView, TheSwitchFlipsTheModeLineAndSaveShowsTheAlert) {
    load("");
    auto* sw = at("autoGenerationSwitch");
    EXPECT_EQ(at("modeText")->property("text").toString(),
              "Manual Mode: You control when to generate (Recommended)");
    click(sw);
    EXPECT_TRUE(rig->settings->allowAutoGeneration());
    EXPECT_TRUE(sw->property("checked").toBool());
    EXPECT_EQ(at("modeSymbol")->property("symbol").toString(), "bolt.fill");
    EXPECT_EQ(at("modeText")->property("text").toString(),
              "Automatic Mode: Vantorel generates music when appropriate");
    // Save has not been clicked yet, so this shows that flipping the switch reaches the disk by
    // itself.
    EXPECT_TRUE(rig->onDisk()->boolValue("velkor_allow_auto_generation"));
    // The store changed elsewhere: the switch follows it.
    rig->settings->setAllowAutoGeneration(false);
    settle();
    // The check comes after a real click, so it covers a switch the user has already toggled and
    // not just its first binding.
    EXPECT_FALSE(sw->property("checked").toBool());

    click(at("saveSettings"));
    // A popup is a QObject and not an item in the visual tree, so it is found through the object
    // tree instead of at().
    auto* alert = root->findChild<QObject*>("saveAlert");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(p->showingSaveAlert());
    // "opened" becomes true only when the opening transition has ended. Waiting for it means the
    // button is at its final place when it is clicked.
    ASSERT_TRUE(wait_until([&] { return alert->property("opened").toBool(); }));
    settle();
    EXPECT_EQ(alert->property("title").toString(), "Settings Saved");
    auto* body = alert->property("contentItem").value<QQuickItem*>();
    EXPECT_TRUE(texts_below(body)
                    .contains("Your LLM settings have been saved. Click 'Restart Backend' to "
                              "apply changes, then 'Test Connection' to verify."));
    auto* footer = alert->property("footer").value<QQuickItem*>();
    ASSERT_TRUE(footer);
    QQuickItem* ok = nullptr;
    // The OK button is searched for by its text. A std::function is used because a plain lambda
    // cannot refer to itself by name in order to recurse.
    std::function<void(QQuickItem*)> find = [&](QQuickItem* i) {
        if (i->inherits("QQuickAbstractButton") && i->property("text").toString() == "OK") ok = i;
        for (auto* c : i->childItems())
            find(c);
    };
    find(footer);
    ASSERT_TRUE(ok);
    const QPointF c = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2));
    // Sent straight to the window, because click() would first scroll the page beneath the alert.
    QTest::mouseClick(&view, Qt::LeftButton, {}, c.toPoint());
    // The presenter's flag has to be cleared when the alert closes; if it stayed set, a later save
    // would not change it and could not raise the alert again.
    ASSERT_TRUE(wait_until([&] { return !p->showingSaveAlert(); }));
    EXPECT_FALSE(alert->property("visible").toBool());
}

}  // namespace
}  // namespace ai_settings_page_test

namespace ai_settings_page_test {
namespace {

// The "Advanced" group: the disclosure follows the stored open state, the
// editors and controls reach the presenter, the override editor is greyed
// while its switch is off.
TEST_F(PageView, TheAdvancedGroupOpensEditsAndGreysTheOverrideEditor) {
    load("");
    rig->settings->setPrimaryProvider(LLMProvider::openai);
    // The expected values below do not rely on this model's numbers. Its table entry has 2000
    // tokens, which leaves room under the limit of 4000 for a step of 50.
    rig->settings->setPrimaryModel("gpt-4o");
    settle();
    ASSERT_FALSE(at("advancedContent")->isVisible());
    click(at("advancedDisclosure"));
    ASSERT_TRUE(at("advancedContent")->isVisible());
    // The open state is written by the click itself, without a save.
    EXPECT_TRUE(rig->onDisk()->value("velkor_advanced_settings_expanded").toBool());

    auto* editor = at("customPromptEditor");
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_DOUBLE_EQ(editor->opacity(), 0.7);
    EXPECT_TRUE(at("customPromptPlaceholder")->isVisible());
    EXPECT_GE(at("systemPromptEditor")->height(), 200);
    EXPECT_GE(editor->height(), 220);

    click(at("useCustomSystemPrompt"));
    EXPECT_TRUE(p->useCustomSystemPrompt());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_DOUBLE_EQ(editor->opacity(), 1.0);
    // The switch is on by now, so this text completes what hasActiveCustomPrompt() asks for: the
    // switch and a prompt that is not blank. Both badges are expected to turn only with that.
    p->setCustomSystemPrompt("house rules");
    settle();
    EXPECT_FALSE(at("customPromptPlaceholder")->isVisible());
    EXPECT_EQ(at("customPromptBadge")->property("isCustom").toBool(), true);
    EXPECT_EQ(at("advancedBadge")->property("isCustom").toBool(), true);

    // The stepper's buttons move by 50 and the slider follows the store.
    const int before = p->maxTokens();
    click(at("maxTokensUp"));
    EXPECT_EQ(p->maxTokens(), before + 50);
    p->setTemperature(0.35);
    settle();
    EXPECT_DOUBLE_EQ(at("temperatureSlider")->property("value").toDouble(), 0.35);

    // A reset also turns the override switch off, so the editor goes grey again.
    click(at("resetAdvanced"));
    EXPECT_FALSE(p->advancedIsCustom());
    EXPECT_FALSE(editor->isEnabled());
}

}  // namespace
}  // namespace ai_settings_page_test
