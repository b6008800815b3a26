#pragma once
// A track's artwork square: the decoded picture at `imagePath` from the
// process's decode cache, filling the square and cropped, else the
// placeholder art of `seed`; both clipped to `radius`. It decodes nothing
// the cache has not decoded already, except after the cache let it go.

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace velkor::library::dialogs {

class TrackArtworkSquare : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString imagePath READ imagePath WRITE setImagePath NOTIFY looksChanged FINAL)
    Q_PROPERTY(QString seed READ seed WRITE setSeed NOTIFY looksChanged FINAL)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY looksChanged FINAL)
    // Whether the picture (not the placeholder) is drawn.
    Q_PROPERTY(bool showsImage READ showsImage NOTIFY looksChanged FINAL)
  public:
    explicit TrackArtworkSquare(QQuickItem* parent = nullptr);

    QString imagePath() const { return imagePath_; }
    void setImagePath(const QString& path);
    QString seed() const { return seed_; }
    void setSeed(const QString& seed);
    double radius() const { return radius_; }
    void setRadius(double r);
    bool showsImage() const { return !image_.isNull(); }

    void paint(QPainter* painter) override;

  signals:
    void looksChanged();

  private:
    QString imagePath_;
    QString seed_;
    double radius_ = 8;
    QImage image_;
};

}  // namespace velkor::library::dialogs
