/*
 * Works out where each card of a grid sits and which cards lie in or near the viewport. Signals of
 * the list model keep cellHeights_ at one entry per card, relayoutPlaces turns those heights into
 * rowTops_, and cellY and cellsWithin read the tops. Cards not yet measured borrow a height until
 * setCellHeight reports theirs. Scrolling recomputes only two ranges, the shown cards and a wider
 * active band around them, while changed heights or columns rebuild the tops first.
 */
#include "velkor/create/variants_grid_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace velkor::create {

namespace {
// NaN marks a cell without a measurement, which leaves 0 free as a real height. It equals nothing,
// itself included, so it has to be tested with isnan.
constexpr double kUnmeasured = std::numeric_limits<double>::quiet_NaN();
}

VariantsGridLayout::VariantsGridLayout(QObject* parent) : QObject(parent) {}

void VariantsGridLayout::setVariants(VariantListModel* model) {
    if (variants_ == model) return;
    // The old model's signals must stop here, or its rows would go on shifting heights that belong
    // to the new model's cards.
    for (auto* c : {&inserted_, &removed_, &moved_, &reset_}) disconnect(*c);
    variants_ = model;
    cellHeights_.assign(model ? std::size_t(model->rowCount()) : 0, kUnmeasured);
    if (model) {
        inserted_ = connect(model, &QAbstractItemModel::rowsInserted, this,
                            [this](const QModelIndex&, int first, int last) {
                                // Both ends are inclusive, so rows 2 to 4 add three entries. Later
                                // heights shift along with their cards.
                                cellHeights_.insert(cellHeights_.begin() + first,
                                                    std::size_t(last - first + 1), kUnmeasured);
                                relayout();
                            });
        removed_ = connect(model, &QAbstractItemModel::rowsRemoved, this,
                           [this](const QModelIndex&, int first, int last) {
                               cellHeights_.erase(cellHeights_.begin() + first,
                                                  cellHeights_.begin() + last + 1);
                               relayout();
                           });
        moved_ = connect(model, &QAbstractItemModel::rowsMoved, this,
                         [this](const QModelIndex&, int start, int end, const QModelIndex&, int to) {
                             // Qt gives the target as a row counted before the move. Moving row 0
                             // behind row 2 arrives as start 0, end 0, to 3, and the rotation
                             // leaves that height at index 2.
                             auto b = cellHeights_.begin();
                             if (to > end)
                                 std::rotate(b + start, b + end + 1, b + to);
                             else
                                 std::rotate(b + to, b + start, b + end + 1);
                             relayout();
                         });
        reset_ = connect(model, &QAbstractItemModel::modelReset, this, [this] {
            // After a reset no old height can be matched to a card, so all of them are measured
            // afresh.
            cellHeights_.assign(std::size_t(variants_->rowCount()), kUnmeasured);
            relayout();
        });
    }
    emit variantsChanged();
    relayout();
}

void VariantsGridLayout::setAvailableWidth(double w) {
    if (availableWidth_ == w) return;
    availableWidth_ = w;
    updateColumns();
}

void VariantsGridLayout::setGridWidth(double w) {
    if (gridWidth_ == w) return;
    gridWidth_ = w;
    updateColumns();
}

void VariantsGridLayout::updateColumns() {
    const GridColumns next = gridColumns(availableWidth_, gridWidth_);
    const bool moved = !(next == columns_);
    columns_ = next;
    emit columnsChanged();
    // Forced because a new cell width can leave the row tops as they were while the x positions
    // change.
    if (moved) relayout(true);
}

void VariantsGridLayout::setEstimatedRowHeight(double h) {
    if (estimated_ == h || !std::isfinite(h)) return;
    // A negative estimate becomes 0, so unmeasured rows cannot make the tops run backwards.
    estimated_ = std::max(0.0, h);
    relayout();
}

void VariantsGridLayout::setViewportTop(double y) {
    if (viewportTop_ == y) return;
    viewportTop_ = y;
    emit viewportChanged();
    updateActive();
}

