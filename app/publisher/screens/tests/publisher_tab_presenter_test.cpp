// The Publisher tab's presenter over the real store, the real bridge and the
// scripted back end, with a loopback site answering the health check on the
// virtual clock: what each showing, leaving and Refresh starts, the badges,
// the sign-in panel's and the account row's steps, the account line and the
// unreachable-site banner.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "account_rig.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/publisher/screens/publisher_section.hpp"
#include "velkor/publisher/screens/publisher_style.hpp"
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::publisher::testing::AccountRig;
using velkor::testing::EndpointDouble;
using velkor::testing::Reply;
using velkor::testing::status_reply;
namespace bt = velkor::backend::testing;
namespace foundation = velkor::foundation;

namespace {

// The tests use two of these replies: 204 for a site that is up and 503 for one that is down. The
// other arguments are the same for both, so the status alone tells the cases apart.
Reply health(int status) {
    return status_reply(status, "Whatever", "", "application/json");
}

// Each scenario piece ends in its own newline, so tests can join pieces with + and still have one
// rule per line. Dropping the newline would run the next rule into this one.
const std::string kNoProfiles =
    R"(on list_artist_profiles result {"data":{"profiles":[],"maxArtists":5}})" "\n";
const std::string kEmptyCatalogue =
    R"(on fetch_catalogue result {"data":{"tracks":[],"total":0}})" "\n";

// The loopback site (its health address) and the account calls' back end.
struct Tab {
    // Declaration order matters from here down: the certificate is written into dir, the site is
    // built from the certificate, and the rig's configuration reads both the site's port and the
    // certificate. The presenter comes last, so it is destroyed first, while the store and the
    // back end it was given still exist.
    QTemporaryDir dir;
    velkor::testing::TlsFiles tls = velkor::testing::make_certificate(dir.path().toStdString());
    EndpointDouble site{tls};
    AccountRig rig;
    PublisherTabPresenter presenter;

    // config() runs while rig is being initialised, which works because tls and site are declared
    // above it and are complete by then. The site's answer is set before the presenter gets its
    // back end and store, so a check it starts meets the reply the test chose.
    explicit Tab(const std::string& scenario, Reply answer = health(204))
        : rig(scenario, true, config()) {
        site.set_fallback(std::move(answer));
        presenter.setBackend(rig.vm.get());
        presenter.setStore(rig.store.get());
    }
    // Both addresses are the same loopback site, on the port it got at run time, and the generated
    // certificate goes along because the address is https.
    PublisherConfig config() {
        const QUrl base(QStringLiteral("https://127.0.0.1:%1").arg(site.port()));
        return {base, base, QSslCertificate::fromPath(QString::fromStdString(tls.cert))};
    }
    // Matches the whole target, so a request to another path on the site does not count as a
    // check. Each match adds one, as true converts to 1.
    std::size_t checks() const {
        std::size_t n = 0;
        for (const auto& r : site.requests()) n += r.target == "/api/health";
        return n;
    }
    // The list is taken once into m so that begin and end belong to the same sequence.
    std::size_t sent(const std::string& method) const {
        const auto m = rig.methods();
        return std::size_t(std::count(m.begin(), m.end(), method));
    }
    // Returns as soon as n calls have arrived and does not notice extra ones. Tests that need an
    // exact number compare sent() afterwards, once the load has ended.
    bool waitSent(const std::string& method, std::size_t n) const {
        return bt::wait_until([&] { return sent(method) >= n; });
    }
    bool waitChecks(std::size_t n) const {
        return bt::wait_until([&] { return checks() >= n; });
    }
    std::size_t catalogueLoads() const { return sent("fetch_catalogue"); }
    bool waitCatalogueLoads(std::size_t n) const { return waitSent("fetch_catalogue", n); }
    // No catalogue load under way (one never asked for counts as ended).
    bool waitCatalogueEnded() const {
        // An idle catalogue satisfies this at once, so a test that expects a load first waits for
        // its request and then calls this.
        return bt::wait_until([&] {
            return rig.store->catalogueState().kind != CatalogueLoadState::Kind::loading;
        });
    }
    // Refresh reaches the presenter through the shared notification center, not by a direct call,
    // so these tests also cover its subscription.
    void notifyRefresh() {
        foundation::NotificationCenter::shared().post(
            QString::fromLatin1(foundation::notification::refreshPublisherSection));
    }
};

// Fills in the id and a title made from it, so track("a") is titled "Song a"; the other fields
// keep their defaults.
CatalogueTrack track(const std::string& id) {
    CatalogueTrack t;
    t.trackId = id;
    t.title = "Song " + id;
    return t;
}

const std::string kFailingCatalogue =
    R"(on fetch_catalogue error {"code":-1,"message":"Site down"})" "\n";

}  // namespace

