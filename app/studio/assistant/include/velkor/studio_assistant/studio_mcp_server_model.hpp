#pragma once
// The studio's MCP control (not built yet): it says so at launch and starts nothing.

#include <QStringList>

#include "velkor/foundation/app_log.hpp"

namespace velkor::studio_assistant {

class StudioMCPServerModel {
  public:
    static StudioMCPServerModel& shared() {
        static StudioMCPServerModel model;
        return model;
    }
    void bootstrapAtLaunch(const QStringList&) {
        foundation::AppLog::info("Studio MCP: the MCP control is not built yet; not starting.");
    }
};

}  // namespace velkor::studio_assistant
