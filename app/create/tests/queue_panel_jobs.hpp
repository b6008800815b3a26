#pragma once
// The queue panel's tests: jobs put straight on a queue that no worker runs,
// and moved through their states as a worker would.
#include <string>

#include "queue_rig.hpp"
#include "velkor/generation/generation_queue.hpp"

namespace velkor::create::testing {

// A waiting local job of that label, length and tempo; its id.
inline QUuid addPanelJob(generation::GenerationQueue& q, const std::string& label,
                         double duration = 30, double bpm = 120) {
    generation::GenerationJob j =
        generation::testing::queuedJob(label, "v-" + label, QUuid::createUuid());
    j.parameters.duration = duration;
    j.parameters.bpm = bpm;
    q.jobs().append(j);
    return j.id;
}

inline void setPanelJob(generation::GenerationQueue& q, const QUuid& id,
                        generation::GenerationJobStatus s, std::string message = {}) {
    q.updateJob(id, [&](generation::GenerationJob& j) {
        j.status = std::move(s);
        j.progressMessage = std::move(message);
    });
}

}  // namespace velkor::create::testing
