// The store's start and the site's reachability, against a loopback site over
// TLS whose certificate is trusted by injection only, on the virtual clock.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/testing/endpoint_double.hpp"

#include "settle.hpp"

using namespace velkor::publisher;
using velkor::publisher::testing::settle;
using velkor::foundation::VirtualScheduler;
using velkor::testing::EndpointDouble;
using velkor::testing::Reply;
using velkor::testing::status_reply;

namespace {


// A 204 carries no body under HTTP, so its text is left empty; other statuses share one small JSON
// body, which leaves the status as the only thing that differs between replies.
Reply answer(int status) {
    return status_reply(status, "Whatever", status == 204 ? "" : "{\"status\":\"ok\"}",
                        "application/json");
}

// Member order matters: the certificate files are written into `dir`, and `double_` starts from
// them, so each must be built after the one before. Destruction runs backwards, so the double is
// gone before its directory is removed.
struct Site {
    QTemporaryDir dir;
    velkor::testing::TlsFiles tls = velkor::testing::make_certificate(dir.path().toStdString());
    EndpointDouble double_{tls};
    VirtualScheduler clock;

    // The port is known only once the double is up, so the address is built on demand. With
    // `trusted` false the extra certificate list stays empty and the double's certificate has
    // nothing to vouch for it.
    PublisherConfig config(bool trusted = true) const {
        const QUrl base(QStringLiteral("https://127.0.0.1:%1").arg(double_.port()));
        PublisherConfig c{base, base, {}};
        if (trusted) c.extraCaCertificates = QSslCertificate::fromPath(QString::fromStdString(tls.cert));
        return c;
    }
    // The store is handed a plain pointer to `clock`, so a test declares its `Site` first and the
    // store after it; the store is then destroyed while the clock still exists.
    std::unique_ptr<PublisherStore> store(bool trusted = true) {
        return std::make_unique<PublisherStore>(config(trusted), &clock);
    }
    std::size_t requests() const { return double_.requests().size(); }
    // Every check sent has had its answer: only the 60 s tick is left on the clock.
    bool quiet(std::size_t timers = 1) const { return clock.pendingTimers() == timers; }
};

}  // namespace

TEST(PublisherStoreStart, AFreshStoreIsEmptyAndAsksNothing) {
    Site site;
    auto store = site.store();
    EXPECT_EQ(store->authState(), AuthState::notAuthenticated());
    EXPECT_EQ(store->accountName(), std::nullopt);
    EXPECT_EQ(store->accountEmail(), std::nullopt);
    EXPECT_TRUE(store->candidates().empty());
    EXPECT_FALSE(store->isPublishing());
    EXPECT_EQ(store->currentPublishingTrackName(), std::nullopt);
    EXPECT_EQ(store->currentPublishingStep(), std::nullopt);
    EXPECT_TRUE(store->catalogueTracks().empty());
    EXPECT_EQ(store->catalogueState().kind, CatalogueLoadState::Kind::idle);
    EXPECT_TRUE(store->artistProfiles().empty());
    EXPECT_EQ(store->maxArtists(), 5);
    EXPECT_EQ(store->selectedProfileId(), std::nullopt);
    EXPECT_FALSE(store->profilesLoaded());
    EXPECT_TRUE(store->importStates().empty());
    EXPECT_EQ(store->salesSummary(), std::nullopt);
    EXPECT_EQ(store->earningsSummary(), std::nullopt);
    EXPECT_EQ(store->catalogSummary(), std::nullopt);
    EXPECT_TRUE(store->salesTransactions().empty());
    EXPECT_TRUE(store->payoutHistory().empty());
    EXPECT_FALSE(store->dashboardLoading());
    // Reachable is the state before any check has run, so in the tests below a first failed check
    // shows as a change and a first good one does not.
    EXPECT_TRUE(store->serverReachable());
    EXPECT_TRUE(store->publishedStudioTrackIds().empty());
    EXPECT_FALSE(store->hasHealthCheckTimer());
    // Work queued by the constructor would run only now; without this turn of the event loop the
    // two zero counts would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(site.clock.pendingTimers(), 0u);
    EXPECT_EQ(site.requests(), 0u);
}

TEST(PublisherStoreStart, TheBuiltAddressesAreHttpsAndTheHealthAddressHangsOffTheSite) {
    const PublisherConfig built = PublisherConfig::fromBuild();
    EXPECT_EQ(built.siteURL.scheme(), "https");
    EXPECT_FALSE(built.siteURL.host().isEmpty());
    // The health address is the site's text with "/api/health" put behind it, so a slash at the
    // end here would give a double slash there.
    EXPECT_FALSE(built.siteURL.toString().endsWith('/'));
    EXPECT_EQ(built.identityURL.scheme(), "https");
    // A site address configured in the build may name another host, so the host is compared with
    // the default one only when none is configured.
    if (configuredSiteAddress().isEmpty())
        EXPECT_EQ(built.siteURL.host(), velkor::foundation::publishingHost());
    PublisherStore store(built);
    EXPECT_EQ(store.healthCheckURL().toString(), built.siteURL.toString() + "/api/health");
}

