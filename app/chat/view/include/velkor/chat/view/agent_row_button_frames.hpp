#pragma once
// The frames of an agents-pane row's Use and Edit buttons and the symbol of
// its actions button, drawn as one picture: three drawn items in each row of
// a long list became one. They look as a Rectangle of radius 5 with a
// 1-pixel stroke draws each frame and as a StudioIcon draws the symbol, pixel
// for pixel, from one picture per widths and looks for the process; the
// buttons themselves (focus, pointer, accessibility, labels) stay the row's
// items over it.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>

namespace velkor::chat::view {

class AgentRowButtonFrames : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The Use frame's width, 0 without it; the Edit frame follows 12 after it.
    Q_PROPERTY(double useWidth READ useWidth WRITE setUseWidth NOTIFY looksChanged FINAL)
    Q_PROPERTY(double editWidth READ editWidth WRITE setEditWidth NOTIFY looksChanged FINAL)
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

    explicit AgentRowButtonFrames(QQuickItem* parent = nullptr);
    double useWidth() const { return useWidth_; }
    void setUseWidth(double w);
    double editWidth() const { return editWidth_; }
    void setEditWidth(double w);
    Look useLook() const { return useLook_; }
    void setUseLook(Look l);
    Look editLook() const { return editLook_; }
    void setEditLook(Look l);
    bool actionsHovered() const { return actionsHovered_; }
    void setActionsHovered(bool h);
    void paint(QPainter* p) override;

  signals:
    void looksChanged();

  private:
    void changed();
    double useWidth_ = 0;
    double editWidth_ = 0;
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

}  // namespace velkor::chat::view
