// The creator dashboard's presenter over the real store, the real bridge and
// the scripted back end: the view state, what each period change, appearance
// and Refresh sends (or does not send), the cards' states, the keyed rows,
// failures leaving the lists as they were, and the infringement report's
// filing from request to toast and log line.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "account_rig.hpp"
#include "velkor/publisher/screens/dashboard_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::publisher::testing::AccountRig;
using velkor::publisher::testing::Toast;
using velkor::publisher::testing::ToastStyle;
namespace bt = velkor::backend::testing;
using Cards = DashboardPresenter::CardsState;

namespace {

// The script is read line by line, so each part gets its own newline, the last one included.
std::string dashLines(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts)
        out += p + "\n";
    return out;
}

// The figures agree with each other: 19.98 + 9.99 = 29.97 and 2 + 1 = 3. The part after @ limits
// the line to requests with view=summary, so list requests need a script line of their own.
const std::string kSalesSummary =
    R"(on fetch_creator_sales@view=summary result {"totalRevenue":29.97,"totalSales":3,"topTracks":[{"id":"t1","title":"Night Drive","sales":2,"revenue":19.98},{"id":"t2","title":"Dawn","sales":1,"revenue":9.99}]})";
// Values picked for their formatting: a zero, a whole number and a negative with three decimals.
// The five months are fewer than the default six-month range and more than three, so the chart
// test can see a cut.
const std::string kEarnings =
    R"(on fetch_creator_earnings@view=summary result {"totalEarned":1234.5,"thisMonth":0,"lastMonth":12,"balance":3,"pendingPayouts":-3.456,"chartData":[{"month":"2026-01","amount":10},{"month":"2026-02","amount":20},{"month":"2026-03","amount":30},{"month":"2026-04","amount":40},{"month":"2026-05","amount":50}]})";
const std::string kCatalog = R"(on fetch_creator_catalog result {"trackCount":1500})";

// rig is declared before presenter and so outlives it: the presenter was given the rig's bridge
// and store and must go first.
struct Dashboard {
    AccountRig rig;
    std::unique_ptr<DashboardPresenter> presenter = std::make_unique<DashboardPresenter>();
    // Counts modelReset over the four row models. Tests expect 0, since a reset would make a view
    // drop its rows and rebuild them, where keyed rows are moved and updated in place.
    int resets = 0;

