#pragma once
// The earnings view's bar chart, painted with QPainter (no Quick, no charting
// module): one column per entry in list order, one category per distinct
// label in order of first appearance with the columns of one label stacked
// there, a 1-2-5 axis over the data with a zero line (negative amounts below
// it), its marks in the user's locale's currency format with "$", and the
// labels under their categories. `EarningsChartItem` shows it in QML.

#include <QColor>
#include <QLocale>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "velkor/publisher/publisher_models.hpp"

class QPainter;

namespace velkor::publisher::screens {

class DashboardPresenter;

struct EarningsChartFrame {
    std::vector<EarningsSummary::MonthlyEarning> entries;  // already cut to the range
    QSizeF size;
    QLocale locale;
    QColor textColor{0x98, 0x98, 0x9D};
    int fontPixelSize = 10;
};

// Where everything goes, worked out once for drawing and for tests.
struct EarningsChartLayout {
    struct Column {
        QRectF rect;  // its part of the category's stack
        int category = 0;
    };
    struct Category {
        QString label;
        double centerX = 0;
    };
    struct Tick {
        double value = 0;
        double y = 0;
        QString label;
    };
    QRectF plot;  // the area the columns stand in
    double zeroY = 0;
    std::vector<Column> columns;  // one per entry, in list order
    std::vector<Category> categories;
    std::vector<Tick> ticks;  // bottom to top
};

EarningsChartLayout layoutEarningsChart(const EarningsChartFrame& frame);
void drawEarningsChart(QPainter& painter, const EarningsChartFrame& frame);

// The chart of the presenter's filtered entries, repainted when they change.
class EarningsChartItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::publisher::screens::DashboardPresenter* presenter READ presenter WRITE
                   setPresenter NOTIFY presenterChanged FINAL)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged FINAL)
    // The number of columns drawn (tests and accessibility).
    Q_PROPERTY(int columnCount READ columnCount NOTIFY columnCountChanged FINAL)

  public:
    explicit EarningsChartItem(QQuickItem* parent = nullptr);
    DashboardPresenter* presenter() const { return presenter_; }
    void setPresenter(DashboardPresenter* presenter);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& c);
    int columnCount() const { return columnCount_; }
    void paint(QPainter* painter) override;

  signals:
    void presenterChanged();
    void textColorChanged();
    void columnCountChanged();

  private:
    void entriesMoved();

    QPointer<DashboardPresenter> presenter_;
    QMetaObject::Connection watch_;
    QColor textColor_{0x98, 0x98, 0x9D};
    int columnCount_ = 0;
};

}  // namespace velkor::publisher::screens
