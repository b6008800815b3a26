// The wizard's view offscreen over the real stores, on every step; any QML
// warning fails the test. Clicks are real mouse events.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/theme/studio_tokens.hpp"
#include "wizard_rig.hpp"

namespace setup_wizard_test {
namespace {

// Walks the visual tree depth first, testing an item before its children, so the first match in
// that order wins when names repeat. It gives null for a null start or an unknown name. Hidden
// items are found too, so finding one shows only that it exists, not that a user can see it.
QQuickItem* named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = named(child, name)) return found;
    return nullptr;
}

// Gathers texts in tree order, a parent before its children, so the first entry is the first
// visible text of the subtree. isVisible() also takes the ancestors into account, so texts inside
// a hidden box are left out. The class is matched by its name, which needs no private Qt Quick
// header. A null start gives an empty list, so a missing item reads as one with no text.
QStringList textsBelow(QQuickItem* from) {
    QStringList out;
    if (!from) return out;
    if (from->inherits("QQuickText") && from->isVisible()) out << from->property("text").toString();
    for (auto* child : from->childItems())
        out << textsBelow(child);
    return out;
}

// A test calls load() before it touches any other member: the rig, the root item and the presenter
// are null until then. The fixture owns the rig and the root. The presenter is only borrowed from
// the root's "presenter" property and is not deleted here.
struct WizardView : ::testing::Test {
    std::unique_ptr<WizardRig> rig;
    QQuickView view;
    QQuickItem* root = nullptr;
    SetupWizardPresenter* p = nullptr;

    // The order matters: the QML root holds pointers to the rig's settings, bridge and publisher,
    // so it goes first. Objects it handed to deleteLater() are then destroyed at once by flushing
    // the deferred deletes, and only after that is the rig dropped. If load() stopped early the
    // root is still null, and deleting null does nothing.
    void TearDown() override {
        view.hide();
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
    }
    // Builds a fresh rig, creates the wizard in an inline QML wrapper over the rig's stores, puts
    // it in the window and takes the presenter from it. The size given is that of the sheet, since
    // the root is resized with the view.
    void load(int width = 900, int height = 800) {
        rig = std::make_unique<WizardRig>();
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(width, height);
        QQmlComponent c(view.engine());
        // The wrapper's required properties let C++ pass its objects in while the component is
        // being created. They have names of their own and are bound to the view's llmSettings,
        // backend and publisherStore, so the view has its stores from the start.
        c.setData(R"(
import QtQuick
import Velkor.SetupWizard
SetupWizardView {
    required property QtObject settingsStore
    required property QtObject bridge
    required property QtObject publisher
    llmSettings: settingsStore
    backend: bridge
    publisherStore: publisher
}
)",
                  QUrl("qrc:/wizard_view_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // All three required properties must be given here, or creation fails and returns null.
        // The wrapper declares them as QtObject, so each is passed as a plain QObject pointer.
        QObject* o = c.createWithInitialProperties(
            {{"settingsStore", QVariant::fromValue<QObject*>(rig->settings.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig->bridge.get())},
             {"publisher", QVariant::fromValue<QObject*>(&rig->publisher)}});
        ASSERT_NE(o, nullptr) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(o);
        ASSERT_NE(root, nullptr);
        // The item already exists, so the view gets neither a URL nor a component to load, just
        // the finished root.
        view.setContent(QUrl(), nullptr, root);
        view.show();
        // Mouse events need a window that is really shown, so nothing is clicked before it is
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        p = root->property("presenter").value<SetupWizardPresenter*>();
        ASSERT_NE(p, nullptr);
    }
    QQuickItem* item(const char* name) { return named(root, name); }
    // Scrolls the page so that `target` stands near the top of the scroll area.
    void reveal(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        // The scroll view's contentItem is the flickable, and the flickable's own contentItem is
        // the surface that moves. Mapping the target to that surface gives a position that does
        // not depend on how far the page is scrolled already.
        auto* flick = item("wizardScroll")->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(flick, nullptr);
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const double y = target->mapToItem(content, QPointF(0, 0)).y();
        // The furthest scroll position, held at 0 or above so that clamp gets a valid range when
        // the page is shorter than its area. With a content height of 1000, an area of 500 and a
        // target at 600, the wanted 560 is cut to 500.
        const double most = std::max(0.0, flick->property("contentHeight").toDouble() -
                                              flick->height());
        flick->setProperty("contentY", std::clamp(y - 40, 0.0, most));
        QCoreApplication::processEvents();
    }
    // Asks only that the target is visible, not that it is enabled, so a test can also press a
    // disabled button and check that nothing happens. A target further down a scrolling page needs
    // reveal() first.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        // Past the double-click interval: each press a lone click, as a person's.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
        velkor::foundation_testing::click_where_shown(&view, target);
        QCoreApplication::processEvents();
    }
    // Counts the dots in the accent colour, wherever they stand. The current step and those before
    // it are expected to be lit, so step 2 gives 3.
    int accentDots() {
        const QColor accent = root->property("accent").value<QColor>();
        int n = 0;
        for (int i = 0; i < 6; ++i) {
            auto* dot = item(qPrintable(QString("wizardStepDot%1").arg(i)));
            EXPECT_NE(dot, nullptr);
            if (dot && dot->property("color").value<QColor>() == accent) ++n;
        }
        return n;
    }
};