    explicit Dashboard(const std::string& scenario, bool running = true) : rig(scenario, running) {
        rig.signIn();
        presenter->setBackend(rig.vm.get());
        presenter->setStore(rig.store.get());
        // Connected to the models of this first presenter. One that a test creates later is not
        // counted.
        for (DashboardRows* rows : {presenter->sales(), presenter->payouts(), presenter->topTracks(),
                                    presenter->cards()})
            QObject::connect(rows, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    // Gives the parameters in the order of sending, limited to one view. A request without a view
    // reads as "" here and is left out when a named view is asked for.
    std::vector<nlohmann::json> paramsWithView(const std::string& method, const std::string& view) {
        std::vector<nlohmann::json> out;
        for (const auto& p : rig.paramsOfAll(method))
            if (p.value("view", "") == view) out.push_back(p);
        return out;
    }
    // Counts by method name alone: summary, list and payouts requests to the same method all add
    // up, which the expected numbers must allow for.
    std::size_t sent(const std::string& method) const {
        const auto m = rig.methods();
        return std::size_t(std::count(m.begin(), m.end(), method));
    }
    // Reads one role of all rows as text, so a test can compare contents, order and row count in a
    // single check.
    std::vector<QString> column(DashboardRows* rows, const QByteArray& role) const {
        std::vector<QString> out;
        for (int i = 0; i < rows->rowCount(); ++i)
            out.push_back(rows->value(i, role).toString());
        return out;
    }
    // Whatever was sent before now has been recorded: a payouts fetch asked
    // for now is recorded after it.
    void settle() {
        const std::size_t before = sent("fetch_creator_earnings");
        // This adds one earnings request of its own. Tests that count all requests, or earnings
        // requests, must reckon with it.
        rig.store->fetchPayoutHistory(rig.vm.get());
        ASSERT_TRUE(bt::wait_until([&] { return sent("fetch_creator_earnings") > before; }));
    }
    void load() {
        presenter->appeared();
        // The flags come from the presenter, the count from the double's record. Waiting for both
        // lets a test read the recorded requests straight afterwards.
        ASSERT_TRUE(bt::wait_until([&] { return presenter->dashboardLoaded() && !presenter->dashboardLoading() &&
                                                sent("fetch_creator_catalog") >= 1; }));
    }
};

}  // namespace

TEST(DashboardPresenter, ANewScreenStartsOnEarningsMonthAndSixMonths) {
    Dashboard d("");
    EXPECT_EQ(d.presenter->dashboardSubSection(), DashboardSubSection::earnings);
    EXPECT_EQ(d.presenter->dashboardSubSectionText(), "Earnings");
    EXPECT_EQ(d.presenter->salesPeriod(), "month");
    EXPECT_EQ(d.presenter->earningsTimeRange(), "6m");
    EXPECT_FALSE(d.presenter->dashboardLoaded());
    EXPECT_FALSE(d.presenter->showDMCASheet());
    EXPECT_EQ(d.presenter->subSections(), (QStringList{"Sales", "Earnings", "Payouts"}));
    // Only the three raw values move the switch.
    for (const char* bad : {"sales", "Payouts ", ""}) {
        // The match is exact: a lower-case name, a trailing space and an empty text are all
        // ignored, and the current sub-section stays.
        d.presenter->setDashboardSubSectionText(bad);
        EXPECT_EQ(d.presenter->dashboardSubSectionText(), "Earnings") << bad;
    }
    d.presenter->setDashboardSubSectionText("Payouts");
    EXPECT_EQ(d.presenter->dashboardSubSection(), DashboardSubSection::payouts);
    // Opening and closing the sheet keeps the sub-section.
    d.presenter->setShowDMCASheet(true);
    d.presenter->setShowDMCASheet(false);
    EXPECT_EQ(d.presenter->dashboardSubSectionText(), "Payouts");
}

TEST(DashboardPresenter, TheFirstAppearanceLoadsOnceAndANewScreenLoadsAgain) {
    Dashboard d(dashLines({kSalesSummary, kEarnings, kCatalog}));
    d.load();
    d.presenter->appeared();
    d.presenter->appeared();
    // Gives a wrongly repeated load the time to be recorded, so that the count of 1 below means
    // something.
    d.settle();
    EXPECT_EQ(d.sent("fetch_creator_catalog"), 1u);
    EXPECT_EQ(d.paramsWithView("fetch_creator_sales", "summary").at(0).value("period", ""), "month");
    // The tab's new screen for the section: loads on its first appearance.
    d.presenter = std::make_unique<DashboardPresenter>();
    // The new presenter gets the same bridge and store. The loaded figures live in the store,
    // while the memory of having loaded belongs to the presenter, which is why its first
    // appearance fetches again.
    d.presenter->setBackend(d.rig.vm.get());
    d.presenter->setStore(d.rig.store.get());
    // The store's figures show at once on the new screen.
    EXPECT_EQ(d.presenter->cardsState(), Cards::Cards);
    d.presenter->appeared();
    ASSERT_TRUE(bt::wait_until([&] { return d.sent("fetch_creator_catalog") == 2; }));
}

TEST(DashboardPresenter, CardsShowTheFiguresAndTheirAccessibleNames) {
    Dashboard d(dashLines({kSalesSummary, kEarnings, kCatalog}));
    d.load();
    ASSERT_EQ(d.presenter->cardsState(), Cards::Cards);
    // Amounts have two decimals and no thousands separator, and the minus sign follows the dollar
    // sign: -3.456 gives "$-3.46". The track count is a plain number.
    EXPECT_EQ(d.column(d.presenter->cards(), "value"),
              (std::vector<QString>{"$1234.50", "$0.00", "$-3.46", "1500"}));
    EXPECT_EQ(d.column(d.presenter->cards(), "title"),
              (std::vector<QString>{"Total Earned", "This Month", "Pending", "Tracks Published"}));
    EXPECT_EQ(d.column(d.presenter->cards(), "icon"),
              (std::vector<QString>{"dollarsign.circle.fill", "calendar", "clock.fill",
                                    "music.note.list"}));
    // The accessible name joins title and value with a colon, so a screen reader gets both in one
    // piece.
    EXPECT_EQ(d.presenter->cards()->value(0, "accessibleName").toString(), "Total Earned: $1234.50");
    // The earnings view's figures come from the same summary.
    EXPECT_EQ(d.presenter->thisMonthText(), "$0.00");
    EXPECT_EQ(d.presenter->lastMonthText(), "$12.00");
    EXPECT_EQ(d.presenter->pendingText(), "$-3.46");
}

TEST(DashboardPresenter, AHeldLoadShowsPlaceholdersAndAFailedOneLeavesNoCards) {
    Dashboard d(dashLines({R"(on fetch_creator_sales error {"code":-1,"message":"down"})",
                           kEarnings, "on fetch_creator_earnings hold",
                           R"(on fetch_creator_catalog error {"code":-1,"message":"down"})"}));
    d.presenter->appeared();
    // Checked right after appeared(), with no wait: loading must already be on then, or the screen
    // would first be drawn without cards.
    EXPECT_TRUE(d.presenter->dashboardLoading());
    EXPECT_EQ(d.presenter->cardsState(), Cards::Placeholders);
    // Four placeholders, as many as there are real cards, so the row count stays the same when the
    // figures arrive.
    EXPECT_EQ(d.column(d.presenter->cards(), "value"),
              (std::vector<QString>(4, "--")));
    EXPECT_EQ(d.column(d.presenter->cards(), "title"),
              (std::vector<QString>(4, "Loading...")));
    EXPECT_EQ(d.column(d.presenter->cards(), "icon"), (std::vector<QString>(4, "ellipsis")));
    // The earnings request must have been recorded before the release; released earlier, there
    // would be no held reply to let go.
    ASSERT_TRUE(bt::wait_until([&] { return d.sent("fetch_creator_earnings") == 1; }));
    d.rig.vm->call("__release", std::nullopt, 30);
    ASSERT_TRUE(bt::wait_until([&] { return !d.presenter->dashboardLoading(); }));
    // Earnings there, the catalogue missing, no load: no cards at all.
    EXPECT_TRUE(d.rig.store->earningsSummary().has_value());
    // The cards need both the earnings and the catalogue summary. With one missing and no load
    // running, the state is None, not placeholders that would wait for ever.
    EXPECT_EQ(d.presenter->cardsState(), Cards::None);
    EXPECT_EQ(d.presenter->cards()->rowCount(), 0);
    EXPECT_TRUE(d.rig.logged("[ERROR] Failed to fetch catalog summary: Server error (-1): down"));
}

TEST(DashboardPresenter, ARefreshKeepsTheOldFiguresUntilTheNewOnesLand) {
    // Each "next" line is used for one request, in order: the first load gets 1 and the refresh
    // gets 2, so the two rounds can be told apart on the card.
    Dashboard d(dashLines({kSalesSummary,
                           R"(on fetch_creator_earnings next {"totalEarned":1,"chartData":[]})",
                           R"(on fetch_creator_earnings next {"totalEarned":2,"chartData":[]})",
                           kCatalog}));
    d.load();
    EXPECT_EQ(d.presenter->cards()->value(0, "value").toString(), "$1.00");
    // Connected after the first load, so it records what the refresh alone does to the card state.
    std::vector<Cards> seen;
    QObject::connect(d.presenter.get(), &DashboardPresenter::cardsChanged,
                     [&] { seen.push_back(d.presenter->cardsState()); });
    d.presenter->refresh();
    EXPECT_TRUE(d.presenter->dashboardLoading());
    ASSERT_TRUE(bt::wait_until([&] { return !d.presenter->dashboardLoading(); }));
    EXPECT_EQ(d.presenter->cards()->value(0, "value").toString(), "$2.00");
    EXPECT_TRUE(seen.empty());  // never placeholders, never gone
    EXPECT_EQ(d.resets, 0);
}

TEST(DashboardPresenter, APeriodChangeFetchesItsListOnceAndTheSamePeriodNothing) {
    Dashboard d(dashLines({R"(on fetch_creator_sales@view=list result {"data":[]})"}));
    // "month" is the starting value, so this call changes nothing and must not send a request.
    d.presenter->setSalesPeriod("month");
    d.presenter->chooseSalesPeriod(2);  // "Year"
    EXPECT_EQ(d.presenter->salesPeriod(), "year");
    EXPECT_EQ(d.presenter->salesPeriodIndex(), 2);
    d.presenter->chooseSalesPeriod(2);
    // Going back to an earlier period is a change again and fetches anew. Of the four calls in
    // this test two change the value, hence two list requests: year, then month.
    d.presenter->setSalesPeriod("month");
    // settle() asks for payouts, which go to another method, so it does not disturb the sales
    // lists counted next.
    d.settle();
    const auto lists = d.paramsWithView("fetch_creator_sales", "list");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].value("period", ""), "year");
    EXPECT_EQ(lists[1].value("period", ""), "month");
}