void VariantsGridLayout::setViewportHeight(double h) {
    if (viewportHeight_ == h) return;
    viewportHeight_ = h;
    emit viewportChanged();
    updateActive();
}

int VariantsGridLayout::rowCount() const {
    const int n = int(cellHeights_.size());
    // Rounds up for a part-filled last row: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows. It
    // needs at least one column.
    return (n + columns_.count - 1) / columns_.count;
}

double VariantsGridLayout::standInHeight() const {
    // The first measured card speaks for all rows without a measurement, so a change of its height
    // can move those rows too.
    for (double h : cellHeights_)
        if (!std::isnan(h)) return h;
    return estimated_;
}

double VariantsGridLayout::tallestIn(int row) const {
    const int n = int(cellHeights_.size());
    // Stays at -1 when no cell of the row is measured, which callers tell apart from a measured
    // height of 0.
    double tallest = -1;
    for (int i = row * columns_.count; i < std::min(n, (row + 1) * columns_.count); ++i)
        if (!std::isnan(cellHeights_[std::size_t(i)]))
            tallest = std::max(tallest, cellHeights_[std::size_t(i)]);
    return tallest;
}

double VariantsGridLayout::rowHeight(int row) const {
    const double tallest = tallestIn(row);
    return tallest >= 0 ? tallest : standInHeight();
}

void VariantsGridLayout::relayout(bool force) {
    relayoutPlaces(force);
    // Comes after the tops are rebuilt, since the ranges are looked up in them.
    updateActive();
}

void VariantsGridLayout::relayoutPlaces(bool force) {
    const int rows = rowCount();
    const double standIn = standInHeight();
    // Holds one entry more than there are rows: the last is where a further row would start. Rows
    // of 100 and 80 give 0, 100 + spacing and 180 + 2 spacings, and a content height of 180 + one
    // spacing.
    std::vector<double> tops;
    tops.reserve(std::size_t(rows) + 1);
    double y = 0;
    tops.push_back(0);
    for (int r = 0; r < rows; ++r) {
        const double tallest = tallestIn(r);
        y += (tallest >= 0 ? tallest : standIn) + kGridSpacing;
        tops.push_back(y);
    }
    const double height = rows > 0 ? y - kGridSpacing : 0;
    // The signal and the new revision are held back when nothing moved, unless the caller forces
    // them.
    if (force || tops != rowTops_ || height != contentHeight_) {
        rowTops_ = std::move(tops);
        contentHeight_ = height;
        ++revision_;
        emit layoutChanged();
    }
}

std::pair<int, int> VariantsGridLayout::cellsWithin(double from, double to) const {
    const int n = int(cellHeights_.size());
    const int rows = int(rowTops_.size()) - 1;
    // The first row ending below `from`, the first starting at or past `to`.
    const auto bottoms = [&](int r) { return rowTops_[std::size_t(r) + 1] - kGridSpacing; };
    int a = 0;
    while (a < rows && bottoms(a) <= from) ++a;
    // The search relies on ascending tops and leaves out the extra last entry, which is not a row.
    const int b = int(std::lower_bound(rowTops_.begin() + a, rowTops_.end() - 1, to) -
                      rowTops_.begin());
    // The span fell into a gap between rows or outside the content; last before first means no
    // cells.
    if (a >= b) return {0, -1};
    // Turns rows into an inclusive cell range. With 7 cells in 3 columns, rows a = 1 up to b = 3
    // give cells 3 to min(7, 9) - 1 = 6.
    return {a * columns_.count, std::min(n, b * columns_.count) - 1};
}

