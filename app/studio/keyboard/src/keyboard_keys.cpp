/*
 * Draws the keys and turns mouse and computer-key events into calls on the controller, which owns
 * the held notes. Controller signals and size changes only ask for a polish; updatePolish then
 * copies the state into frame_, and paint draws that copy. Presses are tracked in pressed_ for the
 * mouse and typed_ for the computer keys, and both are cleared, with the notes released, when the
 * item is hidden, leaves its window or changes controller.
 */
#include "velkor/studio/keyboard/keyboard_keys.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>

#include "velkor/studio/keyboard/keyboard_keys_accessible.hpp"

namespace velkor::studio {

StudioKeyboardKeys::StudioKeyboardKeys(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setOpaquePainting(false);
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setActiveFocusOnTab(true);
    // Each key is read apart, with its state.
    StudioKeyboardKeysAccessible::install();
}

StudioKeyboardKeys::~StudioKeyboardKeys() {
    // No note may outlive the keys that started it; the keys going away draw nothing more.
    for (const auto& link : links_)
        disconnect(link);
    links_.clear();
    releaseKeys();
}

// Releasing comes before the swap, so the note-offs go out through the controller that sent the
// note-ons.
void StudioKeyboardKeys::setController(StudioKeyboardController* c) {
    if (c == controller_) return;
    releaseKeys();
    for (const auto& link : links_)
        disconnect(link);
    links_.clear();
    controller_ = c;
    if (c) {
        auto again = [this] { requestFrame(); };
        links_ = {connect(c, &StudioKeyboardController::spanChanged, this, again),
                  connect(c, &StudioKeyboardController::litChanged, this, again),
                  connect(c, &StudioKeyboardController::keysFocusRequested, this,
                          [this] { takeFocusWhenShown(); })};
    }
    emit controllerChanged();
    requestFrame();
}

StudioKeyboardLayout StudioKeyboardKeys::currentLayout() const {
    if (!controller_) return {48, 0, QSizeF(width(), height())};
    return {controller_->basePitch(), controller_->octaves(), QSizeF(width(), height())};
}

// Several requests before the next frame end in one updatePolish, so a burst of lit changes costs
// one copy.
void StudioKeyboardKeys::requestFrame() {
    polish();
}

void StudioKeyboardKeys::updatePolish() {
    // paint() may run on the render thread: it reads only this copy.
    const StudioKeyboardLayout layout = currentLayout();
    KeyboardFrame next{layout.basePitch, layout.octaves, layout.size,
                       controller_ ? KeyboardFrame::litOf(controller_->lit()) : std::bitset<128>{}};
    if (next == frame_) return;
    frame_ = next;
    update();
}

void StudioKeyboardKeys::paint(QPainter* painter) {
    drawKeyboard(*painter, frame_);
}

void StudioKeyboardKeys::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) requestFrame();
    if (focusWanted_) takeFocusWhenShown();
}

// A request made too early is remembered: asked for at width 0, it stays in focusWanted_ until
// geometryChange or itemChange calls here again with the item visible, sized and in a window.
void StudioKeyboardKeys::takeFocusWhenShown() {
    focusWanted_ = true;
    if (isVisible() && window() && width() > 0 && height() > 0) {
        focusWanted_ = false;
        forceActiveFocus(Qt::OtherFocusReason);
    }
}

void StudioKeyboardKeys::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (focusWanted_ && ((change == ItemVisibleHasChanged && value.boolValue) ||
                         (change == ItemSceneChange && value.window)))
        takeFocusWhenShown();
    // A hidden or detached item can miss the release events for its keys, so the notes have to end
    // here.
    if ((change == ItemVisibleHasChanged && !value.boolValue) ||
        (change == ItemSceneChange && !value.window))
        releaseKeys();
}

void StudioKeyboardKeys::releaseKeys() {
    typed_.clear();
    pressed_ = false;
    if (controller_) controller_->releaseAll();
}

// ---- pointer ----

