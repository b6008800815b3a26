// The Publisher tab offscreen, every Qt warning a failure, over the real store
// and bridge with the scripted back end: the sign-in panel with and without
// its error row, the signed-in sidebar with its badges and banner, each
// section's screen, and the sign-in button placed alone.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "account_rig.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::foundation_testing::spin_until;
using velkor::publisher::testing::AccountRig;

namespace {

// Walks the visual tree depth first, parent before children, and returns the first match. It
// follows childItems rather than QObject children, so it reaches items whose QObject parent lies
// elsewhere.
QQuickItem* tabItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = tabItemNamed(child, name)) return hit;
    return nullptr;
}

// Shown: the item and every parent visible.
bool tabItemShowing(QQuickItem* item) {
    // isVisible already takes the parents into account. A null item counts as not shown, so
    // callers can pass a failed lookup straight in.
    return item && item->isVisible();
}

// Member order matters: the rig is declared first and so outlives the engine, and the window is
// reset by hand in the destructor before either goes, because its bindings point at the rig's
// store and bridge.
struct TabView {
    AccountRig rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous;

    // `siteName`: the site's display name setting, in the rig's settings store before the tab reads it.
    TabView(const std::string& scenario, bool signedIn, const QString& siteName = {}) : rig(scenario) {
        // Set before the engine loads anything, so that warnings raised while the QML is built
        // count as failures too. The old handler is kept for the destructor.
        previous = qInstallMessageHandler(velkor::foundation_testing::qml_warning_trap);
        // Only an empty name leaves the setting unset; a name of two spaces is not empty and is
        // stored as it is.
        if (!siteName.isEmpty())
            velkor::foundation::app_defaults().setValue("velkor_publishing_host", siteName);
        // Signing in before the component is created makes the signed-in view the first thing the
        // tab shows, with no change of state to wait for.
        if (signedIn) rig.signIn();
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                width: 1000; height: 700
                required property QtObject store
                required property QtObject bridge
                PublisherView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: null
                    backend: bridge
                }
            })",
                          QUrl("qrc:/publisher_view_test.qml"));
        // Both properties are required in the QML, so they have to be given at creation; setting
        // them afterwards would be too late.
        QObject* made = component.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig.store.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig.vm.get())}});
        // An ASSERT cannot be used in a constructor because it returns from the function. A failed
        // load therefore leaves `window` null, and each test asserts on it before going on.
        EXPECT_TRUE(made) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(made));
        if (!window) return;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~TabView() {
        // The window goes while the warning trap is still installed, so warnings raised by tearing
        // down the items are caught as well.
        window.reset();
        qInstallMessageHandler(previous);
    }
    // Tries the QObject tree first, then the visual tree, since an item created by a delegate may
    // hang in the scene without being a QObject descendant of the window.
    QQuickItem* find(const QString& name) const {
        if (!window) return nullptr;
        if (auto* item = window->findChild<QQuickItem*>(name)) return item;
        return tabItemNamed(window->contentItem(), name);
    }
    bool shows(const QString& name) const { return tabItemShowing(find(name)); }
    // Needs a loaded view: the lookup and the property are dereferenced without a check, so call
    // it only after asserting on `window`.
    PublisherTabPresenter& presenter() const {
        return *find("publisherView")->property("presenter").value<PublisherTabPresenter*>();
    }
    // Invokes `clicked` by name instead of sending a mouse event, so position and window focus
    // play no part. The ASSERT leaves only this method, and the calling test carries on.
    void click(const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        QMetaObject::invokeMethod(item, "clicked");
    }
};

// One line of script for the back end: an empty profile list. The line break is a separate
// ordinary literal because a raw string would keep the backslash and the n as two characters.
const std::string kNoListedProfiles =
    R"(on list_artist_profiles result {"data":{"profiles":[],"maxArtists":5}})" "\n";

}  // namespace

