/*
 * Draws earnings as stacked columns over a currency axis, inside a Qt Quick item. The item copies
 * entries, size and text colour into a frame at each paint; layoutEarningsChart turns that frame
 * into ticks, categories and column rectangles, and drawEarningsChart only strokes and fills the
 * result. Layout and drawing both take their font from chartFontOf, so the measured label widths
 * fit the drawn text. The presenter's chartChanged signal leads to a repaint through entriesMoved.
 */
#include "velkor/publisher/screens/earnings_chart.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

#include "velkor/publisher/screens/dashboard_presenter.hpp"
#include "velkor/publisher/screens/dashboard_rules.hpp"
#include "velkor/publisher/screens/publisher_style.hpp"

namespace velkor::publisher::screens {

namespace {

// The smallest of 1, 2 and 5 times a power of ten not below `raw`.
double chartStepOf(double raw) {
    // Written as a negated test so that NaN is caught along with zero and negatives, for which
    // log10 has no usable answer.
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // For raw 225 the magnitude is 100; 100 and 200 are too small, so the step is 500. The tiny
    // tolerance keeps a value a rounding error above 200 from jumping to 500.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= raw * (1 - 1e-9)) return m * magnitude;
    return 10 * magnitude;
}

QFont chartFontOf(const EarningsChartFrame& frame) {
    QFont f;
    // Qt refuses a pixel size of zero or less, hence the floor of 1.
    f.setPixelSize(std::max(1, frame.fontPixelSize));
    return f;
}

}  // namespace

EarningsChartLayout layoutEarningsChart(const EarningsChartFrame& frame) {
    EarningsChartLayout out;
    // Categories in order of first appearance; each stacks its positive
    // amounts up from zero and its negative ones down.
    std::map<QString, int> categoryOf;
    std::vector<double> up, down;
    std::vector<int> entryCategory;
    entryCategory.reserve(frame.entries.size());
    for (const auto& e : frame.entries) {
        const QString label = barLabel(QString::fromStdString(e.month));
        // The new index is where the category would be appended; emplace leaves an existing label
        // alone. Entries with equal labels therefore share one column position.
        auto [it, added] = categoryOf.emplace(label, int(out.categories.size()));
        if (added) {
            out.categories.push_back({label, 0});
            up.push_back(0);
            down.push_back(0);
        }
        // NaN and infinity count as zero, since one such amount would spoil the scale for the
        // whole chart. The second pass below must apply the same rule.
        const double amount = std::isfinite(e.amount) ? e.amount : 0;
        (amount >= 0 ? up : down)[std::size_t(it->second)] += amount;
        entryCategory.push_back(it->second);
    }
    double top = 0, bottom = 0;
    for (double v : up)
        top = std::max(top, v);
    for (double v : down)
        bottom = std::min(bottom, v);
    // Both start at zero and move apart, so they are equal only when there is nothing but zeros.
    // The range then becomes 0 to 1, which avoids a zero height axis.
    if (top == bottom) top = bottom + 1;
    // Aims at about four intervals. With top 900 and bottom 0 the step is 500, highMark is 2 and
    // the ticks read 0, 500 and 1000.
    const double step = chartStepOf((top - bottom) / 4);
    // The 1e-9 slack here and below keeps rounding error from adding an empty interval when the
    // limit already sits on a mark.
    const long long lowMark = (long long)std::floor(bottom / step + 1e-9);
    const long long highMark = (long long)std::ceil(top / step - 1e-9);
    const double axisLow = double(lowMark) * step;
    const double axisHigh = double(std::max(highMark, lowMark + 1)) * step;

    const QFontMetricsF metrics(chartFontOf(frame));
    double labelWidth = 0;
    for (long long k = lowMark; k <= std::max(highMark, lowMark + 1); ++k) {
        // Multiplying the mark number avoids the drift of repeated addition and makes the zero
        // tick exactly zero, which drawEarningsChart tests for.
        const double v = double(k) * step;
        // -0 would read "$-0.00".
        const QString text = frame.locale.toCurrencyString(v == 0 ? 0.0 : v, QStringLiteral("$"));
        // The y stays 0 for now: the plot area depends on the widest label, so positions can only
        // follow once all labels are measured.
        out.ticks.push_back({v == 0 ? 0.0 : v, 0, text});
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(text));
    }
    const double left = std::ceil(labelWidth) + 8;
    const double topMargin = std::ceil(metrics.height() / 2) + 2;
    const double bottomMargin = std::ceil(metrics.height()) + 6;
    out.plot = QRectF(left, topMargin, std::max(0.0, frame.size.width() - left - 4),
                      std::max(0.0, frame.size.height() - topMargin - bottomMargin));
    // Screen y grows downward, so axisLow lands on the bottom edge. The divisor cannot be zero
    // because the axis spans at least one step.
    const auto yOf = [&](double v) {
        return out.plot.bottom() - (v - axisLow) / (axisHigh - axisLow) * out.plot.height();
    };
    for (auto& t : out.ticks)
        t.y = yOf(t.value);
    out.zeroY = yOf(0);

