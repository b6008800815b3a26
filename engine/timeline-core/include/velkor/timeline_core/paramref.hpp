#pragma once
// Dotted parameter paths ("track.eq.0.gain", "bus.b1.fx.f1.mix") and the
// automation lanes keyed by them.

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/extra.hpp"
#include "velkor/timeline_core/num.hpp"
#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {

enum class EqField : std::uint8_t { Gain, Freq, Q };

// Exact match of "gain", "freq" or "q".
std::optional<EqField> parse_eq_field(std::string_view text) noexcept;
std::string_view eq_field_name(EqField field) noexcept;

// The classification of a path; payload texts are segments of the path.
namespace param_kind {
struct TrackVolume {
    friend bool operator==(const TrackVolume&, const TrackVolume&) = default;
};
struct TrackPan {
    friend bool operator==(const TrackPan&, const TrackPan&) = default;
};
struct TrackEq {
    std::uint32_t band = 0;
    EqField field = EqField::Gain;
    friend bool operator==(const TrackEq&, const TrackEq&) = default;
};
struct TrackSend {
    std::string bus;
    friend bool operator==(const TrackSend&, const TrackSend&) = default;
};
struct TrackDevice {
    std::string device_id, key;
    friend bool operator==(const TrackDevice&, const TrackDevice&) = default;
};
struct MasterGain {
    friend bool operator==(const MasterGain&, const MasterGain&) = default;
};
struct MasterLimiter {
    std::string param;
    friend bool operator==(const MasterLimiter&, const MasterLimiter&) = default;
};
struct BusGain {
    std::string node_id;
    friend bool operator==(const BusGain&, const BusGain&) = default;
};
struct RouteEdgeLevel {
    std::string edge_id;
    friend bool operator==(const RouteEdgeLevel&, const RouteEdgeLevel&) = default;
};
struct TrackFx {
    std::string fx_id, key;
    friend bool operator==(const TrackFx&, const TrackFx&) = default;
};
struct BusFx {
    std::string node_id, fx_id, key;
    friend bool operator==(const BusFx&, const BusFx&) = default;
};
struct MasterFx {
    std::string fx_id, key;
    friend bool operator==(const MasterFx&, const MasterFx&) = default;
};
}  // namespace param_kind

using ParamKind =
    std::variant<param_kind::TrackVolume, param_kind::TrackPan, param_kind::TrackEq,
                 param_kind::TrackSend, param_kind::TrackDevice, param_kind::MasterGain,
                 param_kind::MasterLimiter, param_kind::BusGain, param_kind::RouteEdgeLevel,
                 param_kind::TrackFx, param_kind::BusFx, param_kind::MasterFx>;

class ParamRef {
  public:
    // A refused path carries the offending text.
    struct Malformed {
        std::string text;
    };

    // One or more non-empty segments of [A-Za-z0-9_-] joined by ".".
    static std::expected<ParamRef, Malformed> parse(std::string_view text);
    // A JSON string parsed as above; a malformed path fails with
    // "malformed parameter path \"...\": expected dot-separated [A-Za-z0-9_-] segments".
    static std::expected<ParamRef, ReadError> from_json(const nlohmann::json& value);

    static ParamRef track_volume();
    static ParamRef track_pan();

    const std::string& text() const noexcept { return path_; }
    nlohmann::json to_json() const { return path_; }

    // None for a well-formed path of no known shape.
    std::optional<ParamKind> kind() const;
    // True exactly for "track.volume" and "track.pan".
    bool is_legacy() const noexcept;

    friend bool operator==(const ParamRef&, const ParamRef&) = default;
    // Byte order of the path.
    friend std::strong_ordering operator<=>(const ParamRef& a, const ParamRef& b) noexcept {
        return a.path_.compare(b.path_) <=> 0;
    }

  private:
    explicit ParamRef(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

inline void to_json(nlohmann::json& j, const ParamRef& p) {
    j = p.text();
}

struct AutoPoint {
    std::string id;                    // unique on its lane
    std::uint64_t position_ticks = 0;  // absolute timeline ticks
    Num value;                         // in the parameter's own units
    Extra extra;

    friend bool operator==(const AutoPoint&, const AutoPoint&) = default;
};

using AutoLane = std::vector<AutoPoint>;

// Sort a lane by position, then id (stable).
void sort_auto_points(AutoLane& lane);

// A track's automation: the fixed volume and pan lanes plus further lanes
// keyed by path. "track.volume" and "track.pan" always mean the fixed lanes.
struct Automation {
    AutoLane volume;
    AutoLane pan;
    std::map<ParamRef, AutoLane> lanes;
    Extra extra;

    // Read-only; an empty lane when there is none (nothing is created).
    const AutoLane& lane(const ParamRef& target) const;
    // A missing map lane is created empty first.
    AutoLane& lane_mut(const ParamRef& target);
    // Takes the points out in lane order; a fixed lane stays, a map lane is removed.
    AutoLane clear_lane(const ParamRef& target);
    // Reaches the lane as lane_mut does, then sorts it.
    void sort_lane(const ParamRef& target);
    // Every non-empty lane: volume, pan, then map lanes in key order.
    std::vector<std::pair<ParamRef, const AutoLane*>> iter_lanes() const;
    // Folds map lanes stored under the reserved paths into the fixed lanes.
    void normalize();

    bool empty() const noexcept {
        return volume.empty() && pan.empty() && lanes.empty() && extra.empty();
    }

    friend bool operator==(const Automation&, const Automation&) = default;
};

void to_json(nlohmann::json& j, const AutoPoint& p);
void to_json(nlohmann::json& j, const Automation& a);

}  // namespace velkor::timeline_core
