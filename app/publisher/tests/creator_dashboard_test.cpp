// The dashboard's figures over the real bridge and the scripted back end:
// one refresh's three requests out together, each failure on its own path
// keeping the figure it would have replaced, the catalogue summary's own
// request, the lists' lenient reading, and one shared token refresh.

#include <gtest/gtest.h>

#include <QSslCertificate>

#include "account_rig.hpp"
#include "settle.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::testing;
namespace foundation = velkor::foundation;
namespace backend = velkor::backend;

namespace {

// The double reads a line of the form "on", method, "result", JSON and gives that JSON as the
// answer. The numbers here are repeated in the expected figures below, so the two must change
// together.
const char* const kSales =
    R"(on fetch_creator_sales result {"totalRevenue":12.5,"totalSales":3,"topTracks":[]})";
const char* const kEarnings =
    R"(on fetch_creator_earnings result {"totalEarned":40,"thisMonth":4,"lastMonth":2,"balance":9,"pendingPayouts":1,"chartData":[]})";
const char* const kCatalog =
    R"(on fetch_creator_catalog result {"trackCount":7,"albumCount":2,"profileCount":1,"fingerprintStatus":"ok","provenanceStatus":"ok"})";

// Puts a newline after each part, the last one included, so that any number of script lines can be
// joined in a braced list.
std::string lines(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts)
        out += p + "\n";
    return out;
}

// What the three scripted replies must decode to, member by member in declaration order. The empty
// braces stand for the lists, which come out empty both for a reply with an empty array and for
// one that leaves the key out, as EveryFailureKeepsTheFigureItWouldHaveReplaced does.
const SalesSummary kSalesFigure{12.5, 3, {}};
const EarningsSummary kEarningsFigure{40, 4, 2, 9, 1, {}};
const CatalogSummary kCatalogFigure{7, 2, 1, "ok", "ok"};

// The JSON type of each parameter by name.
std::map<std::string, std::string> typesOf(const nlohmann::json& params) {
    // type_name() says "number" for integers and floating-point values alike, so the map tells
    // text from number but not 1 from 1.0.
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : params.items())
        out[k] = v.type_name();
    return out;
}

}  // namespace

TEST(CreatorDashboard, TheThreeRequestsAreOutTogetherAndTheFiguresLand) {
    // The result lines give the answers, and the hold lines keep them back until "__release" is
    // called. That leaves a stretch in which all three requests are out and none has been
    // answered.
    AccountRig rig(lines({kSales, kEarnings, kCatalog, "on fetch_creator_sales hold",
                          "on fetch_creator_earnings hold", "on fetch_creator_catalog hold"}));
    rig.signIn();
    std::vector<bool> loading;
    // The slot reads the flag back from the store when the signal arrives, so the vector holds
    // what a listener would see. The later {true, false} therefore means one rise and one fall for
    // the whole refresh, not a pair for each request.
    QObject::connect(rig.store.get(), &PublisherStore::dashboardLoadingChanged,
                     [&] { loading.push_back(rig.store->dashboardLoading()); });
    const QFuture<void> done = rig.store->fetchDashboardData(rig.vm.get());
    // The flag has to be up as soon as the call returns; the test does not wait for it.
    EXPECT_TRUE(rig.store->dashboardLoading());
    // Nothing is answered before all three are in the double's record.
    ASSERT_TRUE(bt::wait_until([&] { return rig.fake.input().size() == 3; }));
    std::vector<std::string> methods = rig.methods();
    // The requests run side by side and may arrive in any order, so the names are sorted before
    // they are compared.
    std::sort(methods.begin(), methods.end());
    EXPECT_EQ(methods, (std::vector<std::string>{"fetch_creator_catalog", "fetch_creator_earnings",
                                                 "fetch_creator_sales"}));
    // With the answers held no figure may exist yet, and the flag must still be up.
    EXPECT_FALSE(rig.store->salesSummary());
    EXPECT_TRUE(rig.store->dashboardLoading());
    // The release has to come before finish(): the refresh cannot end while its answers are held
    // back.
    rig.vm->call("__release", std::nullopt, 30);
    rig.finish(done);
    EXPECT_EQ(rig.store->salesSummary(), kSalesFigure);
    EXPECT_EQ(rig.store->earningsSummary(), kEarningsFigure);
    EXPECT_EQ(rig.store->catalogSummary(), kCatalogFigure);
    EXPECT_FALSE(rig.store->dashboardLoading());
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    // The whole object is compared, so an additional parameter fails as surely as a missing one.
    // The dashboard itself chooses the "month" period, since fetchDashboardData() is given none;
    // the earnings request below carries no period at all.
    EXPECT_EQ(rig.paramsOf("fetch_creator_sales"),
              nlohmann::json({{"keycloak_id", "kc-ada"},
                              {"view", "summary"},
                              {"period", "month"},
                              {"access_token", "acc-1"}}));
    EXPECT_EQ(rig.paramsOf("fetch_creator_earnings"),
              nlohmann::json(
                  {{"keycloak_id", "kc-ada"}, {"view", "summary"}, {"access_token", "acc-1"}}));
    EXPECT_TRUE(rig.toasts.empty());
}