TEST(PublisherStoreReachability, AnAnswerOutside2xxMeansUnreachable) {
    // Each status gets a site and a store of its own, so the counts of one signal and one request
    // start from zero every time. 301 is in the list because a redirect counts as a failure too.
    for (int status : {404, 503, 301}) {
        Site site;
        site.double_.set_fallback(answer(status));
        auto store = site.store();
        QSignalSpy changed(store.get(), &PublisherStore::serverReachableChanged);
        store->startHealthCheckTimer();
        ASSERT_TRUE(settle([&] { return !store->serverReachable(); })) << status;
        EXPECT_EQ(changed.count(), 1) << status;
        // Reachability may change before the check has taken its own time limit off the clock.
        // Waiting for the single tick makes the request count below final for this check.
        ASSERT_TRUE(settle([&] { return site.quiet(); })) << status;
        EXPECT_EQ(site.requests(), 1u) << status;
    }
}

TEST(PublisherStoreReachability, A2xxAnswerMeansReachableAgain) {
    for (int good : {204, 200}) {
        Site site;
        // The replies are used in order, one for each check: 503 at the start turns the state off,
        // the good one at 60 s turns it on, and 503 at 120 s turns it off again. That makes three
        // requests.
        site.double_.script("/api/health", {answer(503), answer(good), answer(503)});
        auto store = site.store();
        store->startHealthCheckTimer();
        ASSERT_TRUE(settle([&] { return !store->serverReachable(); })) << good;
        ASSERT_TRUE(settle([&] { return site.quiet(); }));
        site.clock.advance(60);
        ASSERT_TRUE(settle([&] { return store->serverReachable(); })) << good;
        site.clock.advance(60);
        ASSERT_TRUE(settle([&] { return !store->serverReachable(); })) << good;
        EXPECT_EQ(site.requests(), 3u);
    }
}

TEST(PublisherStoreReachability, TheCheckIsAPlainGetOfTheHealthAddress) {
    Site site;
    site.double_.set_fallback(answer(204));
    auto store = site.store();
    // Signing in gives the store a token it could send. Without one, the missing authorization
    // header would show nothing.
    store->signInForTesting({"kc-1", "secret-access-token"});
    store->startHealthCheckTimer();
    ASSERT_TRUE(settle([&] { return site.requests() == 1 && site.quiet(); }));
    const auto request = site.double_.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/health");
    EXPECT_EQ(request.headers.count("authorization"), 0u);
    EXPECT_EQ(request.headers.count("cookie"), 0u);
    // The token is looked for in every header's value, so it cannot slip through under a name the
    // two counts above do not cover.
    for (const auto& [name, value] : request.headers)
        EXPECT_EQ(value.find("secret-access-token"), std::string::npos) << name;
    EXPECT_TRUE(store->serverReachable());
}

TEST(PublisherStoreReachability, NoAnswerWithinTenSecondsMeansUnreachable) {
    Site site;
    Reply held = answer(200);
    held.held = true;  // the head goes out, the body waits
    // The first check gets the held reply and runs into its limit; the second gets a whole 204,
    // which brings the state back.
    site.double_.script("/api/health", {held, answer(204)});
    auto store = site.store();
    store->startHealthCheckTimer();
    ASSERT_TRUE(settle([&] { return site.requests() == 1; }));
    QTest::qWait(50);  // let the head arrive: an answer begun is still no answer
    EXPECT_TRUE(store->serverReachable());
    // The limit runs on the virtual clock, so the real wait above used none of it. 9.9 s leaves
    // the check open, and the next 0.1 s makes exactly 10 s and ends it.
    site.clock.advance(9.9);
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->serverReachable()) << "not yet";
    site.clock.advance(0.1);
    ASSERT_TRUE(settle([&] { return !store->serverReachable(); }));
    site.double_.release();
    // 10 s have already gone by since the start, so 50 more reach the 60 s tick and its second
    // check. A timed-out check therefore does not shift the rhythm.
    site.clock.advance(50);
    ASSERT_TRUE(settle([&] { return store->serverReachable(); }));
    EXPECT_EQ(site.requests(), 2u);
}

TEST(PublisherStoreReachability, AnUntrustedCertificateIsNoAnswer) {
    Site site;
    // The double would answer 204 to anything it was asked, so an unreachable result can come only
    // from the refused certificate.
    site.double_.set_fallback(answer(204));
    auto store = site.store(/*trusted=*/false);
    store->startHealthCheckTimer();
    ASSERT_TRUE(settle([&] { return !store->serverReachable(); }));
    EXPECT_EQ(site.requests(), 0u) << "the handshake fails before any request";
}

