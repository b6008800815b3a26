// The page offscreen over the real store and bridge; every QML warning is a
// failure. Clicks are real mouse events delivered to the window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFont>
#include <QTemporaryDir>

#include <filesystem>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "page_rig.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/shell/core/update_checker.hpp"
#include "velkor/testing/endpoint_double.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace ai_settings_page_test {
namespace {

// Returns the first item of that name, depth first, the start included. A null start gives null,
// so a lookup inside a row that doesn't exist also ends in null instead of a crash. Names used in
// each row, such as "downloadButton", are searched from the row; from the window's root they would
// yield whichever row comes first.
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
    // Buttons and fields have a "text" property as well, but they aren't QQuickText. Taking the
    // Text items alone keeps a button's label from being listed twice, once for the button and
    // once for the label drawn inside it.
    if (t.isValid() && from->inherits("QQuickText")) out << t.toString();
    for (auto* child : from->childItems())
        out << texts_below(child);
    return out;
}

// Shows the real page in a window. load() builds the rig, the update checker and then the QML
// host, in that order, because each needs the one before. The page makes its own presenter, and
// `p` points to that one; `rig->page` is a second presenter over the same settings and bridge, so
// a test that wants to move what is on screen goes through `p`, the store or the bridge.
struct PageView : ::testing::Test {
    std::unique_ptr<PageRig> rig;
    foundation::SettingsDefaults updateDefaults{QDir::tempPath() + "/ai_settings_page_updates.ini"};
    std::unique_ptr<velkor::shell::core::UpdateChecker> updates;
    QQuickView view;
    // Owned by the fixture and deleted in TearDown(). `p` owns nothing: it is read from the page
    // and is not to be used once `root` is gone.
    QQuickItem* root = nullptr;
    LLMSettingsPresenter* p = nullptr;

    void SetUp() override {
        // Written before load() builds the checker over these same defaults, so the checker finds
        // the startup check switched off from the beginning.
        updateDefaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    }
    // Tears down against the order of creation. The items go first because their bindings read the
    // settings, the bridge and the checker; objects waiting for deleteLater() are then flushed
    // while all three still exist. The checker holds a pointer to the rig's clock, so it has to go
    // before the rig.
    void TearDown() override {
        view.hide();
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        updates.reset();
        rig.reset();
    }
    void load(const std::string& scenario, int width = 1000, int height = 860) {
        rig = std::make_unique<PageRig>(scenario);
        // The checker gets the rig's virtual clock, so its timers move when a test advances that
        // clock and not with real time. Its printed lines are swallowed.
        velkor::shell::core::UpdateCheckerSeams seams;
        seams.defaults = &updateDefaults;
        seams.scheduler = &rig->clock;
        seams.print = [](const std::string&) {};
        updates = std::make_unique<velkor::shell::core::UpdateChecker>(seams);
        // The host item takes the size of the window, 1000 by 860 unless the test says otherwise,
        // and the page fills the host through its anchors. Wrapping and scrolling therefore depend
        // on these two numbers.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(width, height);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import Velkor.Settings.Ai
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
        // The host declares its three properties as required, so they must be given during
        // creation. Setting them afterwards would be too late: creation would fail and `root`
        // would be null.
        root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
            {{"llm", QVariant::fromValue<QObject*>(rig->settings.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig->bridge.get())},
             {"updates", QVariant::fromValue<QObject*>(updates.get())}}));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        view.setContent(QUrl(), nullptr, root);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        p = at("page")->property("presenter").value<LLMSettingsPresenter*>();
        ASSERT_TRUE(p);
        // The page's own presenter runs its restart delays on the rig's clock.
        p->setScheduler(&rig->clock);
        settle();
    }
    // Lets posted events, bindings and layout come to rest by handling events and rendering a
    // frame three times. The frame is left out when the window is hidden. It doesn't move the
    // virtual clock: a banner or restart delay needs `rig->clock.advance()` first and settle()
    // after it.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (view.isVisible()) view.grabWindow();
        }
    }
    // Null when no item has the name, which some tests use to tell that a delegate was never made
    // or is gone.
    QQuickItem* at(const QString& name) { return item_named(view.contentItem(), name); }
    // Scrolls the page until `item` is in view, then clicks its centre.
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        auto* page = at("page");
        auto* flick = page->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(flick);
        // The position is taken in the coordinates of the scrolled content, which stay the same
        // wherever the page is scrolled to. The page then stops 100 pixels above the item: an item
        // at 640 gives a contentY of 540, while one at 60 gives 0, as the maximum keeps the page
        // from being pulled above its top.
        const QPointF inContent = item->mapToItem(flick->property("contentItem").value<QQuickItem*>(),
                                                  QPointF(0, 0));
        flick->setProperty("contentY", std::max(0.0, inContent.y() - 100));
        // The scroll has to be laid out before the click, whose place in the window is worked out
        // from where the item stands now. The settle() after the click lets its handlers and the
        // bindings they touch finish, so callers can check at once.
        settle();
        velkor::foundation_testing::click_where_shown(&view, item);
        settle();
    }
    QColor colorOf(const QString& name) { return at(name)->property("color").value<QColor>(); }
};

TEST_F(PageView, EverySectionStandsInItsOrder) {
    load("");
    // The sections are siblings of the header. childItems() also returns hidden items, so
    // "systemInfoRow" and "testResultBox" belong to the expected list although neither is visible
    // at this point.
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
    EXPECT_EQ(texts_below(at("MlxModelsSection")).mid(0, 2),
              QStringList({"MLX Models (this computer)",
                           "Download chat models for local AI assistance"}));
    // The route card closes the "Primary Model" placeholder.
    const auto primary = at("PrimaryModelSection")->childItems();
    EXPECT_EQ(primary.last()->objectName(), "vantorelRouteCard");
    EXPECT_EQ(texts_below(at("McpIntegrationCard")).mid(0, 2),
              QStringList({"MCP Integration", "Available"}));
    EXPECT_TRUE(texts_below(at("updateSettings")).contains("Software Updates"));
}