TEST_F(WizardView, EveryStepShowsItsHeaderPageAndFooter) {
    load();
    const QStringList titles = {
        "Welcome to Velkor's Music Studio!", "Your Account (Optional)",    "Install ACE-Step 1.5",
        "Configure AI Language Model",       "Connect the Studio Copilot", "Setup Complete!"};
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        // The click at the end of the previous round is checked here: the loop moves by the real
        // button, never by setting the step.
        ASSERT_EQ(p->currentStep(), step);
        EXPECT_EQ(item("wizardStepText")->property("text").toString(),
                  QString("Step %1 of 6").arg(step + 1));
        EXPECT_EQ(accentDots(), step + 1);
        const QStringList page = textsBelow(item("wizardPage"));
        ASSERT_FALSE(page.isEmpty());
        EXPECT_EQ(page[0], titles[step]);
        // Each step shows its own page and no other.
        EXPECT_FALSE(page.contains("This page is not built yet."));
        const char* pages[] = {"welcomeStep",       "accountStep",   "aceStepInstallStep",
                               "languageModelStep", "assistantStep", "completionStep"};
        // The other pages must be absent from the tree, not merely hidden, which is why the lookup
        // is compared with null instead of testing visibility.
        for (int other = 0; other < 6; ++other)
            EXPECT_EQ(item(pages[other]) != nullptr, other == step) << pages[other];
        EXPECT_EQ(item("wizardBack")->isVisible(), step > 0);
        EXPECT_EQ(item("wizardNext")->isVisible(), step < 5);
        EXPECT_EQ(item("wizardFinish")->isVisible(), step == 5);
        // The last step shows the final button in place of Next, so the walk ends with the wizard
        // still on step 5.
        if (step < 5) {
            EXPECT_EQ(item("wizardNext")->property("text").toString(), p->nextButtonLabel());
            click(item("wizardNext"));
        }
    }
    EXPECT_EQ(item("wizardFinish")->property("text").toString(), "Start Creating Music!");
    // Back one step by the button.
    click(item("wizardBack"));
    EXPECT_EQ(p->currentStep(), 4);
}

TEST_F(WizardView, TheNextButtonFollowsThePresenterAndTheFinalButtonCloses) {
    load();
    click(item("wizardNext"));
    EXPECT_EQ(item("wizardNext")->property("text").toString(), "Skip for Now");
    // Signing in while the account step is open must change the label at once, from skipping to
    // going on, with no step change in between.
    rig->publisher.signInForTesting({"kc-1", "token"});
    EXPECT_EQ(item("wizardNext")->property("text").toString(), "Next");
    click(item("wizardNext"));
    p->setInstallingACEStep(true);
    EXPECT_EQ(item("wizardNext")->property("text").toString(), "Installing...");
    EXPECT_FALSE(item("wizardNext")->isEnabled());
    EXPECT_TRUE(item("wizardBack")->isEnabled());
    // The press lands on a disabled button, so the step must still be 2 afterwards.
    click(item("wizardNext"));
    EXPECT_EQ(p->currentStep(), 2);
    // walk_to() ends only when its step is reached, so the flag that disables Next is cleared
    // before it is called.
    p->setInstallingACEStep(false);
    walk_to(*p, 5);
    // complete and dismiss are watched by their string signatures because the root is known here
    // only as a QQuickItem. Both spies must exist before the click, as a spy misses earlier
    // signals.
    QSignalSpy complete(root, SIGNAL(complete()));
    QSignalSpy dismiss(root, SIGNAL(dismiss()));
    click(item("wizardFinish"));
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(dismiss.count(), 1);
}

