/*
 * Shows a piano roll controller's state in a Qt Quick item and turns mouse, wheel, pinch and key
 * input into calls on that controller. Drawing works from a snapshot: updatePolish copies the
 * controller's state into frame_, and paint draws that copy, so new state becomes visible only
 * after a polish or after idleFrame has replaced the copy. The frame clock drives this at a full
 * or an idle rate, chosen from the drag and the transport. A pointer gesture spans several events,
 * which share pressed_, pressPoint_ and pendingDoubleClick_; its edits go out through the
 * controller's press, dragged and released, in that order. The controller may be null.
 */
#include "velkor/studio/piano_roll/piano_roll_view.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

#include "velkor/studio/timeline/frame_clock.hpp"
#include "velkor/studio/timeline/scroll_event.hpp"

namespace velkor::studio {

StudioNoteModifiers note_modifiers(Qt::KeyboardModifiers mods) {
    // Ctrl stands for the command key and Alt for the option key.
    return {mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier),
            mods.testFlag(Qt::AltModifier)};
}

StudioPianoRollView::StudioPianoRollView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Qt does not blend an opaque item with the scene behind it, so the drawing has to cover the
    // whole item.
    setOpaquePainting(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(true);
    setFlag(ItemAcceptsInputMethod, false);
    // The clock has to exist before a controller is set: setController and its changed handler use
    // clock_ without a null check.
    clock_ = new StudioFrameClock(this);
    connect(clock_, &StudioFrameClock::frame, this, &StudioPianoRollView::requestFrame);
    connect(clock_, &StudioFrameClock::idleFrame, this, &StudioPianoRollView::idleFrame);
}

StudioPianoRollView::~StudioPianoRollView() = default;

void StudioPianoRollView::setController(StudioPianoRollController* c) {
    if (c == controller_) return;
    // Cut by its handle before the pointer changes, so a replaced controller no longer triggers
    // repaints here. On the first call the handle is empty and this does nothing.
    QObject::disconnect(changedConnection_);
    controller_ = c;
    if (controller_)
        changedConnection_ =
            connect(controller_, &StudioPianoRollController::changed, this, [this] {
                // A change may have started or ended a drag or playback, so the rate is chosen
                // again each time.
                clock_->setFullRate(wantsFullRate());
                emit frameStateChanged();
                requestFrame();
            });
    // Swapping the controller sends no changed signal, so the same steps are done here once, also
    // for null, which turns the full rate off.
    clock_->setFullRate(wantsFullRate());
    emit controllerChanged();
    emit frameStateChanged();
    requestFrame();
}

void StudioPianoRollView::setFrameStats(StudioFrameStats* s) {
    if (s == frameStats_) return;
    frameStats_ = s;
    emit frameStatsChanged();
}

// Full rate is for a picture that moves by itself or under the pointer: a running drag, or a
// session that is playing. A drag is enough on its own, without a session.
bool StudioPianoRollView::wantsFullRate() const {
    if (!controller_) return false;
    if (controller_->drag().kind != StudioNoteDragKind::none) return true;
    return controller_->session() && controller_->session()->transport.isPlaying;
}

// Both calls are needed: polish gets updatePolish to rebuild frame_ before the paint, and update
// alone would draw the old snapshot again.
void StudioPianoRollView::requestFrame() {
    polish();
    update();
}

// Measured from the item's present size on each call, so pointer handlers and the drawn frame use
// the same geometry. Without a controller only the size is filled in.
StudioPianoRollLayout StudioPianoRollView::currentLayout() const {
    const QSizeF size(width(), height());
    if (!controller_) {
        StudioPianoRollLayout l;
        l.size = size;
        return l;
    }
    return controller_->layout(size);
}

void StudioPianoRollView::updatePolish() {
    frame_ = buildFrame();
}

void StudioPianoRollView::idleFrame() {
    PianoRollFrame f = buildFrame();
    // The playhead is compared apart from the layer, so a frame in which it alone has moved is
    // still painted.
    if (samePianoRollLayer(frame_, f) && frame_.playheadTicks == f.playheadTicks) return;
    frame_ = std::move(f);
    // No polish here: frame_ already holds the new snapshot, and a polish would build it a second
    // time.
    update();
}

PianoRollFrame StudioPianoRollView::buildFrame() const {
    PianoRollFrame f;
    f.layout = currentLayout();
    if (controller_ && controller_->session()) {
        const auto& s = *controller_->session();
        f.hasSession = true;
        f.clipStartTicks = s.clip.startTicks;
        f.clipLengthTicks = s.clip.lengthTicks;
        f.kind = s.clip.kind;
        // These are the notes as shown, with a running drag applied, so the culling in the next
        // step goes by their provisional places.
        f.notes = controller_->displayNotes();
        f.visible = f.layout.culled(f.notes, s.clip.startTicks);
        f.selection = controller_->selection();
        const auto& d = controller_->drag();
        f.dragKind = d.kind;
        f.dragDidMove = d.didMove;
        f.dragStart = d.startPoint;
        f.dragCurrent = d.currentPoint;
        f.barGrid = s.barGrid;
        f.grid = controller_->grid();
        // Asked for the present scheduler time, so two frames built from one session can differ in
        // the playhead alone.
        f.playheadTicks = controller_->playheadTicks(foundation::app_scheduler().uptime());
    }
    return f;
}

