// The steps that grow with the catalogue commands, the routing graph, the
// recording landing and the takes. For now every catalogue name is refused
// (the pipeline answers "<name>: rejected"), a recording lands nothing, and
// there are no revise lanes to clear.
#include "velkor/preview_engine/mock_engine.hpp"

namespace velkor::engine_client {

bool StudioMockEngine::applyCatalog(const std::string&, const nlohmann::json&) {
    return false;
}

bool StudioMockEngine::landMockRecording(bool) {
    recording_ = false;
    recordingTrackID_.reset();
    recordPunchOutTicks_.reset();
    return false;
}

void StudioMockEngine::clearRemainingReviseLanes() {
    reviseTrackIDs_.clear();
}

}  // namespace velkor::engine_client
