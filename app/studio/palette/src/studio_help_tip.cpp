/*
 * Resolves a help id into either a tooltip or an accessibility hint and decides when the tooltip
 * is due. A change of id or of global verbosity runs resolve, which stores the texts and passes a
 * changed tooltip to updateWanted and a changed hint to describe. updateWanted combines the active
 * and hovered flags with the text and runs the delay timer, whose tick marks the tooltip as due.
 * describe writes the hint onto the parent item's accessible description.
 */
#include "velkor/studio/palette/studio_help_tip.hpp"

#include <QMetaType>
#include <QTimerEvent>
#include <QtQml/qqml.h>

#include "velkor/studio/palette/studio_help.hpp"

namespace velkor::studio {

namespace {

// Qt Quick's `Accessible` attached object of an item, made if it has none yet:
// the same object a script's `item.Accessible` answers. Found through the
// type Qt Quick registers, so no import of the control's file is needed.
QObject* accessible_of(QQuickItem* item) {
    // Kept after the first successful lookup. A failed lookup leaves it null, so the next call
    // tries again.
    static QQmlAttachedPropertiesFunc attach = nullptr;
    if (!attach) {
        const QMetaType type = QMetaType::fromName("QQuickAccessibleAttached*");
        if (const QMetaObject* meta = type.metaObject())
            attach = qmlAttachedPropertiesFunction(item, meta);
        if (!attach) return nullptr;
    }
    return qmlAttachedPropertiesObject(item, attach, true);
}

}  // namespace

StudioHelpTipBase::StudioHelpTipBase(QQuickItem* parent) : QQuickItem(parent) {
    connect(&StudioHelp::shared(), &StudioHelp::verbosityChanged, this, &StudioHelpTipBase::resolve);
}

void StudioHelpTipBase::setHelpId(const QString& id) {
    if (id == helpId_) return;
    helpId_ = id;
    emit helpIdChanged();
    resolve();
}

void StudioHelpTipBase::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit activeChanged();
    updateWanted();
}

void StudioHelpTipBase::setDescribesParent(bool describes) {
    if (describes == describesParent_) return;
    describesParent_ = describes;
    emit describesParentChanged();
}

void StudioHelpTipBase::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    emit hoveredChanged();
    updateWanted();
}

void StudioHelpTipBase::resolve() {
    const auto r = helpId_.isEmpty() ? std::nullopt : StudioHelp::shared().resolution(helpId_);
    // With a tooltip the hint is not attached separately.
    QString tooltip = r && r->tooltip ? *r->tooltip : QString();
    // The hint is taken over just when the resolution has no tooltip, so tooltip_ and hint_ are
    // not both filled from one resolution.
    QString hint = r && !r->tooltip ? r->accessibilityHint : QString();
    if (tooltip != tooltip_) {
        tooltip_ = std::move(tooltip);
        emit tooltipChanged();
        updateWanted();
    }
    if (hint != hint_) {
        hint_ = std::move(hint);
        emit hintChanged();
        describe();
    }
}

void StudioHelpTipBase::describe() {
    QQuickItem* control = parentItem();
    if (!describesParent_ || !control) return;
    if (!hint_.isEmpty()) {
        writeDescription(control, hint_);
        wroteDescription_ = true;
    } else if (wroteDescription_) {
        // An empty hint clears the description only if this tip wrote one before, so a description
        // the control set for itself is not blanked.
        writeDescription(control, QString());
        wroteDescription_ = false;
    }
}

void StudioHelpTipBase::writeDescription(QQuickItem* control, const QString& text) {
    // The property handle is kept for the control it was made for and built again when the tip has
    // moved to another parent.
    if (described_ != control || !description_.isValid()) {
        QObject* accessible = accessible_of(control);
        if (!accessible) return;
        described_ = control;
        description_ = QQmlProperty(accessible, QStringLiteral("description"));
    }
    // Written as a script assignment would be: a binding on it is dropped.
    description_.write(text);
}

void StudioHelpTipBase::updateWanted() {
    const bool wanted = active_ && hovered_ && !tooltip_.isEmpty();
    // A new non-empty text during a hover leaves wanted_ true, so the running delay is not
    // restarted.
    if (wanted == wanted_) return;
    wanted_ = wanted;
    // The delay starts again each time the tooltip becomes wanted.
    if (wanted)
        delay_.start(kTooltipDelayMs, this);
    else
        delay_.stop();
    emit wantedChanged();
    // Showing waits for the timer, but hiding takes effect at once.
    if (!wanted) setTooltipDue(false);
}

void StudioHelpTipBase::setTooltipDue(bool due) {
    if (due == tooltipDue_) return;
    tooltipDue_ = due;
    emit tooltipDueChanged();
}

void StudioHelpTipBase::timerEvent(QTimerEvent* event) {
    if (event->timerId() != delay_.timerId()) {
        QQuickItem::timerEvent(event);
        return;
    }
    // The timer would go on ticking, and one tick is enough for each hover.
    delay_.stop();
    if (wanted_) setTooltipDue(true);
}

void StudioHelpTipBase::componentComplete() {
    QQuickItem::componentComplete();
    // The hint may have been resolved before the parent or describesParent_ was in place, so it is
    // written again once the initial properties are set.
    describe();
}

void StudioHelpTipBase::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged) describe();
}

}  // namespace velkor::studio