TEST(DashboardPresenter, AfterQuickChangesTheFetchThatEndsLastStays) {
    Dashboard d(dashLines({R"(on fetch_creator_sales@view=list next {"data":[{"id":"w1","track_title":"Week sale","amount":1}]})",
                           R"(on fetch_creator_sales@view=list next {"data":[{"id":"y1","track_title":"Year sale","amount":2},{"id":"y2","amount":3}]})",
                           "on fetch_creator_sales@view=list hold"}));
    d.presenter->setSalesPeriod("week");
    d.presenter->setSalesPeriod("year");
    // Both requests must be with the back end before the reversed release, since the order of the
    // two replies is what is being tested.
    ASSERT_TRUE(bt::wait_until([&] { return d.sent("fetch_creator_sales") == 2; }));
    d.rig.vm->call("__release_reversed", std::nullopt, 30);
    // One row can only be the week's list, since the year's has two. The store is checked as well,
    // so that rows and store agree.
    ASSERT_TRUE(bt::wait_until([&] {
        return d.presenter->sales()->rowCount() == 1 &&
               d.rig.store->salesTransactions().size() == 1;
    }));
    // The year's reply came first, the week's last: the week's list shows
    // under the picker's "year", as the store was told last.
    EXPECT_EQ(d.column(d.presenter->sales(), "saleId"), (std::vector<QString>{"w1"}));
    EXPECT_EQ(d.presenter->salesPeriod(), "year");
}