TEST(CreatorDashboard, OneFailingFetchLeavesTheOthersToLand) {
    AccountRig rig(lines({R"(on fetch_creator_sales error {"code":-1,"message":"no sales"})",
                          kEarnings, kCatalog}));
    rig.signIn();
    rig.finish(rig.store->fetchDashboardData(rig.vm.get()));
    // No earlier sales figure existed, so the failure leaves the optional empty instead of filling
    // in zeros.
    EXPECT_EQ(rig.store->salesSummary(), std::nullopt);
    EXPECT_EQ(rig.store->earningsSummary(), kEarningsFigure);
    EXPECT_EQ(rig.store->catalogSummary(), kCatalogFigure);
    EXPECT_EQ(rig.toasts, (std::vector<Toast>{{"Failed to load sales data", ToastStyle::Error}}));
    EXPECT_TRUE(rig.logged("[ERROR] Failed to fetch sales summary: Server error (-1): no sales"));
    // One error line in total shows that the two fetches that succeeded logged no error of their
    // own.
    EXPECT_EQ(rig.errorLines(), 1);
    EXPECT_FALSE(rig.store->dashboardLoading());
}

TEST(CreatorDashboard, AStoppedBackEndGivesOneErrorToastPerFetch) {
    AccountRig rig("", /*running=*/false);
    rig.signIn();
    rig.finish(rig.store->fetchDashboardData(rig.vm.get()));
    // The three failures may be reported in any order, so a copy is sorted by text. The texts
    // first differ at "catalog", "earnings" and "sales", which gives the order expected below.
    std::vector<Toast> sorted = rig.toasts;
    std::sort(sorted.begin(), sorted.end(),
              [](const Toast& a, const Toast& b) { return a.text < b.text; });
    EXPECT_EQ(sorted, (std::vector<Toast>{{"Failed to load catalog summary", ToastStyle::Error},
                                          {"Failed to load earnings", ToastStyle::Error},
                                          {"Failed to load sales data", ToastStyle::Error}}));
    for (const char* line : {"Failed to fetch sales summary: ", "Failed to fetch earnings: ",
                             "Failed to fetch catalog summary: "})
        EXPECT_TRUE(rig.logged("[ERROR] " + std::string(line) + "Python backend is not running."))
            << line;
    EXPECT_FALSE(rig.store->dashboardLoading());
    // A back end that is not running says nothing about the session, so the user stays signed in.
    // Compare the "Not authenticated" answer in FailuresTakeTheCatalogueSummarysPath, which does
    // end it.
    EXPECT_TRUE(rig.store->authState().isAuthenticated());
}