void StudioKeyboardKeys::pointerAt(QPointF at) {
    if (!controller_) return;
    const StudioKeyboardLayout layout = currentLayout();
    const std::optional<int> pitch = layout.pitch(at);
    if (!pitch) {  // off the keys, or over the blank space past 127
        controller_->releaseAll();
        return;
    }
    if (controller_->held.contains(*pitch)) return;  // no retrigger, no new velocity
    controller_->releaseAll();
    // Velocity depends on where along the key the pointer is, and black keys have their own
    // height. In an area 100 high, y is measured against 100 on a white key but against 100 times
    // blackHeightRatio on a black one.
    const double keyHeight =
        layout.size.height() *
        (studio_is_black_key(*pitch) ? StudioKeyboardLayout::blackHeightRatio : 1.0);
    controller_->press(*pitch, StudioKeyboardVelocity::from(at.y(), keyHeight));
}

void StudioKeyboardKeys::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    forceActiveFocus(Qt::MouseFocusReason);
    // Keeps a parent item, such as a flickable, from taking over the drag while the pointer slides
    // across keys.
    setKeepMouseGrab(true);
    pressed_ = true;
    e->accept();
    pointerAt(e->position());
}

void StudioKeyboardKeys::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    e->accept();
    pointerAt(e->position());
}

void StudioKeyboardKeys::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_) return;
    e->accept();
    pressed_ = false;
    setKeepMouseGrab(false);
    if (controller_) controller_->releaseAll();
}

// Covers a grab lost without a release. After a normal release pressed_ is already false, so this
// returns at once.
void StudioKeyboardKeys::mouseUngrabEvent() {
    if (!pressed_) return;
    pressed_ = false;
    if (controller_) controller_->releaseAll();
}

// ---- computer keys ----

namespace {

QChar first_char(const QKeyEvent& e) {
    const QString t = e.text();
    return t.isEmpty() ? QChar() : t.front();
}

}  // namespace

// Any modifier, Shift included, makes the keyboard decline, so combinations stay free for
// shortcuts. A key without text gives a null character and is declined too.
bool StudioKeyboardKeys::wouldTake(const QKeyEvent& e) const {
    if (!controller_) return false;
    if (e.modifiers() != Qt::NoModifier) return false;
    const QChar c = first_char(e);
    return !c.isNull() && controller_->wouldHandleTyping(c);
}

bool StudioKeyboardKeys::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Taken here, so the studio's shortcuts on the same letters never fire.
        if (wouldTake(*k)) {
            e->accept();
            return true;
        }
    }
    return QQuickPaintedItem::event(e);
}

// Auto-repeats of the keyboard's own letters are accepted but send nothing, so a held letter
// neither retriggers its note nor reaches a parent item.
void StudioKeyboardKeys::keyPressEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) {
        if (typed_.contains(e->key()) || wouldTake(*e)) {
            e->accept();
            return;
        }
        e->ignore();
        return;
    }
    if (!wouldTake(*e)) {
        e->ignore();
        return;
    }
    const QChar c = first_char(*e);
    if (controller_->handleTyping(c, true)) {
        typed_[e->key()] = c;
        e->accept();
    } else {
        e->ignore();
    }
}

void StudioKeyboardKeys::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) {
        if (typed_.contains(e->key()))
            e->accept();
        else
            e->ignore();
        return;
    }
    // By key code: a release carries other modifiers, and other text, than its press.
    const auto it = typed_.find(e->key());
    if (it == typed_.end()) {
        e->ignore();
        return;
    }
    // The character stored at the press goes back to handleTyping. If an octave shift came in
    // between, the note has already ended, and with nothing held at the newly mapped pitch no
    // second note-off is sent.
    const QChar c = it->second;
    typed_.erase(it);
    if (controller_) controller_->handleTyping(c, false);
    e->accept();
}

void StudioKeyboardKeys::focusOutEvent(QFocusEvent* e) {
    QQuickPaintedItem::focusOutEvent(e);
    // A key let go while another item has focus is never seen here.
    typed_.clear();
    if (controller_) controller_->releaseAll();
}

}  // namespace velkor::studio
