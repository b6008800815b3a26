#pragma once
// How an agents-pane row's buttons look, drawn as one picture: the Use and
// Edit buttons' frames with their labels, and the actions button's symbol.
// A row made a Rectangle, a Text and a StudioIcon for these, three drawn
// items of each of many rows; this draws what they drew, pixel for pixel, from
// one picture per labels and looks for the process. The buttons themselves
// (focus, pointer, accessibility) stay the row's items over it, sized by it.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickItem>
#include <QString>

class QPainter;

namespace velkor::chat::view {

class AgentRowButtons : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The Use button's label, empty without the button; the Edit button's.
    Q_PROPERTY(QString useLabel READ useLabel WRITE setUseLabel NOTIFY looksChanged FINAL)
    Q_PROPERTY(QString editLabel READ editLabel WRITE setEditLabel NOTIFY looksChanged FINAL)
    // Each frame's width: its label's and 10 on each side, on a whole width;
    // 0 for the Use frame without it. The Edit frame follows the Use frame,
    // the symbol the Edit frame, each 12 after.
    Q_PROPERTY(double useWidth READ useWidth NOTIFY looksChanged FINAL)
    Q_PROPERTY(double editWidth READ editWidth NOTIFY looksChanged FINAL)
    // How a frame looks: at rest, under the pointer, pressed.
    Q_PROPERTY(Look useLook READ useLook WRITE setUseLook NOTIFY looksChanged FINAL)
    Q_PROPERTY(Look editLook READ editLook WRITE setEditLook NOTIFY looksChanged FINAL)
    Q_PROPERTY(bool actionsHovered READ actionsHovered WRITE setActionsHovered NOTIFY looksChanged
                   FINAL)
  public:
    enum Look { Resting, Hovered, Down };
    Q_ENUM(Look)
    // The frames' height and the actions symbol's side; the gap between parts.
    static constexpr int kHeight = 24;
    static constexpr int kGap = 12;

    explicit AgentRowButtons(QQuickItem* parent = nullptr);
    QString useLabel() const { return useLabel_; }
    void setUseLabel(const QString& s);
    QString editLabel() const { return editLabel_; }
    void setEditLabel(const QString& s);
    double useWidth() const { return useWidth_; }
    double editWidth() const { return editWidth_; }
    Look useLook() const { return useLook_; }
    void setUseLook(Look l);
    Look editLook() const { return editLook_; }
    void setEditLook(Look l);
    bool actionsHovered() const { return actionsHovered_; }
    void setActionsHovered(bool h);

  signals:
    void looksChanged();

  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

  private:
    void changed();
    qint64 shown_ = 0;
    QString useLabel_;
    QString editLabel_;
    int useWidth_ = 0;
    int editWidth_ = 0;
    Look useLook_ = Resting;
    Look editLook_ = Resting;
    bool actionsHovered_ = false;
};

// Draws a button frame into `frame` (whole pixels) as a Rectangle of radius 5
// with a 1-pixel `stroke` around `fill` draws it: the corners from a picture
// of the rounded square drawn once per colours and pixel ratio, the sides and
// the inside as fills.
void paintButtonFrame(QPainter& p, const QRect& frame, const QColor& fill, const QColor& stroke,
                      qreal dpr);

// A button label's width as a Text of pixel size 11 gives it, and its
// drawing centred in `frame` less 10 on each side and 2 above and below, as
// that Text draws it there in `color`.
double buttonLabelWidth(const QString& label);
void paintButtonLabel(QPainter& p, const QString& label, const QRect& frame, const QColor& color);

}  // namespace velkor::chat::view