TEST(CreatorDashboard, SignedOutTheFlagRisesAndFallsAndNothingIsSent) {
    // The script could answer all three requests, but signIn() is not called, so the empty record
    // further down comes from the missing session and not from a missing answer.
    AccountRig rig(lines({kSales, kEarnings, kCatalog}));
    std::vector<bool> loading;
    QObject::connect(rig.store.get(), &PublisherStore::dashboardLoadingChanged,
                     [&] { loading.push_back(rig.store->dashboardLoading()); });
    rig.finish(rig.store->fetchDashboardData(rig.vm.get()));
    // Both changes are signalled even though there is nothing to fetch, so a listener that shows a
    // spinner on true also gets the false that removes it.
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    EXPECT_TRUE(rig.fake.input().empty());
    EXPECT_FALSE(rig.store->salesSummary());
    EXPECT_FALSE(rig.store->earningsSummary());
    EXPECT_FALSE(rig.store->catalogSummary());
    EXPECT_TRUE(rig.toasts.empty());
    // The lists ask nothing either.
    rig.finish(rig.store->fetchSalesHistory(rig.vm.get(), "week"));
    rig.finish(rig.store->fetchPayoutHistory(rig.vm.get()));
    EXPECT_TRUE(rig.fake.input().empty());
}

TEST(CreatorDashboard, TheFirstOfTwoOverlappingRefreshesToEndClearsTheFlag) {
    AccountRig rig(lines({kSales, kEarnings, kCatalog, "on fetch_creator_sales hold",
                          "on fetch_creator_earnings hold", "on fetch_creator_catalog hold"}));
    rig.signIn();
    // This refresh stays unfinished until the release below, because all three of its answers are
    // held.
    const QFuture<void> held = rig.store->fetchDashboardData(rig.vm.get());
    ASSERT_TRUE(bt::wait_until([&] { return rig.fake.input().size() == 3; }));
    // A second refresh through a back end that is not running ends first.
    backend::BackendViewModel stopped(backend::BackendViewModel::Seams{
        bt::double_host(rig.fake, rig.home.path().toStdString()), &rig.clock, &rig.bridgeToasts,
        rig.downloads.get()});
    // Both refreshes go through the same store and so share one loading flag. This one fails
    // without waiting for any held answer, which makes it the first to end.
    rig.finish(rig.store->fetchDashboardData(&stopped));
    // The flag is a plain on/off state and not a count of running refreshes: the first to end
    // lowers it while the other still has three requests out.
    EXPECT_FALSE(rig.store->dashboardLoading());
    EXPECT_FALSE(held.isFinished());
    rig.vm->call("__release", std::nullopt, 30);
    rig.finish(held);
    EXPECT_FALSE(rig.store->dashboardLoading());
    // The held refresh still delivers its figures after the flag has gone down, so a lowered flag
    // does not mean that no more figures will arrive.
    EXPECT_EQ(rig.store->catalogSummary(), kCatalogFigure);
}

TEST(CreatorDashboard, EveryFailureKeepsTheFigureItWouldHaveReplaced) {
    // The second answers are no objects: the bridge's invalid response (and the
    // catalogue's own check).
    AccountRig rig(lines({R"(on fetch_creator_sales next {"totalRevenue":12.5,"totalSales":3})",
                          "on fetch_creator_sales next [1]",
                          R"(on fetch_creator_earnings next {"totalEarned":40,"thisMonth":4,"lastMonth":2,"balance":9,"pendingPayouts":1})",
                          "on fetch_creator_earnings next \"text\"",
                          R"(on fetch_creator_catalog next {"trackCount":7,"albumCount":2,"profileCount":1,"fingerprintStatus":"ok","provenanceStatus":"ok"})",
                          "on fetch_creator_catalog next [1,2]"}));
    // Each "next" line answers one call, in script order. The first refresh takes the three good
    // objects, and the second takes [1], "text" and [1,2].
    rig.signIn();
    rig.finish(rig.store->fetchDashboardData(rig.vm.get()));
    // These are assertions that stop the test, because the second half proves nothing unless there
    // are figures to keep.
    ASSERT_EQ(rig.store->salesSummary(), kSalesFigure);
    ASSERT_EQ(rig.store->earningsSummary(), kEarningsFigure);
    ASSERT_EQ(rig.store->catalogSummary(), kCatalogFigure);
    rig.finish(rig.store->fetchDashboardData(rig.vm.get()));
    EXPECT_EQ(rig.store->salesSummary(), kSalesFigure);
    EXPECT_EQ(rig.store->earningsSummary(), kEarningsFigure);
    EXPECT_EQ(rig.store->catalogSummary(), kCatalogFigure);
    for (const char* line : {"Failed to fetch sales summary: ", "Failed to fetch earnings: ",
                             "Failed to fetch catalog summary: "})
        EXPECT_TRUE(rig.logged("[ERROR] " + std::string(line) + "Invalid response from backend."))
            << line;
    // The first refresh raised no toast and the second raised one for each fetch, which makes
    // three.
    EXPECT_EQ(rig.toasts.size(), 3u);
}