// The mapping has to be exact both ways: case, inner words and surrounding spaces count, and a
// near miss gives no section instead of the closest one.
TEST(PublisherSection, TitlesAreTheIdentityAndNothingElseMakesASection) {
    // Stops the test on a mismatch, because the loop below indexes the four titles by the size of
    // allSections.
    ASSERT_EQ(allSections.size(), 4u);
    const QStringList titles{"Publish", "Catalogue", "Earnings", "Artist Profiles"};
    for (std::size_t i = 0; i < allSections.size(); ++i) {
        EXPECT_EQ(rawValue(allSections[i]), titles[int(i)]);
        EXPECT_EQ(sectionFromRawValue(titles[int(i)]), allSections[i]);
    }
    for (const QString& other : {QString(""), QString("publish"), QString("Artist profiles"),
                                 QString(" Publish"), QString("Publish "), QString("Profiles")})
        EXPECT_EQ(sectionFromRawValue(other), std::nullopt) << other.toStdString();
    EXPECT_EQ(PublisherTabPresenter::sections(), titles);
    EXPECT_EQ(sectionIcon(PublisherSection::publish), "arrow.up.doc");
    EXPECT_EQ(sectionIcon(PublisherSection::profiles), "person.2");
    EXPECT_EQ(sectionTooltip(PublisherSection::earnings), "View sales, earnings, and payouts");
}

TEST(PublisherTab, FirstShowingLoadsTheCatalogueAndOnlyThenTheProfiles) {
    // The added hold rule keeps the catalogue's answer back until __release is called, which
    // leaves time for a profile request sent too early to show up.
    Tab t(kNoProfiles + kEmptyCatalogue + "on fetch_catalogue hold\n");
    t.rig.signIn();
    // The profiles asked for by the time the catalogue's load ended.
    std::optional<std::size_t> profilesAtCatalogueEnd;
    // Records the count at the moment the store reports the catalogue loaded. Reading it after the
    // waits below would be too late, since the profiles have been requested by then.
    QObject::connect(t.rig.store.get(), &PublisherStore::catalogueStateChanged, [&] {
        if (t.rig.store->catalogueState().kind == CatalogueLoadState::Kind::loaded)
            profilesAtCatalogueEnd = t.sent("list_artist_profiles");
    });
    t.presenter.setShown(true);
    EXPECT_TRUE(t.rig.store->hasHealthCheckTimer());
    ASSERT_TRUE(t.waitChecks(1));
    ASSERT_TRUE(t.waitCatalogueLoads(1));
    // The catalogue's answer is held: the profiles wait for it. Whatever the
    // tab sent before the release reaches the back end before it.
    t.rig.vm->call("__release", std::nullopt, 30);
    ASSERT_TRUE(t.waitSent("list_artist_profiles", 1));
    // Positions in the received order stand in for time. The wait above ensures the profile call
    // is in the list; if __release were missing, find would return the end and the comparison
    // would fail instead of passing by accident.
    const auto methods = t.rig.methods();
    const auto released = std::find(methods.begin(), methods.end(), "__release");
    const auto profiles = std::find(methods.begin(), methods.end(), "list_artist_profiles");
    EXPECT_LT(released, profiles) << "the profiles were asked for before the catalogue answered";
    ASSERT_TRUE(profilesAtCatalogueEnd.has_value());
    EXPECT_EQ(*profilesAtCatalogueEnd, 0u);
    ASSERT_TRUE(bt::wait_until([&] { return t.rig.store->profilesLoaded(); }));
    // Shown again: the catalogue was asked for, so only the check runs.
    t.presenter.setShown(false);
    t.presenter.setShown(true);
    // The second check shows that the new showing has taken effect, so the counts of 1 below are
    // read after it and not before.
    ASSERT_TRUE(t.waitChecks(2));
    EXPECT_EQ(t.catalogueLoads(), 1u);
    EXPECT_EQ(t.sent("list_artist_profiles"), 1u);
}

