/*
 * Checks dotted parameter paths, sorts them into kinds, and finds, edits and writes the automation
 * lanes they name. Text or JSON has to pass parse before it becomes a ParamRef, but parse looks
 * only at characters and dots; kind splits the same text later, so a well-formed path can still
 * have no kind. Volume and pan points live in two fixed fields and other targets in the lanes map,
 * and the lane methods choose between them by comparing the path text. normalize moves points
 * stored in the map under those two paths into the fixed fields, where the lane methods look for
 * them.
 */
#include "velkor/timeline_core/paramref.hpp"

#include <algorithm>
#include <array>

namespace velkor::timeline_core {
namespace {

constexpr std::string_view kVolume = "track.volume";
constexpr std::string_view kPan = "track.pan";

// Compares ASCII ranges directly, so the answer does not change with the locale and bytes of
// multi-byte characters are refused.
bool segment_char(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// Keeps empty pieces, so the result has one piece more than there are dots: "a..b" gives "a", ""
// and "b", and an empty text gives one empty piece. The pieces are views into the argument and
// must not outlive it.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        auto dot = path.find('.', start);
        if (dot == std::string_view::npos) {
            out.push_back(path.substr(start));
            return out;
        }
        out.push_back(path.substr(start, dot - start));
        start = dot + 1;
    }
}

// A decimal 32-bit unsigned number: digits only, no sign, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view s) noexcept {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // the 64-bit sum cannot wrap. 4294967295 passes and 4294967296 fails on its last digit.
        // Leading zeros are accepted: "007" reads as 7.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<EqField> parse_eq_field(std::string_view text) noexcept {
    if (text == "gain") return EqField::Gain;
    if (text == "freq") return EqField::Freq;
    if (text == "q") return EqField::Q;
    return std::nullopt;
}

std::string_view eq_field_name(EqField field) noexcept {
    switch (field) {
        case EqField::Gain:
            return "gain";
        case EqField::Freq:
            return "freq";
        case EqField::Q:
            return "q";
    }
    return "gain";
}

// Checks syntax only, in one pass. An empty text and a leading, trailing or doubled dot are
// refused: in "a..b" the second dot arrives while segment_open is still false. The error carries
// the whole text so that the caller can quote it.
std::expected<ParamRef, ParamRef::Malformed> ParamRef::parse(std::string_view text) {
    bool segment_open = false;  // the current segment has at least one byte
    for (char c : text) {
        if (c == '.') {
            if (!segment_open) return std::unexpected(Malformed{std::string(text)});
            segment_open = false;
        } else if (segment_char(c)) {
            segment_open = true;
        } else {
            return std::unexpected(Malformed{std::string(text)});
        }
    }
    // No dot follows the last segment, so it is checked here; this also catches the empty text.
    if (!segment_open) return std::unexpected(Malformed{std::string(text)});
    return ParamRef(std::string(text));
}

std::expected<ParamRef, ReadError> ParamRef::from_json(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    auto parsed = parse(value.get_ref<const std::string&>());
    if (!parsed) {
        // The text failed the character check and may hold control bytes, so it is escaped before
        // it goes into the message.
        return std::unexpected(ReadError{"malformed parameter path " +
                                         quote_debug(parsed.error().text) +
                                         ": expected dot-separated [A-Za-z0-9_-] segments"});
    }
    return std::move(*parsed);
}

ParamRef ParamRef::track_volume() {
    return ParamRef(std::string(kVolume));
}
ParamRef ParamRef::track_pan() {
    return ParamRef(std::string(kPan));
}

// True for exactly the two paths whose points Automation keeps in fixed fields instead of the map.
bool ParamRef::is_legacy() const noexcept {
    return path_ == kVolume || path_ == kPan;
}