TEST(CreatorCatalogSummary, SendsExactlyItsParametersWithTheTokenOnlyWhenThere) {
    // The second round signs in with an empty access token, which gives a session that has no
    // token to send.
    for (const std::string token : {"acc-1", ""}) {
        // A new rig for each round keeps the record to a single catalogue request, so paramsOf()
        // cannot pick up the one from the round before.
        AccountRig rig(lines({kCatalog}));
        rig.signIn(token);
        rig.finish(rig.store->fetchCatalogSummary(rig.vm.get()));
        nlohmann::json want{{"keycloak_id", "kc-ada"}, {"view", "summary"}, {"page", 1},
                            {"limit", 50}};
        std::map<std::string, std::string> types{
            {"keycloak_id", "string"}, {"view", "string"}, {"page", "number"}, {"limit", "number"}};
        // With an empty token the key must be left out altogether; sending "access_token" as an
        // empty string would fail the comparison.
        if (!token.empty()) {
            want["access_token"] = token;
            types["access_token"] = "string";
        }
        const auto sent = rig.paramsOf("fetch_creator_catalog");
        EXPECT_EQ(sent, want) << token;
        EXPECT_EQ(typesOf(sent), types) << token;
        EXPECT_EQ(rig.store->catalogSummary(), kCatalogFigure);
    }
}

TEST(CreatorCatalogSummary, FailuresTakeTheCatalogueSummarysPath) {
    struct Case {
        std::string scenario;
        bool running;
        std::string why;
        bool signedOut;
    };
    // The first two answers arrive without an error but are an array and a null where an object is
    // needed, even though the array holds a usable one. Of the four cases only the "Not
    // authenticated" error ends the session.
    const std::vector<Case> cases{
        {"on fetch_creator_catalog result [{\"trackCount\":7}]", true,
         "Invalid response from backend.", false},
        {"on fetch_creator_catalog result null", true, "Invalid response from backend.", false},
        {R"(on fetch_creator_catalog error {"code":-1,"message":"Not authenticated"})", true,
         "Server error (-1): Not authenticated", true},
        {"", false, "Python backend is not running.", false},
    };
    for (const auto& c : cases) {
        AccountRig rig(c.scenario + "\n", c.running);
        rig.signIn();
        rig.finish(rig.store->fetchCatalogSummary(rig.vm.get()));
        EXPECT_EQ(rig.store->catalogSummary(), std::nullopt) << c.why;
        EXPECT_TRUE(rig.logged("[ERROR] Failed to fetch catalog summary: " + c.why)) << c.why;
        // back() on an empty vector is undefined, so the test stops here if no toast came. Looking
        // only at the last one lets other toasts come before it.
        ASSERT_FALSE(rig.toasts.empty()) << c.why;
        EXPECT_EQ(rig.toasts.back(), (Toast{"Failed to load catalog summary", ToastStyle::Error}));
        EXPECT_EQ(rig.store->authState().isAuthenticated(), !c.signedOut) << c.why;
        // With the back end not running the request must not reach the double at all.
        if (!c.running) EXPECT_TRUE(rig.fake.input().empty());
    }
}

