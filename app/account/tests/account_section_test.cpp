// The account section: the model resolution's faces, the menu labels and
// credits, the presenter's bodies, figures, endpoint note and controls over
// a real account model on the doubles, the status refresh per showing, and
// the views offscreen in every body and case with every QML warning failing.

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "account_flow_fixture.hpp"
#include "velkor/account/orbanth_sign_in_section.hpp"
#include "velkor/foundation_testing/qml_click.hpp"

namespace velkor::account {
namespace {

using R = VantorelModelResolution;

// The four differ in what a label is built from: a name with a price note, free or paid, a name
// alone, and no name at all, where the id has to stand in.
const VantorelGatewayModel kFree{"vendor/free:free", "Free One", true, "FREE"};
const VantorelGatewayModel kPriced{"vendor/priced", "Priced", false, "$1.00 in / $2.00 out /1M"};
const VantorelGatewayModel kBare{"vendor/bare", "Bare", false, std::nullopt};
const VantorelGatewayModel kNoName{"vendor/noname", "", false, std::nullopt};

TEST(AccountSectionFaces, MenuLabelsAndCredits) {
    EXPECT_EQ(menuLabel(kFree), "Free One \u2014 FREE");
    EXPECT_EQ(menuLabel(kPriced), "Priced \u2014 $1.00 in / $2.00 out /1M");
    EXPECT_EQ(menuLabel(kBare), "Bare");
    EXPECT_EQ(menuLabel(kNoName), "vendor/noname");
    EXPECT_EQ(creditsText(12.5), "Credits: $12.50");
    EXPECT_EQ(creditsText(0), "Credits: $0.00");
    // Two decimals, rounded, with no thousands separator: 1234.567 becomes 1234.57.
    EXPECT_EQ(creditsText(1234.567), "Credits: $1234.57");
}

TEST(AccountSectionFaces, ResolutionTable) {
    using K = ResolutionFaces::Kind;
    // The account's full list, in the order the menu has to keep. The candidates in the cases are
    // smaller or differently ordered, so mixing up the two lists would show.
    const std::vector<VantorelGatewayModel> all = {kFree, kPriced, kBare, kNoName};
    const std::string menuTitle = "All 4 models on your account";
    struct Case {
        const char* name;
        bool reconciling;
        std::optional<R> resolution;
        std::vector<VantorelGatewayModel> allModels;
        K kind;
        std::string icon, text, headline, detail;
        std::vector<VantorelGatewayModel> candidates;
        bool menu;
    };
    // The first case pairs a running check with a finished result to fix which one wins. The
    // ambiguous case lists kPriced before kFree, the reverse of the full list, so sorted
    // candidates would fail. The last unset case has no served models, and then the menu must be
    // gone even though the kind is still chooser.
    const Case cases[] = {
        {"checking hides an earlier result", true, R{R::Adopted{"a", "b/a"}}, all, K::checking,
         "", "Checking which models your account serves\u2026", "", "", {}, false},
        {"none", false, std::nullopt, all, K::nothing, "", "", "", "", {}, false},
        {"served", false, R{R::Served{"vendor/bare"}}, all, K::nothing, "", "", "", "", {}, false},
        {"adopted", false, R{R::Adopted{"m1", "vendor/m1"}}, all, K::notice,
         "arrow.triangle.2.circlepath",
         "Vantorel's model was \"m1\"; your account serves it as \"vendor/m1\", so that is what is "
         "set now.",
         "", "", {}, false},
        {"ambiguous", false, R{R::Ambiguous{"m", {kPriced, kFree}}}, all, K::chooser,
         "exclamationmark.triangle.fill", "", "Your account serves \"m\" on more than one machine.",
         "They are the same model with different routing, cost, and speed, so Vantorel will not "
         "pick for you.",
         {kPriced, kFree}, true},
        {"not served", false, R{R::NotServed{"gone", {kBare}}}, all, K::chooser,
         "exclamationmark.triangle.fill", "", "Your account does not serve \"gone\".",
         "Vantorel is signed in and the gateway is reachable, but that model id would fail on the "
         "first turn. Pick one your account actually offers:",
         {kBare}, true},
        {"unset", false, R{R::Unset{{kFree, kNoName}}}, all, K::chooser,
         "exclamationmark.triangle.fill", "", "No model is set for Vantorel yet.",
         "Pick one your account serves:", {kFree, kNoName}, true},
        {"unset with no models: no menu", false, R{R::Unset{{}}}, {}, K::chooser,
         "exclamationmark.triangle.fill", "", "No model is set for Vantorel yet.",
         "Pick one your account serves:", {}, false},
        {"undetermined", false, R{R::Undetermined{"The gateway did not return a model list."}},
         all, K::notice, "questionmark.circle", "The gateway did not return a model list.", "",
         "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A pure function of three inputs, so the table needs no model, server or event loop.
        const ResolutionFaces f = resolutionFaces(c.reconciling, c.resolution, c.allModels);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.icon, c.icon);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.headline, c.headline);
        EXPECT_EQ(f.detail, c.detail);
        EXPECT_EQ(f.candidates, c.candidates);
        EXPECT_EQ(f.showMenu, c.menu);
        if (c.menu) {
            // The title counts every served model, not the candidates.
            EXPECT_EQ(f.menuTitle, menuTitle);
            // Fatal on purpose: the lines below index up to 3, which would be out of bounds on a
            // shorter list.
            ASSERT_EQ(f.menuItems.size(), 4u);
            // Items are pairs of id and label. The first and last entries together pin the order,
            // and the last also shows the id used as label when the name is empty.
            EXPECT_EQ(f.menuItems[0], (std::pair<std::string, std::string>{
                                          "vendor/free:free", "Free One \u2014 FREE"}));
            EXPECT_EQ(f.menuItems[3],
                      (std::pair<std::string, std::string>{"vendor/noname", "vendor/noname"}));
        } else {
            EXPECT_TRUE(f.menuItems.empty());
        }
    }
}

// Adds the presenter on top of the model. The tests here call make() before present(), because
// present() hands over whatever model exists at that moment.
class AccountSection : public AccountFlow {
  protected:
    OrbanthSignInSectionPresenter& present() {
        section = std::make_unique<OrbanthSignInSectionPresenter>();
        section->setAccount(model.get());
        return *section;
    }
    // The presenter holds a pointer to the model, so it is destroyed before the base class resets
    // the model.
    void TearDown() override {
        section.reset();
        AccountFlow::TearDown();
    }
    std::unique_ptr<OrbanthSignInSectionPresenter> section;
};

TEST_F(AccountSection, BodyTable) {
    // Neither: signed out.
    auto& m = make();
    auto& p = present();
    EXPECT_EQ(p.body(), "signedOut");
    EXPECT_TRUE(p.signInEnabled());

    // A code alone: waiting; the button is off while the flow runs.
    identity->script(kDevicePath, {json_reply(device_body()), json_reply(device_body())});
    // One token answer is enough for two sign-ins: the first is declined by it, and the second is
    // cancelled in its sleep.
    identity->script(kTokenPath, {token_error("access_denied")});
    m.startSignIn();
    // Checked before any event is processed: the button has to go off within the call itself, or a
    // quick second click could start another flow.
    EXPECT_FALSE(p.signInEnabled());
    // Stops with the code already fetched and the outcome still open, which is the state the
    // waiting body is for.
    untilSleeping(5);
    EXPECT_EQ(p.body(), "waiting");
    EXPECT_EQ(p.userCode(), "WDJB-MJHT");
    EXPECT_TRUE(p.showOpenPage());
    drive();
    // The failure stands under the waiting body, and stays after Cancel.
    const QString declined = "The sign-in was declined in the browser. Nothing changed here.";
    EXPECT_EQ(p.body(), "waiting");
    EXPECT_EQ(p.error(), declined);
    p.cancel();
    EXPECT_EQ(p.body(), "signedOut");
    EXPECT_EQ(p.error(), declined);
    // Only a new sign-in clears it.
    p.signIn();
    EXPECT_TRUE(p.error().isEmpty());
    // The second device answer is used here. Cancelling in the sleep ends this flow before the
    // model is replaced below.
    untilSleeping(5);
    p.cancel();

    // Signed in with a leftover code: the signed-in body.
    signedInBefore();
    auto& signedIn = make();
    // The presenter is kept and given the new model, as make() has just destroyed the one it was
    // showing. Calling present() instead would invalidate p.
    section->setAccount(&signedIn);
    identity->script(kDevicePath, {json_reply(device_body())});
    signedIn.startSignIn();
    untilSleeping(5);
    // Without a code present, the next check would prove nothing about which of the two states
    // takes precedence.
    ASSERT_TRUE(signedIn.userCode());
    EXPECT_EQ(p.body(), "signedIn");
    signedIn.cancel();
}

TEST_F(AccountSection, SignedInFacesAndTheEndpointNote) {
    signedInBefore();
    // With no email stored, the first row falls back to a plain sentence.
    defaults->remove(OrbanthAccountModel::kEmailKey);
    auto& m = make();
    auto& p = present();
    ASSERT_EQ(p.body(), "signedIn");
    EXPECT_EQ(p.firstRow(), "Signed in");
    EXPECT_EQ(p.tierText(), "Tier: starter");
    EXPECT_EQ(p.creditsLine(), "");  // a tier without credits: only the tier
    EXPECT_FALSE(p.showOverride());
    // The text names the gateway built from the API server's origin, which changes with the
    // server's address, so the expected string is put together at run time.
    EXPECT_EQ(p.pointedText().toStdString(),
              "Vantorel is pointed at " + gateway() +
                  ". While you are signed in this is the gateway in force; changing the Advanced "
                  "endpoint below overrides it.");

    // Counts signals to show that a write to the defaults reaches the presenter with no call to
    // it. The check below asks for at least one, as a single write may be announced more than
    // once.
    int changes = 0;
    QObject::connect(&p, &OrbanthSignInSectionPresenter::changed, [&] { ++changes; });
    // The Advanced form writes elsewhere: the note switches, nothing else changes.
    defaults->setValue("vantorel.endpoint", "https://elsewhere.example/v1");
    EXPECT_TRUE(p.showOverride());
    EXPECT_GE(changes, 1);
    EXPECT_EQ(p.overrideText().toStdString(),
              "Vantorel is signed in with a key from your Orbanth Commander account, but it is "
              "sending that key to https://elsewhere.example/v1 instead of " +
                  gateway() +
                  ". Those are different gateways and they take different kinds of key, so the "
                  "request will be refused.");
    EXPECT_EQ(p.body(), "signedIn");
    EXPECT_EQ(p.tierText(), "Tier: starter");
    // Up to trailing slashes, spaces and case it is the gateway again.
    defaults->setValue("vantorel.endpoint", QString::fromStdString(" " + gateway() + "/ ").toUpper());
    EXPECT_FALSE(p.showOverride());

    // Credits as the refresh brings them.
    for (const auto& [answer, line] :
         std::vector<std::pair<std::string, QString>>{{R"({"credits_remaining":12.5})", "Credits: $12.50"},
                                                      {R"({"credits_remaining":0})", "Credits: $0.00"}}) {
        // Zero is a known balance and prints as $0.00, unlike the empty line above, which stands
        // for a balance not known yet. One answer is scripted per round, since each refresh makes
        // its own request.
        api->script("/api/v1/llm/credits/me", {json_reply(answer)});
        auto t = m.refreshStatus();
        spin_until([&] { return t.done(); });
        EXPECT_EQ(p.creditsLine(), line);
    }
}

TEST_F(AccountSection, TestConnectionIsOffWhileProbingAndSignOutStaysOn) {
    signedInBefore();
    // A held reply keeps the connection test in flight until release() is called, so the probing
    // state can be observed without a race.
    Reply held = json_reply(R"({"choices":[{"message":{"content":"pong"}}]})");
    held.held = true;
    api->script(kChatPath, {held});
    api->script(kRevokePath, {json_reply("{}")});
    make();
    auto& p = present();
    EXPECT_TRUE(p.testEnabled());
    p.testConnection();
    // Both flags are read straight after the call, before any event is processed, so probing has
    // to begin synchronously.
    EXPECT_TRUE(p.probing());
    EXPECT_FALSE(p.testEnabled());
    api->release(10);
    spin_until([&] { return !p.probing(); });
    EXPECT_TRUE(p.testEnabled());
    // The outcome is a map for the view; its ok entry is true because the chat call was answered.
    EXPECT_EQ(p.outcome().value("ok"), true);
    p.signOut();
    // The body changes at once, without waiting for the server. The revocation request goes out on
    // its own, so its arrival is waited for below.
    EXPECT_EQ(p.body(), "signedOut");
    spin_until([&] { return count(*api, kRevokePath) == 1; });
}

TEST_F(AccountSection, EachShowingRefreshesOnceAndHidingCancels) {
    signedInBefore();
    api->script("/api/v1/llm/credits/me",
                {json_reply(R"({"credits_remaining":5})"), json_reply(R"({"credits_remaining":6})")});
    auto& m = make();
    auto& p = present();
    // Building the presenter and giving it an account must not fetch anything; only being shown
    // does.
    EXPECT_EQ(count(*api, "/api/v1/llm/credits/me"), 0u);
    p.setShowing(true);
    spin_until([&] { return p.refresh().done(); });
    EXPECT_EQ(m.credits(), 5.0);
    // Hiding and showing again is a new showing and makes a second request: the total is 2 and the
    // credits go from 5 to 6.
    p.setShowing(false);
    p.setShowing(true);
    spin_until([&] { return p.refresh().done(); });
    EXPECT_EQ(count(*api, "/api/v1/llm/credits/me"), 2u);
    EXPECT_EQ(m.credits(), 6.0);

    // Hidden while its request is held: the task ends and no value changes.
    Reply held = json_reply(R"({"credits_remaining":99,"tier":"max"})");
    held.held = true;
    api->script("/api/v1/llm/credits/me", {held});
    p.setShowing(false);
    p.setShowing(true);
    // Waits until the request has reached the server, so that hiding cancels an exchange in flight
    // and not one that never began.
    spin_until([&] { return count(*api, "/api/v1/llm/credits/me") == 3; });
    // The handle is copied before hiding, so the same task can still be watched whatever the
    // presenter holds afterwards.
    const foundation::MainTask refresh = p.refresh();
    p.setShowing(false);
    EXPECT_TRUE(refresh.isCancelled());
    api->release(10);
    // The aborted exchange ends the task in its own time: wait for that, not for turns.
    spin_until([&] { return refresh.done(); });
    // A late answer that was applied would show here as 99 credits and tier max. The tier is still
    // the one from signedInBefore(), which also shows that the two earlier answers, having no
    // tier, did not clear it.
    EXPECT_EQ(m.credits(), 6.0);
    EXPECT_EQ(m.tier(), "starter");
}

TEST_F(AccountSection, OnlyAnHttpsPageIsOfferedAndOpened) {
    // Only the complete address is replaced; verification_uri keeps its https value. The page is
    // still not offered, so the plain address does not step in for a refused one.
    identity->script(kDevicePath,
                     {json_reply(device_body({{"verification_uri_complete", "file:///etc/hosts"}}))});
    auto& m = make();
    auto& p = present();
    m.startSignIn();
    untilSleeping(5);
    EXPECT_EQ(p.body(), "waiting");
    EXPECT_FALSE(p.showOpenPage());
    // Called directly although the button is hidden: the refusal has to be in the method as well,
    // not only in the button's visibility.
    p.openSignInPage();
    EXPECT_TRUE(opened.empty());
    m.cancel();
}

// ---- the views offscreen ----

QtMessageHandler previous_handler = nullptr;
// Adds a test failure and lets the run go on, so one test can report several warnings. Less severe
// messages go to the handler that was installed before. The file pointer may be null in a message
// without context, hence the check before printing it.
void warning_trap(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ADD_FAILURE() << "Qt warning: " << text.toStdString() << " (" << (ctx.file ? ctx.file : "")
                      << ":" << ctx.line << ")";
    else if (previous_handler)
        previous_handler(type, ctx, text);
}

// Searches depth first through visual children, not QObject children, and returns the first match.
// An object name used twice would hide the later item.
QQuickItem* named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = named(child, name)) return found;
    return nullptr;
}

