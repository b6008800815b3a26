// The creator dashboard in a real window under Xvfb (run_live.sh: 1280 × 800
// and 1920 × 1080 screens), 900 px wide and filling the screen: the cards
// over each sub-section with data (the chart with 12 columns), and the
// filled report sheet. Every control the accessibility tree reports must lie
// inside the window and under no other; the pictures are kept for review.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>

#include "account_rig.hpp"
#include "library_window_fit.hpp"
#include "velkor/publisher/screens/dashboard_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::publisher::testing::AccountRig;

namespace {

// Debug and info messages and the platform's size-hint message are let through; any other Qt
// message becomes a non-fatal failure.
void live_dashboard_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Joins JSON pieces into the scripted replies, one rule to a line. The loops give enough rows to
// fill each sub-section, with values that can be worked out from the index.
std::string liveDashboardScenario() {
    std::string chart, top, sales;
    // The comma comes before every entry but the first. Amounts vary so that the columns differ in
    // height: month 1 gives 20 + 37 = 57, month 3 gives 20 + 111 % 90 = 41, and the twelve lie
    // between 25 and 104.
    for (int i = 1; i <= 12; ++i)
        chart += std::string(i > 1 ? "," : "") + R"({"month":"2026-)" + (i < 10 ? "0" : "") +
                 std::to_string(i) + R"(","amount":)" + std::to_string(20 + (i * 37) % 90) + "}";
    // Sales fall from 26 to 10 and revenue from 260.5 to 100.5, since ".5" is added as text after
    // the whole number.
    for (int i = 1; i <= 5; ++i)
        top += std::string(i > 1 ? "," : "") + R"({"id":"t)" + std::to_string(i) +
               R"(","title":"Midnight Skyline Part )" + std::to_string(i) + R"(","sales":)" +
               std::to_string(30 - i * 4) + R"(,"revenue":)" + std::to_string(300 - i * 40) + ".5}";
    // Odd rows have a buyer and even rows an empty one, so both row forms are laid out. The day is
    // written as "0" plus the index, so the loop must stay below 10.
    for (int i = 1; i <= 6; ++i)
        sales += std::string(i > 1 ? "," : "") + R"({"id":"s)" + std::to_string(i) +
                 R"(","track_title":"Neon Rain )" + std::to_string(i) +
                 R"(","date":"2026-11-0)" + std::to_string(i) + R"(","amount":9.99,"buyer":)" +
                 (i % 2 ? R"("listener )" + std::to_string(i) + "\"" : std::string(R"("")")) + "}";
    // Every rule must end in a line break, or it would run into the next one. The payouts carry
    // three different statuses, and `totalSales` is independent of the six list rows.
    return R"(on fetch_creator_sales@view=summary result {"totalRevenue":1234.5,"totalSales":84,"topTracks":[)" +
           top + "]}\n" +
           R"(on fetch_creator_earnings@view=summary result {"totalEarned":5120.75,"thisMonth":412.2,"lastMonth":388,"balance":120,"pendingPayouts":96.4,"chartData":[)" +
           chart + "]}\n" + R"(on fetch_creator_catalog result {"trackCount":42})" + "\n" +
           R"(on fetch_creator_earnings@view=payouts result {"data":[{"id":"p1","amount":1500,"date":"2026-10-01","status":"PAID"},{"id":"p2","amount":250,"date":"2026-11-01","status":"pending"},{"id":"p3","amount":80,"date":"2026-11-15","status":"failed"}]})" +
           "\n" + R"(on fetch_creator_sales@view=list result {"data":[)" + sales + "]}\n";
}

// Walks the visual tree depth-first and returns the first match, or null. This finds delegates
// that a QObject search by name can miss.
QQuickItem* liveItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = liveItemNamed(child, name)) return hit;
    return nullptr;
}