// Chooses by segment count first, which keeps each index into s in range, then compares the fixed
// words. "track.eq.2.gain" has four segments and gives TrackEq with band 2 and EqField::Gain. Ids
// and parameter names are copied without checking that they exist.
std::optional<ParamKind> ParamRef::kind() const {
    namespace k = param_kind;
    const auto s = split(path_);
    auto str = [](std::string_view v) { return std::string(v); };
    switch (s.size()) {
        case 2:
            if (s[0] == "track" && s[1] == "volume") return k::TrackVolume{};
            if (s[0] == "track" && s[1] == "pan") return k::TrackPan{};
            if (s[0] == "master" && s[1] == "gain") return k::MasterGain{};
            break;
        case 3:
            if (s[0] == "bus" && s[2] == "gain") return k::BusGain{str(s[1])};
            if (s[0] == "master" && s[1] == "limiter") return k::MasterLimiter{str(s[2])};
            break;
        case 4:
            if (s[0] == "track") {
                if (s[1] == "device") return k::TrackDevice{str(s[2]), str(s[3])};
                if (s[1] == "send") {
                    if (s[3] == "level") return k::TrackSend{str(s[2])};
                    break;
                }
                if (s[1] == "eq") {
                    // Both parts must parse, so "track.eq.x.gain" has no kind. The band is limited
                    // only by 32 bits here, not by a number of bands.
                    auto band = parse_u32(s[2]);
                    auto field = parse_eq_field(s[3]);
                    if (band && field) return k::TrackEq{*band, *field};
                    break;
                }
                if (s[1] == "fx") return k::TrackFx{str(s[2]), str(s[3])};
                break;
            }
            if (s[0] == "route" && s[1] == "edge" && s[3] == "level")
                return k::RouteEdgeLevel{str(s[2])};
            if (s[0] == "master" && s[1] == "fx") return k::MasterFx{str(s[2]), str(s[3])};
            break;
        case 5:
            if (s[0] == "bus" && s[2] == "fx") return k::BusFx{str(s[1]), str(s[3]), str(s[4])};
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Orders by position and breaks ties by id, so points at the same tick have a fixed order. Points
// equal in both keep their relative order because the sort is stable.
void sort_auto_points(AutoLane& lane) {
    std::stable_sort(lane.begin(), lane.end(), [](const AutoPoint& a, const AutoPoint& b) {
        if (a.position_ticks != b.position_ticks) return a.position_ticks < b.position_ticks;
        return a.id < b.id;
    });
}

// Reading never adds a lane: a target without one gets a shared empty lane, static so that the
// returned reference stays valid.
const AutoLane& Automation::lane(const ParamRef& target) const {
    static const AutoLane kEmpty;
    if (target.text() == kVolume) return volume;
    if (target.text() == kPan) return pan;
    auto it = lanes.find(target);
    return it == lanes.end() ? kEmpty : it->second;
}

// Unlike lane, this inserts an empty lane when the map has none for the target, so calling it, or
// sort_lane, can add a map entry.
AutoLane& Automation::lane_mut(const ParamRef& target) {
    if (target.text() == kVolume) return volume;
    if (target.text() == kPan) return pan;
    return lanes[target];
}

// Hands the old points to the caller and leaves the target without any. A target that has no lane
// gives an empty result and changes nothing.
AutoLane Automation::clear_lane(const ParamRef& target) {
    AutoLane out;
    if (target.text() == kVolume) {
        out.swap(volume);
    } else if (target.text() == kPan) {
        out.swap(pan);
    } else if (auto it = lanes.find(target); it != lanes.end()) {
        // The points are moved out first, because erase destroys the entry.
        out = std::move(it->second);
        lanes.erase(it);
    }
    return out;
}

void Automation::sort_lane(const ParamRef& target) {
    sort_auto_points(lane_mut(target));
}

// Lists non-empty lanes: volume, pan, then the map in its own order. The pointers refer into this
// object, so they must not be used after it is destroyed or a listed lane is removed.
std::vector<std::pair<ParamRef, const AutoLane*>> Automation::iter_lanes() const {
    std::vector<std::pair<ParamRef, const AutoLane*>> out;
    if (!volume.empty()) out.emplace_back(ParamRef::track_volume(), &volume);
    if (!pan.empty()) out.emplace_back(ParamRef::track_pan(), &pan);
    for (const auto& [path, points] : lanes) {
        if (!points.empty()) out.emplace_back(path, &points);
    }
    return out;
}

void Automation::normalize() {
    // Points already in the fixed field win over map points with the same id. With ids a and b in
    // the field and b and c in the map, only c is added, and the field is then sorted. Without a
    // map entry, the field is left as it is, unsorted.
    auto fold = [this](const ParamRef& reserved, AutoLane& fixed) {
        auto it = lanes.find(reserved);
        if (it == lanes.end()) return;
        AutoLane moved = std::move(it->second);
        lanes.erase(it);
        for (auto& p : moved) {
            bool taken = std::any_of(fixed.begin(), fixed.end(),
                                     [&p](const AutoPoint& q) { return q.id == p.id; });
            if (!taken) fixed.push_back(std::move(p));
        }
        sort_auto_points(fixed);
    };
    fold(ParamRef::track_volume(), volume);
    fold(ParamRef::track_pan(), pan);
}

void to_json(nlohmann::json& j, const AutoPoint& p) {
    j = nlohmann::json::object();
    j["id"] = p.id;
    j["position_ticks"] = p.position_ticks;
    j["value"] = p.value.to_json();
    // Written even when empty, unlike the extra of Automation below.
    j["extra"] = p.extra;
}

void to_json(nlohmann::json& j, const Automation& a) {
    j = nlohmann::json::object();
    // Empty parts are left out, so an Automation without points, lanes or extra becomes an empty
    // object.
    if (!a.volume.empty()) j["volume"] = a.volume;
    if (!a.pan.empty()) j["pan"] = a.pan;
    if (!a.lanes.empty()) {
        nlohmann::json lanes = nlohmann::json::object();
        for (const auto& [path, points] : a.lanes)
            lanes[path.text()] = points;
        j["lanes"] = std::move(lanes);
    }
    if (!a.extra.empty()) j["extra"] = a.extra;
}

}  // namespace velkor::timeline_core
