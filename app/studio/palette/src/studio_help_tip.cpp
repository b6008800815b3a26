#include "velkor/studio/palette/studio_help_tip.hpp"

#include "velkor/studio/palette/studio_help.hpp"

namespace velkor::studio {

StudioHelpTipBase::StudioHelpTipBase(QQuickItem* parent) : QQuickItem(parent) {
    connect(&StudioHelp::shared(), &StudioHelp::verbosityChanged, this, &StudioHelpTipBase::resolve);
}

void StudioHelpTipBase::setHelpId(const QString& id) {
    if (id == helpId_) return;
    helpId_ = id;
    emit helpIdChanged();
    resolve();
}

void StudioHelpTipBase::resolve() {
    const auto r = helpId_.isEmpty() ? std::nullopt : StudioHelp::shared().resolution(helpId_);
    // With a tooltip the hint is not attached separately.
    QString tooltip = r && r->tooltip ? *r->tooltip : QString();
    QString hint = r && !r->tooltip ? r->accessibilityHint : QString();
    if (tooltip != tooltip_) {
        tooltip_ = std::move(tooltip);
        emit tooltipChanged();
    }
    if (hint != hint_) {
        hint_ = std::move(hint);
        emit hintChanged();
    }
}

}  // namespace velkor::studio