TEST_F(PageView, ADownBackEndShowsARedDotAndNoSystemRowUntilTheNextShowing) {
    // The free space is just under ten on purpose. Rounded to one decimal it reads "10.0GB Free",
    // yet the colour is still the bad one, which shows that the limit is compared with the raw
    // 9.96 and not with the text.
    load(R"(on get_system_info result {"total_ram_gb":16.0,"available_disk_gb":9.96,"cpu_architecture":"x86_64"})");
    EXPECT_EQ(colorOf("backendDot"), QColor(velkor::theme::studio_token("bad")));
    EXPECT_EQ(at("backendStatus")->property("text").toString(), "Backend Disconnected");
    EXPECT_FALSE(at("systemInfoRow")->isVisible());
    EXPECT_FALSE(at("testResultBox")->isVisible());

    rig->connect();
    settle();
    EXPECT_EQ(colorOf("backendDot"), QColor(velkor::theme::studio_token("good")));
    EXPECT_EQ(at("backendStatus")->property("text").toString(), "Backend Connected");
    // Connecting alone doesn't fetch the system information. The row waits for the page to be
    // shown again, which the hide and show below bring about.
    EXPECT_FALSE(at("systemInfoRow")->isVisible());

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
    // The same text as for 9.96, but with exactly 10.0 free the colour is the dim one. The two
    // tests together fix the limit: below ten is bad, ten itself is not.
    load(R"(on get_system_info result {"total_ram_gb":8,"available_disk_gb":10.0,"cpu_architecture":"arm64"})");
    rig->connect();
    // Calls the handler for a showing directly, where the test above hides and shows the page.
    p->onAppear();
    ASSERT_TRUE(wait_until([&] { return at("systemInfoRow")->isVisible(); }));
    EXPECT_EQ(at("diskText")->property("text").toString(), "10.0GB Free");
    EXPECT_EQ(colorOf("diskText"), QColor(velkor::theme::studio_token("dim")));
}

TEST_F(PageView, TestConnectionAndRestartWriteTheResultBox) {
    // The first rule gives the reply and the second holds it back until release(), so the button
    // can be examined in its "Testing..." state. Without the hold the reply might arrive before
    // the checks.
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
    // Waits until the double has read the request, so that there is a reply for release() to let
    // go.
    ASSERT_TRUE(rig->requestsRead(1));
    rig->release();
    ASSERT_TRUE(wait_until([&] { return at("testResultBox")->isVisible(); }));
    settle();
    // The provider named is the reply's "current" and the number is the length of its "available"
    // list: three names give "3 provider(s)".
    EXPECT_EQ(at("testResultLineText")->property("text").toString(),
              "✓ Connected! Using mlx_local with 3 provider(s) available");
    EXPECT_EQ(at("testResultLineIcon")->property("symbol").toString(), "checkmark.circle.fill");
    EXPECT_EQ(test->property("text").toString(), "Test Connection");
    EXPECT_TRUE(test->isEnabled());

    click(at("restartBackend"));
    EXPECT_EQ(at("testResultLineText")->property("text").toString(), "Restarting backend...");
    // The line of a restart still in progress carries the cross and the bad colour, the same look
    // as a failure. The success line comes last.
    EXPECT_EQ(at("testResultLineIcon")->property("symbol").toString(), "xmark.circle.fill");
    EXPECT_EQ(at("testResultLineIcon")->property("color").value<QColor>(),
              QColor(velkor::theme::studio_token("bad")));
    // The restart runs in two stages on the virtual clock. The first second lets the back end be
    // launched again, and waitForRun(2) then waits in real time for that second process to
    // connect. The last half second writes the final line, which quotes the bridge's status;
    // advancing 1.5 at once would reach it before the new run was connected.
    rig->clock.advance(1.0);
    rig->waitForRun(2);
    rig->clock.advance(0.5);
    settle();
    EXPECT_EQ(at("testResultLineText")->property("text").toString(),
              QString("✓ Backend restarted successfully: ") + kRunning);
}

TEST_F(PageView, ACloudProviderWithoutKeyDisablesTheTestUntilAKeyIsTyped) {
    load("");
    // A cloud provider with an empty key and no fallback leaves nothing to test. The back end is
    // never started here, so the button's state follows from the settings alone: the typed key is
    // enough to enable it.
    rig->settings->setPrimaryProvider(LLMProvider::openrouter);
    rig->settings->setPrimaryAPIKey("");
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
    // One click changes the store, the switch and the file on disk, with no need for Save.
    // onDisk() syncs and then reads the INI through a fresh object, so the check doesn't rest on a
    // value held in memory.
    click(sw);
    EXPECT_TRUE(rig->settings->allowAutoGeneration());
    EXPECT_TRUE(sw->property("checked").toBool());
    EXPECT_EQ(at("modeSymbol")->property("symbol").toString(), "bolt.fill");
    EXPECT_EQ(at("modeText")->property("text").toString(),
              "Automatic Mode: Vantorel generates music when appropriate");
    EXPECT_TRUE(rig->onDisk()->boolValue("velkor_allow_auto_generation"));
    // The store changed elsewhere: the switch follows it.
    rig->settings->setAllowAutoGeneration(false);
    // The switch has been clicked before this, so it also shows that a click by the user doesn't
    // cut the switch off from the store.
    settle();
    EXPECT_FALSE(sw->property("checked").toBool());

    click(at("saveSettings"));
    // The alert is a popup, which is a QObject but not a QQuickItem. The item search can't return
    // it, so it is looked up through the object tree instead; its body and footer are items again
    // and are reached through its properties.
    auto* alert = root->findChild<QObject*>("saveAlert");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(p->showingSaveAlert());
    // "opened" turns true after the popup has finished appearing, which is later than the
    // presenter's flag. Clicking OK earlier could miss a button that is still moving or fading in.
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
    // The OK button is found by its class and its label. The lambda is kept in a std::function
    // because it has to call itself for the children.
    std::function<void(QQuickItem*)> find = [&](QQuickItem* i) {
        if (i->inherits("QQuickAbstractButton") && i->property("text").toString() == "OK") ok = i;
        for (auto* c : i->childItems())
            find(c);
    };
    find(footer);
    // Clicks without the fixture's click(), which would scroll the page. The alert lies above the
    // page and needs no scrolling.
    velkor::foundation_testing::click_where_shown(&view, ok);
    // The dismissal has to travel back to the presenter. If its flag stayed true, the page and the
    // presenter would disagree about whether an alert is up.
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
    rig->settings->setPrimaryModel("gpt-4o");
    settle();
    // The click below toggles the disclosure, so the group has to start closed; if it were open,
    // the same click would hide the content.
    ASSERT_FALSE(at("advancedContent")->isVisible());
    click(at("advancedDisclosure"));
    ASSERT_TRUE(at("advancedContent")->isVisible());
    EXPECT_TRUE(rig->onDisk()->value("velkor_advanced_settings_expanded").toBool());

    auto* editor = at("customPromptEditor");
    // While the switch is off the editor is disabled and drawn at 0.7 opacity. It still takes up
    // its space, which is why its height can be checked in this state.
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_DOUBLE_EQ(editor->opacity(), 0.7);
    EXPECT_TRUE(at("customPromptPlaceholder")->isVisible());
    EXPECT_GE(at("systemPromptEditor")->height(), 200);
    EXPECT_GE(editor->height(), 220);

    click(at("useCustomSystemPrompt"));
    EXPECT_TRUE(p->advanced()->useCustomSystemPrompt());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_DOUBLE_EQ(editor->opacity(), 1.0);
    // Text set through the presenter must do three things at once: remove the placeholder, mark
    // the prompt as custom, and mark the whole group as custom.
    p->advanced()->setCustomSystemPrompt("house rules");
    settle();
    EXPECT_FALSE(at("customPromptPlaceholder")->isVisible());
    EXPECT_EQ(at("customPromptBadge")->property("isCustom").toBool(), true);
    EXPECT_EQ(at("advancedBadge")->property("isCustom").toBool(), true);

    // The stepper's buttons move by 50 and the slider follows the store.
    const int before = p->advanced()->maxTokens();
    // Compared with the value read just before, so the check holds whatever the default is, as
    // long as 50 more is still within the stepper's range.
    click(at("maxTokensUp"));
    EXPECT_EQ(p->advanced()->maxTokens(), before + 50);
    p->advanced()->setTemperature(0.35);
    settle();
    EXPECT_DOUBLE_EQ(at("temperatureSlider")->property("value").toDouble(), 0.35);

    // Reset also turns the override switch off, so the editor ends up greyed again and no setting
    // in the group counts as custom.
    click(at("resetAdvanced"));
    EXPECT_FALSE(p->advanced()->advancedIsCustom());
    EXPECT_FALSE(editor->isEnabled());
}

}  // namespace
}  // namespace ai_settings_page_test