// Every text of the tree.
void texts_of(QQuickItem* from, std::string& out) {
    // An item without a text property gives an invalid variant and is passed over. Visibility is
    // not checked, so texts in hidden bodies are collected too. The line break keeps neighbouring
    // texts from running together.
    const QVariant v = from->property("text");
    if (v.isValid()) out += v.toString().toStdString() + "\n";
    for (auto* child : from->childItems()) texts_of(child, out);
}

// Puts the views in a real window, with any Qt warning counted as a failure from the end of
// SetUp() until the item tree is gone.
class AccountSectionQml : public AccountSection {
  protected:
    void SetUp() override {
        AccountSection::SetUp();
        previous_handler = qInstallMessageHandler(warning_trap);
    }
    // The item tree is deleted first, while the trap is still in place and the presenter and model
    // it may be bound to still exist; warnings raised during destruction are caught that way.
    void TearDown() override {
        delete root;
        root = nullptr;
        qInstallMessageHandler(previous_handler);
        AccountSection::TearDown();
    }
    void load(const char* qml) {
        QQmlComponent c(view.engine());
        // No file needs to exist at this address. It serves as the base for relative addresses and
        // as the name shown in error messages.
        c.setData(qml, QUrl::fromLocalFile(QDir::tempPath() + "/account_section_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(c.create());
        ASSERT_TRUE(root);
        // The item is created beforehand and handed to the view, so the test keeps its own pointer
        // to it and deletes it in TearDown().
        view.setContent(QUrl(), nullptr, root);
        view.resize(640, 700);
        view.show();
        settle();
    }
    void loadSection() {
        load(R"(
import QtQuick
import Velkor.Account
OrbanthSignInSection { width: 600 }
)");
        // The account is set only after creation, so the section first lives without one. Its
        // bindings must cope with that, as a warning would fail the test.
        root->setProperty("account", QVariant::fromValue<QObject*>(model.get()));
        settle();
    }
    // Grabbing the window forces a frame, which brings layout and visibility up to date even
    // offscreen. Several rounds are made because one round of bindings and layout may set off
    // another.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (view.isVisible()) view.grabWindow();
        }
    }
    // An item that does not exist counts as not shown. A misspelt name would therefore pass a
    // negative check, so each body's name is also checked positively somewhere in the same test.
    bool shown(const char* name) {
        auto* it = named(root, QString::fromLatin1(name));
        if (!it) return false;
        for (QQuickItem* i = it; i; i = i->parentItem())
            if (!i->isVisible()) return false;
        return true;
    }
    QQuickView view;
    QQuickItem* root = nullptr;
};

