/*
 * Turns dashboard figures into what is shown for them: money and count text, trimmed chart
 * entries, short bar labels, status colours, picker options and summary cards. These are free
 * functions and a small enumeration class whose only lasting data are constant tables built on
 * first use. Two pairs must stay in step: the range keys listed by earningsRanges are the ones
 * filteredChartData compares against, and the state chosen by summaryCardsState is what
 * summaryCards turns into cards.
 */
#include "velkor/publisher/screens/dashboard_rules.hpp"

#include <QTextBoundaryFinder>

#include <cstdio>

#include "velkor/publisher/screens/publisher_style.hpp"

namespace velkor::publisher::screens {

QString moneyText(double amount) {
    // QString::asprintf formats as the C locale does, whatever the user's.
    return QString::asprintf("$%.2f", amount);
}

QString countText(std::int64_t count) {
    return QString::number(count);
}

// Takes the leading entries in the order given and does no sorting, so the ranking has to be in
// place already. A list shorter than kTopTrackRows comes back whole.
std::vector<SalesSummary::TopTrack> topTen(const std::vector<SalesSummary::TopTrack>& tracks) {
    const std::size_t n = std::min(tracks.size(), kTopTrackRows);
    return {tracks.begin(), tracks.begin() + std::ptrdiff_t(n)};
}

// Cuts from the tail, so entries must run oldest first for a range to mean the latest months. It
// counts entries and not calendar time: with 8 entries, "6m" returns those at indexes 2 to 7.
std::vector<EarningsSummary::MonthlyEarning> filteredChartData(
    const std::vector<EarningsSummary::MonthlyEarning>& entries, const QString& range) {
    std::size_t limit = 0;
    if (range == QLatin1String("3m"))
        limit = 3;
    else if (range == QLatin1String("6m"))
        limit = 6;
    else if (range == QLatin1String("1y"))
        limit = 12;
    // Zero stands for "all" and for an unknown key alike. The size test also keeps end() - limit
    // from pointing before begin().
    if (limit == 0 || entries.size() <= limit) return entries;
    return {entries.end() - std::ptrdiff_t(limit), entries.end()};
}

QString barLabel(const QString& month) {
    // Characters as a reader counts them: a flag or an accented letter made of
    // several code points stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, month);
    // Walks back from the end one grapheme at a time, so "abcde" gives "cde".
    finder.toEnd();
    qsizetype start = month.size();
    for (int kept = 0; kept < 3; ++kept) {
        const qsizetype previous = finder.toPreviousBoundary();
        // A negative position means the front was already reached. start still holds the last good
        // boundary, so "ab" stays "ab".
        if (previous < 0) break;
        start = previous;
    }
    return month.mid(start);
}

// The match ignores case, and a status not listed here takes the caller's secondary colour.
QColor payoutStatusColor(const QString& status, const QColor& secondary) {
    const QString s = status.toLower();
    if (s == QLatin1String("completed") || s == QLatin1String("paid")) return QColor(0x34, 0xC7, 0x59);
    if (s == QLatin1String("pending")) return PublisherStyle::warningColor();
    if (s == QLatin1String("failed")) return PublisherStyle::errorColor();
    return secondary;
}

const std::vector<PickerOption>& salesPeriods() {
    static const std::vector<PickerOption> options{{QStringLiteral("Week"), QStringLiteral("week")},
                                                   {QStringLiteral("Month"), QStringLiteral("month")},
                                                   {QStringLiteral("Year"), QStringLiteral("year")},
                                                   {QStringLiteral("All"), QStringLiteral("all")}};
    return options;
}

const std::vector<PickerOption>& earningsRanges() {
    static const std::vector<PickerOption> options{
        {QStringLiteral("3 Months"), QStringLiteral("3m")},
        {QStringLiteral("6 Months"), QStringLiteral("6m")},
        {QStringLiteral("1 Year"), QStringLiteral("1y")},
        {QStringLiteral("All Time"), QStringLiteral("all")}};
    return options;
}

QString DashboardSubSection::rawValue() const {
    switch (case_) {
    case sales:
        return QStringLiteral("Sales");
    case earnings:
        return QStringLiteral("Earnings");
    case payouts:
        return QStringLiteral("Payouts");
    }
    return {};
}

// The comparison is exact, including case: "Sales" is found, "sales" gives nullopt.
std::optional<DashboardSubSection> DashboardSubSection::fromRawValue(const QString& raw) {
    for (DashboardSubSection s : allCases())
        if (s.rawValue() == raw) return s;
    return std::nullopt;
}

const std::vector<DashboardSubSection>& DashboardSubSection::allCases() {
    static const std::vector<DashboardSubSection> all{sales, earnings, payouts};
    return all;
}

// Data wins over loading, so a reload with both summaries at hand keeps the cards on screen. One
// summary alone is not enough for them.
SummaryCardsState summaryCardsState(bool hasEarnings, bool hasCatalogue, bool loading) {
    if (hasEarnings && hasCatalogue) return SummaryCardsState::cards;
    return loading ? SummaryCardsState::placeholders : SummaryCardsState::none;
}

std::vector<SummaryCard> summaryCards(SummaryCardsState state, const EarningsSummary* earnings,
                                      const CatalogSummary* catalogue) {
    if (state == SummaryCardsState::placeholders) {
        const SummaryCard placeholder{QStringLiteral("Loading..."), QStringLiteral("--"),
                                      QStringLiteral("ellipsis"), QColor(0x8E, 0x8E, 0x93)};
        return {placeholder, placeholder, placeholder, placeholder};
    }
    // The state does not prove that the pointers are set, so both are tested before they are read
    // below.
    if (state != SummaryCardsState::cards || !earnings || !catalogue) return {};
    return {{QStringLiteral("Total Earned"), moneyText(earnings->totalEarned),
             QStringLiteral("dollarsign.circle.fill"), QColor(0x34, 0xC7, 0x59)},
            {QStringLiteral("This Month"), moneyText(earnings->thisMonth),
             QStringLiteral("calendar"), PublisherStyle::infoColor()},
            {QStringLiteral("Pending"), moneyText(earnings->pendingPayouts),
             QStringLiteral("clock.fill"), PublisherStyle::warningColor()},
            {QStringLiteral("Tracks Published"), countText(catalogue->trackCount),
             QStringLiteral("music.note.list"), PublisherStyle::brandPurple()}};
}

}  // namespace velkor::publisher::screens