namespace ai_settings_page_test {
namespace {

const QString kGptOssId = "mlx-community/gpt-oss-20b-MXFP4-Q8";
const std::string kLlamaId = "mlx-community/Llama-3.2-3B-Instruct-4bit";

// Keeps the red, green and blue of a colour and replaces its alpha, which gives the tinted
// background the cards are compared with. `washed(QColor("#FF9500"), 0.08)` is that orange at 8
// percent.
QColor washed(const QColor& c, double alpha) {
    QColor out = c;
    out.setAlphaF(float(alpha));
    return out;
}

// The MLX section: a cached row, a row downloading by its own button, the
// banner and its spinner, the labels' colours, then the outcome.
TEST_F(PageView, TheMlxSectionShowsEachRowsStateAndDownloadsByItsButton) {
    load("on download_mlx_model result {\"status\":\"done\"}\non download_mlx_model hold\n");
    // The model is put in place after the page has been loaded. onAppear() then has to bring the
    // row up to date, or the row would still offer the download.
    rig->store.download(kLlamaId);
    rig->connect();
    p->onAppear();
    settle();
    auto* llama = at("mlxRow:" + QString::fromStdString(kLlamaId));
    auto* gpt = at("mlxRow:" + kGptOssId);
    auto* qwen = at("mlxRow:mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit");
    ASSERT_TRUE(llama && gpt && qwen);
    EXPECT_TRUE(item_named(llama, "downloadedMark")->isVisible());
    EXPECT_FALSE(item_named(llama, "downloadButton")->isVisible());
    EXPECT_TRUE(item_named(gpt, "downloadButton")->isVisible());
    EXPECT_TRUE(item_named(qwen, "recommendedBadge")->isVisible());
    EXPECT_FALSE(item_named(gpt, "recommendedBadge")->isVisible());
    EXPECT_EQ(item_named(qwen, "capability")->property("text").toString(), "Operates the Studio");
    EXPECT_EQ(item_named(qwen, "capability")->property("color").value<QColor>(),
              QColor(velkor::theme::studio_token("dim")));
    EXPECT_EQ(item_named(gpt, "capability")->property("text").toString(),
              "Chat only \u2014 cannot operate the Studio");
    // A model that can operate the Studio gets the dim colour, one limited to chat gets orange.
    // Both cases are checked, so the colour can't be a constant.
    EXPECT_EQ(item_named(gpt, "capability")->property("color").value<QColor>(), QColor("#FF9500"));
    EXPECT_FALSE(at("mlxBannerBox")->isVisible());
    EXPECT_FALSE(at("mlxHeaderSpinner")->isVisible());
    EXPECT_FALSE(at("mlxKeepOpen")->isVisible());

    // Counts from what the double has read so far, so that requests made before the click don't
    // satisfy the wait below.
    const size_t before = rig->fake.input().size();
    click(item_named(gpt, "downloadButton"));
    ASSERT_TRUE(rig->requestsRead(before + 1));
    settle();
    EXPECT_TRUE(item_named(gpt, "downloadingMark")->isVisible());
    EXPECT_FALSE(item_named(gpt, "downloadButton")->isVisible());
    // The row's line and the banner show the same sentence, with the model's display name and not
    // its id.
    EXPECT_EQ(item_named(gpt, "progressLine")->property("text").toString(),
              "Downloading GPT OSS 20B...");
    EXPECT_TRUE(at("mlxBannerBox")->isVisible());
    EXPECT_TRUE(at("mlxBannerSpinner")->isVisible());
    EXPECT_EQ(at("mlxBannerText")->property("text").toString(), "Downloading GPT OSS 20B...");
    EXPECT_EQ(colorOf("mlxBannerText"), QColor(velkor::theme::studio_token("dim")));
    EXPECT_TRUE(at("mlxHeaderSpinner")->isVisible());
    EXPECT_TRUE(at("mlxKeepOpen")->isVisible());
    // The other rows' buttons stay enabled.
    auto* granite = at("mlxRow:mlx-community/granite-3.3-8b-instruct-4bit");
    EXPECT_TRUE(item_named(granite, "downloadButton")->isEnabled());

    rig->release();
    // Waits for the shared download state to clear. The row and the banner follow from it, so
    // settle() comes between this and the checks.
    ASSERT_TRUE(wait_until([&] { return !rig->downloads.mlx().downloading; }));
    settle();
    EXPECT_TRUE(item_named(gpt, "downloadedMark")->isVisible());
    EXPECT_EQ(at("mlxBannerText")->property("text").toString(),
              "\u2705 GPT OSS 20B downloaded successfully!");
    EXPECT_EQ(colorOf("mlxBannerText"), QColor("#34C759"));
    EXPECT_FALSE(at("mlxBannerSpinner")->isVisible());
    // The success banner stays until the virtual clock has moved on, and three seconds are enough
    // to remove it. No real time passes.
    rig->clock.advance(3.0);
    settle();
    EXPECT_FALSE(at("mlxBannerBox")->isVisible());
}

TEST_F(PageView, AFailedMlxDownloadShowsTheRedBanner) {
    load(R"(on download_mlx_model error {"code":-32000,"message":"disk full"})");
    rig->connect();
    // No hold rule here: the error is answered at once, so the test goes straight to the outcome.
    // The banner puts its prefix before the code and message of the reply, giving "Server error
    // (-32000): disk full" at its end. The button is back afterwards, so the download can be tried
    // again.
    click(item_named(at("mlxRow:" + kGptOssId), "downloadButton"));
    ASSERT_TRUE(wait_until([&] { return !rig->downloads.mlx().downloading; }));
    settle();
    EXPECT_EQ(at("mlxBannerText")->property("text").toString(),
              "\u274C Download failed: Server error (-32000): disk full");
    EXPECT_EQ(colorOf("mlxBannerText"), QColor("#FF3B30"));
    EXPECT_TRUE(item_named(at("mlxRow:" + kGptOssId), "downloadButton")->isVisible());
}

TEST_F(PageView, TheRouteCardIsOrangeWithItsOffersUntilARouteStands) {
    load("");
    // A local model that can't operate the Studio leaves the assistant without a route. The card
    // then shows a headline, a detail and two offers in place of the single line that describes a
    // route.
    rig->settings->setPrimaryProvider(LLMProvider::mlxLocal);
    rig->settings->setPrimaryModel(QString::fromStdString(kLlamaId));
    settle();
    auto* card = at("vantorelRouteCard");
    ASSERT_TRUE(card);
    EXPECT_EQ(colorOf("vantorelRouteCard"), washed(QColor("#FF9500"), 0.08));
    EXPECT_EQ(at("routeSymbol")->property("symbol").toString(), "exclamationmark.triangle");
    EXPECT_TRUE(at("routeHeadline")->isVisible());
    EXPECT_EQ(at("routeHeadline")->property("text").toString(), "Vantorel cannot operate the Studio");
    EXPECT_TRUE(at("routeDetail")->isVisible());
    EXPECT_FALSE(at("routeText")->isVisible());
    ASSERT_TRUE(at("routeOffer0") && at("routeOffer1"));
    EXPECT_EQ(texts_below(at("routeOffer0")).first(), "Connect a remote endpoint");
    EXPECT_EQ(texts_below(at("routeOffer1")).first(), "Download Qwen3 30B A3B");
    // The detail wraps: it keeps its whole height inside the card.
    EXPECT_GT(at("routeDetail")->height(), 20);
    // The lower edge of the last offer, expressed in the card's own coordinates, may not exceed
    // the card's height. A card that didn't grow with the wrapped detail would let the offers
    // spill out below it.
    EXPECT_LE(at("routeOffer1")->mapToItem(card, QPointF(0, at("routeOffer1")->height())).y(),
              card->height());

    // The key, the provider and the model are all in place before settle(), so the card is judged
    // on the complete route and not on a half-changed one.
    rig->settings->setOpenrouterAPIKey("sk-or");
    rig->settings->setPrimaryProvider(LLMProvider::openrouter);
    rig->settings->setPrimaryModel("anthropic/claude-3.5-haiku");
    settle();
    EXPECT_EQ(colorOf("vantorelRouteCard"), washed(QColor("#34C759"), 0.08));
    EXPECT_EQ(at("routeSymbol")->property("symbol").toString(), "checkmark.seal");
    EXPECT_TRUE(at("routeText")->isVisible());
    EXPECT_EQ(at("routeText")->property("text").toString(),
              "Runs on anthropic/claude-3.5-haiku, from Settings \u203a LLM & Models. It uses no "
              "memory on this computer.");
    EXPECT_FALSE(at("routeHeadline")->isVisible());
    // No offer may be seen, but both ways of getting there count: the delegate may have been
    // destroyed, in which case the lookup gives null, or it may remain hidden.
    EXPECT_TRUE(!at("routeOffer0") || !at("routeOffer0")->isVisible());
}

}  // namespace
}  // namespace ai_settings_page_test

