// The creator dashboard's rules and its painted chart without Quick: money
// and counts whatever the user's locale, the top-ten and range cuts, bar
// labels by grapheme, badge colours, the sub-sections, the card row's states,
// and the chart drawn into an image.

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>

#include "velkor/publisher/screens/dashboard_rules.hpp"
#include "velkor/publisher/screens/earnings_chart.hpp"
#include "velkor/publisher/screens/publisher_style.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using Entry = EarningsSummary::MonthlyEarning;

namespace {

// Sets the user's locale for one test.
struct LocaleScope {
    // Default construction copies the current default locale. It happens before the constructor
    // body replaces that default, so the destructor can put the old one back even when an ASSERT
    // leaves the test early.
    QLocale saved;
    explicit LocaleScope(const char* name) { QLocale::setDefault(QLocale(QString(name))); }
    ~LocaleScope() { QLocale::setDefault(saved); }
};

// Ids run from e1 to en, oldest first, and each amount equals its number. Above 12 the month
// strings stop being real months ("2026-13"), which does no harm because the range test compares
// ids alone.
std::vector<Entry> entriesNumbered(int n) {
    std::vector<Entry> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({"e" + std::to_string(i), "2026-" + std::to_string(i), double(i)});
    return out;
}

std::vector<std::string> idsOf(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.id);
    return out;
}

}  // namespace

// German writes 1234.5 as "1.234,50", so a formatter that followed the default locale would fail
// here. The sign stays behind the dollar: -3.456 rounds to "$-3.46".
TEST(DashboardRules, MoneyIsDollarsWithTwoDecimalsInAnyLocale) {
    // The scope needs a name. An unnamed temporary would be destroyed at the end of this statement
    // and the checks would run in the old locale.
    LocaleScope german("de_DE");
    const std::pair<double, const char*> cases[] = {
        {1234.5, "$1234.50"}, {0, "$0.00"},       {-3.456, "$-3.46"},
        {29.97, "$29.97"},    {1500, "$1500.00"}, {1234567.891, "$1234567.89"},
    };
    for (const auto& [amount, want] : cases)
        EXPECT_EQ(moneyText(amount), want) << amount;
    EXPECT_EQ(countText(1500), "1500");
}

TEST(DashboardRules, TopTracksAreCutToTheFirstTen) {
    // The sizes sit above, on and below the limit, plus empty: 13 is cut to 10, while 10, 3 and 0
    // come back whole.
    for (const int n : {13, 10, 3, 0}) {
        std::vector<SalesSummary::TopTrack> tracks;
        // The third field rises with i, so sorting by it in descending order would put t12 first.
        // Expecting t0, t1 and so on shows that the given order is kept.
        for (int i = 0; i < n; ++i)
            tracks.push_back({"t" + std::to_string(i), "T", i, 1});
        const auto cut = topTen(tracks);
        ASSERT_EQ(cut.size(), std::size_t(std::min(n, 10))) << n;
        for (std::size_t i = 0; i < cut.size(); ++i)
            EXPECT_EQ(cut[i].id, "t" + std::to_string(i));
    }
}

