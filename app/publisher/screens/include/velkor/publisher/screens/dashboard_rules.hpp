#pragma once
// The creator dashboard's rules without Quick: money and counts as the cards
// and the three sub-section views show them, the top-ten cut, the chart's cut
// by range and its bar labels, the payout badge colours, the sub-sections and
// which summary cards show.

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "velkor/publisher/publisher_models.hpp"

namespace velkor::publisher::screens {

// "$%.2f" in the C locale: a dollar sign, two decimals, no grouping, the
// minus sign after the dollar ("$-3.46").
QString moneyText(double amount);
// A count as plain digits, no grouping ("1500").
QString countText(std::int64_t count);

// The first ten top tracks (all of them when fewer), in order.
inline constexpr std::size_t kTopTrackRows = 10;
std::vector<SalesSummary::TopTrack> topTen(const std::vector<SalesSummary::TopTrack>& tracks);

// The chart's entries for a range: "3m", "6m" and "1y" keep the last 3, 6 or
// 12 entries in order; any other value keeps them all.
std::vector<EarningsSummary::MonthlyEarning> filteredChartData(
    const std::vector<EarningsSummary::MonthlyEarning>& entries, const QString& range);

// A bar's category: the last three grapheme clusters of the month text (the
// whole text when shorter).
QString barLabel(const QString& month);

// The payout badge's colour for a status, matched after lower-casing:
// completed and paid green, pending orange, failed red, else `secondary`.
QColor payoutStatusColor(const QString& status, const QColor& secondary);

// The pickers' options: the text shown and the value stored.
struct PickerOption {
    QString text;
    QString value;
};
const std::vector<PickerOption>& salesPeriods();
const std::vector<PickerOption>& earningsRanges();

// The switch's three sub-sections, in the switch's order; the raw value is
// the label and the identity.
class DashboardSubSection {
  public:
    enum Case { sales, earnings, payouts };
    constexpr DashboardSubSection(Case c) : case_(c) {}
    Case value() const { return case_; }
    QString rawValue() const;
    // Exactly "Sales", "Earnings" or "Payouts"; none for any other text.
    static std::optional<DashboardSubSection> fromRawValue(const QString& raw);
    static const std::vector<DashboardSubSection>& allCases();
    bool operator==(const DashboardSubSection&) const = default;

  private:
    Case case_;
};

// The row of summary cards: the four figures when both summaries are there,
// four placeholders while a load runs without them, else nothing.
enum class SummaryCardsState { none, placeholders, cards };
SummaryCardsState summaryCardsState(bool hasEarnings, bool hasCatalogue, bool loading);

struct SummaryCard {
    QString title;
    QString value;
    QString icon;
    QColor color;
    // One accessibility element: title + ": " + value.
    QString accessibleName() const { return title + QStringLiteral(": ") + value; }
};
// The cards the row shows in `state` (empty for none).
std::vector<SummaryCard> summaryCards(SummaryCardsState state, const EarningsSummary* earnings,
                                      const CatalogSummary* catalogue);

}  // namespace velkor::publisher::screens