namespace ai_settings_page_test {
namespace {

// Sends one real key event for each character, so the field's own edit handling runs as it does
// for a user; setting the "text" property wouldn't do that. Focus is forced, so the page needn't
// be scrolled. The text must fit Latin-1, because toLatin1() turns any other character into a
// null.
void typeInto(QQuickView& view, QQuickItem* field, const QString& text) {
    field->forceActiveFocus();
    for (const QChar c : text)
        QTest::keyClick(&view, c.toLatin1());
}

// The provider menu by keyboard runs the change handler; the card, the key
// field with its hint and the model menu follow; a typed key reaches the
// store only, masked on screen.
TEST_F(PageView, TheProviderMenuAndTheKeyFieldDriveTheStore) {
    load(R"(on unload_models result {"message":"ok"})" "\n");
    rig->settings->setOpenrouterAPIKey("");
    // Starts on the local provider, from which a single Down key reaches OpenRouter in the menu.
    rig->settings->setPrimaryProvider(LLMProvider::mlxLocal);
    rig->settings->setPrimaryModel("mlx-community/Qwen3.5-4B-4bit");
    settle();
    EXPECT_EQ(at("providerDescription")->property("text").toString(),
              "Run AI models locally on your computer. Zero cost, maximum privacy.");
    EXPECT_FALSE(at("primaryConnection")->isVisible());
    EXPECT_TRUE(at("primaryLocalNote")->isVisible());
    EXPECT_EQ(at("primaryModelMenu")->property("currentIndex").toInt(), 1);
    EXPECT_EQ(at("primaryCapabilityNote")->property("text").toString(),
              "Chat only \u2014 cannot operate the Studio");

    auto* menu = at("primaryProviderMenu");
    // A Down key on a closed menu selects the next entry and counts as a choice by the user, so
    // the change handler runs. Assigning the index from code would move the display but not count
    // as a choice. The handler also replaces the model: the local one gives way to
    // "anthropic/claude-3.5-haiku", since a model id means something for its own provider.
    menu->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Down);
    settle();
    EXPECT_EQ(rig->settings->primaryProvider(), LLMProvider::openrouter);
    EXPECT_EQ(rig->settings->primaryModel(), "anthropic/claude-3.5-haiku");
    EXPECT_EQ(menu->property("displayText").toString(), "OpenRouter (Multi-Model)");
    EXPECT_EQ(at("providerCost")->property("text").toString(), "Cost: ~$2.40/1K chats");
    EXPECT_TRUE(at("primaryKeyField")->isVisible());
    EXPECT_FALSE(at("primaryEndpointField")->isVisible());
    EXPECT_EQ(at("primaryKeyHint")->property("text").toString(),
              "Get your key at https://openrouter.ai/keys");
    EXPECT_EQ(at("primaryModelMenu")->property("displayText").toString(), "Claude 3.5 Haiku");

