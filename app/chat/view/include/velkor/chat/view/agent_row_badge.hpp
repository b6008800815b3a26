#pragma once
// A badge after an agent's name in an agents-pane row, as one picture: its
// label in the badge's tint, centred on a rounded square of radius 4 in that
// tint at 0.14, over the colour the row stands on (`backdrop`, the list's
// panel). A row made a Rectangle and a Text for each badge it showed; this
// draws what the two drew over that colour, pixel for pixel, from one picture
// per label, tint and pixel ratio for the process. The label's place is
// given out (`labelRect`) for the item that names the badge to assistive
// technology where its Text stood.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickItem>
#include <QRectF>
#include <QString>

namespace velkor::chat::view {

class AgentRowBadge : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY looksChanged FINAL)
    // The label's pixel size, in the demibold weight.
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor backdrop READ backdrop WRITE setBackdrop NOTIFY looksChanged FINAL)
    // Where the label's Text stood in the badge, its own size, centred as an
    // anchored Text is: the badge is the label's width and 12 on a whole
    // width, its height and 4.
    Q_PROPERTY(QRectF labelRect READ labelRect NOTIFY looksChanged FINAL)
  public:
    static constexpr int kRadius = 4;

    explicit AgentRowBadge(QQuickItem* parent = nullptr);
    QString label() const { return label_; }
    void setLabel(const QString& s);
    int pixelSize() const { return pixelSize_; }
    void setPixelSize(int px);
    QColor tint() const { return tint_; }
    void setTint(const QColor& c);
    QColor backdrop() const { return backdrop_; }
    void setBackdrop(const QColor& c);
    QRectF labelRect() const { return labelRect_; }

  signals:
    void looksChanged();

  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

  private:
    void changed();
    qint64 shown_ = 0;
    void measure();
    QString label_;
    int pixelSize_ = 9;
    QColor tint_;
    QColor backdrop_;
    QRectF labelRect_;
};

}  // namespace velkor::chat::view
