// What the studio window's alerts do when they go away: the error they
// showed is emptied, so only a new failure brings them back.
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

void StudioViewModel::dismissLandingError() {
    setLandingError(std::nullopt);
}

void StudioViewModel::dismissSeparationError() {
    setSeparationError(std::nullopt);
}

}  // namespace velkor::studio
