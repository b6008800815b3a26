// The creator dashboard and its report sheet offscreen, every Qt warning a
// failure, over the real store and bridge with the scripted back end: the
// screen loading, loaded and empty, each sub-section with and without data,
// and the sheet driven by keys from empty fields to the request sent.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "account_rig.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/publisher/screens/dashboard_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::foundation_testing::spin_until;
using velkor::publisher::testing::AccountRig;

namespace {

// One scripted reply to a line, chosen by method name and, where `@view=` is given, by that
// parameter, so the summary and the list of one method answer differently. The values lean on edge
// cases the first test reads back: a zero sale with no buyer, a payout with an empty status, and a
// track count of 1500.
const std::string kDashData =
    R"(on fetch_creator_sales@view=summary result {"totalRevenue":29.97,"totalSales":3,"topTracks":[{"id":"t1","title":"Night Drive","sales":2,"revenue":19.98}]})"
    "\n"
    R"(on fetch_creator_earnings@view=summary result {"totalEarned":1234.5,"thisMonth":0,"lastMonth":12,"pendingPayouts":-3.456,"chartData":[{"month":"2026-01","amount":10},{"month":"2026-02","amount":20}]})"
    "\n"
    R"(on fetch_creator_catalog result {"trackCount":1500})"
    "\n"
    R"(on fetch_creator_earnings@view=payouts result {"data":[{"id":"p1","amount":1500,"date":"2026-10-01","status":"PAID"},{"id":"p2","amount":0,"status":""}]})"
    "\n"
    R"(on fetch_creator_sales@view=list result {"data":[{"id":"s1","track_title":"A sale","amount":0,"buyer":""}]})"
    "\n";

// Depth-first search of the visual tree, the item itself first, then its children in order, so the
// first match wins. It is needed because Repeater delegates are visual children and a QObject
// search by name can miss them. A null start gives null, so the result of a failed lookup can be
// passed straight in.
QQuickItem* dashItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = dashItemNamed(child, name)) return hit;
    return nullptr;
}

// One signed-in rig, one engine and one shown window per test. The constructor cannot use ASSERT
// macros, so it records failures and leaves `window` empty; a test therefore checks `v.window`
// before anything else.
struct DashView {
    AccountRig rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous;

    // `inTab`: the whole Publisher tab around it, else the screen alone.
    explicit DashView(const std::string& scenario, bool inTab = false) : rig(scenario) {
        // Installed before any QML is compiled, so that warnings raised while loading count too.
        // The handler it replaces is kept for the destructor.
        previous = qInstallMessageHandler(velkor::foundation_testing::qml_warning_trap);
        // The account is signed in before the screen exists, so the screen's first load already
        // runs for a signed-in user.
        rig.signIn();
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent component(&engine);
        // Only the inner element differs between the two forms. Its `store` and `bridge` resolve
        // to the required properties of the ApplicationWindow it is pasted into below.
        const QByteArray screen = inTab ? R"(
                PublisherView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: null
                    backend: bridge
                })"
                                        : R"(
                DashboardView {
                    anchors.fill: parent
                    publisherStore: store
                    backend: bridge
                })";
        // The closing brace of the window is added after the pasted screen, so the snippet must be
        // balanced by itself. The window is not visible at creation; `show()` follows once the
        // root is known to exist.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                width: 900; height: 700
                required property QtObject store
                required property QtObject bridge)" +
                              screen + "}",
                          QUrl("qrc:/dashboard_view_test.qml"));
        // Required properties must have values during creation, or the component fails to create;
        // setting them afterwards would be too late.
        QObject* made = component.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig.store.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig.vm.get())}});
        EXPECT_TRUE(made) << component.errorString().toStdString();
        // The cast gives null when creation failed, and `window` owns the root object from here
        // on.
        window.reset(qobject_cast<QQuickWindow*>(made));
        if (!window) return;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes first, while the engine and the rig it is bound to are still alive. The trap
    // is still installed then, so a warning raised by tearing the screen down also fails the test.
    ~DashView() {
        window.reset();
        qInstallMessageHandler(previous);
    }
    // Tries the QObject tree first and the visual tree second, which reaches delegates too. With
    // no window, or no such name, the result is null.
    QQuickItem* find(const QString& name) const {
        if (!window) return nullptr;
        if (auto* item = window->findChild<QQuickItem*>(name)) return item;
        return dashItemNamed(window->contentItem(), name);
    }
    // Dereferences without a check, so the dashboard screen must exist when this is called. The
    // reference belongs to the present screen and must not be kept across a change of section.
    DashboardPresenter& presenter() const {
        return *find("dashboardView")->property("presenter").value<DashboardPresenter*>();
    }
    // `isVisible` also takes hidden ancestors into account. A missing item counts as not shown, so
    // a false result does not tell a hidden item from one that was never created.
    bool shows(const QString& name) const {
        auto* item = find(name);
        return item && item->isVisible();
    }
    // A missing item yields a marker carrying its name, so a comparison with an empty string fails
    // with a readable message instead of passing by accident.
    QString text(const QString& name) const {
        auto* item = find(name);
        return item ? item->property("text").toString() : QString("<missing " + name + ">");
    }
    // Counts by method name alone, whatever the parameters: a summary fetch and a list fetch of
    // sales both add to `fetch_creator_sales`.
    std::size_t sent(const std::string& method) const {
        const auto m = rig.methods();
        return std::size_t(std::count(m.begin(), m.end(), method));
    }
    bool sheetOpen() const {
        // The sheet's place is a Repeater's item: reached through the visual tree.
        QQuickItem* place = find("dmcaSheetPlace");
        // A Popup is a QObject but not an Item, so the last step has to be a QObject search from
        // its place.
        QObject* o = place ? place->findChild<QObject*>("dmcaReportSheet") : nullptr;
        return o && o->property("visible").toBool();
    }
    // Emits the signal directly, with no mouse event, so neither position nor the enabled state
    // matters. A failed ASSERT leaves this helper only; the test itself goes on.
    void click(const QString& name) {
        QQuickItem* b = find(name);
        ASSERT_TRUE(b) << name.toStdString();
        QMetaObject::invokeMethod(b, "clicked");
    }
};