// The parameter is the window width in pixels; 0 stands for the full width of the screen. Each
// test therefore runs once per width.
class LiveDashboard : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // A skip still runs TearDown, which has to cope with members that were never set.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        previous = qInstallMessageHandler(live_dashboard_warning_trap);
        rig = std::make_unique<AccountRig>(liveDashboardScenario());
        rig->signIn();
        QQmlComponent c(&engine);
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                visible: true
                required property QtObject store
                required property QtObject bridge
                DashboardView {
                    anchors.fill: parent
                    publisherStore: store
                    backend: bridge
                }
            })",
                  QUrl("qrc:/live_dashboard.qml"));
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig->store.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig->vm.get())}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        QRect geometry = QGuiApplication::primaryScreen()->geometry();
        // Only the width is replaced; the height stays that of the screen. On a 1280 × 800 screen
        // the parameter 900 gives a window of 900 × 800.
        if (GetParam() > 0) geometry.setWidth(GetParam());
        window->setGeometry(geometry);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        presenter = liveItemNamed(window->contentItem(), "dashboardView")
                        ->property("presenter")
                        .value<DashboardPresenter*>();
        // Waits for the state with real figures, since the cards also appear as placeholders while
        // loading.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return presenter->cardsState() == DashboardPresenter::CardsState::Cards; },
            30000));
        // Chosen before any test body runs; the chart check below expects all twelve months with
        // this range.
        presenter->setEarningsTimeRange("1y");
        QTest::qWait(300);
    }
    // The window goes first and pending deletions are carried out while the rig still lives, so
    // nothing in the QML outlasts the store or bridge it is bound to. The message handler is
    // restored last.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
        if (previous) qInstallMessageHandler(previous);
    }
    // 900 gives "900w" and 0 gives "full". Added to the picture's name, it keeps the two runs from
    // overwriting each other's files.
    QString widthName() const {
        return GetParam() > 0 ? QString::number(GetParam()) + "w" : QStringLiteral("full");
    }
    void shot(const QString& name) {
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_PROFILES_SHOT_DIR),
                                        name + "_" + widthName(),
                                        qEnvironmentVariable("VELKOR_PROFILES_SCREEN", "screen"));
    }

    std::unique_ptr<AccountRig> rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    DashboardPresenter* presenter = nullptr;
    QtMessageHandler previous = nullptr;
};

// Moves through the three sub-sections in one window, waiting for the rows of each before
// measuring, because a list that is still empty would fit trivially.
TEST_P(LiveDashboard, TheCardsOverEachSubSectionFit) {
    QQuickItem* chart = liveItemNamed(window->contentItem(), "earningsChart");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->property("columnCount").toInt(), 12);
    library_window_fit::expectFit(window.get(), "the dashboard's earnings", 8);
    shot("dashboard_earnings");
    // Picking a period is what asks for the sales list; switching to Sales alone shows the summary
    // and no rows.
    presenter->setSalesPeriod("week");
    presenter->setDashboardSubSectionText("Sales");
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->sales()->rowCount() == 6; }, 30000));
    QTest::qWait(300);
    library_window_fit::expectFit(window.get(), "the dashboard's sales", 8);
    shot("dashboard_sales");
    presenter->setDashboardSubSectionText("Payouts");
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->payouts()->rowCount() == 3; }, 30000));
    QTest::qWait(300);
    library_window_fit::expectFit(window.get(), "the dashboard's payouts", 8);
    shot("dashboard_payouts");
}

// Checks layout only: the fields are filled but the sheet is never submitted, so no claim is sent.
TEST_P(LiveDashboard, TheFilledReportSheetFits) {
    presenter->setShowDMCASheet(true);
    QQuickItem* place = nullptr;
    // The lookup is repeated until the place exists, and the lambda keeps the item it found for
    // use afterwards.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (place = liveItemNamed(window->contentItem(), "dmcaSheetPlace")); }, 30000));
    QObject* sheet = place->findChild<QObject*>("dmcaReportSheet");
    ASSERT_TRUE(sheet);
    // `opened` turns true once the enter transition has finished, while `visible` is true earlier,
    // so the sheet is not measured in mid-animation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 30000));
    // The track id has the full 36 characters of a UUID, so the field is checked with text of
    // realistic length.
    const std::pair<const char*, const char*> fields[] = {
        {"dmcaTrackId", "3f2b9c1e-8d4a-4f6b-9e2a-7c5d1b0a9e33"},
        {"dmcaName", "Ada Lovelace"},
        {"dmcaEmail", "ada@example.com"},
        {"dmcaReason", "Unauthorized use of my original work"}};
    for (const auto& [name, text] : fields) {
        // Looks in the window's visual tree first and among the sheet's own QObject children
        // second.
        QQuickItem* f = liveItemNamed(window->contentItem(), name);
        if (!f) f = sheet->findChild<QQuickItem*>(name);
        ASSERT_TRUE(f) << name;
        // Writes the property directly, so neither focus nor key events are involved.
        f->setProperty("text", QString(text));
    }
    QTest::qWait(300);
    // The sheet is a popup and not an item, so the fit check needs the item that draws it.
    QQuickItem* box = library_window_fit::popupBox(sheet);
    ASSERT_TRUE(box);
    library_window_fit::expectFit(window.get(), "the report sheet", 8, box);
    shot("dmca_sheet");
}

// One narrow window and one as wide as the screen, for each test above.
INSTANTIATE_TEST_SUITE_P(Live, LiveDashboard, ::testing::Values(900, 0));

}  // namespace
