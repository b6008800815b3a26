/*
 * Shows the arrangement as an item that builds a frame from the view model on the GUI thread and
 * paints it later, possibly on the render thread. `frame_` is the hand-over between the two and is
 * touched under `frameLock_`. Model signals and the frame clock ask for new frames; each build
 * also tells the clock whether to run at full rate. Keys, wheel, pinch and secondary clicks go the
 * other way, into calls on the view model, whose changes come back as signals.
 */
#include "velkor/studio/timeline/timeline_canvas.hpp"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QMutexLocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/kit/number_reader.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/theme/studio_shimmer.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

namespace {
// Limits of a pinch in points per tick. With the 960 ticks the grid gives a quarter note, they are
// 1 and 200 points per quarter.
constexpr double kMinScale = 1.0 / 960.0;
constexpr double kMaxScale = 5.0 / 24.0;

}  // namespace

// Maps a key to an action without carrying it out, so `event` can ask the same question before
// `keyPressEvent` acts. Letters are matched by the text typed, lower-cased, and so follow the
// keyboard layout and work with Shift.
TimelineKeyAction timelineKeyAction(const TimelineKeyState& s, int key, const QString& text) {
    if (key == Qt::Key_Escape)
        return s.dragging ? TimelineKeyAction::cancelDrag : TimelineKeyAction::clearSelection;
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return s.hasSelectedClips ? TimelineKeyAction::deleteSelection : TimelineKeyAction::ignored;
    const QString chars = text.toLower();
    if (chars == QLatin1String("r"))
        return s.hasRegion ? TimelineKeyAction::armRevise : TimelineKeyAction::ignored;
    if (chars == QLatin1String("z")) return TimelineKeyAction::zoomToFit;
    return TimelineKeyAction::ignored;
}

StudioTimelineCanvas::StudioTimelineCanvas(QQuickItem* parent)
    : QQuickPaintedItem(parent), clock_(this) {
    setOpaquePainting(true);
    // No fill before each paint: the painting covers the whole item, and
    // its layer cache mends only the playhead's strip of an image handed
    // back as it left it.
    setFillColor(QColor());
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setFlag(ItemAcceptsInputMethod, false);
    setActiveFocusOnTab(true);
    connect(&clock_, &StudioFrameClock::frame, this, [this] { requestFrame(); });
    connect(&clock_, &StudioFrameClock::idleFrame, this, [this] { idleFrame(); });
}

StudioTimelineCanvas::~StudioTimelineCanvas() = default;

QObject* StudioTimelineCanvas::model() const {
    return modelObject_;
}

void StudioTimelineCanvas::setModel(QObject* model) {
    if (model == modelObject_) return;
    for (auto& c : modelConnections_)
        disconnect(c);
    modelConnections_.clear();
    modelObject_ = model;
    // An object of another type leaves `model_` null while `model()` still returns it; the canvas
    // then builds an empty frame.
    model_ = qobject_cast<StudioViewModel*>(model);
    if (model_) {
        // Every published change of the view model, a landed tile and a
        // landed note list each ask for a frame.
        const QMetaObject* mo = model_->metaObject();
        // Looked up by its signature as text: renaming the slot or giving it parameters breaks
        // these connections without a compile error.
        const QMetaMethod slot =
            metaObject()->method(metaObject()->indexOfMethod("observedChange()"));
        // Starts past QObject's own methods, so `destroyed` and `objectNameChanged` ask for no
        // frame.
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                modelConnections_.push_back(connect(model_, m, this, slot));
        }
        modelConnections_.push_back(connect(&model_->tiles(),
                                            &StudioWaveformTileStore::tileEpochChanged, this,
                                            &StudioTimelineCanvas::observedChange));
        modelConnections_.push_back(connect(&model_->midiNotes(),
                                            &StudioMidiNoteStore::epochChanged, this,
                                            &StudioTimelineCanvas::observedChange));
        if (width() > 0) model_->timelineViewportWidth = width();
    }
    emit modelChanged();
    requestFrame();
}

void StudioTimelineCanvas::observedChange() {
    // The rate is set before the frame is asked for, and the frame is asked for in either case:
    // when playback stops, the clock goes idle and the final state is still drawn. A second
    // request in the same turn only marks the item dirty again.
    clock_.setFullRate(wantsFullRate());
    clock_.schedule();
}

