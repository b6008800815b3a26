#pragma once
// Which panes the studio root view shows and the room and size of each: the
// layout without Quick, recomputed whenever a flag, the workspace or a
// stored size changes.

#include <array>

#include "velkor/studio/window/pane_sizing.hpp"

namespace velkor::studio {

// In the order of `StudioPaneSpecs::all()`.
struct StudioPaneVisibility {
    bool browser = true;
    bool inspector = true;
    bool copilot = true;
    bool pianoRoll = false;
    bool routing = false;
    bool mixer = false;  // expanded
    bool keyboard = false;
    bool shown(size_t i) const;
};

struct StudioPaneSlot {
    const StudioPaneSizeSpec* spec = nullptr;
    bool visible = false;
    double available = 0;  // what its divider is handed
    double size = 0;       // what the pane is drawn at
};

struct StudioRootLayout {
    std::array<StudioPaneSlot, 7> panes;
    const StudioPaneSlot& of(const StudioPaneSizeSpec& spec) const;
};

// The room of one pane: the workspace less the other visible panes on its
// axis at their stored sizes (own limits only) plus a divider each.
double studio_pane_available(const StudioPaneSizeSpec& spec, const StudioPaneVisibility& v,
                             StudioWorkspaceSize workspace, StudioPaneSizes& sizes);
StudioRootLayout studio_root_layout(const StudioPaneVisibility& v, StudioWorkspaceSize workspace,
                                    StudioPaneSizes& sizes);

}  // namespace velkor::studio