TEST(DashboardRules, TheChartIsCutByCountFromTheEnd) {
    struct Case {
        int entries;
        const char* range;
        std::vector<std::string> want;
    };
    const auto all = [](int n) { return idsOf(entriesNumbered(n)); };
    // Twenty entries cut to a year leave e9 to e20, since 20 - 12 + 1 = 9.
    std::vector<std::string> last12;
    for (int i = 9; i <= 20; ++i)
        last12.push_back("e" + std::to_string(i));
    // A range counts entries and does not look at their dates: "3m" on five entries keeps e3 to
    // e5. A list no longer than the range is returned whole, and so is any list with a range the
    // filter does not know, such as "5y", the empty string or "3M", because matching is
    // case-sensitive.
    const Case cases[] = {
        {5, "3m", {"e3", "e4", "e5"}}, {5, "6m", all(5)},  {5, "1y", all(5)},
        {5, "all", all(5)},            {5, "5y", all(5)},  {5, "", all(5)},
        {5, "3M", all(5)},             {3, "3m", all(3)},  {6, "6m", all(6)},
        {12, "1y", all(12)},           {20, "1y", last12}, {0, "3m", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(filteredChartData(entriesNumbered(c.entries), c.range)), c.want)
            << c.entries << " " << c.range;
}

TEST(DashboardRules, BarLabelsAreTheLastThreeCharactersAsReadersCountThem) {
    // The flag takes four UTF-16 units and the accented e two, so taking the last three units
    // would split the flag or give "de" plus the accent instead of "cde" plus the accent. The
    // literal is broken before "c" because c is a hex digit and would otherwise be read as part of
    // the \xAA escape.
    const std::pair<QString, QString> cases[] = {
        {"2024-01", "-01"},
        {"ab", "ab"},
        {"", ""},
        {"Jan", "Jan"},
        // A flag is two code points, an accented e two: each one character.
        {QString::fromUtf8("ab\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "c"),
         QString::fromUtf8("b\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "c")},
        {QString("abcde") + QChar(0x0301), QString("cde") + QChar(0x0301)},
    };
    for (const auto& [month, want] : cases)
        EXPECT_EQ(barLabel(month), want) << month.toStdString();
}

TEST(DashboardRules, PayoutColoursMatchTheStatusWhateverItsCase) {
    // The caller supplies this colour, and it comes back for any status that matches no known
    // word: "processing", the empty string, and "paid " with its trailing space, since case is
    // ignored but blanks are not trimmed.
    const QColor secondary(0x98, 0x98, 0x9D);
    const QColor green(0x34, 0xC7, 0x59);
    const std::pair<const char*, QColor> cases[] = {
        {"PAID", green},
        {"Completed", green},
        {"paid", green},
        {"Pending", PublisherStyle::warningColor()},
        {"FAILED", PublisherStyle::errorColor()},
        {"processing", secondary},
        {"", secondary},
        {"paid ", secondary},
    };
    for (const auto& [status, want] : cases)
        EXPECT_EQ(payoutStatusColor(status, secondary), want) << status;
}

TEST(DashboardRules, SubSectionsRoundTripExactlyTheirThreeRawValues) {
    ASSERT_EQ(DashboardSubSection::allCases().size(), 3u);
    QStringList raws;
    for (DashboardSubSection s : DashboardSubSection::allCases()) {
        raws.push_back(s.rawValue());
        // The lookup returns an optional, and an empty one compares unequal to s, so this also
        // fails when nothing is found.
        EXPECT_EQ(DashboardSubSection::fromRawValue(s.rawValue()), s);
    }
    // The order counts as well as the names. The extra parentheses keep the macro from splitting
    // the braced list at its commas.
    EXPECT_EQ(raws, (QStringList{"Sales", "Earnings", "Payouts"}));
    for (const char* bad : {"sales", "EARNINGS", " Payouts", ""})
        EXPECT_FALSE(DashboardSubSection::fromRawValue(bad).has_value()) << bad;
}

TEST(DashboardRules, TheCardRowNeedsBothSummaries) {
    struct Case {
        bool earnings, catalogue, loading;
        SummaryCardsState want;
    };
    // Two present summaries give cards even during a reload, so loading matters just when one is
    // missing: it then picks placeholders over nothing.
    const Case cases[] = {
        {true, true, false, SummaryCardsState::cards},
        {true, true, true, SummaryCardsState::cards},
        {true, false, false, SummaryCardsState::none},
        {false, true, false, SummaryCardsState::none},
        {false, false, false, SummaryCardsState::none},
        {true, false, true, SummaryCardsState::placeholders},
        {false, false, true, SummaryCardsState::placeholders},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summaryCardsState(c.earnings, c.catalogue, c.loading), c.want)
            << c.earnings << c.catalogue << c.loading;
    // The first value feeds the "Total Earned" card and the fifth, -3.456, the "Pending" card,
    // which shows the same "$-3.46" that moneyText gives.
    const EarningsSummary e{1234.5, 0, 9, 1, -3.456, {}};
    const CatalogSummary cat{1500, 0, 0, "", ""};
    const auto cards = summaryCards(SummaryCardsState::cards, &e, &cat);
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0].accessibleName(), "Total Earned: $1234.50");
    EXPECT_EQ(cards[2].accessibleName(), "Pending: $-3.46");
    EXPECT_EQ(cards[3].accessibleName(), "Tracks Published: 1500");
    EXPECT_EQ(cards[3].color, PublisherStyle::brandPurple());
    // Placeholders need no data, so both pointers may be null. There are four, as with the real
    // cards, so the row keeps its card count once the data arrives.
    const auto placeholders = summaryCards(SummaryCardsState::placeholders, nullptr, nullptr);
    ASSERT_EQ(placeholders.size(), 4u);
    for (const auto& p : placeholders)
        EXPECT_EQ(p.accessibleName(), "Loading...: --");
    // The state decides, not the pointers: with none, the row is empty although both summaries are
    // given.
    EXPECT_TRUE(summaryCards(SummaryCardsState::none, &e, &cat).empty());
}

namespace {

EarningsChartFrame chartFrame(std::vector<Entry> entries, const char* locale = "en_US") {
    EarningsChartFrame f;
    f.entries = std::move(entries);
    f.size = QSizeF(600, 200);
    f.locale = QLocale(QString(locale));
    return f;
}

QImage drawnChart(const EarningsChartFrame& f) {
    QImage img(f.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Clearing it to transparent lets the tests tell
    // painted pixels from untouched ones by alpha.
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawEarningsChart(p, f);
    // Ends painting before the image is returned, while the painter still refers to img.
    p.end();
    return img;
}

// A pixel of the brand purple's gradient: blue well above red and green.
bool purpleAt(const QImage& img, QPointF at) {
    // The point is rounded to the nearest pixel and has to lie inside the image. A grey such as
    // (152, 152, 157) is rejected, because 157 is not above 152 + 60.
    const QColor c = img.pixelColor(at.toPoint());
    return c.alpha() > 200 && c.blue() > c.green() + 60 && c.red() > c.green();
}

}  // namespace

TEST(EarningsChart, ColumnsStandInListOrderWithHeightsProportionalToTheAmounts) {
    // With 100 as the yardstick, 200 must stand twice as high and 50 half as high. Comparing
    // ratios keeps the test free of the plot's pixel scale.
    const auto f = chartFrame({{"a", "2026-01", 100}, {"b", "2026-02", 200}, {"c", "2026-03", 50}});
    const auto layout = layoutEarningsChart(f);
    ASSERT_EQ(layout.columns.size(), 3u);
    ASSERT_EQ(layout.categories.size(), 3u);
    EXPECT_NEAR(layout.columns[1].rect.height() / layout.columns[0].rect.height(), 2.0, 1e-6);
    EXPECT_NEAR(layout.columns[2].rect.height() / layout.columns[0].rect.height(), 0.5, 1e-6);
    EXPECT_LT(layout.columns[0].rect.center().x(), layout.columns[1].rect.center().x());
    EXPECT_LT(layout.columns[1].rect.center().x(), layout.columns[2].rect.center().x());
    for (const auto& c : layout.columns)
        EXPECT_NEAR(c.rect.bottom(), layout.zeroY, 1e-6);
    // Drawn from the same frame as the layout, so the layout's rectangles can be used directly as
    // pixel positions in the image.
    const QImage img = drawnChart(f);
    for (const auto& c : layout.columns) {
        EXPECT_TRUE(purpleAt(img, c.rect.center()));
        EXPECT_FALSE(purpleAt(img, QPointF(c.rect.center().x(), c.rect.top() - 4)));
    }
    // Lighter at the top of a column than at its foot.
    const auto& tall = layout.columns[1].rect;
    // Samples two pixels inside each end, to stay clear of the column's edges.
    EXPECT_GT(img.pixelColor(QPoint(int(tall.center().x()), int(tall.top() + 2))).lightness(),
              img.pixelColor(QPoint(int(tall.center().x()), int(tall.bottom() - 2))).lightness());
}

TEST(EarningsChart, EqualLabelsShareOneCategoryAndStack) {
    // "2024-01" and "2025-01" both shorten to "-01", so three entries make two categories. Columns
    // still follow entry order, which is why index 2 belongs to category 0.
    const auto f = chartFrame({{"a", "2024-01", 30}, {"b", "ab", 10}, {"c", "2025-01", 20}});
    const auto layout = layoutEarningsChart(f);
    ASSERT_EQ(layout.categories.size(), 2u);
    EXPECT_EQ(layout.categories[0].label, "-01");
    EXPECT_EQ(layout.categories[1].label, "ab");
    EXPECT_EQ(layout.columns[0].category, 0);
    EXPECT_EQ(layout.columns[2].category, 0);
    // The second "-01" column stands on the first.
    EXPECT_NEAR(layout.columns[2].rect.center().x(), layout.columns[0].rect.center().x(), 1e-6);
    // Y grows downwards, so standing on the first column means this one's bottom equals that one's
    // top. The heights compare as 20 to 30.
    EXPECT_NEAR(layout.columns[2].rect.bottom(), layout.columns[0].rect.top(), 1e-6);
    EXPECT_NEAR(layout.columns[2].rect.height() / layout.columns[0].rect.height(), 2.0 / 3, 1e-6);
}

TEST(EarningsChart, NegativeAmountsHangBelowTheZeroLine) {
    const auto f = chartFrame({{"a", "Jan", 100}, {"b", "Feb", -50}});
    const auto layout = layoutEarningsChart(f);
    ASSERT_EQ(layout.columns.size(), 2u);
    EXPECT_NEAR(layout.columns[1].rect.top(), layout.zeroY, 1e-6);
    EXPECT_GT(layout.columns[1].rect.bottom(), layout.zeroY);
    EXPECT_NEAR(layout.columns[1].rect.height() * 2, layout.columns[0].rect.height(), 1e-6);
    // The marks have to cover both signs, starting below zero for the -50 and reaching at least
    // 100.
    EXPECT_LT(layout.ticks.front().value, 0);
    EXPECT_GE(layout.ticks.back().value, 100);
    const QImage img = drawnChart(f);
    // Ten pixels either side of the zero line show that the painting, like the layout, fills just
    // the lower side.
    EXPECT_TRUE(purpleAt(img, QPointF(layout.columns[1].rect.center().x(), layout.zeroY + 10)));
    EXPECT_FALSE(purpleAt(img, QPointF(layout.columns[1].rect.center().x(), layout.zeroY - 10)));
}

TEST(EarningsChart, AxisMarksStepOneTwoFiveInTheLocalesCurrencyFormat) {
    for (const char* name : {"en_US", "de_DE"}) {
        // For a largest amount of 180 the marks step by 50 from 0, so the first one to reach it is
        // 200.
        const auto f = chartFrame({{"a", "Jan", 180}, {"b", "Feb", 35}}, name);
        const auto layout = layoutEarningsChart(f);
        ASSERT_GE(layout.ticks.size(), 3u) << name;
        const double step = layout.ticks[1].value - layout.ticks[0].value;
        EXPECT_DOUBLE_EQ(step, 50) << name;
        EXPECT_DOUBLE_EQ(layout.ticks.front().value, 0) << name;
        EXPECT_GE(layout.ticks.back().value, 180) << name;
        // Higher values sit further up, which means a smaller y.
        for (std::size_t i = 1; i < layout.ticks.size(); ++i)
            EXPECT_LT(layout.ticks[i].y, layout.ticks[i - 1].y);
        for (const auto& t : layout.ticks)
            EXPECT_EQ(t.label, QLocale(QString(name)).toCurrencyString(t.value, "$")) << name;
    }
    // An amount that falls exactly on a mark adds none above it: the last label here is 100
    // itself.
    const auto us = layoutEarningsChart(chartFrame({{"a", "Jan", 100}}, "en_US"));
    const auto de = layoutEarningsChart(chartFrame({{"a", "Jan", 100}}, "de_DE"));
    EXPECT_EQ(us.ticks.back().label, "$100.00");
    // German puts the symbol after the number. Checking the two ends leaves open which kind of
    // space Qt puts between them.
    EXPECT_TRUE(de.ticks.back().label.startsWith("100,00")) << de.ticks.back().label.toStdString();
    EXPECT_TRUE(de.ticks.back().label.endsWith("$"));
}

TEST(EarningsChart, NothingIsDrawnForNoEntries) {
    // An empty list must leave out the axis, its marks and its labels too, so every sampled pixel
    // has to stay fully transparent. A step of 7 checks 86 by 29 points of the 600 by 200 image.
    const QImage img = drawnChart(chartFrame({}));
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            ASSERT_EQ(img.pixelColor(x, y).alpha(), 0);
}