TEST(PublisherStoreReachability, StartingTwiceLeavesOneTimerAndChecksEachTime) {
    Site site;
    site.double_.set_fallback(answer(204));
    auto store = site.store();
    store->startHealthCheckTimer();
    ASSERT_TRUE(settle([&] { return site.requests() == 1 && site.quiet(); }));
    // Times from the first call: checks at 0 and 30 s, nothing at 60 s, where the first tick was
    // due, and the third check at 90 s, 60 s after the second call.
    site.clock.advance(30);
    store->startHealthCheckTimer();
    EXPECT_TRUE(store->hasHealthCheckTimer());
    ASSERT_TRUE(settle([&] { return site.requests() == 2 && site.quiet(); }));
    site.clock.advance(30);  // the first call's rhythm is gone
    // A check started by the old tick would put its limit on the clock beside the tick. Waiting
    // for one timer gives such a request time to arrive and spoil the count of 2.
    ASSERT_TRUE(settle([&] { return site.quiet(); }));
    EXPECT_EQ(site.requests(), 2u);
    site.clock.advance(30);  // 60 s after the second call
    ASSERT_TRUE(settle([&] { return site.requests() == 3 && site.quiet(); }));
}

TEST(PublisherStoreReachability, ChecksGoOnEveryMinuteAfterSigningOut) {
    velkor::foundation::InMemorySecretStore keys;
    // Puts an in-memory store in place of the desktop's keyring before the publisher store exists,
    // so signing out here leaves the user's own entries alone.
    velkor::foundation::KeychainStore::install(&keys);
    Site site;
    site.double_.set_fallback(answer(204));
    auto store = site.store();
    store->signInForTesting({"kc-1", "tok"});
    store->startHealthCheckTimer();
    ASSERT_TRUE(settle([&] { return site.requests() == 1 && site.quiet(); }));
    store->clearAuth();
    // The starting check was request 1, so three minutes after signing out bring the total to 2, 3
    // and 4.
    for (std::size_t n = 2; n <= 4; ++n) {
        site.clock.advance(60);
        ASSERT_TRUE(settle([&] { return site.requests() == n && site.quiet(); })) << n;
    }
    velkor::foundation::KeychainStore::install(nullptr);
}

TEST(PublisherStoreReachability, StoppingEndsTheChecks) {
    Site site;
    site.double_.set_fallback(answer(204));
    auto store = site.store();
    store->startHealthCheckTimer();
    ASSERT_TRUE(settle([&] { return site.requests() == 1 && site.quiet(); }));
    store->stopHealthCheckTimer();
    EXPECT_FALSE(store->hasHealthCheckTimer());
    // Stopping takes the tick off the clock at once, unlike destroying the store, which leaves it
    // there until it is due.
    EXPECT_EQ(site.clock.pendingTimers(), 0u);
    site.clock.advance(600);
    QCoreApplication::processEvents();
    EXPECT_EQ(site.requests(), 1u);
}

TEST(PublisherStoreReachability, ATickDueAfterTheStoreIsGoneDoesNothing) {
    Site site;
    site.double_.set_fallback(answer(204));
    auto store = site.store();
    store->startHealthCheckTimer();
    ASSERT_TRUE(settle([&] { return site.requests() == 1 && site.quiet(); }));
    // Destruction does not cancel the tick, so its callback must notice that the store is gone,
    // touch nothing of it and set no new timer. The pending count therefore goes from 1 to 0 after
    // 60 s.
    store.reset();
    ASSERT_EQ(site.clock.pendingTimers(), 1u) << "the tick outlives the store";
    site.clock.advance(60);
    EXPECT_EQ(site.clock.pendingTimers(), 0u) << "and does not come back";
    QCoreApplication::processEvents();
    EXPECT_EQ(site.requests(), 1u);
}

TEST(PublisherStoreState, AnnouncesOnlyRealChanges) {
    PublisherStore store(PublisherConfig::fromBuild());
    QSignalSpy auth(&store, &PublisherStore::authStateChanged);
    QSignalSpy name(&store, &PublisherStore::accountNameChanged);
    QSignalSpy catalogue(&store, &PublisherStore::catalogueChanged);
    // This is the state a fresh store already has, so setting it must emit nothing. The pairs of
    // equal calls below check the same rule, with one signal for two calls.
    store.setAuthStateForTesting(AuthState::notAuthenticated());
    EXPECT_EQ(auth.count(), 0);
    store.signInForTesting({"kc-1", "tok"});
    store.signInForTesting({"kc-1", "tok"});
    EXPECT_EQ(auth.count(), 1);
    store.setAccountForTesting("Ada", "ada@example.net");
    store.setAccountForTesting("Ada", "ada@example.net");
    EXPECT_EQ(name.count(), 1);
    const CatalogueTrack t{.trackId = "site-1", .studioTrackId = "A"};
    store.setCatalogueForTesting({t});
    store.setCatalogueForTesting({t});
    EXPECT_EQ(catalogue.count(), 1);
    // The set of published ids follows from the catalogue's `studioTrackId` values; nothing here
    // sets it directly.
    EXPECT_TRUE(store.publishedStudioTrackIds().contains("A"));
}