TEST_F(WizardView, TheContentScrollsInsideASmallSheetAndEveryControlIsNamed) {
    load(800, 420);
    auto* scroll = item("wizardScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->height(), 0);
    // Header and footer stay inside the sheet.
    auto* footer = item("wizardFooter");
    const QRectF f = footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height()));
    // The half pixel above 420 leaves room for fractional layout positions.
    EXPECT_LE(f.bottom(), 420.5);
    EXPECT_GE(f.top(), 0);
    walk_to(*p, 3);
    for (const char* name : {"wizardBack", "wizardNext"}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item(name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
    }
}

TEST_F(WizardView, TheEngineStepInEachOfItsStatesWithoutAWarning) {
    load(900, 800);
    walk_to(*p, 2);
    QCoreApplication::processEvents();
    // False both for an item that was never created and for one that is hidden, so a view can drop
    // a part or hide it. The text helper below has no such null check and needs the item to exist.
    auto shown = [&](const char* name) {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    };
    auto text = [&](const char* name) { return item(name)->property("text").toString(); };
    // The installation view: idle, installing, failed.
    ASSERT_TRUE(shown("aceInstallView"));
    EXPECT_FALSE(shown("aceDetectedView"));
    EXPECT_FALSE(shown("aceInstalling"));
    EXPECT_FALSE(shown("aceInstallResult"));
    EXPECT_TRUE(
        text("aceManualCommand").startsWith("pip3 install -q huggingface_hub 'git+https://"));
    p->setInstallingACEStep(true);
    p->setInstallationProgress(QString("Installing required packages..."));
    EXPECT_TRUE(shown("aceInstalling"));
    EXPECT_EQ(text("aceInstallingText"), "Installing required packages...");
    EXPECT_FALSE(item("aceInstallAutomatically")->isEnabled());
    EXPECT_FALSE(item("wizardNext")->isEnabled());
    // The failure message goes in before the installing flag falls, so the result line has its
    // text by the time it appears.
    p->setInstallationProgress(QString("Installation failed: pip broke"));
    p->setInstallingACEStep(false);
    EXPECT_FALSE(shown("aceInstalling"));
    EXPECT_TRUE(shown("aceInstallResult"));
    EXPECT_EQ(text("aceInstallResultText"), "Installation failed: pip broke");
    EXPECT_EQ(item("aceInstallResultText")->property("color").value<QColor>(),
              velkor::theme::studio_token("bad"));

    // The detected view: loading (no list), listed, downloading, ready.
    p->setAceStepDetected(true);
    EXPECT_TRUE(shown("aceDetectedView"));
    EXPECT_FALSE(shown("aceInstallView"));
    EXPECT_TRUE(shown("aceLoadModels"));
    EXPECT_TRUE(shown("aceInfoLine"));
    using Info = velkor::ai_settings::LLMSettingsView::ModelInfo;
    SetupWizardPresenter::ACEModels models = {
        {"acestep-5Hz-lm-0.6B", Info{"0.6B", 1.5, "Fast", false, std::nullopt}},
        {"acestep-5Hz-lm-1.7B", Info{"1.7B", 3.5, "Balanced", false, std::nullopt}},
        {"acestep-5Hz-lm-4B", Info{"4B", 8, "Best", false, std::nullopt}}};
    // The selection names a model whose entry is not installed yet, so once the list arrives the
    // step asks for a download instead of showing the ready line.
    p->setSelectedACEModelID("acestep-5Hz-lm-0.6B");
    p->setAvailableACEModels(models);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown("aceLoadModels"));
    EXPECT_TRUE(shown("aceNeedModel"));
    EXPECT_TRUE(shown("aceDownloadSelected"));
    EXPECT_EQ(p->aceModelRows()->rowCount(), 3);
    // The download is started on the manager that the bridge shares, so the view shows its
    // progress without a running back end.
    rig->downloads->startACEDownload("acestep-5Hz-lm-0.6B");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("aceDownloadProgress"));
    EXPECT_EQ(text("aceDownloadProgressText"), "Starting download...");
    EXPECT_FALSE(item("aceDownloadSelected")->isEnabled());
    rig->downloads->completeACEDownload("acestep-5Hz-lm-0.6B", true, std::nullopt);
    // The test hands in the list again with the model marked installed. The ready line is checked
    // after that, while the success message of the finished download stays on screen.
    models["acestep-5Hz-lm-0.6B"].installed = true;
    p->setAvailableACEModels(models);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("aceReadyLine"));
    EXPECT_FALSE(shown("aceDownloadSelected"));
    EXPECT_EQ(text("aceDownloadProgressText"),
              QString::fromUtf8("\u2705 acestep-5Hz-lm-0.6B downloaded successfully!"));
}