TEST(CreatorLists, DecodeTheObjectsInOrderOrKeepThePreviousEntries) {
    struct Case {
        std::string second;  // the second answer's result
        std::vector<std::string> ids;
    };
    // Only an array under "data" replaces the list. In the first case the 5 is skipped and s3 and
    // s4 keep their order; an empty array clears the list. A missing key, an object or a null
    // leaves s1 and s2 from the first answer in place.
    const std::vector<Case> cases{
        {R"({"data":[{"id":"s3"},5,{"id":"s4"}]})", {"s3", "s4"}},
        {R"({"data":[]})", {}},
        {R"({"total":0})", {"s1", "s2"}},
        {R"({"data":{"id":"s9"}})", {"s1", "s2"}},
        {R"({"data":null})", {"s1", "s2"}},
    };
    for (const auto& c : cases) {
        // Both lists follow the same rules, so each case runs once against the sales history and
        // once against the payout history, each time with a new rig.
        for (const std::string method : {"fetch_creator_sales", "fetch_creator_earnings"}) {
            AccountRig rig(lines({"on " + method + R"( next {"data":[{"id":"s1"},{"id":"s2"}]})",
                                  "on " + method + " next " + c.second}));
            rig.signIn();
            const bool sales = method == "fetch_creator_sales";
            const auto fetch = [&] {
                rig.finish(sales ? rig.store->fetchSalesHistory(rig.vm.get(), "week")
                                 : rig.store->fetchPayoutHistory(rig.vm.get()));
            };
            const auto ids = [&] {
                std::vector<std::string> out;
                if (sales)
                    for (const auto& s : rig.store->salesTransactions())
                        out.push_back(s.id);
                else
                    for (const auto& p : rig.store->payoutHistory())
                        out.push_back(p.id);
                return out;
            };
            // The first fetch fills the list with s1 and s2. Without it, "kept the previous
            // entries" would look the same as "decoded nothing".
            fetch();
            ASSERT_EQ(ids(), (std::vector<std::string>{"s1", "s2"}));
            fetch();
            EXPECT_EQ(ids(), c.ids) << method << " " << c.second;
            // An answer without a usable "data" array is not reported to the user as a failure,
            // unlike the wrongly shaped summaries above.
            EXPECT_TRUE(rig.toasts.empty()) << method << " " << c.second;
            // Index 1 is the second request. The lists call the same two methods as the summaries
            // and differ in "view": "list" or "payouts" where the summaries send "summary".
            EXPECT_EQ(rig.paramsOf(method, 1).value("view", ""), sales ? "list" : "payouts");
        }
    }
}

TEST(CreatorLists, ThePeriodTextGoesToTheSiteUnchanged) {
    // An empty text, letters outside ASCII and surrounding spaces would each show up any default,
    // re-encoding or trimming on the way.
    for (const std::string period : {"week", "", "\u00e9t\u00e9", " month "}) {
        AccountRig rig(R"(on fetch_creator_sales result {"data":[]})"
                       "\n");
        rig.signIn();
        rig.finish(rig.store->fetchSalesHistory(rig.vm.get(), period));
        rig.finish(rig.store->fetchSalesSummary(rig.vm.get(), period));
        // The history request is at index 0 and the summary request at index 1. The "?" fallback
        // makes a missing key fail, even in the round where the period itself is empty.
        EXPECT_EQ(rig.paramsOf("fetch_creator_sales", 0).value("period", "?"), period);
        EXPECT_EQ(rig.paramsOf("fetch_creator_sales", 1).value("period", "?"), period);
    }
}

TEST(CreatorLists, FailuresLogAndToastTheirOwnTexts) {
    struct Case {
        std::string method;
        bool sales;
        std::string line, toast;
    };
    const std::vector<Case> cases{
        {"fetch_creator_sales", true, "Failed to fetch sales history: ",
         "Failed to load sales history"},
        {"fetch_creator_earnings", false, "Failed to fetch payout history: ",
         "Failed to load payout history"},
    };
    for (const auto& c : cases) {
        AccountRig rig("on " + c.method + R"( error {"code":-1,"message":"HTTP 401"})" + "\n");
        rig.signIn();
        rig.finish(c.sales ? rig.store->fetchSalesHistory(rig.vm.get(), "fortnight")
                           : rig.store->fetchPayoutHistory(rig.vm.get()));
        // The caller's period text must not turn up in any log line. Only the sales case passes
        // "fortnight"; the payout fetch takes no period.
        for (const auto& l : rig.log.lines())
            EXPECT_EQ(l.find("fortnight"), std::string::npos) << l;
        EXPECT_TRUE(rig.logged("[ERROR] " + c.line + "Server error (-1): HTTP 401")) << c.method;
        ASSERT_FALSE(rig.toasts.empty());
        EXPECT_EQ(rig.toasts.back(), (Toast{c.toast, ToastStyle::Error}));
        // A dead session on a dashboard fetch signs out.
        EXPECT_FALSE(rig.store->authState().isAuthenticated()) << c.method;
    }
}

