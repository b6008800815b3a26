#pragma once
// Qt 6.4's Qt Quick keeps, per pointing device, the list of pointer handlers
// the current delivery has reached, and empties it only when the next press,
// release, wheel or touch is delivered. The hover it sends on every frame
// under a still pointer (to tell handlers that items moved beneath it) adds
// every HoverHandler it visits to that list again, so while the transport
// plays and the mouse rests over a window the list grows by each hover
// handler in view every frame: megabytes within minutes in a large studio.
// `HoverTargetTrim` empties the lists at a bounded interval while no button is
// down, which is what the next delivery would do first anyway.

#include <QtGlobal>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::foundation {

// The handlers held in those lists, over every pointing device.
qsizetype heldHoverTargets();

// Empties the lists unless a mouse button is down or an event loop runs
// inside the application's own (a delivery under it, a drag's say, may still
// read its list when the loop ends); true if it did.
bool trimHoverTargets();

// Trims every `everySeconds` on `scheduler` while it lives.
class HoverTargetTrim {
  public:
    explicit HoverTargetTrim(Scheduler& scheduler, double everySeconds = 1.0);
    ~HoverTargetTrim();
    HoverTargetTrim(const HoverTargetTrim&) = delete;
    HoverTargetTrim& operator=(const HoverTargetTrim&) = delete;

  private:
    void arm();
    Scheduler& scheduler_;
    double every_;
    TimerId timer_ = 0;
};

}  // namespace velkor::foundation