// Keys go to whichever item has focus, so the field takes it first and keeps it afterwards, which
// lets a later Return come from that field. Text is added to what is already there, and the char
// loop suits ASCII only.
void typeInField(DashView& v, const char* field, const std::string& text) {
    QQuickItem* f = v.find(field);
    ASSERT_TRUE(f) << field;
    f->forceActiveFocus();
    for (char ch : text)
        QTest::keyClick(v.window.get(), ch);
}

}  // namespace

// The request counts carry the proof here. Earnings go from one fetch (summary) to two (payouts),
// sales from one (summary) to two (the year's list), and the catalogue stays at one.
TEST(DashboardView, LoadsOnceAndShowsTheCardsAndEachSubSection) {
    DashView v(kDashData);
    ASSERT_TRUE(v.window);
    // Waiting for a card alone is not enough, because the loading placeholders use the same names.
    // The formatted total shows that the real figures have arrived.
    ASSERT_TRUE(spin_until([&] {
        return v.shows("summaryCard_3") &&
               v.find("summaryCard_0")->property("value").toString() == "$1234.50";
    }));
    // A plain count: no currency sign, no decimals and no thousands separator, unlike the money
    // card above.
    EXPECT_EQ(v.find("summaryCard_3")->property("value").toString(), "1500");
    // Earnings first: the figures and a chart of two columns.
    EXPECT_TRUE(v.shows("dashboardEarningsView"));
    EXPECT_FALSE(v.shows("dashboardSalesView"));
    ASSERT_TRUE(spin_until([&] { return v.shows("earningsChart"); }));
    EXPECT_EQ(v.find("earningsChart")->property("columnCount").toInt(), 2);
    EXPECT_EQ(v.find("earningsChart")->height(), 200);
    EXPECT_FALSE(v.shows("noEarningsLine"));
    // Sales: the summary line, one top track, the empty list line; no fetch.
    v.click("segment_Sales");
    ASSERT_TRUE(spin_until([&] { return v.shows("dashboardSalesView"); }));
    // The 3 comes from `totalSales` in the summary, not from the list, which has no rows yet.
    EXPECT_EQ(v.text("totalSales"), "Total: 3 sales");
    EXPECT_EQ(v.text("salesRevenue"), "Revenue: $29.97");
    ASSERT_TRUE(spin_until([&] { return v.shows("topTrack_1"); }));
    EXPECT_TRUE(v.shows("noSalesLine"));
    EXPECT_EQ(v.sent("fetch_creator_sales"), 1u);
    // Picking "Year" fetches its list: the sale, its amount in green, no buyer.
    QMetaObject::invokeMethod(v.find("salesPeriodPicker"), "activated", Q_ARG(int, 2));
    ASSERT_TRUE(spin_until([&] { return v.shows("sale_s1"); }));
    // The last request is the list fetch just made. The empty default makes a missing key fail the
    // comparison.
    EXPECT_EQ(v.rig.paramsOfAll("fetch_creator_sales").back().value("period", ""), "year");
    EXPECT_FALSE(v.shows("noSalesLine"));
    QQuickItem* sale = v.find("sale_s1");
    // Names such as `saleBuyer` belong to a row's inner parts, so the search starts from the row
    // and not from the window.
    EXPECT_FALSE(dashItemNamed(sale, "saleBuyer")->isVisible());
    QQuickItem* amount = dashItemNamed(sale, "saleAmount");
    EXPECT_EQ(amount->property("text").toString(), "$0.00");
    EXPECT_EQ(amount->property("color").value<QColor>(), QColor(0x34, 0xC7, 0x59));
    // Payouts: shown with an empty list, fetched once.
    v.click("segment_Payouts");
    ASSERT_TRUE(spin_until([&] { return v.shows("payout_p2"); }));
    // One for the summary at load and one for the payouts.
    EXPECT_EQ(v.sent("fetch_creator_earnings"), 2u);
    QQuickItem* emptyBadge = dashItemNamed(v.find("payout_p2"), "payoutBadge");
    ASSERT_TRUE(emptyBadge);
    EXPECT_EQ(emptyBadge->property("text").toString(), "");
    EXPECT_GE(emptyBadge->width(), 16);  // padding only
    QQuickItem* paid = dashItemNamed(v.find("payout_p1"), "payoutBadge");
    EXPECT_EQ(paid->property("text").toString(), "PAID");
    EXPECT_EQ(paid->property("color").value<QColor>(), QColor(0x34, 0xC7, 0x59));
    EXPECT_EQ(dashItemNamed(v.find("payout_p1"), "payoutAmount")->property("text").toString(),
              "$1500.00");
    // Away and back with records: nothing more fetched; the screen loaded once.
    v.click("segment_Earnings");
    v.click("segment_Payouts");
    ASSERT_TRUE(spin_until([&] { return v.shows("payout_p1"); }));
    EXPECT_EQ(v.sent("fetch_creator_earnings"), 2u);
    // The catalogue is asked for once per load, so this count doubles as the number of loads.
    EXPECT_EQ(v.sent("fetch_creator_catalog"), 1u);
}