TEST(PublisherView, SignedOutIsThePanelAndAFailureAddsTheErrorRow) {
    std::vector<QUrl> opened;
    // Captures the addresses instead of opening a browser. The hook is global and refers to the
    // local vector, which is why the test ends by installing an empty one.
    velkor::foundation::install_url_opener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    TabView v(kNoListedProfiles, false);
    ASSERT_TRUE(v.window);
    EXPECT_TRUE(v.shows("publisherSignInPanel"));
    EXPECT_FALSE(v.shows("publisherSplit"));
    EXPECT_FALSE(v.shows("signInErrorRow"));
    EXPECT_TRUE(v.shows("orbanthSignInButton"));
    EXPECT_EQ(v.find("orbanthSignInButton")->property("text").toString(),
              "Sign in with Orbanth Commander");
    v.click("orbanthSignInButton");
    // One press asks for one address, and the panel stays because opening the address does not
    // complete the sign-in.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(v.shows("publisherSignInPanel"));
    v.rig.store->setAuthStateForTesting(AuthState::failed("The sign-in was refused."));
    ASSERT_TRUE(spin_until([&] { return v.shows("signInErrorRow"); }));
    EXPECT_EQ(v.find("signInErrorMessage")->property("text").toString(), "The sign-in was refused.");
    // Retry only clears the failure and returns to the signed-out state. The count of opened
    // addresses stays at 1, so a new sign-in takes another press of the button.
    v.click("signInRetry");
    EXPECT_EQ(v.rig.store->authState(), AuthState::notAuthenticated());
    EXPECT_FALSE(v.shows("signInErrorRow"));
    EXPECT_EQ(opened.size(), 1u);
    // The sign-in completes: the sidebar at once.
    v.rig.signIn();
    EXPECT_TRUE(v.shows("publisherSplit"));
    EXPECT_FALSE(v.shows("publisherSignInPanel"));
    velkor::foundation::install_url_opener({});
}

TEST(PublisherView, TheSignInPanelNamesTheSiteBySettingElseByItsConfiguredAddress) {
    struct Case {
        const char* setting;     // the display name setting, blank: unset
        const char* configured;  // the host of the configured site address, blank: none
        const char* name;
    };
    // The order of choice is setting, configured host, then the built-in name. In the last case
    // the setting is two spaces, which counts as blank, so the configured music.example.org is
    // used.
    const Case cases[] = {
        {"", "", "velkor.studio"},
        {"", "127.0.0.1", "127.0.0.1"},
        {"tunes.example", "127.0.0.1", "tunes.example"},
        {"  ", "music.example.org", "music.example.org"},
    };
    for (const Case& c : cases) {
        // The host is global state, so it is set just before the view is built and cleared
        // straight after, keeping one case out of the next. The checks rely on the tab having read
        // it by then.
        velkor::foundation::setConfiguredSiteHost(c.configured);
        TabView v(kNoListedProfiles, false, c.setting);
        velkor::foundation::setConfiguredSiteHost({});
        ASSERT_TRUE(v.window);
        const std::string at = std::string("setting '") + c.setting + "', site " + c.configured;
        EXPECT_EQ(v.find("signInInvitation")->property("text").toString().toStdString(),
                  std::string("Sign in to publish, sell, and manage your tracks on ") + c.name)
            << at;
        // The tooltip is an attached object that sits among the button's QObject children, so it
        // is picked out by class name. If there is none, `tip` stays empty and the comparison
        // fails.
        QString tip;
        for (QObject* attached : v.find("orbanthSignInButton")->children())
            if (qstrcmp(attached->metaObject()->className(), "QQuickToolTipAttached") == 0)
                tip = attached->property("text").toString();
        EXPECT_EQ(tip.toStdString(), std::string("Sign in to your ") + c.name + " account with Orbanth Commander")
            << at;
    }
}

