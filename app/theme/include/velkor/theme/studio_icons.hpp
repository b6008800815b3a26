#pragma once
// The interface's one icon set: small SVG files bundled under `icons/`, one per
// symbol name the views use ("play.fill", "chevron.down", …), drawn in the
// colour asked for (the files stroke and fill with `currentColor`).

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace velkor::theme {

// Every name the set holds, sorted.
QStringList studio_icon_names();
bool has_studio_icon(const QString& name);
// The icon's SVG text, empty for a name the set lacks.
QByteArray studio_icon_svg(const QString& name);
// Draws the named icon into `bounds` (kept square and centred) in `color`,
// its lines `lineWidth` points wide when given (else the set's own width);
// false, drawing nothing, for a name the set lacks.
bool drawStudioIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& bounds,
                    double lineWidth = 0);
// Draws the named icon at `at` as a `StudioIcon` of that size draws it, from
// its picture drawn once per symbol, colour and pixel size for the process
// at the device pixel ratio `dpr`.
void paintStudioIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& at, qreal dpr);

// `StudioIcon { symbol: "play.fill"; color: …; size: 10 }`: the icon on a
// square of `size` points. A name the set lacks draws nothing and logs once.
class StudioIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY looksChanged FINAL)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY looksChanged FINAL)
    Q_PROPERTY(bool known READ known NOTIFY looksChanged FINAL)
  public:
    explicit StudioIcon(QQuickItem* parent = nullptr);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& s);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    double size() const { return size_; }
    void setSize(double s);
    bool known() const { return has_studio_icon(symbol_); }
    void paint(QPainter* p) override;

  signals:
    void looksChanged();

  private:
    QString symbol_;
    QColor color_ = Qt::white;
    double size_ = 12;
};

}  // namespace velkor::theme
