// The agent editor sheet offscreen, every QML warning a failure: real clicks
// on the cells, the toggles and Save give the presenter's agent; Escape,
// Cancel and closing give none; Return is Save except in the prompt editors.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "chat_test_support.hpp"
#include "velkor/chat/view/agent_editor_presenter.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"

namespace velkor::chat::view {
namespace {

using testing::findNamed;

using ai_settings::LLMProvider;

// Shows the sheet in a real window over a real presenter. Input goes through the window or the
// sheet's own methods, and results are read from the presenter's signals and from item properties.
class EditorSheet : public ::testing::Test {
  protected:
    void SetUp() override {
        defaults = std::make_unique<foundation::SettingsDefaults>(dir.filePath("defaults.ini"));
        foundation::install_defaults(defaults.get());
        foundation::KeychainStore::install(&secrets);
        settings = std::make_unique<ai_settings::LLMProviderSettings>();
        // The primary model differs from the default that a provider change picks, so the click
        // test can tell the two apart.
        settings->setPrimaryProvider(LLMProvider::anthropic);
        settings->setPrimaryModel("claude-opus-4-20250514");
    }
    // The QML items read the presenter, so they go first. Deferred deletions are then carried out
    // by hand, as no event loop will run them before the presenter, the settings and the stores
    // are gone.
    void TearDown() override {
        view.hide();
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        presenter.reset();
        settings.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
    // Assigning the new presenter destroys the old one, so a test that loads again must delete
    // root beforehand.
    void load(std::optional<ChatAgent> agent, QSize size = {1280, 800}) {
        presenter = std::make_unique<AgentEditorPresenter>(std::move(agent), settings.get(), home.path());
        view.resize(size);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import Velkor.Chat.View
Item {
    id: host
    required property AgentEditorPresenter presenter
    AgentEditorView { objectName: "sheet"; presenter: host.presenter }
}
)", QUrl::fromLocalFile(QDir::tempPath() + "/agent_editor_view_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The host declares the presenter as a required property, which has to be supplied at
        // creation; setting it afterwards would be too late.
        root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
            {{"presenter", QVariant::fromValue<QObject*>(presenter.get())}}));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        root->setSize(size);
        view.setContent(QUrl(), nullptr, root);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        sheet = root->findChild<QObject*>("sheet");
        ASSERT_TRUE(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        settle();
        ASSERT_TRUE(open());
    }
    // Handling events can cause new layout, and layout new events, so this takes several rounds.
    // grabWindow() renders the window at once, which brings pending polish and layout up to date;
    // a hidden window is skipped.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (view.isVisible()) view.grabWindow();
        }
    }
    bool open() const { return sheet->property("visible").toBool(); }
    // Searches from the window's content item and not from root, so parts of the sheet placed
    // outside root's own tree are found as well.
    QQuickItem* at(const QString& name) { return findNamed(view.contentItem(), name); }
    // Scrolls the form to the item, then clicks its centre.
    void press(const QString& name) {
        QQuickItem* item = at(name);
        ASSERT_TRUE(item) << name.toStdString();
        reveal(item);
        ASSERT_TRUE(item->isVisible()) << name.toStdString();
        foundation_testing::click_where_shown(&view, item);
        settle();
    }
    void reveal(QQuickItem* item) {
        auto* scroll = at("editorScroll");
        auto* flick = scroll ? scroll->property("contentItem").value<QQuickItem*>() : nullptr;
        // Items outside the scrolled form need no scrolling and are left where they are.
        if (!flick || !flick->isAncestorOf(item)) return;
        const QPointF inFlick = item->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        const double room = flick->height() - item->height();
        // The position is measured in the content, so the current scroll offset does not matter.
        // With a view 500 high and an item 40 high at y = 900, room is 460 and contentY becomes
        // 670, which centres the item. Items near the top stop at 0.
        flick->setProperty("contentY", std::max(0.0, inFlick.y() - room / 2));
        settle();
    }
    void key(Qt::Key k) {
        QTest::keyClick(&view, k);
        settle();
    }

    QTemporaryDir dir, home;
    std::unique_ptr<foundation::SettingsDefaults> defaults;
    foundation::InMemorySecretStore secrets;
    std::unique_ptr<ai_settings::LLMProviderSettings> settings;
    std::unique_ptr<AgentEditorPresenter> presenter;
    // Declared after the presenter and the settings, so it is destroyed before them.
    QQuickView view;
    QQuickItem* root = nullptr;
    QObject* sheet = nullptr;
};