    const double slot = out.categories.empty() ? 0 : out.plot.width() / double(out.categories.size());
    for (std::size_t c = 0; c < out.categories.size(); ++c)
        out.categories[c].centerX = out.plot.left() + slot * (double(c) + 0.5);
    const double width = slot * 0.6;
    // The totals have served the axis and now start over as running bases, one upward and one
    // downward for each category.
    std::fill(up.begin(), up.end(), 0.0);
    std::fill(down.begin(), down.end(), 0.0);
    for (std::size_t i = 0; i < frame.entries.size(); ++i) {
        const int c = entryCategory[i];
        const double amount = std::isfinite(frame.entries[i].amount) ? frame.entries[i].amount : 0;
        double& base = (amount >= 0 ? up : down)[std::size_t(c)];
        // Amounts 30, 20 and -10 in one category cover 0 to 30, 30 to 50 and 0 to -10. Entry order
        // thus decides the stacking order.
        const double from = yOf(base), to = yOf(base + amount);
        base += amount;
        out.columns.push_back({QRectF(out.categories[std::size_t(c)].centerX - width / 2,
                                      std::min(from, to), width, std::abs(to - from)),
                               c});
    }
    return out;
}

void drawEarningsChart(QPainter& painter, const EarningsChartFrame& frame) {
    if (frame.entries.empty() || frame.size.isEmpty()) return;
    const EarningsChartLayout layout = layoutEarningsChart(frame);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(chartFontOf(frame));
    const QFontMetricsF metrics(painter.font());

    QColor grid = frame.textColor;
    grid.setAlphaF(0.2f);
    for (const auto& t : layout.ticks) {
        painter.setPen(QPen(t.value == 0 ? frame.textColor : grid, 1));
        painter.drawLine(QPointF(layout.plot.left(), t.y), QPointF(layout.plot.right(), t.y));
        painter.setPen(frame.textColor);
        const QRectF box(0, t.y - metrics.height() / 2, layout.plot.left() - 6, metrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, t.label);
    }

    const QColor brand = PublisherStyle::brandPurple();
    painter.setPen(Qt::NoPen);
    for (const auto& c : layout.columns) {
        // The layout keeps a column for each entry, even one with amount zero; those have no
        // height and are passed over here.
        if (c.rect.height() <= 0) continue;
        // Lighter at the top of each column.
        QLinearGradient fill(c.rect.topLeft(), c.rect.bottomLeft());
        fill.setColorAt(0, brand.lighter(140));
        fill.setColorAt(1, brand);
        painter.setBrush(fill);
        painter.drawRect(c.rect);
    }

    painter.setPen(frame.textColor);
    const double slot = layout.categories.empty()
                            ? 0
                            : layout.plot.width() / double(layout.categories.size());
    for (const auto& cat : layout.categories) {
        const QRectF box(cat.centerX - slot / 2, layout.plot.bottom() + 4, slot, metrics.height());
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, cat.label);
    }
    painter.restore();
}

EarningsChartItem::EarningsChartItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void EarningsChartItem::setPresenter(DashboardPresenter* presenter) {
    if (presenter == presenter_) return;
    // The old connection goes first, otherwise a replaced presenter would go on triggering
    // entriesMoved.
    disconnect(watch_);
    presenter_ = presenter;
    if (presenter_)
        watch_ = connect(presenter_, &DashboardPresenter::chartChanged, this,
                         &EarningsChartItem::entriesMoved);
    entriesMoved();
    emit presenterChanged();
}

void EarningsChartItem::setTextColor(const QColor& c) {
    if (c == textColor_) return;
    textColor_ = c;
    update();
    emit textColorChanged();
}

// columnCount_ counts entries, not the categories they are stacked in. The repaint is asked for
// even when the count is unchanged, because amounts or months may differ.
void EarningsChartItem::entriesMoved() {
    const int n = presenter_ ? int(presenter_->chartEntries().size()) : 0;
    if (n != columnCount_) {
        columnCount_ = n;
        emit columnCountChanged();
    }
    update();
}

// The layout is worked out anew on each paint from the presenter's current entries. Font size and
// locale are left at the frame's own defaults.
void EarningsChartItem::paint(QPainter* painter) {
    if (!presenter_) return;
    EarningsChartFrame frame;
    frame.entries = presenter_->chartEntries();
    frame.size = size();
    frame.textColor = textColor_;
    drawEarningsChart(*painter, frame);
}

}  // namespace velkor::publisher::screens
