/*
 * Turns pane visibility, the workspace size and the stored pane sizes into one slot per pane spec.
 * studio_root_layout asks studio_pane_available for each pane's room and then has the size fitted
 * to it, hidden panes included.
 */
#include "velkor/studio/window/root_layout.hpp"

namespace velkor::studio {

bool StudioPaneVisibility::shown(size_t i) const {
    // Callers index these flags with positions in StudioPaneSpecs::all(), so both orders must
    // agree. An index of 7 or more counts as hidden.
    const bool flags[] = {browser, inspector, copilot, pianoRoll, routing, mixer, keyboard};
    return i < 7 && flags[i];
}

const StudioPaneSlot& StudioRootLayout::of(const StudioPaneSizeSpec& spec) const {
    for (const auto& p : panes)
        if (p.spec && p.spec->id == spec.id) return p;
    return panes[0];
}

double studio_pane_available(const StudioPaneSizeSpec& spec, const StudioPaneVisibility& v,
                             StudioWorkspaceSize workspace, StudioPaneSizes& sizes) {
    double others = 0;
    const auto specs = StudioPaneSpecs::all();
    for (size_t i = 0; i < specs.size(); ++i) {
        const StudioPaneSizeSpec& other = *specs[i];
        // Hidden panes, panes on the other axis and the pane itself take no room here. Two visible
        // neighbours of 200 and 100 give 300 plus two dividers.
        if (!v.shown(i) || other.axis != spec.axis || other.id == spec.id) continue;
        others += sizes.size(other) + kDividerThickness;
    }
    return StudioPaneSizing::available(spec, workspace, others);
}

StudioRootLayout studio_root_layout(const StudioPaneVisibility& v, StudioWorkspaceSize workspace,
                                    StudioPaneSizes& sizes) {
    StudioRootLayout out;
    const auto specs = StudioPaneSpecs::all();
    for (size_t i = 0; i < specs.size(); ++i) {
        StudioPaneSlot& slot = out.panes[i];
        slot.spec = specs[i];
        slot.visible = v.shown(i);
        slot.available = studio_pane_available(*specs[i], v, workspace, sizes);
        slot.size = sizes.size(*specs[i], slot.available);
    }
    return out;
}

}  // namespace velkor::studio