TEST(DashboardPresenter, SalesRowsCarryTheirTextsAndAFailureKeepsThem) {
    // The first reply covers a zero amount, an empty buyer and absent fields. The second swaps the
    // order and changes s2 from 4.5 to 5, leaving s1 as it was.
    Dashboard d(dashLines({R"(on fetch_creator_sales@view=list next {"data":[{"id":"s1","trackTitle":"A","date":"2026-11-02","amount":0,"buyer":""},{"id":"s2","track_title":"B","amount":4.5,"buyer":"ann"}]})",
                           R"(on fetch_creator_sales@view=list next {"data":[{"id":"s2","track_title":"B","amount":5,"buyer":"ann"},{"id":"s1","trackTitle":"A","date":"2026-11-02","amount":0,"buyer":""}]})",
                           R"(on fetch_creator_sales@view=list error {"code":-1,"message":"down"})"}));
    d.presenter->setSalesPeriod("week");
    ASSERT_TRUE(bt::wait_until([&] { return d.presenter->sales()->rowCount() == 2; }));
    EXPECT_EQ(d.column(d.presenter->sales(), "amountText"), (std::vector<QString>{"$0.00", "$4.50"}));
    EXPECT_EQ(d.column(d.presenter->sales(), "buyer"), (std::vector<QString>{"", "ann"}));
    EXPECT_EQ(d.column(d.presenter->sales(), "date"), (std::vector<QString>{"2026-11-02", ""}));
    // A changed order moves rows and updates the changed one; never a reset.
    QSignalSpy moved(d.presenter->sales(), &QAbstractItemModel::rowsMoved);
    // Both spies start after the first list is in, so they count the second reply alone.
    QSignalSpy changed(d.presenter->sales(), &QAbstractItemModel::dataChanged);
    d.presenter->setSalesPeriod("year");
    ASSERT_TRUE(bt::wait_until([&] { return d.column(d.presenter->sales(), "saleId").front() == "s2"; }));
    // Rows are matched by their id: s2 goes to the front in a single move, and it alone has new
    // data, hence one move and one change.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(d.column(d.presenter->sales(), "amountText"), (std::vector<QString>{"$5.00", "$0.00"}));
    // A failing list: the store's toast, the rows kept.
    d.presenter->setSalesPeriod("all");
    ASSERT_TRUE(bt::wait_until([&] { return !d.rig.toasts.empty(); }));
    EXPECT_EQ(d.rig.toasts.back(), (Toast{"Failed to load sales history", ToastStyle::Error}));
    // The order is that of the second reply; the failed third one neither cleared nor reordered
    // the rows.
    EXPECT_EQ(d.column(d.presenter->sales(), "saleId"), (std::vector<QString>{"s2", "s1"}));
    EXPECT_EQ(d.resets, 0);
}

