#pragma once
// Automation on the render side: the store of raw lane points built from the
// project before each compile, lanes baked to frames, the per-frame read with
// a forward-moving cursor, and the readability check that refuses (with one
// explicit message) any lane the render core would not actually read.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkor/timeline_core/model.hpp"
#include "velkor/timeline_core/tempo.hpp"

namespace velkor::render {

enum class Interp : std::uint8_t { Hold = 0, Linear = 1, Power = 2 };

struct RawPoint {
    Interp interp = Interp::Linear;
    float exponent = 1.0f;       // power curve only
    std::uint64_t position = 0;  // ticks while stored, frames once baked
    float value = 0.0f;
};

// Non-empty, sorted by frame, one point per frame.
class AutoLane {
  public:
    // Sorts stably and keeps the last point of every run at one frame. None for
    // no points.
    static std::optional<AutoLane> make(std::vector<RawPoint> points);

    // The value at a frame; the cursor is the reader's own and may be anything.
    [[nodiscard]] float value_at(std::uint64_t frame, std::uint64_t& cursor) const noexcept;
    [[nodiscard]] std::span<const RawPoint> points() const noexcept { return points_; }

  private:
    explicit AutoLane(std::vector<RawPoint> p) : points_(std::move(p)) {}
    std::vector<RawPoint> points_;
};

class AutomationStore {
  public:
    using Key = std::pair<std::string, std::string>;  // (track id, lane path)

    // Every point of every lane of every track, as linear points.
    static AutomationStore from_project(const timeline_core::Project& project);

    void add_point_path(std::string_view track_id, std::string_view path, const RawPoint& point);
    // Tracks whose lane with this path has points, in store order.
    [[nodiscard]] std::vector<std::string> tracks_for_path(std::string_view path) const;
    [[nodiscard]] std::optional<AutoLane> bake_path(std::string_view track_id,
                                                    std::string_view path,
                                                    const timeline_core::TempoMap& tempo,
                                                    std::uint32_t sample_rate) const;
    [[nodiscard]] const std::map<Key, std::vector<RawPoint>>& lanes() const noexcept {
        return lanes_;
    }

  private:
    std::map<Key, std::vector<RawPoint>> lanes_;
};

[[nodiscard]] bool lane_has_reader(std::string_view path);
[[nodiscard]] std::string lane_gap_reason(std::string_view path);

// What a lane may name in the current project.
struct LaneTargets {
    std::set<std::string, std::less<>> nodes;
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> devices;   // by track id
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> track_fx;  // by track id
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> bus_fx;    // by node id
    std::set<std::string, std::less<>> master_fx;
    std::set<std::string, std::less<>> edges;

    static LaneTargets of(const timeline_core::Project& project);
};

// (track id, path) of every lane: tracks in project order, each track's lanes
// in the order its automation lists them.
using LaneList = std::vector<std::pair<std::string, std::string>>;
[[nodiscard]] LaneList project_lanes(const timeline_core::Project& project);
[[nodiscard]] LaneList store_lanes(const AutomationStore& store);

// The refusal for the smallest unrenderable path, naming how many others there
// are; none when every lane can be read.
[[nodiscard]] std::optional<std::string> refuse_unreadable_lanes(
    std::span<const std::pair<std::string, std::string>> lanes, const LaneTargets& targets);

}  // namespace velkor::render