// Each method is both held and given an error, so one test can look at the loading state for as
// long as it needs and then at the failed one.
TEST(DashboardView, AHeldLoadShowsPlaceholdersAndRefreshOffThenAFailureShowsNoCards) {
    DashView v("on fetch_creator_sales hold\non fetch_creator_earnings hold\n"
               "on fetch_creator_catalog hold\n"
               R"(on fetch_creator_sales error {"code":-1,"message":"down"})" "\n"
               R"(on fetch_creator_earnings error {"code":-1,"message":"down"})" "\n"
               R"(on fetch_creator_catalog error {"code":-1,"message":"down"})" "\n");
    ASSERT_TRUE(v.window);
    // The fourth card already exists as a placeholder, before any figure is known.
    ASSERT_TRUE(spin_until([&] { return v.shows("summaryCard_3"); }));
    EXPECT_EQ(v.find("summaryCard_0")->property("value").toString(), "--");
    EXPECT_EQ(v.find("summaryCard_0")->property("title").toString(), "Loading...");
    EXPECT_FALSE(v.find("refreshDashboard")->property("enabled").toBool());
    // Makes sure the catalogue request has been recorded before the release is sent.
    ASSERT_TRUE(spin_until([&] { return v.sent("fetch_creator_catalog") == 1; }));
    v.rig.vm->call("__release", std::nullopt, 30);
    // After a failure the whole group of cards goes away instead of keeping its "--" values, and
    // refresh is enabled again so the load can be retried.
    ASSERT_TRUE(spin_until([&] { return !v.shows("summaryCards"); }));
    EXPECT_TRUE(v.find("refreshDashboard")->property("enabled").toBool());
    EXPECT_TRUE(v.shows("noEarningsLine"));
    EXPECT_FALSE(v.shows("earningsFigures"));
    EXPECT_FALSE(v.rig.toasts.empty());
    // Sales with no summary: the list's empty line still shows.
    v.click("segment_Sales");
    ASSERT_TRUE(spin_until([&] { return v.shows("noSalesLine"); }));
    EXPECT_FALSE(v.shows("salesSummaryLine"));
    EXPECT_FALSE(v.shows("topTracksBlock"));
    v.click("segment_Payouts");
    ASSERT_TRUE(spin_until([&] { return v.shows("noPayoutsLine"); }));
}