TEST(DashboardPresenter, TopTracksAreTheFirstTenNumberedByPlace) {
    // More than the limit of ten, fewer, and none at all.
    for (const int n : {13, 3, 0}) {
        std::string tracks;
        // Builds the array by hand, with a comma before each entry but the first. Track i has the
        // id "t" plus i and i sales, so a row's place can be read from its contents.
        for (int i = 0; i < n; ++i)
            tracks += std::string(i ? "," : "") + R"({"id":"t)" + std::to_string(i) + R"(","title":"T)" +
                      std::to_string(i) + R"(","sales":)" + std::to_string(i) + R"(,"revenue":1.5})";
        Dashboard d(dashLines({R"(on fetch_creator_sales@view=summary result {"totalRevenue":29.97,"totalSales":3,"topTracks":[)" +
                                   tracks + "]}",
                               kEarnings, kCatalog}));
        d.load();
        ASSERT_TRUE(d.presenter->hasSalesSummary()) << n;
        // The total is the reply's own totalSales and not a sum over the tracks: with 13 tracks
        // the entries add up to 78, yet the text still says 3.
        EXPECT_EQ(d.presenter->totalSalesText(), "Total: 3 sales");
        EXPECT_EQ(d.presenter->revenueText(), "Revenue: $29.97");
        const int rows = std::min(n, 10);
        ASSERT_EQ(d.presenter->topTracks()->rowCount(), rows) << n;
        for (int i = 0; i < rows; ++i) {
            // Ranks start at 1 while rows start at 0, and they follow the order of the reply, not
            // the number of sales: t0 with no sales has rank 1.
            EXPECT_EQ(d.presenter->topTracks()->value(i, "rank").toInt(), i + 1);
            EXPECT_EQ(d.presenter->topTracks()->value(i, "trackId").toString(),
                      "t" + QString::number(i));
            // The wording has no singular form; the second row reads "1 sales".
            EXPECT_EQ(d.presenter->topTracks()->value(i, "salesText").toString(),
                      QString::number(i) + " sales");
        }
    }
}

TEST(DashboardPresenter, TheChartFollowsTheRangeWithoutAFetch) {
    Dashboard d(dashLines({kSalesSummary, kEarnings, kCatalog}));
    d.load();
    // Taken after the load, as the base for showing that the range changes send nothing.
    const std::size_t requests = d.rig.fake.input().size();
    const auto months = [&] {
        std::vector<std::string> out;
        for (const auto& e : d.presenter->chartEntries())
            out.push_back(e.month);
        return out;
    };
    EXPECT_EQ(months().size(), 5u);
    QSignalSpy chart(d.presenter.get(), &DashboardPresenter::chartChanged);
    // The shorter range keeps the latest entries: from January to May, March to May remain.
    d.presenter->chooseEarningsRange(0);  // "3m"
    EXPECT_EQ(d.presenter->earningsTimeRange(), "3m");
    EXPECT_EQ(months(), (std::vector<std::string>{"2026-03", "2026-04", "2026-05"}));
    // A range that is none of the usual ones is accepted and shows all five months. Together with
    // the change to "3m" this makes two chart signals.
    d.presenter->setEarningsTimeRange("5y");
    EXPECT_EQ(months().size(), 5u);
    EXPECT_EQ(chart.count(), 2);
    d.settle();
    // The one extra request is the payouts fetch made by settle(); the range is applied to data
    // already held.
    EXPECT_EQ(d.rig.fake.input().size(), requests + 1);
}

