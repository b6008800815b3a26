// The records nested in tracks and in the project's mixer and engine members:
// devices and zones, effects, automation, EQ bands, the master bus,
// crossfades, takes and the routing graph. These readers repair rather than
// refuse: an unusable record is dropped, a mistyped member takes its default.

#include <limits>

#include "checkpoint_read.hpp"

namespace velkor::timeline_core {
namespace cd = checkpoint_detail;
using json = nlohmann::json;

namespace checkpoint_detail {

// Shared by the readers below, so a value that is not an object behaves like an empty one for
// them. The pointer refers into object.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> read_str(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> read_bool(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::uint64_t> read_u64(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (v == nullptr) return std::nullopt;
    // Tested first because is_number_integer is also true for unsigned values, and a large one
    // read as int64 could turn negative and be refused. 5 is accepted, 5.0 and -5 are not.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    // A value built in memory may hold a non-negative integer as signed.
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> read_u32(const json& object, std::string_view key) {
    auto v = read_u64(object, key);
    if (!v) return std::nullopt;
    // Keeps the low half instead of rejecting: 4294967297, which is 2^32 + 1, reads as 1.
    return static_cast<std::uint32_t>(*v & 0xFFFF'FFFFu);
}

std::optional<Num> read_num(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    // Being a JSON number is not enough; one that Num refuses counts as absent, so the caller's
    // default applies.
    auto n = Num::from_json(*v);
    if (!n) return std::nullopt;
    return *n;
}

std::map<std::string, Num> read_num_map(const json* value) {
    std::map<std::string, Num> out;
    if (value == nullptr || !value->is_object()) return out;
    for (const auto& [k, v] : value->items()) {
        // A bad value costs only its own key; the other parameters are kept.
        if (!v.is_number()) continue;
        if (auto n = Num::from_json(v)) out.emplace(k, *n);
    }
    return out;
}

json num_map_val(const std::map<std::string, Num>& params) {
    json out = json::object();
    for (const auto& [k, v] : params)
        out[k] = v.to_json();
    return out;
}

FadeCurve read_curve(const json& object, std::string_view key) {
    auto s = read_str(object, key);
    // An absent member is an empty optional and matches none of the names, so it ends at
    // EqualPower like an unknown word.
    if (s == "linear") return FadeCurve::Linear;
    if (s == "exponential") return FadeCurve::Exponential;
    if (s == "logarithmic") return FadeCurve::Logarithmic;
    return FadeCurve::EqualPower;
}

// ---- automation ------------------------------------------------------------

namespace {

AutoLane read_points(const json* value) {
    AutoLane out;
    if (value == nullptr || !value->is_array()) return out;
    out.reserve(value->size());
    for (const auto& e : *value)
        out.push_back(parse_auto_point(e));
    return out;
}

json point_val(const AutoPoint& p) {
    json o = json::object();
    o["pointId"] = p.id;
    o["positionTicks"] = p.position_ticks;
    o["value"] = p.value.to_json();
    return with_extra(std::move(o), p.extra);
}

json points_val(const AutoLane& lane) {
    json a = json::array();
    for (const auto& p : lane)
        a.push_back(point_val(p));
    return a;
}

}  // namespace

// Leaves out untouched when there is no automation object; otherwise replaces it whole, so nothing
// from the track's earlier state mixes with the file's.
void read_automation(const json& track, Automation& out) {
    const json* a = member(track, "automation");
    if (a == nullptr || !a->is_object()) return;
    out = Automation{};
    out.volume = read_points(member(*a, "volume"));
    out.pan = read_points(member(*a, "pan"));
    for (const auto& [k, v] : a->items()) {
        if (k == "volume" || k == "pan") continue;
        // Keys beside "volume", "pan" and "lanes" go to extra as they are, and automation_val puts
        // them back at the same level.
        if (k != "lanes") {
            out.extra[k] = v;
            continue;
        }
        if (!v.is_object()) continue;
        for (const auto& [path, points] : v.items()) {
            auto ref = ParamRef::parse(path);
            if (!ref) {
                // Kept beside "volume" and "pan" so nothing the file held is lost.
                out.extra[path] = points;
                continue;
            }
            // Two path texts that parse to an equal reference share one lane, and the later one
            // replaces the earlier.
            out.lanes.insert_or_assign(*ref, read_points(&points));
        }
    }
    out.normalize();
}

std::optional<json> automation_val(const Automation& a) {
    // Own members are set after the unknown keys so that they win a clash.
    json o(a.extra);
    if (!a.volume.empty()) o["volume"] = points_val(a.volume);
    if (!a.pan.empty()) o["pan"] = points_val(a.pan);
    json lanes = json::object();
    for (const auto& [path, points] : a.lanes) {
        // Empty lanes are not written, and "lanes" itself is added only if one is left. With no
        // points and no unknown keys, the function returns nothing and the track gets no
        // "automation" member.
        if (!points.empty()) lanes[path.text()] = points_val(points);
    }
    if (!lanes.empty()) o["lanes"] = std::move(lanes);
    if (o.empty()) return std::nullopt;
    return o;
}

// ---- EQ --------------------------------------------------------------------

void read_eq(const json& track, std::array<EqBand, 4>& bands) {
    const json* eq = member(track, "eq");
    // "engineEq" is consulted only when "eq" is absent; an "eq" of the wrong type still wins and
    // leaves the bands as they were.
    if (eq == nullptr) eq = member(track, "engineEq");
    if (eq == nullptr || !eq->is_array() || eq->empty()) return;
    // Elements map to bands by position. An array of two changes bands 0 and 1 and leaves 2 and 3
    // at their current values; elements past the fourth are ignored.
    for (std::size_t i = 0; i < bands.size() && i < eq->size(); ++i) {
        const json& e = (*eq)[i];
        // Skipped without shifting the rest, so a later element still lands on its own band.
        if (!e.is_object()) continue;
        if (auto n = read_num(e, "freqHz")) bands[i].freq_hz = *n;
        if (auto n = read_num(e, "gainDb")) bands[i].gain_db = *n;
        if (auto n = read_num(e, "q")) bands[i].q = *n;
    }
}

std::optional<json> eq_val(const std::array<EqBand, 4>& bands) {
    // Compares with a default track's bands instead of repeating the numbers. Once one band
    // differs the whole set is written, since read_eq goes by position.
    if (bands == Track{}.eq) return std::nullopt;
    json a = json::array();
    for (const auto& b : bands) {
        a.push_back({{"freqHz", b.freq_hz.to_json()},
                     {"gainDb", b.gain_db.to_json()},
                     {"q", b.q.to_json()}});
    }
    return a;
}

// ---- devices and effects ---------------------------------------------------

json device_val(const Device& d) {
    json o = json::object();
    o["deviceId"] = d.id;
    o["kind"] = vocab_name(d.kind);
    if (!d.params.empty()) o["params"] = num_map_val(d.params);
    if (!d.zones.empty()) {
        json zones = json::array();
        for (const auto& z : d.zones)
            zones.push_back(device_zone_val(z));
        o["zones"] = std::move(zones);
    }
    return with_extra(std::move(o), d.extra);
}

// Keeps file order and drops entries that parse_fx refuses, so a chain can come back shorter than
// its array.
FxChain read_fx_chain(const json* value) {
    FxChain out;
    if (value == nullptr || !value->is_array()) return out;
    for (const auto& e : *value) {
        if (auto fx = parse_fx(e)) out.push_back(std::move(*fx));
    }
    return out;
}

json fx_chain_val(const FxChain& chain) {
    json a = json::array();
    for (const auto& fx : chain)
        a.push_back(fx_val(fx));
    return a;
}

// ---- master bus ------------------------------------------------------------

MasterBus read_master_bus(const json* value) {
    MasterBus m;
    if (value == nullptr || !value->is_object()) return m;
    if (auto n = read_num(*value, "gainDb")) m.gain_db = *n;
    // Without a limiter object the defaults of MasterBus stay. With one, missing members take the
    // values here: {} gives a disabled limiter, ceiling -1 and release 50.
    if (const json* lim = member(*value, "limiter"); lim != nullptr && lim->is_object()) {
        m.limiter.enabled = read_bool(*lim, "enabled").value_or(false);
        m.limiter.ceiling_db = read_num(*lim, "ceilingDb").value_or(Num::from_i64(-1));
        m.limiter.release_ms = read_num(*lim, "releaseMs").value_or(Num::from_u64(50));
    }
    m.fx = read_fx_chain(member(*value, "fx"));
    m.extra = extra_of(*value, {"gainDb", "limiter", "fx"});
    return m;
}

std::optional<json> master_bus_val(const MasterBus& m) {
    // A bus equal to the default has no member at all, and read_master_bus turns that absence back
    // into the default.
    if (m == MasterBus{}) return std::nullopt;
    json o = json::object();
    if (!m.gain_db.is_integer_zero()) o["gainDb"] = m.gain_db.to_json();
    // Written in full even if only the gain differs, so reading does not depend on the fallbacks
    // for missing limiter members.
    o["limiter"] = {{"enabled", m.limiter.enabled},
                    {"ceilingDb", m.limiter.ceiling_db.to_json()},
                    {"releaseMs", m.limiter.release_ms.to_json()}};
    if (!m.fx.empty()) o["fx"] = fx_chain_val(m.fx);
    return with_extra(std::move(o), m.extra);
}

// ---- crossfades and takes --------------------------------------------------

Crossfade parse_crossfade(const json& value) {
    // Does not refuse: a value that is not an object gives empty ids, length 0 and EqualPower.
    Crossfade x;
    x.clip_id_a = read_str(value, "clipIdA").value_or("");
    x.clip_id_b = read_str(value, "clipIdB").value_or("");
    x.length_ticks = read_u64(value, "lengthTicks").value_or(0);
    x.curve = read_curve(value, "shape");
    return x;
}

TakeRecord parse_take(const json& value) {
    TakeRecord t;
    t.take_id = read_str(value, "takeId").value_or("");
    t.request_id = read_str(value, "requestId").value_or("");
    t.source_command = read_str(value, "sourceCommand").value_or("");
    if (const json* h = member(value, "assetHashes"); h != nullptr && h->is_object()) {
        // Hashes that are not strings are skipped one by one; the rest of the map is kept.
        for (const auto& [k, v] : h->items()) {
            if (v.is_string()) t.asset_hashes.emplace(k, v.get<std::string>());
        }
    }
    // Taken over as raw JSON of whatever type, and take_val writes it back under the same key.
    if (const json* id = member(value, "engineIdentity")) t.engine_identity = *id;
    const auto status = read_str(value, "status");
    if (status == "promoted") {
        t.status = TakeStatus::Promoted;
    } else if (status == "discarded") {
        t.status = TakeStatus::Discarded;
    } else if (status == "offline") {
        t.status = TakeStatus::Offline;
    } else {
        // Reached by a missing status, the word "candidate" and unknown words alike.
        t.status = TakeStatus::Candidate;
    }
    // Stays optional instead of becoming an empty string, so take_val can tell unset from set and
    // omit the member.
    t.promoted_into = read_str(value, "promotedInto");
    t.prior_asset = read_str(value, "priorAsset");
    return t;
}

// ---- routing ---------------------------------------------------------------

namespace {

std::optional<RouteNode> parse_route_node(const json& value) {
    // The id is the one member a node cannot do without; kind falls back to Bus and the name to
    // the id.
    auto id = read_str(value, "nodeId");
    if (!id) return std::nullopt;
    RouteNode n;
    n.id = std::move(*id);
    n.kind = read_str(value, "kind") == "group" ? NodeKind::Group : NodeKind::Bus;
    n.name = read_str(value, "name").value_or(n.id);
    if (auto g = read_num(value, "gainDb")) n.gain_db = *g;
    n.fx = read_fx_chain(member(value, "fx"));
    n.extra = extra_of(value, {"nodeId", "kind", "name", "gainDb", "fx"});
    return n;
}

std::optional<NodeRef> read_node_ref(const json& value, std::string_view key) {
    auto s = read_str(value, key);
    if (!s) return std::nullopt;
    return NodeRef::parse(*s);
}

std::optional<RouteEdge> parse_route_edge(const json& value) {
    auto id = read_str(value, "edgeId");
    auto from = read_node_ref(value, "from");
    auto to = read_node_ref(value, "to");
    // An edge needs its id and both ends, so it is dropped if one is missing. Level and tap can be
    // repaired: they fall back to 1 and Post.
    if (!id || !from || !to) return std::nullopt;
    RouteEdge e;
    e.id = std::move(*id);
    e.from = std::move(*from);
    e.to = std::move(*to);
    e.level = read_num(value, "level").value_or(Num::from_u64(1));
    e.tap = read_str(value, "tap") == "pre" ? Tap::Pre : Tap::Post;
    e.extra = extra_of(value, {"edgeId", "from", "to", "level", "tap"});
    return e;
}

json route_node_val(const RouteNode& n) {
    json o = json::object();
    o["nodeId"] = n.id;
    o["kind"] = vocab_name(n.kind);
    o["name"] = n.name;
    if (!n.gain_db.is_integer_zero()) o["gainDb"] = n.gain_db.to_json();
    if (!n.fx.empty()) o["fx"] = fx_chain_val(n.fx);
    return with_extra(std::move(o), n.extra);
}

json route_edge_val(const RouteEdge& e) {
    json o = json::object();
    o["edgeId"] = e.id;
    o["from"] = e.from.wire_name();
    o["to"] = e.to.wire_name();
    // Level and tap are written even at their defaults, unlike a node's gain, which is skipped at
    // zero and read back as the RouteNode default.
    o["level"] = e.level.to_json();
    o["tap"] = vocab_name(e.tap);
    return with_extra(std::move(o), e.extra);
}

}  // namespace

Routing read_routing(const json* value) {
    Routing r;
    if (value == nullptr || !value->is_object()) return r;
    if (const json* nodes = member(*value, "nodes"); nodes != nullptr && nodes->is_array()) {
        for (const auto& e : *nodes) {
            if (auto n = parse_route_node(e)) r.nodes.push_back(std::move(*n));
        }
    }
    if (const json* edges = member(*value, "edges"); edges != nullptr && edges->is_array()) {
        for (const auto& e : *edges) {
            if (auto x = parse_route_edge(e)) r.edges.push_back(std::move(*x));
        }
    }
    // Collected from the routing object itself; unknown members of a node or edge are kept in that
    // record's own extra.
    r.extra = extra_of(*value, {"nodes", "edges"});
    return r;
}

std::optional<json> routing_val(const Routing& r) {
    // Decides whether the root gets an "engineRouting" member; read_routing turns a missing one
    // into a default Routing.
    if (r.empty()) return std::nullopt;
    json o = json::object();
    if (!r.nodes.empty()) {
        json a = json::array();
        for (const auto& n : r.nodes)
            a.push_back(route_node_val(n));
        o["nodes"] = std::move(a);
    }
    if (!r.edges.empty()) {
        json a = json::array();
        for (const auto& e : r.edges)
            a.push_back(route_edge_val(e));
        o["edges"] = std::move(a);
    }
    return with_extra(std::move(o), r.extra);
}

}  // namespace checkpoint_detail

// ---- public row functions --------------------------------------------------

json device_zone_val(const DeviceZone& z) {
    json o = json::object();
    o["zoneId"] = z.id;
    o["sourceId"] = z.source_id;
    // The pitches are written even at 60, 0 and 127, the fallbacks of parse_device_zone; only gain
    // and pan are left out at zero.
    o["rootPitch"] = z.root_pitch.to_json();
    o["loPitch"] = z.lo_pitch.to_json();
    o["hiPitch"] = z.hi_pitch.to_json();
    if (!z.gain.is_integer_zero()) o["gainDb"] = z.gain.to_json();
    if (!z.pan.is_integer_zero()) o["pan"] = z.pan.to_json();
    return with_extra(std::move(o), z.extra);
}

json fx_val(const Fx& fx) {
    json o = json::object();
    o["fxId"] = fx.id;
    o["kind"] = vocab_name(fx.kind);
    if (!fx.params.empty()) o["params"] = cd::num_map_val(fx.params);
    // Stored as the reference's wire name, the text form that parse_fx hands to NodeRef::parse.
    if (fx.sidechain) o["sidechain"] = fx.sidechain->wire_name();
    return with_extra(std::move(o), fx.extra);
}

json crossfade_val(const Crossfade& x) {
    json o = json::object();
    o["clipIdA"] = x.clip_id_a;
    o["clipIdB"] = x.clip_id_b;
    o["lengthTicks"] = x.length_ticks;
    // Written even for Linear, because read_curve turns a missing shape into EqualPower.
    o["shape"] = vocab_name(x.curve);
    return o;
}

json take_val(const TakeRecord& t) {
    json o = json::object();
    o["takeId"] = t.take_id;
    o["requestId"] = t.request_id;
    o["sourceCommand"] = t.source_command;
    json hashes = json::object();
    for (const auto& [k, v] : t.asset_hashes)
        hashes[k] = v;
    // Present even with no hashes, as an empty object.
    o["assetHashes"] = std::move(hashes);
    o["engineIdentity"] = t.engine_identity;
    o["status"] = vocab_name(t.status);
    if (t.promoted_into) o["promotedInto"] = *t.promoted_into;
    if (t.prior_asset) o["priorAsset"] = *t.prior_asset;
    return o;
}

// A point is not dropped for a bad member: a missing id becomes empty and a missing position 0.
AutoPoint parse_auto_point(const json& value) {
    AutoPoint p;
    p.id = cd::read_str(value, "pointId").value_or("");
    p.position_ticks = cd::read_u64(value, "positionTicks").value_or(0);
    p.value = cd::read_num(value, "value").value_or(Num());
    if (value.is_object()) p.extra = extra_of(value, {"pointId", "positionTicks", "value"});
    return p;
}

std::optional<DeviceZone> parse_device_zone(const json& value) {
    auto source = cd::read_str(value, "sourceId");
    // The source is what makes a zone usable, so a missing or empty one drops the zone; the zone's
    // own id may be empty.
    if (!source || source->empty()) return std::nullopt;
    DeviceZone z;
    z.id = cd::read_str(value, "zoneId").value_or("");
    z.source_id = std::move(*source);
    // A zone that gives no pitches gets root 60 and the range 0 to 127.
    z.root_pitch = cd::read_num(value, "rootPitch").value_or(Num::from_u64(60));
    z.lo_pitch = cd::read_num(value, "loPitch").value_or(Num::from_u64(0));
    z.hi_pitch = cd::read_num(value, "hiPitch").value_or(Num::from_u64(127));
    z.gain = cd::read_num(value, "gainDb").value_or(Num());
    z.pan = cd::read_num(value, "pan").value_or(Num());
    z.extra =
        extra_of(value, {"zoneId", "sourceId", "rootPitch", "loPitch", "hiPitch", "gainDb", "pan"});
    return z;
}

std::optional<Device> parse_device(const json& value) {
    auto kind_text = cd::read_str(value, "kind");
    if (!kind_text) return std::nullopt;
    auto kind = parse_vocab<DeviceKind>(*kind_text);
    // An unknown kind drops the whole device, params and zones with it; a missing deviceId only
    // leaves the id empty.
    if (!kind) return std::nullopt;
    Device d;
    d.id = cd::read_str(value, "deviceId").value_or("");
    d.kind = *kind;
    d.params = cd::read_num_map(cd::member(value, "params"));
    if (const json* zones = cd::member(value, "zones"); zones != nullptr && zones->is_array()) {
        for (const auto& e : *zones) {
            if (auto z = parse_device_zone(e)) d.zones.push_back(std::move(*z));
        }
    }
    // Done after the loop, so zones may stand in any order in the file.
    d.sort_zones();
    d.extra = extra_of(value, {"deviceId", "kind", "params", "zones"});
    return d;
}

std::optional<Fx> parse_fx(const json& value) {
    auto kind_text = cd::read_str(value, "kind");
    if (!kind_text) return std::nullopt;
    auto kind = parse_fx_kind(*kind_text);
    // Same rule as for devices: without a known kind the effect is dropped, and read_fx_chain
    // closes the gap.
    if (!kind) return std::nullopt;
    Fx fx;
    fx.id = cd::read_str(value, "fxId").value_or("");
    fx.kind = *kind;
    fx.params = cd::read_num_map(cd::member(value, "params"));
    // A sidechain is optional: a missing or mistyped one leaves the effect in the chain without
    // that reference.
    if (auto sc = cd::read_str(value, "sidechain")) fx.sidechain = NodeRef::parse(*sc);
    fx.extra = extra_of(value, {"fxId", "kind", "params", "sidechain"});
    return fx;
}

}  // namespace velkor::timeline_core