TEST(PublisherView, SignedInShowsTheSidebarBadgesBannerAndEachSection) {
    TabView v(R"(on list_artist_profiles result {"data":{"profiles":[{"id":"p1","artistName":"Vale"}],"maxArtists":5}})" "\n",
              true);
    ASSERT_TRUE(v.window);
    ASSERT_TRUE(v.shows("publisherSplit"));
    ASSERT_TRUE(spin_until([&] { return v.rig.store->profilesLoaded(); }));
    EXPECT_TRUE(v.shows("publisherAccountRow"));
    EXPECT_TRUE(v.shows("publishQueueView"));
    // Badges: one profile, no catalogue yet; then three tracks.
    auto badge = [&](const char* row) {
        // The search starts at the section's own row because the name "badge" is shared between
        // rows. A missing or hidden badge reads as an empty string.
        QQuickItem* b = tabItemNamed(v.find(QString("section_") + row), "badge");
        return b && b->isVisible() ? b->property("text").toString() : QString();
    };
    EXPECT_EQ(badge("Artist Profiles"), "1");
    EXPECT_EQ(badge("Catalogue"), "");
    EXPECT_EQ(badge("Publish"), "");
    CatalogueTrack a, b, c;
    a.trackId = "a";
    b.trackId = "b";
    c.trackId = "c";
    v.rig.store->setCatalogueForTesting({a, b, c});
    ASSERT_TRUE(spin_until([&] { return badge("Catalogue") == "3"; }));
    // Each section's screen in the detail column.
    const std::pair<const char*, const char*> screens[] = {
        {"Catalogue", "catalogueView"}, {"Earnings", "dashboardView"},
        {"Artist Profiles", "artistProfilesView"}, {"Publish", "publishQueueView"}};
    // The row label serves as object name suffix and as expected title. Publish was already on
    // screen at the start, so having it last means its screen is reached by a real change.
    for (const auto& [row, screen] : screens) {
        v.click(QString("section_") + row);
        EXPECT_EQ(v.presenter().selectedSectionTitle(), row);
        ASSERT_TRUE(spin_until([&] { return v.shows(screen); })) << row;
    }
    // A 200-character e-mail: one line, shortened in the middle.
    const QString email = QString(188, QChar('a')) + "@example.com";
    v.rig.store->setAccountForTesting(std::nullopt, email.toStdString());
    QQuickItem* line = v.find("accountLine");
    ASSERT_TRUE(line);
    // The text property keeps the full address; shortening affects only what is drawn, so it has
    // to be read from `truncated`, which settles with the layout.
    EXPECT_EQ(line->property("text").toString(), email);
    ASSERT_TRUE(spin_until([&] { return line->property("truncated").toBool(); }));
    EXPECT_EQ(line->property("lineCount").toInt(), 1);
    EXPECT_EQ(line->property("elide").toInt(), int(Qt::ElideMiddle));
    EXPECT_LE(line->width(), v.find("publisherAccountRow")->width());
    // Sign Out: the panel, the selection kept.
    v.click("section_Earnings");
    v.click("publisherSignOut");
    EXPECT_TRUE(v.shows("publisherSignInPanel"));
    v.rig.signIn();
    ASSERT_TRUE(spin_until([&] { return v.shows("dashboardView"); }));
}

TEST(PublisherView, TheBannerShowsWhileTheSiteIsDown) {
    // The rig's site address answers nothing: the first check fails.
    TabView v(kNoListedProfiles, true);
    ASSERT_TRUE(v.window);
    // Nothing here starts the check; the test just waits for it to fail. The section list must
    // stay on screen beside the banner.
    ASSERT_TRUE(spin_until([&] { return v.shows("serverWarningBanner"); }));
    EXPECT_TRUE(v.shows("serverRetry"));
    EXPECT_TRUE(v.shows("publisherSections"));
}

TEST(OrbanthSignInButton, RunsOnlyItsOwnHandler) {
    // The rig is not handed to the button. It is here so that the test can show its store
    // untouched by the press.
    AccountRig rig(kNoListedProfiles);
    QtMessageHandler previous = qInstallMessageHandler(velkor::foundation_testing::qml_warning_trap);
    std::vector<QUrl> opened;
    velkor::foundation::install_url_opener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    {
        // The inner scope destroys the window and then the engine before the hook and the message
        // handler are put back, so teardown is still watched.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                id: w
                width: 400; height: 200
                property int presses: 0
                OrbanthSignInButton { onTriggered: w.presses += 1 }
            })",
                          QUrl("qrc:/sign_in_button_test.qml"));
        std::unique_ptr<QObject> window(component.create());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        auto* button = window->findChild<QQuickItem*>("orbanthSignInButton");
        ASSERT_TRUE(button);
        QMetaObject::invokeMethod(button, "clicked");
        EXPECT_EQ(window->property("presses").toInt(), 1);
        // A press only raises `triggered`: no address is opened and no login is left pending, so
        // starting the sign-in is left to whoever places the button.
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(rig.store->authState(), AuthState::notAuthenticated());
        EXPECT_FALSE(rig.store->hasPendingLoginForTesting());
    }
    velkor::foundation::install_url_opener({});
    qInstallMessageHandler(previous);
}
