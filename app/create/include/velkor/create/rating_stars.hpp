#pragma once
// A version card's rating: five stars in one painted item, the first
// `rating` filled. Each star is the theme's icon as a `StudioIcon` of `size`
// draws it, `spacing` apart: the same picture as a row of five icons, but
// one item for the frame to walk instead of six.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velkor::create {

class RatingStarsItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(RatingStars)
    Q_PROPERTY(int rating READ rating WRITE setRating NOTIFY looksChanged FINAL)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY looksChanged FINAL)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor filledColor READ filledColor WRITE setFilledColor NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor emptyColor READ emptyColor WRITE setEmptyColor NOTIFY looksChanged FINAL)
  public:
    static constexpr int kStars = 5;
    explicit RatingStarsItem(QQuickItem* parent = nullptr);
    int rating() const { return rating_; }
    void setRating(int r);
    double size() const { return size_; }
    void setSize(double s);
    double spacing() const { return spacing_; }
    void setSpacing(double s);
    QColor filledColor() const { return filled_; }
    void setFilledColor(const QColor& c);
    QColor emptyColor() const { return empty_; }
    void setEmptyColor(const QColor& c);
    void paint(QPainter* painter) override;

  signals:
    void looksChanged();

  private:
    // Every property changes the picture and the implicit size alike.
    template <class T>
    void set(T& field, const T& value);
    void changed();
    int rating_ = 0;
    double size_ = 10;
    double spacing_ = 3;
    QColor filled_ = Qt::yellow;
    QColor empty_ = Qt::gray;
};

}  // namespace velkor::create