TEST_F(EditorSheet, ClicksGiveTheTablesAgent) {
    // Kept so that the saved agent's id can be compared with the one the sheet was opened on.
    ChatAgent start = ChatAgent::blankTemplate();
    load(start);
    EXPECT_GE(sheet->property("width").toDouble(), 720.0);
    EXPECT_EQ(at("previewName")->property("text").toString(), "New Agent");
    QSignalSpy saved(presenter.get(), &AgentEditorPresenter::saved);

    press("iconCell_" + QString::fromStdString(AgentIconOption::defaults()[3].id));
    press("colorCell_" + QString::fromStdString(AgentPaletteColor::defaults()[1].id));
    press("appDefaultProviderToggle");  // off: anthropic and its default model
    press("appDefaultInferenceToggle");  // on: the three values go
    press("tool_export_track");
    // The agent is on anthropic now, with no key stored and an empty home directory, so neither a
    // remote nor a local route exists. Save works all the same.
    EXPECT_TRUE(at("capabilityRefused")->isVisible());
    press("saveButton");

    ASSERT_EQ(saved.count(), 1);
    const auto agent = saved.at(0).at(0).value<ChatAgent>();
    EXPECT_EQ(agent.id, start.id);
    EXPECT_EQ(agent.iconSystemName, AgentIconOption::defaults()[3].id);
    EXPECT_EQ(agent.accentColorHex, AgentPaletteColor::defaults()[1].hex);
    EXPECT_EQ(agent.provider, LLMProvider::anthropic);
    // The provider's default and not the primary opus model, the same rule as in the presenter's
    // tests.
    EXPECT_EQ(agent.modelID, "claude-3-5-haiku-20241022");
    EXPECT_EQ(agent.temperature, std::nullopt);
    EXPECT_EQ(agent.maxTokens, std::nullopt);
    EXPECT_EQ(agent.enabledToolIDs,
              (std::vector<std::string>{"export_track", "generate_music", "list_available_models"}));
    EXPECT_FALSE(open());
}

TEST_F(EditorSheet, ABlankNameKeepsSaveDisabled) {
    load(ChatAgent::blankTemplate());
    QSignalSpy saved(presenter.get(), &AgentEditorPresenter::saved);
    presenter->setName("  ");
    settle();
    EXPECT_FALSE(at("saveButton")->isEnabled());
    EXPECT_TRUE(at("nameRequiredLabel")->isVisible());
    // press() requires the button to be visible, not enabled, so a real click lands on the
    // disabled button and must have no effect. Return is tried as well, since it reaches Save by
    // another path.
    press("saveButton");
    key(Qt::Key_Return);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(open());
}

TEST_F(EditorSheet, EscapeCancelAndClosingStoreNothing) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        load(ChatAgent::blankTemplate());
        QSignalSpy saved(presenter.get(), &AgentEditorPresenter::saved);
        // Focus sits in a text field, so Escape is tested where a field could swallow it.
        at("nameField")->forceActiveFocus();
        if (way == 0) key(Qt::Key_Escape);
        if (way == 1) press("cancelButton");
        if (way == 2) QMetaObject::invokeMethod(sheet, "close");
        settle();
        EXPECT_FALSE(open());
        // Tells a cancelled sheet from one that is merely hidden: the template's name is valid, so
        // this save would signal if closing had not finished the presenter.
        presenter->save();  // the sheet is gone: nothing more
        EXPECT_EQ(saved.count(), 0);
        // The next round's load() replaces the presenter, so the items bound to the old one go
        // first.
        view.hide();
        delete root;
        root = nullptr;
    }
}

TEST_F(EditorSheet, ReturnIsSaveExceptInThePromptEditors) {
    load(ChatAgent::blankTemplate());
    QSignalSpy saved(presenter.get(), &AgentEditorPresenter::saved);
    // The named item wraps the text editor; key input needs the focus on the inner item.
    auto* prompt = at("systemPromptEditor")->property("editor").value<QQuickItem*>();
    ASSERT_TRUE(prompt);
    reveal(at("systemPromptEditor"));
    prompt->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_A);
    QTest::keyClick(&view, Qt::Key_B);
    key(Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_C);
    settle();
    // The line break proves that Return reached the editor as text, and the empty spy below that
    // it did not also save.
    EXPECT_EQ(presenter->systemPrompt(), "ab\nc");
    EXPECT_EQ(saved.count(), 0);
    at("nameField")->forceActiveFocus();
    key(Qt::Key_Return);
    ASSERT_EQ(saved.count(), 1);
    // Trimming on save works on the ends only, so the inner line break survives.
    EXPECT_EQ(saved.at(0).at(0).value<ChatAgent>().systemPrompt, "ab\nc");
}

TEST_F(EditorSheet, AnUnknownIconDrawsTheTileOnly) {
    ChatAgent a = ChatAgent::blankTemplate();
    a.iconSystemName = "no.such.symbol";
    a.accentColorHex = "#2563eb";
    load(a);
    auto* avatar = at("previewAvatar");
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(findNamed(avatar, "agentTile")->isVisible());
    // An unknown name ends up as an empty symbol, so the tile is drawn with its colour and nothing
    // on it.
    EXPECT_EQ(findNamed(avatar, "agentSymbol")->property("symbol").toString(), "");
    EXPECT_EQ(presenter->selectedIconIndex(), -1);
    EXPECT_EQ(presenter->selectedColorIndex(), -1);
}

TEST_F(EditorSheet, TheStepperHoldsItsRange) {
    ChatAgent a = ChatAgent::blankTemplate();
    // Starts just below the bound, so that three increases run into it.
    a.maxTokens = 3900;
    load(a);
    auto* stepper = at("maxTokensStepper");
    ASSERT_TRUE(stepper);
    reveal(stepper);
    for (int i = 0; i < 3; ++i) {
        QMetaObject::invokeMethod(stepper, "increase");
        // Sent by hand because a Qt Quick SpinBox emits valueModified for user input and not for a
        // call to increase(). Without it the presenter would not hear of the new value.
        QMetaObject::invokeMethod(stepper, "valueModified");
        settle();
    }
    EXPECT_EQ(presenter->maxTokensText(), "4000");
    // The label is checked besides the presenter, to show that the bound value also reaches the
    // screen.
    EXPECT_EQ(at("maxTokensText")->property("text").toString(), "4000");
}

}  // namespace
}  // namespace velkor::chat::view
