#pragma once
// The star rating's picture: five stars in cells of 22 by 20 points side by
// side, star n filled in `filledColor` when n is at most `rating`, outlined
// in `emptyColor` otherwise. Each star is the theme's icon as a `StudioIcon`
// of `starSize` centred in its cell draws it: the same pixels as five icons,
// but one item and one picture for a list of rows to build and draw a row.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velkor::library::dialogs {

class StarRowPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rating READ rating WRITE setRating NOTIFY looksChanged FINAL)
    Q_PROPERTY(double starSize READ starSize WRITE setStarSize NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor filledColor READ filledColor WRITE setFilledColor NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor emptyColor READ emptyColor WRITE setEmptyColor NOTIFY looksChanged FINAL)
  public:
    static constexpr int kStars = 5;
    static constexpr double kCellWidth = 22;
    static constexpr double kCellHeight = 20;

    explicit StarRowPicture(QQuickItem* parent = nullptr);
    int rating() const { return rating_; }
    void setRating(int r);
    double starSize() const { return starSize_; }
    void setStarSize(double s);
    QColor filledColor() const { return filled_; }
    void setFilledColor(const QColor& c);
    QColor emptyColor() const { return empty_; }
    void setEmptyColor(const QColor& c);
    // Star n's square (1 to 5), where an icon anchored in the centre of its
    // cell would be: whole pixels, as anchors align centred items.
    static QRectF starSquare(int n, double starSize);
    void paint(QPainter* painter) override;

  signals:
    void looksChanged();

  private:
    template <class T>
    void set(T& field, const T& value);

    int rating_ = 0;
    double starSize_ = 13;
    QColor filled_ = Qt::yellow;
    QColor empty_ = Qt::gray;
};

}  // namespace velkor::library::dialogs