TEST(DashboardPresenter, NoEarningsSummaryMeansNoFiguresAndNoChart) {
    Dashboard d("");
    EXPECT_FALSE(d.presenter->hasEarnings());
    EXPECT_FALSE(d.presenter->hasChart());
    EXPECT_FALSE(d.presenter->hasSalesSummary());
    // Nothing has appeared and nothing is loading, so there are no placeholders either.
    EXPECT_EQ(d.presenter->cardsState(), Cards::None);
}

TEST(DashboardPresenter, PayoutsFetchOnAppearanceOnlyWhileEmptyAndRefreshAlways) {
    // The replies are used in order: two empty lists, one record, two for the double refresh, and
    // then the error, which is left for the last refresh.
    Dashboard d(dashLines({R"(on fetch_creator_earnings@view=payouts next {"data":[]})",
                           R"(on fetch_creator_earnings@view=payouts next {"data":[]})",
                           R"(on fetch_creator_earnings@view=payouts next {"data":[{"id":"p1","amount":1500,"date":"2026-10-01","status":"PAID"}]})",
                           R"(on fetch_creator_earnings@view=payouts next {"data":[{"id":"p1","amount":0,"date":"2026-10-01","status":"PAID"},{"id":"p2","amount":7,"status":"processing"}]})",
                           R"(on fetch_creator_earnings@view=payouts next {"data":[{"id":"p9","amount":9}]})",
                           R"(on fetch_creator_earnings@view=payouts error {"code":-1,"message":"down"})"}));
    // Empty: every appearance fetches.
    d.presenter->payoutsAppeared();
    // Each appearance waits for the request before it to be recorded, so the count shows that an
    // empty list is asked for again.
    ASSERT_TRUE(bt::wait_until([&] { return d.sent("fetch_creator_earnings") == 1; }));
    d.presenter->payoutsAppeared();
    ASSERT_TRUE(bt::wait_until([&] { return d.sent("fetch_creator_earnings") == 2; }));
    d.presenter->payoutsAppeared();
    ASSERT_TRUE(bt::wait_until([&] { return d.presenter->payouts()->rowCount() == 1; }));
    EXPECT_EQ(d.presenter->payouts()->value(0, "amountText").toString(), "$1500.00");
    EXPECT_EQ(d.presenter->payouts()->value(0, "status").toString(), "PAID");
    // With records: appearing fetches nothing.
    d.presenter->payoutsAppeared();
    d.presenter->payoutsAppeared();
    // The list has a record now, so the count stays at the three earlier appearances.
    EXPECT_EQ(d.sent("fetch_creator_earnings"), 3u);
    // Refresh twice: two requests, the later reply shows.
    d.presenter->refreshPayouts();
    d.presenter->refreshPayouts();
    // The fourth reply would still show p1 first; waiting for p9 makes sure that the later one has
    // landed.
    ASSERT_TRUE(bt::wait_until([&] { return d.presenter->payouts()->value(0, "payoutId") == "p9"; }));
    // Three appearances and two refreshes make 5. A late fetch from the appearances with records
    // would push the count higher.
    EXPECT_EQ(d.sent("fetch_creator_earnings"), 5u);
    // A failing refresh keeps the list, with the store's toast.
    d.presenter->refreshPayouts();
    ASSERT_TRUE(bt::wait_until([&] { return !d.rig.toasts.empty(); }));
    EXPECT_EQ(d.rig.toasts.back(), (Toast{"Failed to load payout history", ToastStyle::Error}));
    EXPECT_EQ(d.column(d.presenter->payouts(), "payoutId"), (std::vector<QString>{"p9"}));
    EXPECT_EQ(d.resets, 0);
}

namespace {

struct FilingCase {
    const char* name;
    std::string scenario;
    // The cases below all name a toast, and the test reads the value without asking whether there
    // is one; a case with none would need a check there.
    std::optional<std::string> toast;  // none: no toast from the handler
    std::string logLine;               // "": no error line
};

// A server error's data adds lines of its own to the message: "detail" and "code" from the reply
// come after the code and text, in one log entry of three lines.
const std::string kClaimErrorLine =
    "[ERROR] DMCA claim failed: Server error (-32000): refused\nDetail: not yours\nCode: E42";

}  // namespace