void StudioTimelineCanvas::requestFrame() {
    // Both are needed: `polish` leads to `updatePolish`, which builds the frame, and `update` to
    // `paint`, which shows it. With `update` alone the old frame would be painted again.
    polish();
    update();
}

bool StudioTimelineCanvas::wantsFullRate() const {
    if (!model_) return false;
    const auto& s = model_->snapshot();
    return (s && s->transport.isPlaying) || model_->sweepActive() ||
           model_->drag().kind != StudioDragKind::none;
}

engine_client::StudioNoteEngineProtocol* StudioTimelineCanvas::noteEngine() const {
    // An engine set on the canvas wins over the model's own.
    if (noteEngine_) return noteEngine_;
    if (!model_) return nullptr;
    auto* async = dynamic_cast<engine_client::AsyncStudioEngine*>(&model_->engine());
    return async && async->hasNoteEngine() ? async : nullptr;
}

TimelineFrame StudioTimelineCanvas::currentFrame() const {
    QMutexLocker lock(&frameLock_);
    return frame_;
}

TimelineFrame StudioTimelineCanvas::buildFrame() {
    TimelineFrame f;
    f.size = size();
    // Judged again at each build, so full rate ends once playing, sweep and drag are over even if
    // no model signal says so.
    clock_.setFullRate(wantsFullRate());
    if (model_) {
        auto& sched = foundation::app_scheduler();
        f = buildTimelineFrame(*model_, size(),
                               {sched.uptime(), sched.wallSeconds(), theme::reduce_motion(),
                                noteEngine(), &buildCache_,
                                window() ? window()->effectiveDevicePixelRatio() : 1.0});
    }
    return f;
}

void StudioTimelineCanvas::updatePolish() {
    // Built before the lock is taken, which is then held for the move alone.
    TimelineFrame f = buildFrame();
    QMutexLocker lock(&frameLock_);
    frame_ = std::move(f);
    frameFullRate_ = clock_.fullRate();
}

void StudioTimelineCanvas::idleFrame() {
    TimelineFrame f = buildFrame();
    // Going full rate has asked for a frame of its own.
    if (clock_.fullRate()) return;
    {
        QMutexLocker lock(&frameLock_);
        // An idle tick that would look the same is dropped without a repaint. The playhead and its
        // scrubbing look are compared beside the layer.
        if (sameTimelineLayer(frame_, f) && frame_.playheadTick == f.playheadTick &&
            frame_.scrubbing == f.scrubbing)
            return;
        frame_ = std::move(f);
        frameFullRate_ = false;
    }
    // No `polish` here: the frame is already built, and polishing would build it a second time.
    update();
}

void StudioTimelineCanvas::paint(QPainter* painter) {
    QElapsedTimer timer;
    timer.start();
    bool fullRate = false;
    {
        // Held for the whole painting, as `frame_` is read by reference; the GUI thread cannot
        // replace it until the paint is done.
        QMutexLocker lock(&frameLock_);
        paintTimeline(*painter, frame_, &layers_);
        fullRate = frameFullRate_;
    }
    const double cost = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Recorded on the GUI thread, as a draw that began `cost` ago.
    QPointer<StudioViewModel> model = model_;
    QMetaObject::invokeMethod(
        this,
        [model, cost, fullRate] {
            if (model)
                model->frameStats().recordDraw(foundation::app_scheduler().uptime() - cost,
                                               fullRate);
        },
        Qt::QueuedConnection);
}

void StudioTimelineCanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A width of zero, as before the first layout, is kept from the model.
    if (model_ && newGeometry.width() != oldGeometry.width() && newGeometry.width() > 0)
        model_->timelineViewportWidth = newGeometry.width();
    requestFrame();
}

void StudioTimelineCanvas::componentComplete() {
    QQuickPaintedItem::componentComplete();
    setFocus(true);
    if (model_ && width() > 0) model_->timelineViewportWidth = width();
}

TimelineKeyState StudioTimelineCanvas::keyState() const {
    if (!model_) return {};
    // Filled by position: dragging, then selected clips, then region.
    return {model_->drag().kind != StudioDragKind::none, !model_->selection().clipIDs.empty(),
            model_->selection().region.has_value()};
}