    auto* key = at("primaryKeyField");
    typeInto(view, key, "sk-or-typed");
    settle();
    // The typed key is in the settings object at once. Whether it was also written to the keyring
    // is a separate question, answered by secretOf() below.
    EXPECT_EQ(rig->settings->primaryAPIKey(), "sk-or-typed");
    EXPECT_EQ(key->property("echoMode").toInt(), 2);  // TextInput.Password
    EXPECT_NE(key->property("displayText").toString(), "sk-or-typed");
    // Nothing was saved.
    EXPECT_EQ(rig->store.secretOf("openrouter_key"), std::nullopt);
}

TEST_F(PageView, ACustomEndpointTakesFreeTextAndItsOptionalKey) {
    load("");
    // The double has to be running for the last check to mean something: with no back end, no
    // request could arrive and the count would be zero in any case.
    rig->connect();
    rig->settings->setPrimaryProvider(LLMProvider::customOpenAI);
    rig->settings->setPrimaryModel("default");
    settle();
    EXPECT_TRUE(at("primaryEndpointField")->isVisible());
    EXPECT_TRUE(at("primaryOptionalKeyField")->isVisible());
    EXPECT_TRUE(at("primaryModelField")->isVisible());
    EXPECT_FALSE(at("primaryModelMenu")->isVisible());
    auto* model = at("primaryModelField");
    // The field holds "default", and typed characters are inserted into what is there. Emptied
    // first, it ends up with exactly the typed id.
    model->setProperty("text", "");
    typeInto(view, model, "my/own-model");
    typeInto(view, at("primaryEndpointField"), "x");
    settle();
    EXPECT_EQ(rig->settings->primaryModel(), "my/own-model");
    // The endpoint field isn't emptied, so the letter is added to the address already in it and
    // just the end is compared.
    EXPECT_TRUE(rig->settings->primaryEndpointURL().endsWith("x"));
    // Typing goes through the store one letter at a time. Had each change of the model been
    // treated as a choice from the menu, the back end could have been asked to unload with every
    // key.
    const auto m = rig->methods();
    EXPECT_EQ(std::count(m.begin(), m.end(), "unload_models"), 0);
}

TEST_F(PageView, TheFallbackSwitchShowsItsBlockAndTheExtractionMenuItsChoice) {
    load("");
    rig->settings->setFallbackProvider(std::nullopt);
    rig->settings->setFallbackModel("");
    // A model that isn't on the menu gives index -1 and an empty text. The danger is a menu that
    // falls back to its first entry and writes that to the store, which the last check of this
    // test rules out.
    rig->settings->setExtractionModel("someone/else-7b");
    settle();
    EXPECT_FALSE(at("fallbackBlock")->isVisible());
    EXPECT_EQ(at("extractionMenu")->property("currentIndex").toInt(), -1);
    EXPECT_EQ(at("extractionMenu")->property("displayText").toString(), "");
    // Switching the fallback on from nothing fills in a provider and a model together, so the
    // block never opens on an empty choice here.
    click(at("fallbackSwitch"));
    EXPECT_TRUE(at("fallbackBlock")->isVisible());
    EXPECT_EQ(rig->settings->fallbackProvider(), LLMProvider::openrouter);
    EXPECT_EQ(at("fallbackModelMenu")->property("displayText").toString(), "Claude 3.5 Haiku");
    EXPECT_EQ(at("fallbackKeyHint")->property("text").toString(),
              "Get your key at https://openrouter.ai/keys");
    p->changeFallbackProvider(LLMProvider::lmStudio);
    settle();
    EXPECT_TRUE(at("fallbackEndpointField")->isVisible());
    EXPECT_EQ(at("fallbackEndpointField")->property("text").toString(), "http://localhost:1234");
    EXPECT_FALSE(at("fallbackKeyField")->isVisible());
    // The extraction model outside the five was not written by showing it.
    EXPECT_EQ(rig->settings->extractionModel(), "someone/else-7b");
}

}  // namespace
}  // namespace ai_settings_page_test