TEST_F(AccountSectionQml, EveryBodyLoadsCleanAndShowsNoSecret) {
    // Signed out.
    make();
    loadSection();
    EXPECT_TRUE(shown("signedOutBody"));
    EXPECT_FALSE(shown("waitingBody"));
    EXPECT_FALSE(shown("signedInBody"));

    // Waiting, then failed under it.
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->script(kTokenPath, {token_error("access_denied")});
    model->startSignIn();
    untilSleeping(5);
    settle();
    EXPECT_TRUE(shown("waitingBody"));
    EXPECT_TRUE(shown("openPageButton"));
    EXPECT_EQ(named(root, "userCode")->property("text").toString(), "WDJB-MJHT");
    drive();
    settle();
    EXPECT_TRUE(shown("waitingBody"));
    EXPECT_TRUE(shown("errorText"));

    // Signed in through the whole flow, with an adopted model.
    model->cancel();
    // The account serves vendor/m1 only, so the stored m1 is adopted under that id and the notice
    // about the change appears.
    defaults->setValue("vantorel.model", "m1");
    identity->script(kDevicePath, {json_reply(device_body())});
    identity->script(kTokenPath, {token_ok()});
    api->script(kMintPath, {minted()});
    scriptGateway();
    model->startSignIn();
    // Carries the flow through token, key and model check in one go. The replies had to be
    // scripted beforehand, since nothing stops the flow in between.
    drive();
    settle();
    ASSERT_TRUE(model->signedIn());
    EXPECT_TRUE(shown("signedInBody"));
    // The email and credits come from the mint answer, with no separate status refresh scripted.
    EXPECT_EQ(named(root, "firstRow")->property("text").toString(), "ada@example.com");
    EXPECT_EQ(named(root, "creditsText")->property("text").toString(), "Credits: $12.50");
    EXPECT_TRUE(shown("noticeText"));
    EXPECT_TRUE(shown("pointedText"));
    EXPECT_FALSE(shown("overrideBlock"));
    // Changing the default while the view is up tests the live binding, not just the state at
    // loading.
    defaults->setValue("vantorel.endpoint", "https://elsewhere.example/v1");
    settle();
    EXPECT_TRUE(shown("overrideBlock"));

    std::string all;
    texts_of(root, all);
    // The user code is left out of this list because it is meant to be read on screen. The other
    // three must not be in any text, including that of the bodies now hidden.
    for (const std::string& secret : {kAccessToken, kDeviceCode.toStdString(), kKey})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

// A failure's sentence stands in red under whichever body is shown.
TEST_F(AccountSectionQml, TheErrorStandsUnderEachBody) {
    // Compares scene positions, since the two items may have different parents: the error's top
    // edge must be at or below the body's bottom edge. A body from 40 to 200 needs an error at 200
    // or more. The assertions leave only this lambda, so the test goes on to the next body.
    const auto under = [&](const char* body) {
        settle();
        ASSERT_TRUE(shown(body)) << body;
        ASSERT_TRUE(shown("errorText")) << body;
        QQuickItem* b = named(root, QString::fromLatin1(body));
        QQuickItem* e = named(root, "errorText");
        EXPECT_GE(e->mapToScene(QPointF()).y(), b->mapToScene(QPointF(0, b->height())).y()) << body;
        EXPECT_FALSE(e->property("text").toString().isEmpty()) << body;
    };
    // Signed out: the service refused the code.
    identity->script(kDevicePath, {status_reply(503, "Unavailable", "<html/>", "text/html"),
                                   json_reply(device_body())});
    // Used by the second sign-in only; the first never obtains a code to poll with.
    identity->script(kTokenPath, {token_error("access_denied")});
    make();
    loadSection();
    model->startSignIn();
    drive();
    under("signedOutBody");
    // Waiting: declined in the browser; the body stays until Cancel.
    model->startSignIn();
    untilSleeping(5);
    drive();
    under("waitingBody");
    // Cancelling drops the code and with it the waiting body, but the error text has to outlive
    // the change of body.
    model->cancel();
    under("signedOutBody");

    // Signed in: a new sign-in that fails leaves the account as it was.
    signedInBefore();
    // The failure comes at the first request, before anything could replace the stored key or
    // account data.
    identity->script(kDevicePath, {status_reply(503, "Unavailable", "<html/>", "text/html")});
    auto& signedIn = make();
    root->setProperty("account", QVariant::fromValue<QObject*>(&signedIn));
    signedIn.startSignIn();
    drive();
    // Makes sure that the failed attempt has not signed the account out, which would put a
    // different body on screen.
    ASSERT_TRUE(signedIn.signedIn());
    under("signedInBody");
}

TEST_F(AccountSectionQml, TheResolutionViewInEveryCase) {
    // The parentheses make the braces an empty object and not a block of code. The view therefore
    // starts with every face missing and must load without a warning.
    load(R"(
import QtQuick
import Velkor.Account
VantorelModelResolutionView { width: 600; faces: ({}) }
)");
    const std::vector<VantorelGatewayModel> all = {kFree, kPriced, kBare, kNoName};
    struct Case {
        const char* name;
        bool reconciling;
        std::optional<R> resolution;
        const char* visibleChild;  // none: the view shows nothing
    } cases[] = {
        {"checking", true, std::nullopt, "checkingRow"},
        {"none", false, std::nullopt, nullptr},
        {"served", false, R{R::Served{"x"}}, nullptr},
        {"adopted", false, R{R::Adopted{"m", "v/m"}}, "noticeText"},
        {"ambiguous", false, R{R::Ambiguous{"m", {kFree, kPriced}}}, "chooser"},
        {"not served", false, R{R::NotServed{"m", {kBare}}}, "chooser"},
        {"unset", false, R{R::Unset{{kNoName}}}, "chooser"},
        {"undetermined", false, R{R::Undetermined{"why"}}, "noticeText"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResolutionFaces f = resolutionFaces(c.reconciling, c.resolution, all);
        // The view takes a map, so the tested path is the real one: resolution to faces, faces to
        // map, map to items. The same view is reused, so items left over from the previous case
        // would show up too.
        root->setProperty("faces", resolutionMap(f));
        settle();
        // With nothing to say, the view itself must be invisible, not merely empty, so that it
        // takes no part in its parent's layout.
        EXPECT_EQ(root->isVisible(), c.visibleChild != nullptr);
        if (c.visibleChild) EXPECT_TRUE(shown(c.visibleChild));
        if (f.kind == ResolutionFaces::Kind::chooser) {
            // Rows are named after the model id, slashes and colons included, as in
            // candidate_vendor/free:free.
            for (const auto& m : f.candidates)
                EXPECT_TRUE(shown(("candidate_" + m.id).c_str())) << m.id;
            EXPECT_TRUE(shown("allModelsButton"));
            // The number is that of all served models, 4, even where only one candidate is listed.
            EXPECT_EQ(named(root, "allModelsButton")->property("text").toString(),
                      "All 4 models on your account");
        }
    }
}

}  // namespace
}  // namespace velkor::account

