/*
 * Wraps the drawing functions in two Qt Quick items. The meter bar holds its own levels and
 * repaints when one changes. The chain canvas keeps just its stored layout and the gesture's start
 * point; effects, focus, selection and drag are read from the controller whenever a frame is
 * built. Pointer input goes through press, move and release to the controller, whose signals lead
 * back to redraw.
 */
#include "routing_items.hpp"

#include <QPainter>

namespace velkor::studio {

namespace refs = engine_client::StudioNodeRefs;

// ---- node meter bar ----

StudioNodeMeterBar::StudioNodeMeterBar(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StudioNodeMeterBar::paint(QPainter* painter) {
    drawNodeMeterBar(*painter, meter_, width(), height());
}

void StudioNodeMeterBar::setPeakDB(double db) {
    // An unchanged level causes neither a signal nor a repaint.
    if (db == meter_.peakDB) return;
    meter_.peakDB = db;
    emit meterChanged();
    update();
}

void StudioNodeMeterBar::setRmsDB(double db) {
    if (db == meter_.rmsDB) return;
    meter_.rmsDB = db;
    emit meterChanged();
    update();
}

void StudioNodeMeterBar::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    // The label is not painted, so no update() is needed.
    emit labelChanged();
}

QString StudioNodeMeterBar::accessibleValue() const {
    return QString::fromStdString(node_meter_value_text(meter_));
}

// ---- chain row ----

StudioFxChainCanvas::StudioFxChainCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setClip(true);
    // Width enters the scroll limit, so a resize can shift the slots.
    connect(this, &QQuickItem::widthChanged, this, &StudioFxChainCanvas::redraw);
}

void StudioFxChainCanvas::setController(StudioRoutingController* controller) {
    if (controller == controller_) return;
    // The old links have to go first, or the previous controller would go on triggering redraws
    // here.
    for (const auto& link : links_)
        QObject::disconnect(link);
    links_.clear();
    controller_ = controller;
    if (controller) {
        using C = StudioRoutingController;
        // These signals cover what frame() reads from the controller; since a frame is rebuilt
        // whole, one slot serves them all.
        for (auto signal :
             {&C::stateChanged, &C::focusChanged, &C::selectedFxIDChanged, &C::chainDragChanged})
            links_ << QObject::connect(controller, signal, this, &StudioFxChainCanvas::redraw);
    }
    emit controllerChanged();
    redraw();
}

void StudioFxChainCanvas::redraw() {
    // Announces the values derived from the layout as well as repainting, because they are
    // computed on demand and have no signals of their own.
    emit layoutChanged();
    update();
}

int StudioFxChainCanvas::count() const {
    return controller_ ? static_cast<int>(controller_->state().chain(controller_->focus()).size())
                       : 0;
}

double StudioFxChainCanvas::maxScroll() const {
    return fx_chain_max_scroll(layout_, count(), width());
}

StudioFxChainLayout StudioFxChainCanvas::currentLayout() const {
    // layout_ may hold a scroll beyond the present limit; readers go through here to get the
    // limited one.
    return fx_chain_current_layout(layout_, count(), width());
}

FxChainFrame StudioFxChainCanvas::frame() const {
    if (!controller_) return fx_chain_frame({}, currentLayout(), std::nullopt, std::nullopt);
    return fx_chain_frame(controller_->state().chain(controller_->focus()), currentLayout(),
                          controller_->selectedFxID(), controller_->chainDrag());
}

void StudioFxChainCanvas::paint(QPainter* painter) {
    drawFxChain(*painter, frame());
}

double StudioFxChainCanvas::addSlotX() const {
    const auto l = currentLayout();
    // Held at 0 when the add slot has scrolled off to the left. With pitch 70, two effects and a
    // scroll of 150 the true position is -10: this returns 0 and addMenuActive() is false.
    return std::max(l.count * (l.slotWidth + l.slotSpacing) - l.scrollX, 0.0);
}

bool StudioFxChainCanvas::addMenuActive() const {
    const auto l = currentLayout();
    return l.count * (l.slotWidth + l.slotSpacing) - l.scrollX >= 0;
}

QString StudioFxChainCanvas::accessibleLabel() const {
    const std::string name = controller_ ? controller_->displayName(controller_->focus()) : "";
    return QString::fromStdString("Effect chain on " + name + ", " + std::to_string(count()) +
                                  " effects");
}

QString StudioFxChainCanvas::addMenuLabel() const {
    const std::string name = controller_ ? controller_->displayName(controller_->focus()) : "";
    return QString::fromStdString("Add an effect to " + name);
}

QStringList StudioFxChainCanvas::kindLabels() const {
    QStringList labels;
    // addEffect() takes an index into this same list, so the labels must keep the order of
    // allCases().
    for (auto k : engine_client::StudioFxKinds::allCases())
        labels << QString::fromStdString(engine_client::StudioFxKinds::label(k));
    return labels;
}

void StudioFxChainCanvas::nudge(int direction) {
    // Starts from the limited scroll, so the first step back moves the row even if the stored
    // scroll lies past the end.
    const auto current = currentLayout();
    // Just the sign of direction counts; 0 steps to the right.
    const double next = fx_chain_nudged(current, direction < 0 ? -1 : 1, maxScroll());
    layout_ = StudioFxChainLayout{layout_.slotWidth, layout_.slotSpacing, layout_.slotHeight,
                                  layout_.count, next};
    redraw();
}

void StudioFxChainCanvas::changeAt(double x) {
    if (!controller_) return;
    // With a drag under way, a move does no more than recompute the drop position.
    if (const auto& drag = controller_->chainDrag()) {
        controller_->setChainDrag(StudioFxChainDrag{drag->fxID, currentLayout().dropIndex(x)});
        return;
    }
    const auto layout = currentLayout();
    // Tests the press point, not x, so a gesture that began off the effects cannot pick one up by
    // sliding onto it.
    const auto slot = layout.slotIndex(startX_, startY_);
    if (!slot || *slot >= layout.count) return;
    const auto& chain = controller_->state().chain(controller_->focus());
    // Copied out, so the id stays valid whatever the next two calls change.
    const std::string id = chain[*slot].id;
    controller_->setSelectedFxID(id);
    controller_->beginChainDrag(id, x, layout);
}

void StudioFxChainCanvas::press(double x, double y) {
    startX_ = x;
    startY_ = y;
    gesture_ = true;
    // The press is handled like a first move, so an effect is selected without the pointer having
    // to travel.
    changeAt(x);
}

void StudioFxChainCanvas::move(double x) {
    if (gesture_) changeAt(x);
}

void StudioFxChainCanvas::release() {
    gesture_ = false;
    // Also called when the press hit no effect and no drag was begun here.
    if (controller_) controller_->endChainDrag();
}

void StudioFxChainCanvas::addEffect(int kindIndex) {
    const auto& all = engine_client::StudioFxKinds::allCases();
    // An index outside the list, such as -1 for no choice, is ignored.
    if (!controller_ || kindIndex < 0 || kindIndex >= static_cast<int>(all.size())) return;
    (void)controller_->addFx(controller_->focus(), all[kindIndex]);
}

}  // namespace velkor::studio