TEST(PublisherTab, WhatAShowingStartsByTheStoreItFinds) {
    // The state the store's catalogue is put in before the tab is shown.
    enum class Catalogue { idle, loading, loaded, failed };
    struct Case {
        const char* name;
        bool signedIn;
        Catalogue catalogue;
        bool profilesLoaded;
        bool check;
        // Counts the loads of the whole run, including one made beforehand. For "catalogue failed"
        // the 1 is the load that failed, so the showing adds none; for "profiles already loaded"
        // the 1 is the showing's own.
        std::size_t catalogueLoads;
        std::size_t profileLoads;  // besides the one that loaded them beforehand
    };
    const Case cases[] = {
        {"profiles already loaded", true, Catalogue::idle, true, true, 1, 0},
        {"catalogue loading", true, Catalogue::loading, false, true, 1, 0},
        {"catalogue loaded", true, Catalogue::loaded, false, true, 0, 0},
        {"catalogue failed", true, Catalogue::failed, false, true, 1, 0},
        {"signed out", false, Catalogue::idle, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tab t(kNoProfiles + (c.catalogue == Catalogue::failed    ? kFailingCatalogue
                             : c.catalogue == Catalogue::loading ? "on fetch_catalogue hold\n"
                                                                 : kEmptyCatalogue));
        if (c.signedIn) t.rig.signIn();
        if (c.profilesLoaded) t.rig.finish(t.rig.store->fetchArtistProfiles(t.rig.vm.get()));
        if (c.catalogue == Catalogue::loaded) t.rig.store->setCatalogueForTesting({track("t1")});
        if (c.catalogue == Catalogue::failed) {
            t.rig.store->fetchCatalogue(t.rig.vm.get(), nullptr);
            // The failure arrives asynchronously. Without this wait the tab could be shown while
            // the load is still under way, which is a different case of the table.
            ASSERT_TRUE(bt::wait_until([&] {
                return t.rig.store->catalogueState().kind == CatalogueLoadState::Kind::failed;
            }));
        }
        if (c.catalogue == Catalogue::loading) {
            t.rig.store->fetchCatalogue(t.rig.vm.get(), nullptr);
            ASSERT_TRUE(bt::wait_until([&] {
                return t.rig.store->catalogueState().kind == CatalogueLoadState::Kind::loading;
            }));
        }
        // Taken before the showing so that the fetch made in the setup drops out: with the
        // profiles already loaded the count is 1 before and 1 after, which gives the 0 in the
        // table.
        const std::size_t profilesBefore = t.sent("list_artist_profiles");
        t.presenter.setShown(true);
        EXPECT_EQ(t.rig.store->hasHealthCheckTimer(), c.check);
        if (c.check) ASSERT_TRUE(t.waitChecks(1));
        if (c.catalogueLoads > 0) ASSERT_TRUE(t.waitCatalogueLoads(c.catalogueLoads));
        // What was not started has not been sent: the same bridge carried the
        // loads above (a held one stays loading).
        if (c.catalogue != Catalogue::loading) ASSERT_TRUE(t.waitCatalogueEnded());
        EXPECT_EQ(t.catalogueLoads(), c.catalogueLoads);
        EXPECT_EQ(t.sent("list_artist_profiles") - profilesBefore, c.profileLoads);
        if (!c.check) EXPECT_EQ(t.checks(), 0u);
    }
}

TEST(PublisherTab, LeavingStopsTheMinuteCheckWhateverTheSignIn) {
    Tab t(kNoProfiles);
    t.rig.signIn();
    // This scenario has no rule for fetch_catalogue, so the store is handed a catalogue directly
    // and the test can look at the health check alone.
    t.rig.store->setCatalogueForTesting({});
    t.presenter.setShown(true);
    ASSERT_TRUE(t.waitChecks(1));
    // The clock is virtual, so the minute passes at once and the periodic check comes due without
    // a real wait.
    t.rig.clock.advance(60);
    ASSERT_TRUE(t.waitChecks(2));
    t.presenter.setShown(false);
    EXPECT_FALSE(t.rig.store->hasHealthCheckTimer());
    // Two minutes leave room for two more periodic checks if the timer were still running. Events
    // are then processed so that anything already due can run before the next showing, whose check
    // must be number 3.
    t.rig.clock.advance(120);
    QCoreApplication::processEvents();
    // Back on screen: a check at once, then the minute rhythm again.
    t.presenter.setShown(true);
    ASSERT_TRUE(t.waitChecks(3));
    EXPECT_EQ(t.checks(), 3u) << "no check ran while the tab was away";
    t.rig.clock.advance(60);
    ASSERT_TRUE(t.waitChecks(4));
    // Signed out meanwhile: leaving still stops it.
    t.rig.store->clearAuth();
    t.presenter.setShown(false);
    EXPECT_FALSE(t.rig.store->hasHealthCheckTimer());
    // Signed out, coming on screen starts nothing.
    t.presenter.setShown(true);
    EXPECT_FALSE(t.rig.store->hasHealthCheckTimer());
}

TEST(PublisherTab, RefreshReloadsTheSelectedSection) {
    struct Case {
        std::optional<PublisherSection> section;
        bool signedIn;
        // Loads expected from one Refresh. The test posts two, so each number is doubled when
        // compared.
        std::size_t catalogue, dashboard, profiles;
    };
    // Refresh goes by the selected section, not by the one displayed: with no selection the detail
    // falls back to Publish, yet nothing is reloaded. A signed-out user gets no reload either.
    const Case cases[] = {
        {PublisherSection::publish, true, 1, 0, 0},
        {PublisherSection::catalogue, true, 1, 0, 0},
        {PublisherSection::earnings, true, 0, 1, 0},
        {PublisherSection::profiles, true, 0, 0, 1},
        {std::nullopt, true, 0, 0, 0},
        {PublisherSection::catalogue, false, 0, 0, 0},
        {PublisherSection::earnings, false, 0, 0, 0},
    };
    const std::string scenario =
        kNoProfiles + kEmptyCatalogue + R"(on fetch_creator_sales result {"data":{}})" "\n"
        R"(on fetch_creator_earnings result {"data":{}})" "\n"
        R"(on fetch_creator_catalog result {"data":{}})" "\n";
    for (const Case& c : cases) {
        const std::string name =
            (c.section ? rawValue(*c.section).toStdString() : std::string("none")) +
            (c.signedIn ? "" : ", signed out");
        SCOPED_TRACE(name);
        Tab t(scenario);
        if (c.signedIn) t.rig.signIn();
        t.presenter.setSelectedSection(c.section);
        // Twice in a row: two loads, none merged.
        t.notifyRefresh();
        t.notifyRefresh();
        if (c.catalogue) ASSERT_TRUE(t.waitCatalogueLoads(2 * c.catalogue));
        // One dashboard load makes three calls. This waits for one of them, and the wait on
        // dashboardLoading below covers the rest before the exact counts are compared.
        if (c.dashboard) ASSERT_TRUE(t.waitSent("fetch_creator_catalog", 2));
        if (c.profiles) ASSERT_TRUE(t.waitSent("list_artist_profiles", 2));
        // What did not start has not been sent: the double answered everything that was.
        ASSERT_TRUE(bt::wait_until([&] { return !t.rig.store->dashboardLoading(); }));
        ASSERT_TRUE(t.waitCatalogueEnded());
        EXPECT_EQ(t.catalogueLoads(), 2 * c.catalogue);
        EXPECT_EQ(t.sent("list_artist_profiles"), 2 * c.profiles);
        for (const char* m : {"fetch_creator_sales", "fetch_creator_earnings", "fetch_creator_catalog"})
            EXPECT_EQ(t.sent(m), 2 * c.dashboard) << m;
    }
}

TEST(PublisherTab, BadgesFollowTheStoresLists) {
    // The two rules are used up in turn: the first fetch gets an empty list and the second gets
    // one profile.
    Tab t(R"(on list_artist_profiles next {"data":{"profiles":[],"maxArtists":5}})" "\n"
          R"(on list_artist_profiles next {"data":{"profiles":[{"id":"p1","artistName":"Vale"}],"maxArtists":5}})" "\n");
    t.rig.signIn();
    QSignalSpy badges(&t.presenter, &PublisherTabPresenter::badgesChanged);
    t.rig.finish(t.rig.store->fetchArtistProfiles(t.rig.vm.get()));
    // An empty list gives no badge, not a badge of zero. catalogueBadge and profilesBadge are
    // plain numbers, so they report that same absence as 0.
    for (PublisherSection s : allSections) EXPECT_EQ(t.presenter.badgeCount(s), std::nullopt);
    EXPECT_EQ(t.presenter.catalogueBadge(), 0);
    t.rig.store->setCatalogueForTesting({track("a"), track("b"), track("c")});
    EXPECT_EQ(t.presenter.badgeCount(PublisherSection::catalogue), 3);
    EXPECT_EQ(t.presenter.catalogueBadge(), 3);
    EXPECT_EQ(t.presenter.badgeCount(PublisherSection::publish), std::nullopt);
    EXPECT_EQ(t.presenter.badgeCount(PublisherSection::earnings), std::nullopt);
    EXPECT_EQ(t.presenter.profilesBadge(), 0);
    // The spy has been counting since before the earlier changes, so what matters is that the
    // count grows with this fetch.
    const int before = badges.count();
    t.rig.finish(t.rig.store->fetchArtistProfiles(t.rig.vm.get()));
    EXPECT_GT(badges.count(), before);
    EXPECT_EQ(t.presenter.badgeCount(PublisherSection::profiles), 1);
    t.rig.store->setCatalogueForTesting({});
    EXPECT_EQ(t.presenter.badgeCount(PublisherSection::catalogue), std::nullopt);
}

TEST(PublisherTab, NoSelectionShowsThePublishQueue) {
    // Neither a store nor a back end is set here, so selection has to work without them.
    PublisherTabPresenter p;
    EXPECT_EQ(p.selectedSectionTitle(), "Publish");
    QSignalSpy changed(&p, &PublisherTabPresenter::selectedSectionChanged);
    p.setSelectedSectionTitle("Earnings");
    EXPECT_EQ(p.detailSection(), "Earnings");
    // The index follows the order of allSections: Publish 0, Catalogue 1, Earnings 2, Artist
    // Profiles 3.
    EXPECT_EQ(p.selectedIndex(), 2);
    p.setSelectedSectionTitle("");
    EXPECT_EQ(p.selectedSection(), std::nullopt);
    EXPECT_EQ(p.detailSection(), "Publish");
    // Selection and detail differ here: nothing is highlighted, hence -1, while the detail still
    // shows the first section, index 0.
    EXPECT_EQ(p.selectedIndex(), -1);
    EXPECT_EQ(p.detailIndex(), 0);
    // No section has this title and the selection is already empty, so no change is signalled. The
    // count stays at 2: one for Earnings and one for clearing it.
    p.setSelectedSectionTitle("nonsense");
    EXPECT_EQ(changed.count(), 2);
}

TEST(PublisherTab, SignInPanelStepsGoToTheStore) {
    std::vector<QUrl> opened;
    // Replaces the opener for the whole process, so the sign-in address lands in the vector and no
    // browser starts.
    foundation::install_url_opener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    Tab t(kNoProfiles);
    QSignalSpy signIn(&t.presenter, &PublisherTabPresenter::signInChanged);
    EXPECT_FALSE(t.presenter.isSignedIn());
    EXPECT_FALSE(t.presenter.signInFailed());
    // The button opens the browser; the panel stays.
    t.presenter.signIn();
    ASSERT_EQ(opened.size(), 1u);
    // Compares the beginning only, which leaves room for the query that follows the endpoint.
    EXPECT_TRUE(opened[0].toString().startsWith(t.rig.store->authorizationEndpoint().toString()));
    EXPECT_FALSE(t.presenter.isSignedIn());
    // A failed attempt: its message verbatim.
    const std::string message = "Token exchange failed (HTTP 400): <b>no</b>";
    t.rig.store->setAuthStateForTesting(AuthState::failed(message));
    EXPECT_TRUE(t.presenter.signInFailed());
    EXPECT_EQ(t.presenter.signInError().toStdString(), message);
    EXPECT_FALSE(t.presenter.isSignedIn());
    // Retry: back to signed out, and no new sign-in.
    t.presenter.dismissSignInError();
    EXPECT_EQ(t.rig.store->authState(), AuthState::notAuthenticated());
    EXPECT_FALSE(t.presenter.signInFailed());
    EXPECT_EQ(t.presenter.signInError(), "");
    EXPECT_EQ(opened.size(), 1u);
    // The sign-in completes: the sidebar at once.
    t.presenter.setSelectedSection(PublisherSection::earnings);
    const int before = signIn.count();
    t.rig.signIn();
    EXPECT_GT(signIn.count(), before);
    EXPECT_TRUE(t.presenter.isSignedIn());
    // Retry never signs a session out.
    t.presenter.dismissSignInError();
    EXPECT_TRUE(t.presenter.isSignedIn());
    // Sign Out: at once, nothing sent to the site, the selection kept.
    const std::size_t requests = t.site.requests().size() + t.rig.fake.input().size();
    t.presenter.signOut();
    EXPECT_EQ(t.rig.store->authState(), AuthState::notAuthenticated());
    EXPECT_FALSE(t.presenter.isSignedIn());
    EXPECT_EQ(t.site.requests().size() + t.rig.fake.input().size(), requests);
    EXPECT_EQ(t.presenter.selectedSection(), PublisherSection::earnings);
    // Signing in again shows that the selection kept through Sign Out is the section displayed.
    t.rig.signIn();
    EXPECT_EQ(t.presenter.detailSection(), "Earnings");
    // The installed opener refers to this test's local vector, so it is taken out before that
    // vector goes out of scope.
    foundation::install_url_opener({});
}

TEST(PublisherTab, AccountLineIsTheNameElseTheEmailElseTheSite) {
    struct Case {
        OptionalText name, email;
        const char* line;
    };
    // An empty name still counts as a name: the second case shows an empty line, not the email.
    // The fallback to the email, and then to the site, happens when the value is absent.
    const Case cases[] = {
        {"Ada", "ada@example.com", "Ada"},
        {"", "ada@example.com", ""},
        {std::nullopt, "ada@example.com", "ada@example.com"},
        {std::nullopt, std::nullopt, "tunes.example"},
    };
    Tab t(kNoProfiles);
    // The rig's own settings store is the process's from here on.
    velkor::foundation::app_defaults().setValue("velkor_publishing_host", "tunes.example");
    t.rig.signIn();
    for (const Case& c : cases) {
        t.rig.store->setAccountForTesting(c.name, c.email);
        EXPECT_EQ(t.presenter.accountLine().toStdString(), c.line);
    }
    // Every text of the tab that names the site reads the same setting.
    EXPECT_EQ(PublisherStyle().siteName(), "tunes.example");
    // The setting is shared by the process, so it is removed to keep this host name out of later
    // tests.
    velkor::foundation::app_defaults().remove("velkor_publishing_host");
}

TEST(PublisherTab, TheBannerComesAfterAFailedCheckAndGoesWithTheFirstAnswer) {
    Tab t(kNoProfiles, health(503));
    t.rig.signIn();
    t.rig.store->setCatalogueForTesting({});
    EXPECT_FALSE(t.presenter.showServerWarning());
    // Created before the tab is shown, so it sees each change of the banner from its hidden start.
    QSignalSpy banner(&t.presenter, &PublisherTabPresenter::showServerWarningChanged);
    t.presenter.setShown(true);
    ASSERT_TRUE(bt::wait_until([&] { return t.presenter.showServerWarning(); }));
    // Retry while the site is still down: a check at once, the banner stays.
    t.presenter.retryServerCheck();
    ASSERT_TRUE(t.waitChecks(2));
    EXPECT_TRUE(t.rig.store->hasHealthCheckTimer());
    // A request reaching the site does not mean its answer has been handled. The test therefore
    // waits for a timer to be pending on the virtual clock before it looks at the banner again.
    ASSERT_TRUE(bt::wait_until([&] { return t.rig.clock.pendingTimers() >= 1; }));
    EXPECT_TRUE(t.presenter.showServerWarning());
    // The site back: the retry's answer takes the banner away.
    t.site.set_fallback(health(204));
    t.presenter.retryServerCheck();
    ASSERT_TRUE(bt::wait_until([&] { return !t.presenter.showServerWarning(); }));
    // One check from the showing, one from the retry while the site was down and one from the
    // retry after it came back.
    EXPECT_EQ(t.checks(), 3u);
    // One change for appearing and one for going away, so the failed retry in between did not make
    // the banner flicker.
    EXPECT_EQ(banner.count(), 2);
}
