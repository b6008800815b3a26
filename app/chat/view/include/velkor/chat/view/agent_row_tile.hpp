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
#include <QQuickPaintedItem>
#include <QRect>
#include <QString>

class QPainter;

namespace velkor::chat::view {

class AgentRowTile : public QQuickPaintedItem {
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
    void paint(QPainter* p) override;

  signals:
    void looksChanged();

  private:
    void changed();
    QColor accent_;
    QString symbol_;
    QColor backdrop_;
};

// Fills `rect` (whole pixels) as a Rectangle of radius `radius` without a
// border fills it: each corner a quarter of a disc drawn once, antialiased,
// replacing rather than blending; the rest three fills.
void paintRoundedFill(QPainter& p, const QRect& rect, int radius, const QColor& fill, qreal dpr);

}  // namespace velkor::chat::view