namespace ai_settings_page_test {
namespace {

// The MCP card copies by its button; the language models' section shows the
// error box while the back end is down, rows with one downloading after
// Retry, then a failed download's box whose Retry brings the rows back.
TEST_F(PageView, TheMcpCardCopiesAndTheModelSectionShowsOneOfItsThreeFaces) {
    // The models are given as b, then a, and the rows must still come out as a, then b. The hold
    // on download_model leaves the download unfinished until the bridge is stopped further down.
    load("on list_available_models result {\"b-model\":{\"name\":\"B\",\"size_gb\":2,\"description\":\"bee\",\"installed\":true},"
         "\"a-model\":{\"name\":\"A\",\"size_gb\":1.5,\"description\":\"ay\",\"installed\":false}}\n"
         "on download_model result {\"status\":\"ok\"}\non download_model hold\n");
    // Fixes the provider before copying, because the copied configuration names it: mlxLocal
    // appears there as "mlx_local".
    rig->settings->setPrimaryProvider(LLMProvider::mlxLocal);
    click(at("copyMcpConfig"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), p->mcp()->mcpConfigText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("\"LLM_PROVIDER\": \"mlx_local\""));

    // Shown with the back end down: the error box and Retry.
    ASSERT_TRUE(wait_until([&] { return p->languageModels()->hasModelLoadError(); }));
    // The section asked for its list while no back end was running. It shows the error box with
    // Retry in place of both the rows and the plain load button; at most one of the three is
    // visible.
    settle();
    EXPECT_TRUE(at("aceErrorBlock")->isVisible());
    EXPECT_EQ(at("aceErrorText")->property("text").toString(),
              "Failed to load models: Python backend is not running.");
    EXPECT_FALSE(at("aceRows")->isVisible());
    EXPECT_FALSE(at("aceLoadModels")->isVisible());
    rig->connect();
    // Retry is pressed after the back end has connected, and it is what asks for the list again.
    click(at("aceRetry"));
    ASSERT_TRUE(wait_until([&] { return p->languageModels()->availableModelIds().size() == 2; }));
    settle();
    EXPECT_TRUE(at("aceRows")->isVisible());
    EXPECT_FALSE(at("aceLoadModels")->isVisible());
    auto* a = at("aceRow:a-model");
    auto* b = at("aceRow:b-model");
    ASSERT_TRUE(a && b);
    EXPECT_LT(a->y(), b->y());
    click(item_named(a, "downloadButton"));
    settle();
    EXPECT_TRUE(item_named(a, "downloadingMark")->isVisible());
    EXPECT_TRUE(at("aceBannerBox")->isVisible());
    EXPECT_EQ(at("aceBannerText")->property("text").toString(), "Starting download...");
    EXPECT_EQ(colorOf("aceBannerText"), QColor("#007AFF"));
    EXPECT_TRUE(at("aceBannerSpinner")->isVisible());

    // Stopping the bridge while the reply is still held makes the download fail. The section then
    // leaves its rows for the error box, now with a text that starts with "Download failed: ", and
    // the banner turns from blue to red.
    rig->bridge->stop();
    ASSERT_TRUE(wait_until([&] { return !rig->downloads.ace().downloading; }));
    settle();
    EXPECT_TRUE(at("aceErrorBlock")->isVisible());
    EXPECT_FALSE(at("aceRows")->isVisible());
    EXPECT_TRUE(at("aceErrorText")->property("text").toString().startsWith("Download failed: "));
    EXPECT_EQ(colorOf("aceBannerText"), QColor("#FF3B30"));
    // This is the double's second launch, so the wait is for run 2; waiting for run 1 would be
    // satisfied by the launch that has already ended.
    rig->connect(2);
    click(at("aceRetry"));
    // Waits for the loading to end and not for two ids, since the count had already reached two in
    // the first load.
    ASSERT_TRUE(wait_until([&] { return !p->languageModels()->loadingModels(); }));
    settle();
    EXPECT_TRUE(at("aceRows")->isVisible());
    EXPECT_FALSE(at("aceErrorBlock")->isVisible());
}

}  // namespace
}  // namespace ai_settings_page_test