void StudioPianoRollView::paint(QPainter* painter) {
    // The frame statistics read the same clock when they take the cost.
    const double started = foundation::app_scheduler().uptime();
    paintPianoRoll(*painter, frame_, layers_);
    if (frameStats_) frameStats_->recordDraw(started, wantsFullRate());
}

// ---- pointer ----

void StudioPianoRollView::gestureChanged(QPointF at, Qt::KeyboardModifiers mods) {
    if (!controller_) return;
    // One layout serves both calls below. A mouse press sends press and then dragged at the same
    // point; later moves send dragged alone once a drag is running.
    const auto l = currentLayout();
    const auto m = note_modifiers(mods);
    // A press that left the gesture idle is asked again from the same start.
    if (controller_->drag().kind == StudioNoteDragKind::none) controller_->press(pressPoint_, m, l);
    controller_->dragged(at, m, l);
}

void StudioPianoRollView::mousePressEvent(QMouseEvent* e) {
    forceActiveFocus(Qt::MouseFocusReason);
    pressed_ = true;
    // Stored before gestureChanged runs, which starts the gesture from this point and not from its
    // argument.
    pressPoint_ = e->position();
    gestureChanged(e->position(), e->modifiers());
    e->accept();
}

void StudioPianoRollView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    forceActiveFocus(Qt::MouseFocusReason);
    gestureChanged(e->position(), e->modifiers());
    e->accept();
}

void StudioPianoRollView::mouseReleaseEvent(QMouseEvent* e) {
    pressed_ = false;
    e->accept();
    // End of a double click: the gesture is closed first, then the double click acts where the
    // second press was, not where the pointer was let go. The stored point is cleared up front, so
    // the next release is an ordinary one.
    if (pendingDoubleClick_) {
        const QPointF at = *pendingDoubleClick_;
        pendingDoubleClick_.reset();
        if (controller_)
            controller_->released(e->position(), note_modifiers(e->modifiers()), currentLayout());
        doubleClick(at, e->modifiers());
        return;
    }
    if (controller_)
        controller_->released(e->position(), note_modifiers(e->modifiers()), currentLayout());
}

void StudioPianoRollView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click: the gesture runs as for any press,
    // and the double click acts once its release has come.
    pressed_ = true;
    pressPoint_ = e->position();
    pendingDoubleClick_ = e->position();
    gestureChanged(e->position(), e->modifiers());
    e->accept();
}

// Deletes the note under the point, or draws one where there is none. Points outside the note
// area, such as the ruler or the gutter, do nothing.
void StudioPianoRollView::doubleClick(QPointF at, Qt::KeyboardModifiers mods) {
    if (!controller_ || !controller_->session()) return;
    const auto l = currentLayout();
    if (!l.noteAreaRect().contains(at)) return;
    const auto& clip = controller_->session()->clip;
    const auto hit = StudioPianoRollGeometry::hitTest(clip.notes, controller_->selection(), l,
                                                      clip.startTicks, at);
    if (hit) {
        // deleteSelection works on the selection, so the hit note is made the only selected one;
        // other notes selected before are not deleted with it.
        controller_->setSelection({hit->noteID});
        controller_->deleteSelection();
        return;
    }
    controller_->drawNote(at, l, note_modifiers(mods));
}

void StudioPianoRollView::wheelEvent(QWheelEvent* e) {
    if (!controller_) return;
    const auto ev =
        scrollEventFor(e->pixelDelta(), e->angleDelta(), e->modifiers(), e->position().x());
    const auto l = currentLayout();
    // Positive arguments to pan raise the scroll offset, so the wheel deltas are negated: at 0.125
    // points per tick a dx of 100 takes 800 ticks off the offset, down to its limit.
    if (ev.kind == StudioScrollEvent::Kind::zoom)
        controller_->zoomHorizontal(ev.factor, ev.atX, l);
    else
        controller_->pan(-ev.dx, -ev.dy, l);
    e->accept();
}