TEST(InfringementReport, TheReplyDecidesTheToastAndTheLogLine) {
    const std::string invalid = "[ERROR] DMCA claim failed: Invalid response from backend.";
    // A result that is an object counts as filed, whatever is in it, even {}. A string, null, an
    // array or a missing result is an invalid response, although none of them is an error reply.
    const FilingCase cases[] = {
        {"empty object", "on file_dmca_claim result {}", "Infringement report filed", ""},
        {"ok object", R"(on file_dmca_claim result {"ok":true})", "Infringement report filed", ""},
        {"string", R"(on file_dmca_claim result "ok")", "Failed to file infringement report", invalid},
        {"null", "on file_dmca_claim result null", "Failed to file infringement report", invalid},
        {"array", "on file_dmca_claim result []", "Failed to file infringement report", invalid},
        // A reply with neither a result nor an error (the double's raw line ends with "\n").
        {"no result", R"(on file_dmca_claim raw {"jsonrpc":"2.0","id":"$ID"}\n)",
         "Failed to file infringement report", invalid},
        {"error reply",
         R"(on file_dmca_claim error {"code":-32000,"message":"refused","data":{"detail":"not yours","code":"E42"}})",
         "Failed to file infringement report", kClaimErrorLine},
    };
    for (const auto& c : cases) {
        Dashboard d(c.scenario + "\n");
        d.presenter->submitInfringementReport("trk-1", "copied", "Ada L", "ada@example.com");
        ASSERT_TRUE(bt::wait_until([&] { return !d.rig.toasts.empty(); }, 10000)) << c.name;
        // The case's log line also decides the style: none expected means success and an Info
        // toast.
        const Toast want{*c.toast, c.logLine.empty() ? ToastStyle::Info : ToastStyle::Error};
        // The whole list is compared, so a second toast for the same report would fail the test.
        EXPECT_EQ(d.rig.toasts, std::vector<Toast>{want}) << c.name;
        if (c.logLine.empty())
            EXPECT_EQ(d.rig.errorLines(), 0) << c.name;
        else
            EXPECT_TRUE(d.rig.logged(c.logLine)) << c.name;
        // The caller gives four of the six values. The account id and the access token come from
        // the sign-in made by Dashboard.
        EXPECT_EQ(d.rig.paramsOf("file_dmca_claim"),
                  nlohmann::json({{"keycloak_id", "kc-ada"},
                                  {"track_id", "trk-1"},
                                  {"reason", "copied"},
                                  {"claimant_name", "Ada L"},
                                  {"claimant_email", "ada@example.com"},
                                  {"access_token", "acc-1"}}))
            << c.name;
        // The claim's texts reach no log line.
        for (const auto& l : d.rig.log.lines())
            EXPECT_EQ(l.find("copied"), std::string::npos) << l;
    }
}

TEST(InfringementReport, NoAnswerIsTheTimeOutAfterThirtySeconds) {
    Dashboard d("on file_dmca_claim silent\n");
    d.presenter->submitInfringementReport("t", "r", "n", "e");
    // The request has to be on its way before the clock moves, or the 29 seconds would not count
    // against its time limit.
    ASSERT_TRUE(bt::wait_until([&] { return d.sent("file_dmca_claim") == 1; }));
    d.rig.clock.advance(29);
    // The clock is virtual, but a time-out is delivered through the event loop. This short real
    // wait lets one that came too early show itself.
    QTest::qWait(20);
    EXPECT_TRUE(d.rig.toasts.empty());
    // 29 + 2 = 31 seconds, just past the limit of 30.
    d.rig.clock.advance(2);
    ASSERT_TRUE(bt::wait_until([&] { return !d.rig.toasts.empty(); }));
    EXPECT_EQ(d.rig.toasts.back(), (Toast{"Failed to file infringement report", ToastStyle::Error}));
    EXPECT_TRUE(d.rig.logged("[ERROR] DMCA claim failed: Backend request timed out."));
}

