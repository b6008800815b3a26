#pragma once
// The on-screen keyboard's keys: one painted item over the controller.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickPaintedItem>

#include <map>
#include <vector>

#include "velkor/studio/keyboard/keyboard_controller.hpp"
#include "velkor/studio/keyboard/keyboard_draw.hpp"
#include "velkor/studio/keyboard/keyboard_math.hpp"

namespace velkor::studio {

// The keys: drawn from the controller's span and lit keys, played with the
// pointer (louder nearer the front of a key) and the computer keys.
class StudioKeyboardKeys : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::studio::StudioKeyboardController* controller READ controller WRITE
                   setController NOTIFY controllerChanged FINAL)

  public:
    explicit StudioKeyboardKeys(QQuickItem* parent = nullptr);
    ~StudioKeyboardKeys() override;

    StudioKeyboardController* controller() const { return controller_; }
    void setController(StudioKeyboardController* c);
    void paint(QPainter* painter) override;
    const KeyboardFrame& frame() const { return frame_; }
    StudioKeyboardLayout currentLayout() const;
    // Whether a press of this key would play or shift: no modifier, a mapped key, Z or X.
    bool wouldTake(const QKeyEvent& e) const;

  signals:
    void controllerChanged();

  protected:
    void updatePolish() override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseUngrabEvent() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void pointerAt(QPointF at);
    void releaseKeys();
    void requestFrame();
    // The focus, now or as soon as the keys are laid out on screen.
    void takeFocusWhenShown();

    QPointer<StudioKeyboardController> controller_;
    std::vector<QMetaObject::Connection> links_;
    KeyboardFrame frame_;
    // Each handled press by key code, so its release ends it whatever the modifiers.
    std::map<int, QChar> typed_;
    bool pressed_ = false;
    bool focusWanted_ = false;
};

}  // namespace velkor::studio