// The scale counts from the start of the pinch, while zoomHorizontal wants a factor on the present
// zoom. From a baseline of 0.1, a scale of 1.5 gives 0.15; a following scale of 2 aims at 0.2 and
// so sends 0.2 / 0.15, about 1.33.
void StudioPianoRollView::magnify(double scale, double atX) {
    if (!controller_) return;
    if (!magnifyBaseline_) magnifyBaseline_ = controller_->pxPerTick();
    const double current = controller_->pxPerTick();
    // Written as a negation so that NaN is turned away as well as zero, before the division below.
    if (!(current > 0)) return;
    const double target =
        std::clamp(*magnifyBaseline_ * scale, kPianoRollMinPxPerTick, kPianoRollMaxPxPerTick);
    controller_->zoomHorizontal(target / current, atX, currentLayout());
}

// Has to follow each pinch; with the baseline kept, the next pinch would scale from the old zoom.
void StudioPianoRollView::magnifyEnded() {
    magnifyBaseline_.reset();
}

// ---- keys ----

namespace {
std::optional<StudioPianoRollArrow> arrow_of(int key) {
    switch (key) {
        case Qt::Key_Left:
            return StudioPianoRollArrow::left;
        case Qt::Key_Right:
            return StudioPianoRollArrow::right;
        case Qt::Key_Up:
            return StudioPianoRollArrow::up;
        case Qt::Key_Down:
            return StudioPianoRollArrow::down;
        default:
            return std::nullopt;
    }
}
}  // namespace

// Answers without changing anything and has to agree with handleKey. The text must already name
// the letter of a Ctrl chord, as event arranges; handleKey does that step itself.
bool StudioPianoRollView::wouldHandleKey(int key, Qt::KeyboardModifiers mods,
                                         const QString& text) const {
    if (!controller_) return false;
    if (key == Qt::Key_Escape) return true;
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) return !controller_->selection().empty();
    if (arrow_of(key)) return true;
    return controller_->wouldHandleKey(text, std::nullopt, mods.testFlag(Qt::ControlModifier));
}

bool StudioPianoRollView::handleKey(int key, Qt::KeyboardModifiers mods, const QString& text) {
    if (!controller_) return false;
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    if (key == Qt::Key_Escape) {
        // Escape works in two stages: during a drag it drops the drag and keeps the selection,
        // otherwise it clears the selection.
        if (controller_->drag().kind != StudioNoteDragKind::none)
            controller_->abandonDrag();
        else
            controller_->setSelection({});
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        // Reported as not handled when nothing is selected, so the key can go on to someone else.
        if (controller_->selection().empty()) return false;
        controller_->deleteSelection();
        return true;
    }
    if (const auto a = arrow_of(key)) {
        // Shift turns left and right from moving into changing the length, and widens up and down
        // from one semitone to an octave of 12.
        switch (*a) {
            case StudioPianoRollArrow::left:
                shift ? controller_->resizeSelection(-1) : controller_->nudgeSelection(-1, 0);
                break;
            case StudioPianoRollArrow::right:
                shift ? controller_->resizeSelection(1) : controller_->nudgeSelection(1, 0);
                break;
            case StudioPianoRollArrow::up:
                controller_->nudgeSelection(0, shift ? 12 : 1);
                break;
            case StudioPianoRollArrow::down:
                controller_->nudgeSelection(0, shift ? -12 : -1);
                break;
        }
        return true;
    }
    // Qt gives Ctrl+letter as a control character: the key code names the letter.
    QString chars = text;
    // Qt's letter codes run in sequence: Key_U lies 20 past Key_A and gives "u". The result is
    // lower case even with Shift held.
    if (mods.testFlag(Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        chars = QString(QChar('a' + (key - Qt::Key_A)));
    return controller_->handleKey(chars, std::nullopt, shift, mods.testFlag(Qt::ControlModifier));
}

bool StudioPianoRollView::event(QEvent* e) {
    // Qt asks this before it matches shortcuts. Accepting claims the key, which then arrives at
    // keyPressEvent as a normal press; nothing is carried out here.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        QString chars = k->text();
        if (k->modifiers().testFlag(Qt::ControlModifier) && k->key() >= Qt::Key_A &&
            k->key() <= Qt::Key_Z)
            chars = QString(QChar('a' + (k->key() - Qt::Key_A)));
        if (wouldHandleKey(k->key(), k->modifiers(), chars)) {
            e->accept();
            return true;
        }
    }
    return QQuickPaintedItem::event(e);
}

void StudioPianoRollView::keyPressEvent(QKeyEvent* e) {
    if (handleKey(e->key(), e->modifiers(), e->text()))
        e->accept();
    else
        e->ignore();
}

// ---- size and appearance ----

void StudioPianoRollView::geometryChange(const QRectF& g, const QRectF& old) {
    QQuickPaintedItem::geometryChange(g, old);
    // The fit happens once per opened clip, so offering it on each resize does not undo a zoom set
    // since. A mere move of the item is left out.
    if (controller_ && g.size() != old.size()) controller_->autoFitIfNeeded(currentLayout());
    requestFrame();
}

void StudioPianoRollView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    if (controller_) controller_->autoFitIfNeeded(currentLayout());
}

}  // namespace velkor::studio