TEST(InfringementReport, TheBackEndExitingMidRequestFailsWithTheBridgesError) {
    Dashboard d("on file_dmca_claim silent\nexit-after 1 1\n");
    d.presenter->submitInfringementReport("t", "r", "n", "e");
    ASSERT_TRUE(bt::wait_until([&] { return !d.rig.toasts.empty(); }));
    EXPECT_EQ(d.rig.toasts.back(), (Toast{"Failed to file infringement report", ToastStyle::Error}));
    const auto lines = d.rig.log.lines();
    // Counted by prefix, so a second failure line with another text would be noticed too. The
    // exact wording is checked below.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.starts_with("[ERROR] DMCA claim failed: ");
                            }),
              1);
    EXPECT_TRUE(d.rig.logged("[ERROR] DMCA claim failed: Python backend is not running."));
}

TEST(InfringementReport, NotRunningShowsTheFailureWithNothingSent) {
    // The second argument leaves the back end stopped. The script would accept the claim, so a
    // toast of success would mean that it had been sent after all.
    Dashboard d("on file_dmca_claim result {}\n", false);
    d.presenter->submitInfringementReport("t", "r", "n", "e");
    ASSERT_TRUE(bt::wait_until([&] { return !d.rig.toasts.empty(); }));
    EXPECT_EQ(d.rig.toasts.back(), (Toast{"Failed to file infringement report", ToastStyle::Error}));
    EXPECT_TRUE(d.rig.logged("[ERROR] DMCA claim failed: Python backend is not running."));
    // No request of any kind reached the back end: the failure came from the bridge itself.
    EXPECT_TRUE(d.rig.fake.input().empty());
}

TEST(InfringementReport, SignedOutSendsNothingAndShowsNothing) {
    Dashboard d("on file_dmca_claim result {}\n");
    // Dashboard signs in when it is built, so the signed-out state has to be made here.
    d.rig.store->clearAuth();
    d.presenter->submitInfringementReport("t", "r", "n", "e");
    // A report that would be sent goes out at once; wait for a later one to
    // know the first had its chance.
    d.rig.signIn();
    d.presenter->submitInfringementReport("t2", "r", "n", "e");
    ASSERT_TRUE(bt::wait_until([&] { return !d.rig.toasts.empty(); }));
    // One request and it names t2, so the first report was dropped and not kept back until the
    // next sign-in.
    EXPECT_EQ(d.sent("file_dmca_claim"), 1u);
    EXPECT_EQ(d.rig.paramsOf("file_dmca_claim").value("track_id", ""), "t2");
    // The single toast belongs to the second report; the signed-out one ended without a word to
    // the user.
    EXPECT_EQ(d.rig.toasts.size(), 1u);
}

TEST(InfringementReport, AnEmptyTokenSendsFiveParametersAsTyped) {
    Dashboard d("on file_dmca_claim result {}\n");
    // Signs in again over the constructor's session, this time with an empty access token.
    d.rig.signIn("");
    d.presenter->submitInfringementReport("  ", " r ", "n", "e");
    ASSERT_TRUE(bt::wait_until([&] { return !d.rig.toasts.empty(); }));
    // With an empty token the access_token key is left out, not sent as "". The blanks around the
    // texts stay: nothing is trimmed, and a track id of two spaces is sent as it is.
    EXPECT_EQ(d.rig.paramsOf("file_dmca_claim"),
              nlohmann::json({{"keycloak_id", "kc-ada"},
                              {"track_id", "  "},
                              {"reason", " r "},
                              {"claimant_name", "n"},
                              {"claimant_email", "e"}}));
}

TEST(InfringementReport, TwoReportsInFlightEachEndWithTheirToastAfterTheScreenIsGone) {
    Dashboard d("on file_dmca_claim hold\non file_dmca_claim result {}\n");
    d.presenter->submitInfringementReport("a", "r", "n", "e");
    d.presenter->submitInfringementReport("b", "r", "n", "e");
    // Both requests must be out before the presenter goes; otherwise this would not show what
    // happens to reports in flight.
    ASSERT_TRUE(bt::wait_until([&] { return d.sent("file_dmca_claim") == 2; }));
    // The screen goes; the tasks hold the store and the bridge, not it.
    d.presenter.reset();
    d.rig.vm->call("__release", std::nullopt, 30);
    // Two toasts for two reports: neither is lost with the screen, nor are the two merged into
    // one.
    ASSERT_TRUE(bt::wait_until([&] { return d.rig.toasts.size() == 2; }));
    EXPECT_EQ(d.rig.toasts[1], (Toast{"Infringement report filed", ToastStyle::Info}));
}