namespace ai_settings_page_test {
namespace {

// The publishing server's fields edit the store; Test Connection is off and
// the spinner on exactly while a test runs; the outcome line is green or red.
TEST_F(PageView, ThePublishingServerTestShowsItsSpinnerAndItsLine) {
    load("");
    velkor::testing::EndpointDouble server;
    velkor::testing::Reply held =
        velkor::testing::status_reply(200, "OK", R"({"service":"velkor-publish"})", "application/json");
    // A held reply keeps the test in progress until server.release(1), which gives time to see the
    // disabled button and the spinner.
    held.held = true;
    server.script("/api/health", {held});
    // The port is known once the server exists, so the address is put together here and typed in
    // like a user's.
    const QString origin = "http://127.0.0.1:" + QString::number(server.port());
    EXPECT_EQ(at("publishServerURLField")->property("placeholderText").toString(),
              PublishingServerSectionPresenter::publishingSiteAddress());
    auto* field = at("publishServerURLField");
    field->forceActiveFocus();
    for (const QChar c : origin)
        QTest::keyClick(&view, c.toLatin1());
    settle();
    EXPECT_EQ(rig->settings->publishServerURL(), origin);
    auto* test = at("testPublishServer");
    click(test);
    EXPECT_FALSE(test->isEnabled());
    EXPECT_TRUE(at("publishServerSpinner")->isVisible());
    server.release(1);
    ASSERT_TRUE(wait_until([&] { return !p->publishing()->testingPublishServer(); }));
    settle();
    EXPECT_TRUE(test->isEnabled());
    EXPECT_FALSE(at("publishServerSpinner")->isVisible());
    EXPECT_EQ(at("publishServerResult")->property("text").toString(),
              "✓ Publishing server is reachable (velkor-publish)");
    EXPECT_EQ(colorOf("publishServerResult"), QColor("#34C759"));

    // "qrc:/x" is a well-formed URL but not a web address. It is refused before anything is sent,
    // so settle() is enough without a wait, and the server's count stays at the one request from
    // the first test.
    rig->settings->setPublishServerURL("qrc:/x");
    click(test);
    settle();
    EXPECT_EQ(at("publishServerResult")->property("text").toString(),
              "✗ The server address is not valid.");
    EXPECT_EQ(colorOf("publishServerResult"), QColor("#FF3B30"));
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace ai_settings_page_test

namespace ai_settings_page_test {
namespace {

TEST_F(PageView, TheAccountSectionSignsOutAtOnceAndItsButtonSignsIn) {
    load("");
    velkor::publisher::PublisherStore store;
    // The store belongs to this test and the page merely points to it. It is taken away again at
    // the end, because the store is destroyed when the test body returns, before TearDown()
    // removes the page.
    p->setPublisher(&store);
    store.setAccountForTesting("Ada", "ada@example.net");
    store.setAuthStateForTesting(velkor::publisher::AuthState::authenticated("u1"));
    settle();
    EXPECT_EQ(at("accountTitle")->property("text").toString(), "Signed in as Ada");
    EXPECT_TRUE(at("accountSecondLine")->isVisible());
    EXPECT_FALSE(at("orbanthSignInButton")->isVisible());
    EXPECT_EQ(colorOf("accountBox"), washed(QColor("#34C759"), 0.10));
    // Signing out shows at once: the title is checked straight after the click, with no wait for a
    // reply.
    click(at("signOut"));
    EXPECT_EQ(at("accountTitle")->property("text").toString(), "Not signed in");
    EXPECT_FALSE(at("signOut")->isVisible());
    EXPECT_TRUE(at("orbanthSignInButton")->isVisible());
    // The browser is played here: the sign-in page is only recorded.
    std::vector<QUrl> opened;
    // Replaces the opener for the whole process. Returning true reports the page as opened, so the
    // sign-in goes on as if a browser had appeared.
    velkor::foundation::install_url_opener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    click(at("orbanthSignInButton"));
    // Put back right after the click. The recorder refers to the local `opened`, so leaving it
    // installed would let a later test write to a vector that no longer exists.
    velkor::foundation::install_url_opener({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].path(), "/realms/ochub/protocol/openid-connect/auth");
    // Opening the sign-in page is not yet a sign-in. The account stays signed out until an answer
    // comes back from the browser, and none does here.
    EXPECT_EQ(store.authState(), velkor::publisher::AuthState::notAuthenticated());
    EXPECT_EQ(at("accountTitle")->property("text").toString(), "Not signed in");
    p->setPublisher(nullptr);
}

}  // namespace
}  // namespace ai_settings_page_test

namespace ai_settings_page_test {
namespace {

// A missing item counts as not shown, so a delegate that was never made and one that is hidden are
// treated alike. isVisible() also takes the parents into account: an item inside a hidden section
// isn't shown.
bool isShownItem(QQuickItem* item) {
    return item && item->isVisible();
}

TEST_F(PageView, TheEngineSectionFollowsThePathTheKeyAndTheMode) {
    load("");
    rig->settings->setAceStepPath("");
    // The status is worked out anew by this call, so it follows each change of the path in this
    // test. The back end isn't running, which shows that the status line doesn't need it.
    p->engine()->checkAceStepStatus();
    settle();
    EXPECT_EQ(at("aceStepStatusText")->property("text").toString(), "Not Installed");
    EXPECT_FALSE(isShownItem(at("aceStepLocation")));
    EXPECT_FALSE(at("testAceStep")->isEnabled());
    EXPECT_TRUE(isShownItem(at("installAceStep")));
    EXPECT_FALSE(at("testRemoteServer")->isEnabled());
    EXPECT_FALSE(isShownItem(at("cloudKeyConfigured")));

    rig->settings->setAceStepPath("/opt/ace-step");
    p->engine()->checkAceStepStatus();
    settle();
    EXPECT_EQ(at("aceStepStatusText")->property("text").toString(), "Installed");
    EXPECT_EQ(at("aceStepLocation")->property("text").toString(), "Location: /opt/ace-step");
    EXPECT_TRUE(at("testAceStep")->isEnabled());
    EXPECT_FALSE(isShownItem(at("installAceStep")));

    // A server address typed: the test is on; nothing saved yet.
    click(at("aceStepServerURLField"));
    for (const QChar c : QStringLiteral("http://gpu:8000"))
        QTest::keyClick(&view, c.toLatin1());
    settle();
    EXPECT_EQ(rig->settings->aceStepServerURL(), "http://gpu:8000");
    EXPECT_TRUE(at("testRemoteServer")->isEnabled());
    // The server address is in the settings object but not yet on disk. The cloud key below
    // behaves differently and reaches the keyring while it is being typed.
    EXPECT_NE(rig->onDisk()->stringValue("velkor_ace_step_server_url"), QString("http://gpu:8000"));

    // The cloud key saves with each keystroke, masked in the fixed font.
    auto* key = at("aceCloudKeyField");
    EXPECT_EQ(key->property("echoMode").toInt(), 2);  // TextInput.Password
    EXPECT_EQ(key->property("font").value<QFont>().family(), LLMSettingsPresenter::fixedFontFamily());
    click(key);
    for (const QChar c : QStringLiteral("ck"))
        QTest::keyClick(&view, c.toLatin1());
    settle();
    EXPECT_EQ(rig->store.secretOf("ace_cloud_api_key"), "ck");
    EXPECT_TRUE(isShownItem(at("cloudKeyConfigured")));
    // Two typed characters must appear as two mask characters. The mask is read from the field
    // itself, as it differs between platforms.
    EXPECT_EQ(key->property("displayText").toString(), QString(2, key->property("passwordCharacter").toString().at(0)));

    // The mode menu by keyboard: down past the local ones, over the separator.
    auto* menu = at("generationModeMenu");
    // With a key there are seven entries, the separator included. Once the key is cleared the
    // count is four, as the two cloud modes and the separator are gone.
    EXPECT_EQ(menu->property("count").toInt(), 7);
    menu->forceActiveFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&view, Qt::Key_Down);
    settle();
    // The separator takes an index in the menu but is no mode. The keys have to step over it in
    // both directions: Up from "cloud_only" gives "both", and Down from there gives "cloud_only"
    // again.
    EXPECT_EQ(p->engine()->generationMode(), "cloud_only");
    // Back over the separator and on again.
    QTest::keyClick(&view, Qt::Key_Up);
    settle();
    EXPECT_EQ(p->engine()->generationMode(), "both");
    QTest::keyClick(&view, Qt::Key_Down);
    settle();
    EXPECT_EQ(p->engine()->generationMode(), "cloud_only");
    EXPECT_EQ(rig->onDisk()->stringValue("velkor_generation_mode"), QString("cloud_only"));
    EXPECT_EQ(menu->property("displayText").toString(), "Cloud Only");
    EXPECT_EQ(at("generationModeDescription")->property("text").toString(),
              "Generate on ZAR Odozu Cloud only");
    EXPECT_FALSE(isShownItem(at("cloudKeyWarning")));

    // The key cleared: the mode stays, shown, with the warning; two entries fewer.
    click(key);
    // One Backspace for each of the two letters typed before.
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Backspace);
    settle();
    // An entry that was removed and an entry holding an empty text both count as cleared.
    EXPECT_EQ(rig->store.secretOf("ace_cloud_api_key").value_or(""), "");
    // The mode chosen is no longer on the menu, yet it is neither changed nor hidden: the menu
    // still displays "Cloud Only" and the warning explains what is missing. Resetting it without a
    // word would lose the user's choice.
    EXPECT_EQ(p->engine()->generationMode(), "cloud_only");
    EXPECT_EQ(menu->property("count").toInt(), 4);
    EXPECT_EQ(menu->property("displayText").toString(), "Cloud Only");
    EXPECT_TRUE(isShownItem(at("cloudKeyWarning")));
    EXPECT_FALSE(isShownItem(at("cloudKeyConfigured")));
}

TEST_F(PageView, TheEngineButtonsRunTheirChecksAndShowTheirLines) {
    // The validation is answered at once, while the remote test is held so that its running state
    // can be seen. Both replies are successful calls that carry a negative result, which is a
    // different path from an error reply.
    load(R"(on validate_ace_step result {"valid":false,"message":"no vae"}
on test_remote_ace_step result {"success":false,"message":"refused"}
on test_remote_ace_step hold
)");
    rig->connect();
    rig->settings->setAceStepPath("/opt/ace-step");
    rig->settings->setAceStepServerURL("http://gpu:8000");
    p->engine()->checkAceStepStatus();
    settle();
    EXPECT_FALSE(isShownItem(at("aceStepStatusMessageBox")));
    click(at("testAceStep"));
    ASSERT_TRUE(wait_until([&] { return isShownItem(at("aceStepStatusMessageBox")); }));
    settle();
    EXPECT_EQ(at("aceStepStatusMessageText")->property("text").toString(),
              "✗ ACE-Step test failed: no vae");
    // The failed validation overrules the status found from the path: the same installation that
    // checkAceStepStatus() had just looked at now reads "Not Installed" and the install button is
    // offered again.
    EXPECT_EQ(at("aceStepStatusText")->property("text").toString(), "Not Installed");
    EXPECT_TRUE(isShownItem(at("installAceStep")));
    EXPECT_EQ(at("aceStepStatusIcon")->property("symbol").toString(), "xmark.circle");

    click(at("testRemoteServer"));
    EXPECT_EQ(at("testRemoteServer")->property("text").toString(), "Testing...");
    EXPECT_FALSE(at("testRemoteServer")->isEnabled());
    EXPECT_TRUE(isShownItem(at("remoteServerSpinner")));
    // The validation was the first request, so the remote test is the second. Waiting for one
    // would return before the held request had been read.
    ASSERT_TRUE(rig->requestsRead(2));
    rig->release();
    ASSERT_TRUE(wait_until([&] { return isShownItem(at("remoteServerResultBox")); }));
    settle();
    EXPECT_EQ(at("remoteServerResultText")->property("text").toString(),
              "✗ Connection failed: refused");
    EXPECT_EQ(at("testRemoteServer")->property("text").toString(), "Test Connection");
}

TEST_F(PageView, TheDiTCardShowsTheWarningThenItsRowsAndADownload) {
    load("");
    rig->settings->setAceStepPath("");
    // An empty path leaves no place to look for models, so the card shows its warning and none of
    // the rows.
    p->dit()->checkDiTModelStatuses();
    settle();
    EXPECT_TRUE(isShownItem(at("ditNotInstalled")));
    EXPECT_FALSE(isShownItem(at("ditRows")));
    EXPECT_FALSE(isShownItem(at("ditRow_acestep-v15-turbo")));

    QTemporaryDir install;
    // Builds a small installation. The model's folder under "checkpoints" is enough for it to
    // count as downloaded, even when empty, and the downloader double is copied to the place and
    // name under which the installation's own tool is run.
    QDir().mkpath(install.filePath("checkpoints/acestep-v15-turbo"));
    const std::filesystem::path bin = std::filesystem::path(install.path().toStdString()) / ".venv/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(VELKOR_DOWNLOADER_DOUBLE, bin / "huggingface-cli");
    rig->settings->setAceStepPath(install.path());
    // The new path takes effect on the card through this button, which looks at the folders again.
    // The result is there after the click, without a wait.
    click(at("refreshDiTModels"));
    EXPECT_FALSE(isShownItem(at("ditNotInstalled")));
    EXPECT_TRUE(isShownItem(at("ditRow_acestep-v15-turboDownloaded")));
    EXPECT_FALSE(isShownItem(at("ditRow_acestep-v15-turboDownload")));
    EXPECT_EQ(at("ditRow_acestep-v15-turboDot")->property("color").value<QColor>(),
              QColor("#34C759"));
    // Three of the models are compared, and the mark may be on the turbo one alone.
    for (const char* id : {"acestep-v15-turbo", "acestep-v15-base", "acestep-v15-xl-sft"})
        EXPECT_EQ(isShownItem(at(QString("ditRow_") + id + "Default")),
                  std::string(id) == "acestep-v15-turbo") << id;

    // Someone else's download runs: every button off, the row and banner spin.
    rig->downloads.startDiTDownload("acestep-v15-sft");
    // The download was started on the shared manager and not by this card. The card must still
    // follow it, and no second download may be started meanwhile.
    settle();
    EXPECT_TRUE(isShownItem(at("ditBanner")));
    EXPECT_EQ(at("ditProgressText")->property("text").toString(), "Starting download...");
    EXPECT_TRUE(isShownItem(at("ditProgressSpinner")));
    EXPECT_TRUE(isShownItem(at("ditRow_acestep-v15-sftSpinner")));
    EXPECT_FALSE(at("ditRow_acestep-v15-baseDownload")->isEnabled());
    EXPECT_FALSE(at("ditRow_acestep-v15-xl-baseDownload")->isEnabled());
    // Ends that download as a failure. The banner then goes away after the clock has moved five
    // seconds, leaving the card clear for the next part.
    rig->downloads.completeDiTDownload("acestep-v15-sft", false, "stopped");
    rig->clock.advance(5);
    settle();
    EXPECT_FALSE(isShownItem(at("ditBanner")));

    // Its own button: the downloader runs and the row turns green.
    auto* base = at("ditRow_acestep-v15-baseDownload");
    // Also shows that the buttons came back after the failed download; a click on a disabled one
    // would do nothing and the wait below would end at once.
    ASSERT_TRUE(base->isEnabled());
    click(base);
    // A real process runs here, so the wait is in real time. The virtual clock is needed again for
    // the banner afterwards.
    ASSERT_TRUE(wait_until([&] { return !p->dit()->ditDownloading(); }));
    settle();
    EXPECT_EQ(at("ditProgressText")->property("text").toString(),
              "acestep-v15-base downloaded successfully!");
    EXPECT_FALSE(isShownItem(at("ditProgressSpinner")));
    EXPECT_TRUE(isShownItem(at("ditRow_acestep-v15-baseDownloaded")));
    // The folder is looked up on disk as well, so the green row is backed by what the downloader
    // left there and not just by the state of the card.
    EXPECT_TRUE(QFileInfo::exists(install.filePath("checkpoints/acestep-v15-base")));
    rig->clock.advance(5);
    settle();
    EXPECT_FALSE(isShownItem(at("ditBanner")));
}

}  // namespace
}  // namespace ai_settings_page_test
