#pragma once
// Value records of the studio window's editing state, and the small stores
// the view model creates and keeps for its lifetime.

#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/studio/view_model/frame_stats.hpp"
// The two caches of the arrangement timeline.
#include "velkor/studio/view_model/midi_note_store.hpp"
#include "velkor/studio/view_model/waveform_tile_store.hpp"

namespace velkor::studio {

using engine_client::StudioAutoPoint;
using engine_client::StudioAutoTarget;
using engine_client::StudioClipSnapshot;
using engine_client::StudioReviseVariant;
using engine_client::StudioTakeKind;
using engine_client::Uuid;

struct StudioPoint {
    double x = 0;
    double y = 0;
    bool operator==(const StudioPoint&) const = default;
};

struct StudioRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const StudioRect&) const = default;
    // Plain rectangle intersection: the two share interior area.
    bool intersects(const StudioRect& o) const {
        return width > 0 && height > 0 && o.width > 0 && o.height > 0 && x < o.x + o.width &&
               o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

struct StudioRegionSelection {
    int64_t startTicks = 0;
    int64_t endTicks = 0;
    std::set<Uuid> trackIDs;
    bool operator==(const StudioRegionSelection&) const = default;
};

struct StudioSelection {
    std::set<Uuid> clipIDs;
    std::optional<StudioRegionSelection> region;
    bool operator==(const StudioSelection&) const = default;
    static const StudioSelection empty;
};
inline const StudioSelection StudioSelection::empty{};

enum class StudioDragKind {
    none,
    clipMove,
    clipTrimLeading,
    clipTrimTrailing,
    fadeIn,
    fadeOut,
    rubberBand,
    rulerRegion,
    playheadScrub,
    loopRegion,
    automationPoint
};

struct StudioDragState {
    StudioDragKind kind = StudioDragKind::none;
    StudioPoint startPoint;
    StudioPoint currentPoint;
    bool shift = false;
    int64_t grabOffsetTicks = 0;
    std::optional<StudioClipSnapshot> originalClip;
    std::optional<StudioClipSnapshot> provisionalClip;
    std::optional<Uuid> targetTrackID;
    int64_t anchorTicks = 0;
    std::optional<Uuid> autoTrackID;
    std::optional<StudioAutoTarget> autoTarget;
    std::optional<StudioAutoPoint> autoProvisional;
    bool autoIsNew = false;
    bool operator==(const StudioDragState&) const = default;
};

enum class StudioSnapMode { off, bar, beat, division };

// The label the interface shows for a take kind ("Landed song" for a landing).
std::string label(StudioTakeKind kind);
// The first line of a take's row: its prompt as stored when it holds more
// than blanks, else its kind's label.
std::string title(const engine_client::StudioTakeBrowserItem& item);

struct StudioTakesFilter {
    std::string search;
    std::optional<StudioRegionSelection> region;
    bool auditionableOnly = true;
    std::optional<StudioTakeKind> kind;
    bool operator==(const StudioTakesFilter&) const = default;
    // The kept items, newest (largest creation number) first; equal numbers
    // keep the engine's order. Pure: nothing is added or changed.
    std::vector<engine_client::StudioTakeBrowserItem> apply(
        const std::vector<engine_client::StudioTakeBrowserItem>& items) const;
};

// A half-open tick range [lower, upper).
struct StudioHalfOpenTicks {
    int64_t lower = 0;
    int64_t upper = 0;
    bool operator==(const StudioHalfOpenTicks&) const = default;
};

struct StudioAuditionState {
    std::vector<StudioReviseVariant> variants;
    std::map<int, std::vector<std::string>> draftTakeIDsByVariant;
    StudioHalfOpenTicks loop;
    StudioRegionSelection region;
    std::optional<int> auditioningVariant;
    bool finalizing = false;
    bool operator==(const StudioAuditionState&) const = default;
};

}  // namespace velkor::studio