namespace velkor::account {
namespace {

class AccountRoad : public AccountSectionQml {
  protected:
    // Requires the item to exist, be shown and be enabled, so a click cannot silently miss. These
    // assertions leave only this helper, which is why callers check HasFatalFailure() afterwards.
    void click(const char* name) {
        auto* it = named(root, QString::fromLatin1(name));
        ASSERT_TRUE(it) << name;
        ASSERT_TRUE(shown(name)) << name;
        ASSERT_TRUE(it->isEnabled()) << name;
        velkor::foundation_testing::click_where_shown(&view, it);
        settle();
    }
};

TEST_F(AccountRoad, SignInPickAModelAndSignOutThroughTheSectionOnly) {
    defaults->setValue("vantorel.model", "m1");
    identity->script(kDevicePath, {json_reply(device_body())});
    // The first poll is still pending, so the flow has to sleep and ask again before it gets its
    // token.
    identity->script(kTokenPath, {token_error("authorization_pending"), token_ok()});
    api->script(kMintPath, {minted()});
    const std::string page =
        json{{"data", json::array({json{{"id", "vendor/m1"}}, json{{"id", "vendor/other"}}})}}
            .dump();
    // Two lists are needed: one for the check after sign-in and one for the check started by the
    // gateway button. The three chat answers serve the connection tests after sign-in, after that
    // button, and after picking a model.
    api->script(kModelsPath, {json_reply(page), json_reply(page)});
    api->script(kChatPath, {json_reply(R"({"choices":[{"message":{"content":"pong"}}]})"),
                            json_reply(R"({"choices":[{"message":{"content":"pong"}}]})"),
                            json_reply(R"({"choices":[{"message":{"content":"pong"}}]})")});
    api->script("/api/v1/llm/credits/me", {json_reply(R"({"credits_remaining":3})")});
    api->script(kRevokePath, {json_reply("{}")});
    make();
    loadSection();
    ASSERT_TRUE(shown("signedOutBody"));

    click("signInButton");
    ASSERT_FALSE(HasFatalFailure());
    untilSleeping(5);
    settle();
    ASSERT_TRUE(shown("waitingBody"));
    EXPECT_EQ(named(root, "userCode")->property("text").toString(), "WDJB-MJHT");
    // The browser approves; the next poll answers a token.
    drive();
    settle();
    ASSERT_TRUE(shown("signedInBody")) << model->error().value_or("");
    EXPECT_EQ(named(root, "firstRow")->property("text").toString(), "ada@example.com");
    EXPECT_EQ(named(root, "tierText")->property("text").toString(), "Tier: pro");
    // This is the minted figure. Had the scripted credits answer been fetched, the line would read
    // $3.00.
    EXPECT_EQ(named(root, "creditsText")->property("text").toString(), "Credits: $12.50");
    EXPECT_TRUE(shown("noticeText"));
    EXPECT_NE(named(root, "noticeText")->property("text").toString().indexOf("\"vendor/m1\""), -1);

    // The Advanced form points elsewhere with a model the account lacks; the
    // section's own button brings the gateway back and offers the served ones.
    defaults->setValue("vantorel.endpoint", "https://elsewhere.example/v1");
    // This id matches neither vendor/m1 nor vendor/other, so nothing can be adopted and the user
    // has to choose.
    defaults->setValue("vantorel.model", "other-model");
    settle();
    click("useGatewayButton");
    ASSERT_FALSE(HasFatalFailure());
    // Its reconciliation, then its connection test (the second chat request).
    spin_until([&] {
        // The count reaches 2 as soon as the request arrives, before it is answered; the two flags
        // make the wait last until both steps have finished.
        return count(*api, kChatPath) == 2 && !model->reconcilingModel() && !model->probing();
    });
    settle();
    ASSERT_TRUE(shown("chooser"));
    click("candidate_vendor/other");
    ASSERT_FALSE(HasFatalFailure());
    spin_until([&] { return count(*api, kChatPath) == 3 && !model->probing(); });
    // The last request has to be the chat call made with the newly picked model, and the choice
    // must also be stored, not just used once.
    EXPECT_EQ(api->requests().back().json()["model"], "vendor/other");
    EXPECT_EQ(defaults->utf8Value("vantorel.model"), "vendor/other");

    click("signOutButton");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(shown("signedOutBody"));
    // The wait is also what makes the next line valid: only then is the revocation the last
    // recorded request.
    spin_until([&] { return count(*api, kRevokePath) == 1; });
    // The key being revoked authorises its own revocation, so it has to stay available to that
    // request even though the section already shows the signed-out body.
    EXPECT_EQ(api->requests().back().headers.at("authorization"), "Bearer " + kKey);
}

}  // namespace
}  // namespace velkor::account
