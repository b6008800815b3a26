/*
 * Builds the settings presenter on its default seams, owns it, and passes its change signal on as
 * the controller's own changed signal.
 */
#include "velkor/studio/copilot/mcp_settings_item.hpp"

namespace velkor::studio {

StudioMCPSettingsController::StudioMCPSettingsController(QObject* parent)
    : QObject(parent),
      pane_(std::make_unique<assistant::StudioMCPSettingsPresenter>(
          assistant::StudioMCPSettingsPresenter::defaultSeams())) {
    connect(pane_.get(), &assistant::StudioMCPSettingsPresenter::changed, this,
            &StudioMCPSettingsController::changed);
}

}  // namespace velkor::studio