namespace {

// The second half of each key under which the test stores the session entries; the first half is
// the entry's name.
constexpr const char* kDashboardService = "com.velkor.musicstudio";
constexpr const char* kDashboardTokenPath = "/realms/ochub/protocol/openid-connect/token";

}  // namespace

TEST(CreatorDashboard, TheThreeSessionChecksShareOneRefresh) {
    QTemporaryDir dir;
    // The double serves with this certificate and the configuration below is handed the same one,
    // so that the store can make a TLS connection to a local server.
    const auto tls = velkor::testing::make_certificate(dir.path().toStdString());
    velkor::testing::EndpointDouble identity{tls};
    velkor::testing::Reply refreshed =
        velkor::testing::json_reply(R"({"access_token":"acc-2","expires_in":300})");
    // Holding the token reply keeps the refresh pending, so all three session checks have to meet
    // while it is under way.
    refreshed.held = true;
    identity.script(kDashboardTokenPath, {refreshed});
    // The double's port is known only once it has been created, so the address is built here,
    // before the rig that needs it.
    const QUrl base(QStringLiteral("https://127.0.0.1:%1").arg(identity.port()));
    AccountRig rig(lines({kSales, kEarnings, kCatalog}), true,
                   PublisherConfig{base, base,
                                   QSslCertificate::fromPath(QString::fromStdString(tls.cert))});
    // A restored session with 30 s left on its token.
    rig.keys.items[{"keycloak_id", kDashboardService}] = "kc-ada";
    // The session is written straight into the key store and the settings instead of through
    // signIn(), so that it has a refresh token and an expiry the test controls.
    rig.keys.items[{"publisher_access_token", kDashboardService}] = "acc-1";
    rig.keys.items[{"publisher_refresh_token", kDashboardService}] = "ref-1";
    // The expiry is counted from the rig's own clock. Thirty seconds left is little enough for the
    // store to renew the token before it sends anything.
    rig.defaults.setValue(PublisherStore::expiryKey, rig.clock.wallSeconds() + 30);
    ASSERT_TRUE(restored(*rig.store));
    ASSERT_TRUE(rig.store->authState().isAuthenticated());
    const QFuture<void> done = rig.store->fetchDashboardData(rig.vm.get());
    ASSERT_TRUE(settle([&] { return identity.requests().size() == 1; }));
    // No fetch may go out with the old "acc-1" while the renewal is pending; all three wait for
    // its result.
    EXPECT_TRUE(rig.fake.input().empty());
    identity.release();
    rig.finish(done);
    // Counted again after the refresh has ended, because a check that ran late could have sent a
    // second token request after the first count.
    EXPECT_EQ(identity.requests().size(), 1u);
    // All three requests must carry the renewed token, which shows that the waiting checks took up
    // the shared result and not the token they started with.
    for (const char* method :
         {"fetch_creator_sales", "fetch_creator_earnings", "fetch_creator_catalog"})
        EXPECT_EQ(rig.paramsOf(method).value("access_token", ""), "acc-2") << method;
    EXPECT_EQ(rig.store->salesSummary(), kSalesFigure);
    EXPECT_EQ(rig.store->earningsSummary(), kEarningsFigure);
    EXPECT_EQ(rig.store->catalogSummary(), kCatalogFigure);
    EXPECT_FALSE(rig.store->dashboardLoading());
}