// Covers the sheet twice over: filled and sent with Return, then reopened, partly filled and
// dropped with Escape. A single request must be the outcome.
TEST(DashboardView, TheSheetSubmitsOnlyWhenFilledAndEachOpeningStartsEmpty) {
    DashView v(kDashData + "on file_dmca_claim hold\n");
    ASSERT_TRUE(v.window);
    v.click("segment_Payouts");
    v.click("reportInfringement");
    ASSERT_TRUE(spin_until([&] { return v.sheetOpen(); }));
    EXPECT_FALSE(v.find("dmcaSubmit")->property("enabled").toBool());
    typeInField(v, "dmcaTrackId", "trk");
    // A lone space counts as filled and is sent untrimmed, as the parameter check further down
    // confirms.
    typeInField(v, "dmcaName", " ");
    typeInField(v, "dmcaEmail", "a@b");
    // One field empty: Return does nothing.
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    EXPECT_TRUE(v.sheetOpen());
    EXPECT_FALSE(v.find("dmcaSubmit")->property("enabled").toBool());
    typeInField(v, "dmcaReason", "mine");
    EXPECT_TRUE(v.find("dmcaSubmit")->property("enabled").toBool());
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    // Closed before any reply: the back end holds it.
    ASSERT_TRUE(spin_until([&] { return !v.sheetOpen(); }));
    // The presenter's flag must follow the sheet when it closes itself; the sub-section behind it
    // is unchanged.
    EXPECT_FALSE(v.presenter().showDMCASheet());
    EXPECT_EQ(v.presenter().dashboardSubSectionText(), "Payouts");
    ASSERT_TRUE(spin_until([&] { return v.sent("file_dmca_claim") == 1; }));
    const auto params = v.rig.paramsOf("file_dmca_claim");
    EXPECT_EQ(params.value("track_id", ""), "trk");
    EXPECT_EQ(params.value("reason", ""), "mine");
    EXPECT_EQ(params.value("claimant_name", ""), " ");
    EXPECT_EQ(params.value("claimant_email", ""), "a@b");
    // Opened again: empty; Escape sends nothing.
    v.click("reportInfringement");
    ASSERT_TRUE(spin_until([&] { return v.sheetOpen(); }));
    EXPECT_EQ(v.text("dmcaTrackId"), "");
    EXPECT_EQ(v.text("dmcaReason"), "");
    typeInField(v, "dmcaTrackId", "x");
    QTest::keyClick(v.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spin_until([&] { return !v.sheetOpen(); }));
    // Lets the held claim be answered. The toast shows that the reply has come through, so the
    // count after it would include a request sent by the Escape path.
    v.rig.vm->call("__release", std::nullopt, 30);
    ASSERT_TRUE(spin_until([&] { return !v.rig.toasts.empty(); }));
    EXPECT_EQ(v.sent("file_dmca_claim"), 1u);
}

// Runs inside the whole tab, since switching sections is what destroys the screen and makes a new
// one.
TEST(DashboardView, HidingTheScrollViewLoadsOnceAndANewScreenForTheSectionLoadsAgain) {
    DashView v(kDashData, true);
    ASSERT_TRUE(v.window);
    v.click("section_Earnings");
    ASSERT_TRUE(spin_until([&] { return v.sent("fetch_creator_catalog") == 1; }));
    QQuickItem* scroll = v.find("dashboardScroll");
    ASSERT_TRUE(scroll);
    // Flips visibility without destroying anything; a load tied to becoming visible would run a
    // second time here.
    scroll->setVisible(false);
    scroll->setVisible(true);
    // A request made after the re-showing: anything the re-showing sent is
    // recorded before it.
    v.presenter().setDashboardSubSectionText("Payouts");
    ASSERT_TRUE(spin_until([&] { return v.sent("fetch_creator_earnings") == 2; }));
    EXPECT_EQ(v.sent("fetch_creator_catalog"), 1u);
    // The screen keeps its sub-section while it lives; a new one starts on Earnings.
    v.presenter().setDashboardSubSectionText("Sales");
    v.click("section_Catalogue");
    // The old screen must be gone first, or `presenter()` could still return the old one's state.
    ASSERT_TRUE(spin_until([&] { return v.find("dashboardView") == nullptr; }));
    v.click("section_Earnings");
    ASSERT_TRUE(spin_until([&] { return v.sent("fetch_creator_catalog") == 2; }));
    EXPECT_EQ(v.presenter().dashboardSubSectionText(), "Earnings");
}