// Every visible control below `from` with the accessible name it is read by.
void expectNamedControls(QQuickItem* from, int& controls) {
    // A hidden item ends the walk for its whole subtree, so only controls a user can reach now are
    // checked and counted.
    if (!from || !from->isVisible()) return;
    if (from->inherits("QQuickAbstractButton") || from->inherits("QQuickTextField")) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(from);
        EXPECT_NE(a, nullptr) << from->objectName().toStdString();
        // An expectation, not an assertion, so one unnamed control does not stop the check of the
        // rest. It is counted all the same.
        if (a) EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << from->objectName().toStdString();
        ++controls;
    }
    for (auto* child : from->childItems())
        expectNamedControls(child, controls);
}

TEST_F(WizardView, TheLanguageModelStepWithEachProviderAndADownloadWithoutAWarning) {
    load(900, 800);
    walk_to(*p, 3);
    QCoreApplication::processEvents();
    auto shown = [&](const char* name) {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    };
    auto text = [&](const char* name) { return item(name)->property("text").toString(); };
    ASSERT_TRUE(shown("languageModelStep"));
    EXPECT_TRUE(shown("llmModelBox"));
    EXPECT_TRUE(shown("llmExtractionBox"));
    EXPECT_FALSE(shown("llmOpenRouterBox"));
    EXPECT_TRUE(shown("llmLocalCardDetected"));
    for (int i = 1; i <= 11; ++i)
        EXPECT_TRUE(shown(qPrintable(QString("llmModelRow%1").arg(i)))) << i;
    EXPECT_FALSE(shown("llmHourglass"));
    int controls = 0;
    expectNamedControls(item("languageModelStep"), controls);
    // The sum is 25. This floor keeps the name check from passing just because the walk found few
    // controls or none.
    EXPECT_GE(controls, 2 + 11 + 12);

    // A row pressed selects it; a Download pressed starts through the bridge (not running: fails).
    reveal(item("llmModelRow3Select"));
    click(item("llmModelRow3Select"));
    EXPECT_EQ(p->selectedMLXModel(), "mlx-community/Qwen3.5-9B-4bit");
    // Row names count from 1 and the presenter's rows from 0, so llmModelRow3 is rows[2].
    EXPECT_TRUE(p->llmFaces().rows[2].selected);
    rig->downloads->startMLXDownload("mlx-community/Qwen3.5-9B-4bit");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("llmHourglass"));
    EXPECT_TRUE(shown("llmProgress"));
    // While one model downloads, its own Download button gives way, and those of the other models
    // stay visible but cannot be pressed.
    EXPECT_FALSE(shown("llmModelRow3StatusDownload"));
    EXPECT_FALSE(item("llmModelRow1StatusDownload")->isEnabled());
    EXPECT_FALSE(item("llmExtractionStatusDownload")->isEnabled());
    rig->downloads->completeMLXDownload("mlx-community/Qwen3.5-9B-4bit", false,
                                        std::string("disk full"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown("llmHourglass"));
    EXPECT_EQ(text("llmProgressText"), QString::fromUtf8("❌ Download failed: disk full"));
    EXPECT_EQ(item("llmProgressText")->property("color").value<QColor>(),
              velkor::theme::studio_token("bad"));
    EXPECT_TRUE(item("llmModelRow1StatusDownload")->isEnabled());
    // This model serves both as the extraction model and as the second row, so one completion
    // updates two places, each with its own wording.
    rig->downloads->completeMLXDownload("mlx-community/Qwen3.5-4B-4bit", true, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(text("llmExtractionStatusText"), "Ready");
    EXPECT_EQ(text("llmModelRow2StatusText"), "Downloaded");

    // OpenRouter: the list and the extraction box go, the key field comes.
    reveal(item("llmOpenRouterCard"));
    click(item("llmOpenRouterCard"));
    EXPECT_EQ(p->selectedLLMProvider(), LLMProvider::openrouter);
    EXPECT_FALSE(shown("llmModelBox"));
    EXPECT_FALSE(shown("llmExtractionBox"));
    ASSERT_TRUE(shown("llmOpenRouterBox"));
    auto* key = item("llmOpenRouterKey");
    EXPECT_EQ(key->property("placeholderText").toString(), "sk-or-...");
    key->forceActiveFocus();
    // The key is typed into the focused field one character at a time, which proves that the field
    // writes through to the presenter.
    for (char c : std::string("sk-or-abc"))
        QTest::keyClick(&view, c);
    EXPECT_EQ(p->openRouterAPIKey(), "sk-or-abc");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(key);
    ASSERT_NE(a, nullptr);
    // A screen reader must not speak the key. Looking for its tail "abc" also catches a partly
    // masked key.
    EXPECT_FALSE(a->text(QAccessible::Name).contains("abc"));
    EXPECT_FALSE(a->text(QAccessible::Description).contains("abc"));
    QUrl opened;
    foundation::install_url_opener([&](const QUrl& u) {
        opened = u;
        return true;
    });
    reveal(item("llmOpenRouterKeyPage"));
    click(item("llmOpenRouterKeyPage"));
    // Removed right after the click: the opener holds a reference to a local variable and would
    // outlive it.
    foundation::install_url_opener({});
    EXPECT_EQ(opened.scheme(), "https");
    controls = 0;
    expectNamedControls(item("languageModelStep"), controls);
    // Back to the local card: the key stays in the presenter and the field.
    reveal(item("llmLocalCard"));
    click(item("llmLocalCard"));
    EXPECT_TRUE(shown("llmModelBox"));
    EXPECT_EQ(p->openRouterAPIKey(), "sk-or-abc");
}

TEST_F(WizardView, TheWelcomeAccountAssistantAndCompletionPagesInEachStateWithoutAWarning) {
    // Drops any stored key before the wizard is made, because the assistant step is expected to
    // begin without a Remove button.
    assistant::VantorelKeychain::item().deleteItem();
    load(900, 800);
    auto shown = [&](const char* name) {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    };
    auto text = [&](const char* name) { return item(name)->property("text").toString(); };
    int controls = 0;
    // Welcome: the four rows, the first with the site name.
    QStringList page = textsBelow(item("welcomeStep"));
    EXPECT_TRUE(page.contains("Sign in to publish on " + p->siteName() + " (optional)"));
    EXPECT_TRUE(page.contains("Start creating music!"));
    EXPECT_TRUE(page.contains("Estimated time: 5-10 minutes"));

    // Account: the button, then a sign-in finished elsewhere replaces it.
    click(item("wizardNext"));
    ASSERT_TRUE(shown("accountStep"));
    EXPECT_TRUE(shown("orbanthSignInButton"));
    EXPECT_FALSE(shown("signedInBox"));
    expectNamedControls(item("accountStep"), controls);
    QUrl opened;
    foundation::install_url_opener([&](const QUrl& u) {
        opened = u;
        return true;
    });
    click(item("orbanthSignInButton"));
    foundation::install_url_opener({});
    EXPECT_EQ(opened.scheme(), "https");
    EXPECT_TRUE(rig->publisher.hasPendingLoginForTesting());
    // A failed sign-in leaves the button in place for another try, and the reason "denied" must
    // not appear on the page.
    rig->publisher.setAuthStateForTesting(velkor::publisher::AuthState::failed("denied"));
    EXPECT_TRUE(shown("orbanthSignInButton"));
    EXPECT_FALSE(textsBelow(item("accountStep")).join(" ").contains("denied"));
    // The account name is set before the state changes, so the signed-in box has a name to show
    // when it appears.
    rig->publisher.setAccountForTesting(std::string("Ada"), std::string("ada@example.com"));
    rig->publisher.setAuthStateForTesting(velkor::publisher::AuthState::authenticated("kc-1"));
    EXPECT_FALSE(shown("orbanthSignInButton"));
    EXPECT_TRUE(shown("signedInBox"));
    EXPECT_EQ(text("signedInText"), "Signed in as Ada");

    // The assistant step: a blank endpoint's diagnosis, a stored key, a refusal.
    walk_to(*p, SetupWizardPresenter::vantorelStep);
    ASSERT_TRUE(shown("assistantStep"));
    EXPECT_EQ(item("wizardEndpointField")->property("placeholderText").toString(),
              "http://127.0.0.1:4000/v1");
    EXPECT_FALSE(shown("wizardRemoveKey"));
    EXPECT_FALSE(shown("wizardKeyError"));
    EXPECT_EQ(text("wizardNext"), "Skip for Now");
    auto* endpoint = item("wizardEndpointField");
    endpoint->forceActiveFocus();
    // A single space reaches the presenter untrimmed, yet it is treated as blank: Next still
    // offers to skip, and the connection test below reports that no endpoint is set.
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(p->vantorelEndpoint(), " ");
    EXPECT_EQ(text("wizardNext"), "Skip for Now");
    p->setVantorelModel("m");
    EXPECT_EQ(text("wizardNext"), "Save and Continue");
    auto* key = item("wizardKeyField");
    key->forceActiveFocus();
    for (char c : std::string("sk-view"))
        QTest::keyClick(&view, c);
    EXPECT_EQ(p->vantorelAPIKey(), "sk-view");
    reveal(item("wizardTestConnection"));
    click(item("wizardTestConnection"));
    // The test waits for the key to land in the keyring, then probes.
    while (p->vantorelSaving() || p->vantorelProbing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("probeHeadline"));
    EXPECT_EQ(text("probeHeadline"), "No endpoint is set.");
    EXPECT_TRUE(shown("wizardRemoveKey"));
    // Once stored, the key leaves the field, and only the placeholder tells that one exists.
    EXPECT_EQ(key->property("text").toString(), "");
    EXPECT_EQ(key->property("placeholderText").toString(),
              "Stored in the keyring (leave blank to keep)");
    controls = 0;
    expectNamedControls(item("assistantStep"), controls);
    EXPECT_GE(controls, 4);
    // The keyring refuses the next key: the red line, the key kept in the field.
    p->setVantorelAPIKey("sk-refused");
    EXPECT_FALSE(shown("wizardSavingMark"));
    // While the keyring holds the write the step says it is saving.
    rig->store.secrets.holdWrites = true;
    // The write is held, so the saving state lasts long enough to be checked before any answer
    // comes.
    p->saveVantorel();
    EXPECT_TRUE(shown("wizardSavingMark"));
    EXPECT_TRUE(textsBelow(item("wizardSavingMark")).contains("Saving\u2026"));
    EXPECT_FALSE(shown("wizardKeyError"));
    // The failure is set while the write is still waiting, so the answer released next is a
    // refusal.
    rig->store.secrets.failWrites = -25308;
    rig->store.secrets.answerHeldWrites();
    rig->store.secrets.holdWrites = false;
    while (p->vantorelSaving())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Writes work again from here on, so the refusal does not carry over into the key removal
    // below.
    rig->store.secrets.failWrites.reset();
    EXPECT_FALSE(shown("wizardSavingMark"));
    EXPECT_TRUE(shown("wizardKeyError"));
    EXPECT_EQ(text("wizardKeyError"), SetupWizardPresenter::kKeyNotStoredText);
    // A refused key stays in the field, so the user can try again without typing it a second time.
    EXPECT_EQ(key->property("text").toString(), "sk-refused");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(key);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->text(QAccessible::Name).contains("sk-"));
    EXPECT_FALSE(a->text(QAccessible::Description).contains("sk-"));
    p->setVantorelAPIKey({});
    reveal(item("wizardRemoveKey"));
    click(item("wizardRemoveKey"));
    while (p->vantorelSaving())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(shown("wizardRemoveKey"));
    EXPECT_FALSE(shown("wizardKeyError"));

    // The completion page: its four rows as the presenter reads them.
    p->setVantorelEndpoint("http://127.0.0.1:4000/v1");
    click(item("wizardNext"));
    ASSERT_TRUE(shown("completionStep"));
    page = textsBelow(item("completionStep"));
    // The texts are looked up anywhere on the page, so their order and their rows are not checked.
    // "Signed in" rests on the sign-in made earlier in this test.
    for (const QString& t : {p->siteName() + " Account", QString("Signed in"),
                             QString("Needs setup"), QString("Local MLX"), QString("Connected")})
        EXPECT_TRUE(page.contains(t)) << t.toStdString();
    auto* studioRow = item("completionRow3");
    ASSERT_NE(studioRow, nullptr);
}

}  // namespace
}  // namespace setup_wizard_test
