#pragma once
// A non-producer agent's avatar in an agents-pane row as one picture: the
// tile of side 34 in the agent's accent at 0.14, corners at 0.22 of the side,
// with the agent's symbol at half the side in the accent, over the colour the
// row stands on (`backdrop`, the list's panel). A row made a rounded
// Rectangle and a StudioIcon for it; this draws what the two drew over that
// colour, pixel for pixel, from one picture per accent, symbol and pixel
// ratio for the process.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickItem>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;
class QSGNode;

namespace velkor::chat::view {

class AgentRowTile : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY looksChanged FINAL)
    // The icon set's name, empty for the bare tile.
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor backdrop READ backdrop WRITE setBackdrop NOTIFY looksChanged FINAL)
  public:
    static constexpr int kSide = 34;

    explicit AgentRowTile(QQuickItem* parent = nullptr);
    QColor accent() const { return accent_; }
    void setAccent(const QColor& c);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& s);
    QColor backdrop() const { return backdrop_; }
    void setBackdrop(const QColor& c);
  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

  public:

  signals:
    void looksChanged();

  private:
    void changed();
    QColor accent_;
    QString symbol_;
    QColor backdrop_;
    qint64 shown_ = 0;
};

// The node showing `picture` (drawn at its pixel ratio) from `item`'s top
// left, `old` when it already shows it (`shown`, the picture's key, follows).
// A picture is drawn once for the process and shown by each item as a
// texture of its own: painting each item anew into a picture of its own was
// most of what an item cost at each showing.
QSGNode* pictureNode(QQuickItem* item, QSGNode* old, const QImage& picture, qint64& shown);

// A rounded square of side twice `radius` whose quarters are a Rectangle's
// corners: a disc of `fill`, antialiased, or with `stroke` the stroke's disc
// and the fill's inside it one pixel in, each drawn replacing rather than
// blending.
QImage roundedCorners(int radius, const QColor& fill, const QColor* stroke, qreal dpr);

// Draws the four quarters of `corners` (from roundedCorners) at the corners
// of `rect` (whole pixels).
void drawCorners(QPainter& p, const QRect& rect, int radius, const QImage& corners, qreal dpr);

// Fills `rect` (whole pixels) as a Rectangle of radius `radius` without a
// border fills it: its corners from roundedCorners, the rest three fills.
void paintRoundedFill(QPainter& p, const QRect& rect, int radius, const QColor& fill, qreal dpr);

}  // namespace velkor::chat::view
