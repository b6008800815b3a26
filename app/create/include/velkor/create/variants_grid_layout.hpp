#pragma once
// Where the versions grid puts each card, and which rows have a card made:
// the columns from `gridColumns`, one row of cells after another with 12
// points between rows, each row as tall as its tallest measured card. A row
// has its cards made while it lies within the viewport or one viewport
// height above or below it (the band up to three quarters of a row lower,
// so that rows do not enter or leave it in the steps they cross the
// viewport's edges); a row whose cards are gone keeps the height it
// last measured, and a row never measured takes the height of the list's
// first measured card (else `estimatedRowHeight`), so the column does not jump when
// cards come and go while scrolling. Of the made cards, those of the rows
// that meet the viewport itself are shown: the others are left out of the
// frame's drawing. The measured heights follow the list's insertions,
// removals and moves. No Quick: tested without a window.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

#include "velkor/create/grid_rules.hpp"
#include "velkor/create/variant_list_model.hpp"

namespace velkor::create {

class VariantsGridLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::create::VariantListModel* variants READ variants WRITE setVariants NOTIFY
                   variantsChanged FINAL)
    // The workspace's width (the one-column test) and the grid's own (the fit).
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY
                   columnsChanged FINAL)
    Q_PROPERTY(double gridWidth READ gridWidth WRITE setGridWidth NOTIFY columnsChanged FINAL)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY columnsChanged FINAL)
    Q_PROPERTY(double cellWidth READ cellWidth NOTIFY columnsChanged FINAL)
    Q_PROPERTY(double estimatedRowHeight READ estimatedRowHeight WRITE setEstimatedRowHeight
                   NOTIFY layoutChanged FINAL)
    // The visible band in the grid's own coordinates; a negative height: no
    // viewport, every row is made.
    Q_PROPERTY(double viewportTop READ viewportTop WRITE setViewportTop NOTIFY viewportChanged FINAL)
    Q_PROPERTY(double viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY
                   viewportChanged FINAL)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged FINAL)
    // Moves on every change of any cell's place; cell bindings pass it to `cellX`/`cellY`.
    Q_PROPERTY(int revision READ revision NOTIFY layoutChanged FINAL)
    // The cells (list rows) whose cards are made: first to last, none when last < first.
    Q_PROPERTY(int firstActive READ firstActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(int lastActive READ lastActive NOTIFY activeChanged FINAL)
    // The cells whose rows meet the viewport: first to last, none when last < first.
    Q_PROPERTY(int firstShown READ firstShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(int lastShown READ lastShown NOTIFY shownChanged FINAL)

  public:
    explicit VariantsGridLayout(QObject* parent = nullptr);

    VariantListModel* variants() const { return variants_.data(); }
    void setVariants(VariantListModel* model);
    double availableWidth() const { return availableWidth_; }
    void setAvailableWidth(double w);
    double gridWidth() const { return gridWidth_; }
    void setGridWidth(double w);
    int columnCount() const { return columns_.count; }
    double cellWidth() const { return columns_.width; }
    double estimatedRowHeight() const { return estimated_; }
    void setEstimatedRowHeight(double h);
    double viewportTop() const { return viewportTop_; }
    void setViewportTop(double y);
    double viewportHeight() const { return viewportHeight_; }
    void setViewportHeight(double h);
    double contentHeight() const { return contentHeight_; }
    int revision() const { return revision_; }
    int firstActive() const { return firstActive_; }
    int lastActive() const { return lastActive_; }
    int firstShown() const { return firstShown_; }
    int lastShown() const { return lastShown_; }

    // The place of the cell of list row `index`; `revision` is only there so a
    // binding follows the layout.
    Q_INVOKABLE double cellX(int index, int revision = 0) const;
    Q_INVOKABLE double cellY(int index, int revision = 0) const;
    Q_INVOKABLE bool isActive(int index) const { return firstActive_ <= index && index <= lastActive_; }
    // A made card's height; kept when its card goes. The places follow at
    // once, the active range from the event loop.
    Q_INVOKABLE void setCellHeight(int index, double height);
    // The height its row has now (measured, else the stand-in height).
    double rowHeight(int row) const;

  signals:
    void variantsChanged();
    void columnsChanged();
    void viewportChanged();
    void layoutChanged();
    void activeChanged();
    void shownChanged();

  private:
    // The columns from the two widths; a change of them moves every cell.
    void updateColumns();
    // `force`: the columns moved, so every cell's x did.
    void relayout(bool force = false);
    // The places only, the active range left as it is.
    void relayoutPlaces(bool force = false);
    void updateActive();
    // How far the band lies below its plain place. Its edges lie a viewport
    // height beyond the viewport's; with some heights (about a whole number
    // of rows) a row crosses a band edge in the very step another crosses a
    // viewport edge, and that step pays for handing cards over and for
    // showing and hiding rows at once. Of none, a quarter, a half and three
    // quarters of a row (the list's first measured), the band takes the one
    // that keeps the two kinds of crossing furthest apart, so each falls in a
    // step of its own. Only with a viewport of a row or more, so the band
    // still reaches past it both ways, and the band keeps its length: the row
    // leaving it is as far from the row coming in as before.
    double bandShift() const;
    // Follows the places at once: it makes no card.
    void updateShown();
    // The cells of the rows that meet [from, to): first and last, last < first for none.
    std::pair<int, int> cellsWithin(double from, double to) const;
    int rowCount() const;
    double standInHeight() const;
    // The tallest measured card of the row, -1 when none is.
    double tallestIn(int row) const;

    QPointer<VariantListModel> variants_;
    QMetaObject::Connection inserted_, removed_, moved_, reset_;
    double availableWidth_ = 0;
    double gridWidth_ = 0;
    GridColumns columns_{1, 0};
    double estimated_ = 200;
    double viewportTop_ = 0;
    double viewportHeight_ = -1;
    // Per list row: its card's last measured height, NaN until measured.
    std::vector<double> cellHeights_;
    // Per grid row: its top; one more entry, the end of the last row.
    std::vector<double> rowTops_;
    double contentHeight_ = 0;
    int revision_ = 0;
    int firstActive_ = 0;
    int lastActive_ = -1;
    int firstShown_ = 0;
    int lastShown_ = -1;
    bool activePending_ = false;
};

}  // namespace velkor::create
