#pragma once
// The routing pane's painted parts and the numbers behind them: the node
// meter bar, the effect chain row with its scrolling, and the send level's
// dB view of a linear gain. Pure functions over plain values.

#include <QPainter>

#include <optional>
#include <string>
#include <vector>

#include "velkor/studio/routing/routing_model.hpp"

namespace velkor::studio {

using engine_client::StudioChannelMeter;

// ---- node meter bar ----

// Where a level in dB sits on the meter's −60…0 dB scale, 0…1; NaN gives 0.
double meter_fraction(double db);

struct NodeMeterGeometry {
    double rmsLength = 0;  // the width of the coloured fill
    bool tick = false;     // whether a peak tick is drawn
    double tickX = 0;      // its left edge
};
NodeMeterGeometry node_meter_geometry(const StudioChannelMeter& meter, double width);
// "silent", or "peak -12 dB".
std::string node_meter_value_text(const StudioChannelMeter& meter);
void drawNodeMeterBar(QPainter& painter, const StudioChannelMeter& meter, double width,
                      double height);

// ---- send level ----

// The linear gain 0…4 as the knob shows it, −60…+12 dB.
double send_level_shown_db(double level);
// A committed dB value as the gain sent: 0 at −60 or below, at most 4.
double send_level_committed(double db);
// "-inf" at −60 or below, else "%.1f dB".
std::string send_level_text(double db);

// ---- effect chain ----

// An effect counts as bypassed from a stored "bypass" of 0.5 up.
bool fx_bypassed(const StudioFx& fx);
// "EQ", "CMP", … as a slot shows the kind.
std::string fx_short_label(StudioFxKind kind);

inline StudioFxChainLayout fx_chain_starting_layout() {
    return StudioFxChainLayout{86, 6, 46, 0, 0};
}
// How far a row of `count` effects and the add slot scrolls in a viewport.
double fx_chain_max_scroll(const StudioFxChainLayout& stored, int count, double viewportWidth);
// The stored layout with the chain's count and the offset limited to what
// the chain allows now.
StudioFxChainLayout fx_chain_current_layout(const StudioFxChainLayout& stored, int count,
                                            double viewportWidth);
// The offset one chevron press leads to, from the current layout.
double fx_chain_nudged(const StudioFxChainLayout& current, int direction, double maxScroll);

struct FxChainSlot {
    std::string id;
    StudioFxKind kind = StudioFxKind::eq;
    bool bypassed = false;
    bool selected = false;
    bool dragged = false;
    bool keyed = false;
    bool operator==(const FxChainSlot&) const = default;
};

// Everything one painting of the chain row needs.
struct FxChainFrame {
    StudioFxChainLayout layout;  // current: count is the number of cells
    std::vector<FxChainSlot> cells;
    std::optional<int> dropIndex;  // while a chain drag is on
    bool operator==(const FxChainFrame&) const = default;
};
FxChainFrame fx_chain_frame(const std::vector<StudioFx>& chain, const StudioFxChainLayout& current,
                            const std::optional<std::string>& selectedFxID,
                            const std::optional<StudioFxChainDrag>& drag);
void drawFxChain(QPainter& painter, const FxChainFrame& frame);

}  // namespace velkor::studio