bool StudioTimelineCanvas::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Only the presses the canvas handles are kept from the shortcuts.
        if (model_ &&
            timelineKeyAction(keyState(), k->key(), k->text()) != TimelineKeyAction::ignored) {
            // Accepting makes Qt deliver the key as an ordinary press, which `keyPressEvent`
            // judges anew. Delete with no clip selected is not accepted and stays free for a
            // shortcut.
            e->accept();
            return true;
        }
        e->ignore();
        return false;
    }
    return QQuickPaintedItem::event(e);
}

void StudioTimelineCanvas::keyPressEvent(QKeyEvent* e) {
    const TimelineKeyAction a =
        model_ ? timelineKeyAction(keyState(), e->key(), e->text()) : TimelineKeyAction::ignored;
    if (a == TimelineKeyAction::ignored) {
        e->ignore();
        return;
    }
    perform(a);
    e->accept();
}

// Uses `model_` unchecked: a caller must have one for any action but `ignored`, as `keyPressEvent`
// ensures.
void StudioTimelineCanvas::perform(TimelineKeyAction a) {
    switch (a) {
        case TimelineKeyAction::ignored:
            return;
        case TimelineKeyAction::cancelDrag:
            model_->cancelDrag();
            return;
        case TimelineKeyAction::clearSelection:
            model_->setSelection(StudioSelection::empty);
            model_->setReviseArmed(false);
            return;
        case TimelineKeyAction::deleteSelection:
            model_->deleteSelection();
            return;
        case TimelineKeyAction::armRevise:
            model_->armReviseForSelection();
            return;
        case TimelineKeyAction::zoomToFit:
            model_->zoomToFitViewport();
            return;
    }
}

void StudioTimelineCanvas::handleScroll(const StudioScrollEvent& ev) {
    if (!model_) return;
    if (ev.kind == StudioScrollEvent::Kind::zoom) {
        model_->zoom(ev.factor, ev.atX);
        return;
    }
    const double content = timelineContentHeight(timelineRows(*model_));
    // The deltas are negated because content follows the fingers while `pan` moves the view. The
    // height passed leaves out the header band, which does not scroll with the rows.
    model_->pan(-ev.dx, -ev.dy, content, height() - kTimelineHeaderBand);
}

void StudioTimelineCanvas::wheelEvent(QWheelEvent* e) {
    handleScroll(
        scrollEventFor(e->pixelDelta(), e->angleDelta(), e->modifiers(), e->position().x()));
    e->accept();
}

void StudioTimelineCanvas::mousePressEvent(QMouseEvent* e) {
    forceActiveFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::RightButton) rightClickSelect(e->position());
    e->accept();
}

// Records the point, its tick and its bar for the menus and leaves the selection as it is. Without
// a model only the point is updated.
void StudioTimelineCanvas::rightClickSelect(QPointF point) {
    contextClickPoint_ = point;
    if (model_) {
        auto& sched = foundation::app_scheduler();
        const int64_t scroll = model_->effectiveScrollTicks(sched.uptime(), width());
        contextTick_ = StudioTimelineMath::pxToTicks(point.x(), model_->pxPerTick(), scroll);
        // Bar numbers count from 1, the stored bar from 0.
        contextBar_ = static_cast<int>(bar_number(model_->barGrid(), contextTick_) - 1);
    }
    emit contextClickChanged();
}

void StudioTimelineCanvas::pinch(double activeScale, double startX) {
    if (!model_) return;
    // `activeScale` is taken as the total since the pinch began, so the scale at its first step is
    // kept as the baseline. From a baseline of 0.02 with the view now at 0.03, an `activeScale` of
    // 2 aims at 0.04 and zooms by 4/3; multiplying the current scale at each step would compound.
    const double baseline = magnifyBaseline_.value_or(model_->pxPerTick());
    magnifyBaseline_ = baseline;
    const double target = std::clamp(baseline * activeScale, kMinScale, kMaxScale);
    if (model_->pxPerTick() > 0) model_->zoom(target / model_->pxPerTick(), startX);
}

void StudioTimelineCanvas::endPinch() {
    // Without this the next pinch would start from the last one's baseline.
    magnifyBaseline_.reset();
}

bool StudioTimelineCanvas::setTempoText(const QString& text) {
    const auto bpm = studio::kit::read_number(text);
    // Text that is no number, an infinite or NaN value, or a missing model changes nothing and
    // returns false. True means the tempo was handed to the model; its range is not checked here.
    if (!bpm || !std::isfinite(*bpm) || !model_) return false;
    model_->setTempo(*bpm);
    return true;
}

}  // namespace velkor::studio