// Picks an offset for the active band so that, while scrolling, its edges and the viewport's do
// not cross row edges at the same moment where that can be avoided.
double VariantsGridLayout::bandShift() const {
    const double pitch = standInHeight() + kGridSpacing;
    const double h = viewportHeight_;
    // Written as negations so that NaN also ends in no shift.
    if (!(pitch > 0) || !(h >= pitch)) return 0;
    // How near a viewport top that makes one edge cross a row's top or bottom
    // comes to one that makes another edge cross: the band's top against the
    // viewport's top and bottom, the band's bottom likewise, as rows repeat.
    const auto apart = [&](double shift) {
        const auto off = [&](double d) {
            // The second fmod brings negative distances into range: with pitch 100, -30 becomes
            // 70, and the nearest crossing is min(70, 30) = 30 away.
            const double phase = std::fmod(std::fmod(d, pitch) + pitch, pitch);
            return std::min(phase, pitch - phase);
        };
        return std::min({off(h - shift), off(h + shift), off(2 * h - shift - kGridSpacing),
                         off(2 * h + shift - kGridSpacing)});
    };
    // With pitch 100 and viewport height 300, a zero shift scores off(300) = 0, so any candidate
    // that keeps all four distances above 0 beats it. On a tie the earlier candidate stays.
    double best = 0;
    for (double shift : {pitch / 4, pitch / 2, 3 * pitch / 4})
        if (apart(shift) > apart(best)) best = shift;
    return best;
}

void VariantsGridLayout::updateActive() {
    const int n = int(cellHeights_.size());
    // Without a known viewport height, marked by a negative value, every cell counts as active.
    auto [first, last] = std::pair{0, n - 1};
    const double shift = bandShift();
    // The band reaches one viewport height to either side: top 1000, height 600 and shift 0 give
    // 400 to 2200.
    if (viewportHeight_ >= 0 && n > 0)
        std::tie(first, last) = cellsWithin(viewportTop_ - viewportHeight_ + shift,
                                             viewportTop_ + 2 * viewportHeight_ + shift);
    // Runs before the early return, as a small scroll can change the shown cells while the active
    // range stays.
    updateShown();
    if (first == firstActive_ && last == lastActive_) return;
    firstActive_ = first;
    lastActive_ = last;
    emit activeChanged();
}

void VariantsGridLayout::updateShown() {
    const int n = int(cellHeights_.size());
    auto [first, last] = std::pair{0, n - 1};
    if (viewportHeight_ >= 0 && n > 0)
        std::tie(first, last) = cellsWithin(viewportTop_, viewportTop_ + viewportHeight_);
    if (first == firstShown_ && last == lastShown_) return;
    firstShown_ = first;
    lastShown_ = last;
    emit shownChanged();
}

// A delegate being removed asks with index -1: it gets the grid's corner.
double VariantsGridLayout::cellX(int index, int) const {
    if (index < 0) return 0;
    return double(index % columns_.count) * (columns_.width + kGridSpacing);
}

double VariantsGridLayout::cellY(int index, int) const {
    if (index < 0) return 0;
    const int row = index / columns_.count;
    const int known = int(rowTops_.size()) - 1;
    if (row <= known) return rowTops_[std::size_t(row)];
    // A cell the list has announced before the layout heard of it: below the known rows.
    return rowTops_.back() + double(row - known) * (standInHeight() + kGridSpacing);
}

void VariantsGridLayout::setCellHeight(int index, double height) {
    // NaN is turned away here, as storing it would mark the cell unmeasured again.
    if (index < 0 || index >= int(cellHeights_.size()) || !std::isfinite(height) || height < 0)
        return;
    if (cellHeights_[std::size_t(index)] == height) return;
    cellHeights_[std::size_t(index)] = height;
    // Places and shown cells are updated at once; only the active range is put off.
    relayoutPlaces();
    updateShown();
    // A card is measured as it is made, which the active range made happen:
    // the range follows from the event loop, once for all cards made together.
    if (activePending_) return;
    activePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the update, so a height reported while activeChanged is handled can
            // queue another round.
            activePending_ = false;
            updateActive();
        },
        Qt::QueuedConnection);
}

}  // namespace velkor::create
