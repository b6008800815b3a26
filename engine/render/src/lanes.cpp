/*
 * Turns stored automation points into lanes that can be read frame by frame, and refuses lanes
 * that nothing would read. AutomationStore collects points by track and path in ticks; bake_path
 * converts them to frames and AutoLane::make prepares them for value_at. Whether a lane can be
 * rendered is decided in two steps: lane_has_reader judges the path alone, and LaneTargets tells
 * whether the node, device, effect or edge it names exists. refuse_unreadable_lanes joins both and
 * returns one message for the user, or nothing if all lanes pass. The targets must come from the
 * same project state as the lanes.
 */
#include "velkor/render/lanes.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "velkor/render/effects.hpp"
#include "velkor/timeline_core/paramref.hpp"

namespace velkor::render {

namespace tc = velkor::timeline_core;
namespace pk = velkor::timeline_core::param_kind;

// ---- lanes ---------------------------------------------------------------------

std::optional<AutoLane> AutoLane::make(std::vector<RawPoint> points) {
    // A lane made here has at least one point, which value_at relies on when it forms n - 1.
    if (points.empty()) return std::nullopt;
    // The sort has to be stable: points at the same position keep the order in which they were
    // added, which decides the winner in the loop below.
    std::stable_sort(points.begin(), points.end(),
                     [](const RawPoint& a, const RawPoint& b) { return a.position < b.position; });
    std::vector<RawPoint> out;
    out.reserve(points.size());
    // Leaves the positions strictly increasing, so the span value_at divides by is never zero.
    // Points at 0, 100 and 100 become two points.
    for (const RawPoint& p : points) {
        if (!out.empty() && out.back().position == p.position)
            out.back() = p;  // the last point of a run at one frame wins
        else
            out.push_back(p);
    }
    out.shrink_to_fit();
    return AutoLane(std::move(out));
}

// The cursor belongs to the caller and remembers the segment read last, so steady forward playback
// moves at most a few points per call. It affects only the speed: any starting value leads to the
// same result.
float AutoLane::value_at(std::uint64_t frame, std::uint64_t& cursor) const noexcept {
    const std::size_t n = points_.size();
    // Brings a cursor back into range that was left over from a longer lane.
    if (cursor >= n) cursor = n - 1;
    // The frame lies before the remembered point, as after a jump back, so the segment is found by
    // binary search instead of walking.
    if (points_[cursor].position > frame) {
        auto it =
            std::upper_bound(points_.begin(), points_.end(), frame,
                             [](std::uint64_t f, const RawPoint& p) { return f < p.position; });
        // The search gives the first point after frame, and the one before it starts the segment.
        // A frame ahead of the whole lane stays on point 0.
        cursor = it == points_.begin() ? 0 : static_cast<std::uint64_t>(it - points_.begin() - 1);
    } else {
        while (cursor + 1 < n && points_[cursor + 1].position <= frame)
            ++cursor;
    }
    const RawPoint& p = points_[cursor];
    // The first value holds before the lane begins and the last value after it ends. A Hold point
    // keeps its value right up to the next point.
    if (frame <= p.position || cursor + 1 >= n || p.interp == Interp::Hold) return p.value;
    const RawPoint& q = points_[cursor + 1];
    // Subtracting as integers before the conversion keeps precision at high frame numbers. Between
    // points at 100 and 300, frame 150 gives 0.25.
    const float t =
        static_cast<float>(frame - p.position) / static_cast<float>(q.position - p.position);
    const float d = q.value - p.value;
    if (p.interp == Interp::Power) {
        // A NaN exponent counts as 1, which is a straight line, and others are limited to 0.05 to
        // 8. Halfway through a rise from 0 to 1, exponent 2 gives 0.25.
        const float e = std::isnan(p.exponent) ? 1.0f : std::clamp(p.exponent, 0.05f, 8.0f);
        return p.value + d * std::pow(t, e);
    }
    return p.value + d * t;
}

// ---- store -----------------------------------------------------------------------

AutomationStore AutomationStore::from_project(const tc::Project& project) {
    AutomationStore store;
    for (const tc::Track& t : project.tracks) {
        for (const auto& [path, lane] : t.automation.iter_lanes()) {
            // Project points supply only a position and a value here, so each becomes a linear
            // point with exponent 1. Positions stay in ticks until bake_path.
            for (const auto& pt : *lane)
                store.add_point_path(t.id, path.text(),
                                     RawPoint{Interp::Linear, 1.0f, pt.position_ticks,
                                              static_cast<float>(pt.value.as_f64())});
        }
    }
    return store;
}

// Points are appended in call order without sorting or merging. That order matters later: of two
// points at one position, the one added last wins.
void AutomationStore::add_point_path(std::string_view track_id, std::string_view path,
                                     const RawPoint& point) {
    lanes_[Key(std::string(track_id), std::string(path))].push_back(point);
}

// Looks through all stored lanes, because the path is only the second half of the key. Lanes
// without points are not reported.
std::vector<std::string> AutomationStore::tracks_for_path(std::string_view path) const {
    std::vector<std::string> out;
    for (const auto& [key, points] : lanes_)
        if (key.second == path && !points.empty()) out.push_back(key.first);
    return out;
}

std::optional<AutoLane> AutomationStore::bake_path(std::string_view track_id, std::string_view path,
                                                   const tc::TempoMap& tempo,
                                                   std::uint32_t sample_rate) const {
    auto it = lanes_.find(Key(std::string(track_id), std::string(path)));
    // An unknown lane and one without points give the same empty result.
    if (it == lanes_.end() || it->second.empty()) return std::nullopt;
    // Works on a copy, so the store keeps its ticks and can be baked again with another tempo map
    // or sample rate.
    std::vector<RawPoint> pts = it->second;
    // The conversion has to come before AutoLane::make, because different ticks can land on the
    // same frame and are merged only there.
    for (RawPoint& p : pts)
        p.position = tempo.tick_to_frame(p.position, sample_rate);
    return AutoLane::make(std::move(pts));
}

// ---- readers -----------------------------------------------------------------------

namespace {

// This text and the reasons after it are placed mid-sentence in the refusal message, so they start
// in lower case and carry no final full stop.
constexpr std::string_view kEqReason =
    "the channel EQ retargets its RBJ coefficients at BLOCK boundaries "
    "(`EqBank::retarget_band_checked`), and every piece of signal state in this engine must "
    "advance per FRAME or the bounce stops being bit-identical to the live callback. Automating a "
    "band means recomputing its coefficients per frame — new DSP, with a cost cliff — not wiring "
    "up an existing reader";
constexpr std::string_view kMasterReason =
    "master parameters are GLOBAL, but an automation lane is stored per (track, path), so two "
    "tracks can each carry a `master.*` lane and nothing says which one wins. A master lane needs "
    "a session-scoped lane table, which is a model decision, not a render one";
constexpr std::string_view kCoefficientReason =
    "this key is a filter or envelope COEFFICIENT (an EQ band retarget is RBJ trig; attack/release "
    "exist only as one-pole coefficients, and `coeff_from_ms` is an `exp`). Every piece of signal "
    "state in this engine must advance per FRAME or the bounce stops being bit-identical to the "
    "live callback, and a per-frame coefficient recompute is the cost cliff that keeps the channel "
    "EQ out of this set — the same answer is given here for the same reason. Effect keys that "
    "apply with plain arithmetic (gains, thresholds, mix, pan and similar) DO automate, through "
    "the "
    "per-frame hook on the effect contract (`FxNode::set_frame_param`); this key is refused BY "
    "KEY, "
    "not because effects cannot automate. The effect and its parameters are stored and saved "
    "correctly. See DESIGN-E5-routing.md sections 6.1 and 16.3";
constexpr std::string_view kBypassReason =
    "`bypass` occupies NO parameter slot (DESIGN-E5-routing.md §23.5): it is a per-instance flag "
    "read once per block through `EngineParams::fx_bypassed` and declicked by the unit's own "
    "crossfade, and a lane on it would be a third spelling of one fact — the desync trap the "
    "design rejects. Toggle it with fx.param.set {\"key\": \"bypass\"}";
constexpr std::string_view kUnknownFxReason =
    "no effect kind implements this parameter key (`division` is reserved vocabulary — tempo "
    "divisions resolve control-side), so there is nothing for a lane to drive";

// Gives the same empty result for a malformed path and for one of an unknown kind; lane_gap_reason
// parses the path first to tell the two apart.
std::optional<tc::ParamKind> kind_of(std::string_view path) {
    auto ref = tc::ParamRef::parse(path);
    if (!ref) return std::nullopt;
    return ref->kind();
}

// These are the same ten names as kParamKeys in instruments.cpp. A key added only there would have
// its lanes refused here.
bool is_device_key(std::string_view key) {
    static constexpr std::string_view keys[] = {"waveform",  "cutoff",  "resonance", "attack",
                                                "decay",     "sustain", "release",   "gain",
                                                "transpose", "fine"};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Returns a pointer into k, valid only as long as k itself, or null if the path does not name an
// effect parameter.
const std::string* fx_key_of(const tc::ParamKind& k) {
    if (auto* t = std::get_if<pk::TrackFx>(&k)) return &t->key;
    if (auto* b = std::get_if<pk::BusFx>(&k)) return &b->key;
    if (auto* m = std::get_if<pk::MasterFx>(&k)) return &m->key;
    return nullptr;
}

}  // namespace

// Judges the path text alone; whether the device, node, effect or edge exists is checked in
// refuse_unreadable_lanes.
bool lane_has_reader(std::string_view path) {
    if (!tc::ParamRef::parse(path)) return false;
    auto k = kind_of(path);
    if (!k) return false;
    // These mixer and routing levels have a reader whatever id the path carries.
    if (std::holds_alternative<pk::TrackVolume>(*k) || std::holds_alternative<pk::TrackPan>(*k) ||
        std::holds_alternative<pk::BusGain>(*k) || std::holds_alternative<pk::RouteEdgeLevel>(*k))
        return true;
    if (auto* s = std::get_if<pk::TrackSend>(&*k)) return s->bus == "a" || s->bus == "b";
    if (auto* d = std::get_if<pk::TrackDevice>(&*k)) return is_device_key(d->key);
    // Of the effect keys only those classed as per-frame pass; coefficient keys, bypass and
    // unknown keys are refused.
    if (const std::string* key = fx_key_of(*k)) return fx_key_class(*key) == FxKeyClass::PerFrame;
    return false;
}

// Explains in words what lane_has_reader decides. Keep the two in step: a newly refused kind needs
// its own branch here, or it falls through to the closing "has a reader".
std::string lane_gap_reason(std::string_view path) {
    if (!tc::ParamRef::parse(path)) return "not a well-formed parameter path";
    auto k = kind_of(path);
    if (!k) return "not a parameter this build knows";
    if (std::holds_alternative<pk::TrackEq>(*k)) return std::string(kEqReason);
    if (std::holds_alternative<pk::MasterGain>(*k) || std::holds_alternative<pk::MasterLimiter>(*k))
        return std::string(kMasterReason);
    if (const std::string* key = fx_key_of(*k)) {
        switch (fx_key_class(*key)) {
            case FxKeyClass::PerFrame:
                return "has a reader";
            case FxKeyClass::Coefficient:
                return std::string(kCoefficientReason);
            case FxKeyClass::Bypass:
                return std::string(kBypassReason);
            case FxKeyClass::Unknown:
                return std::string(kUnknownFxReason);
        }
    }
    if (auto* s = std::get_if<pk::TrackSend>(&*k)) {
        // Sends "a" and "b" pass this test and reach the final return, in agreement with
        // lane_has_reader.
        if (s->bus != "a" && s->bus != "b")
            return "a track has two sends, \"a\" (to the reverb return) and \"b\" (to the delay "
                   "return); there is no send '" +
                   s->bus + "' to drive";
    }
    if (auto* d = std::get_if<pk::TrackDevice>(&*k)) {
        if (!is_device_key(d->key)) return "not an instrument parameter this build knows";
    }
    return "has a reader";
}

// ---- targets and the check -------------------------------------------------------------

LaneTargets LaneTargets::of(const tc::Project& project) {
    // Records the ids present at this moment, so it must be built again after the project has been
    // edited.
    LaneTargets t;
    for (const auto& n : project.routing.nodes) {
        t.nodes.insert(n.id);
        // Indexing creates an entry even for a node without effects. That does no harm, since
        // holds treats an empty entry and a missing one alike.
        auto& fx = t.bus_fx[n.id];
        for (const auto& f : n.fx)
            fx.insert(f.id);
    }
    for (const auto& tr : project.tracks) {
        // Device and effect ids are grouped by track, because a lane may name only what its own
        // track carries.
        auto& dev = t.devices[tr.id];
        for (const auto& d : tr.devices)
            dev.insert(d.id);
        auto& fx = t.track_fx[tr.id];
        for (const auto& f : tr.fx)
            fx.insert(f.id);
    }
    for (const auto& f : project.master.fx)
        t.master_fx.insert(f.id);
    for (const auto& e : project.routing.edges)
        t.edges.insert(e.id);
    return t;
}

// Lists the lanes as track and path pairs, the form refuse_unreadable_lanes takes. store_lanes
// gives the same form for lanes held in a store.
LaneList project_lanes(const tc::Project& project) {
    LaneList out;
    for (const auto& tr : project.tracks)
        for (const auto& [path, lane] : tr.automation.iter_lanes())
            out.emplace_back(tr.id, path.text());
    return out;
}

// Lists every stored key without looking at its points, so a lane whose point list is empty is
// listed too.
LaneList store_lanes(const AutomationStore& store) {
    LaneList out;
    for (const auto& [key, points] : store.lanes())
        out.push_back(key);
    return out;
}

namespace {

// Selects the wording of the refusal. NoReader concerns the path itself; the others mean that the
// path is readable but its target is absent.
enum class Reason { NoReader, MissingNode, MissingDevice, MissingFx, MissingEdge };

// One entry per offending path, with all the tracks that carry it.
struct Offense {
    std::vector<std::string> tracks;
    Reason reason = Reason::NoReader;
    std::string id;    // node, device, effect or edge id
    std::string host;  // effect host text
};

template <class M>
bool holds(const M& m, std::string_view outer, std::string_view inner) {
    // An unknown outer id simply gives false, so a lane on a track without recorded devices counts
    // as missing its device.
    auto it = m.find(outer);
    return it != m.end() && it->second.contains(inner);
}

// Gives the clear command with the track and path filled in; each refusal message ends by offering
// it or includes it among the choices.
std::string clear_hint(std::string_view first, std::string_view path) {
    return "autolane.clear {\"trackId\": \"" + std::string(first) + "\", \"target\": \"" +
           std::string(path) + "\"} (undo restores every point)";
}

}  // namespace

// Gathers every offending lane before it writes a message, so the user learns of all of them at
// once. An empty result means that all lanes can be rendered.
std::optional<std::string> refuse_unreadable_lanes(
    std::span<const std::pair<std::string, std::string>> lanes, const LaneTargets& targets) {
    // Sorted by path, so the lane reported in full is the first in text order and does not depend
    // on the order of the input.
    std::map<std::string, Offense> offenses;
    for (const auto& [track, path] : lanes) {
        std::optional<Offense> found;
        // Comes first because a path without a reader needs no look at its target.
        if (!lane_has_reader(path)) {
            found = Offense{{}, Reason::NoReader, {}, {}};
        } else if (auto k = kind_of(path)) {
            // Track volume, pan and sends match none of the branches below and pass, as they name
            // no separate object that could be missing.
            if (auto* d = std::get_if<pk::TrackDevice>(&*k)) {
                // Looked up under the lane's own track, so a device that exists on another track
                // does not count.
                if (!holds(targets.devices, track, d->device_id))
                    found = Offense{{}, Reason::MissingDevice, d->device_id, {}};
            } else if (auto* b = std::get_if<pk::BusGain>(&*k)) {
                if (!targets.nodes.contains(b->node_id))
                    found = Offense{{}, Reason::MissingNode, b->node_id, {}};
            } else if (auto* e = std::get_if<pk::RouteEdgeLevel>(&*k)) {
                if (!targets.edges.contains(e->edge_id))
                    found = Offense{{}, Reason::MissingEdge, e->edge_id, {}};
            } else if (auto* tf = std::get_if<pk::TrackFx>(&*k)) {
                // Track effects are also sought on the lane's own track. Bus and master effects
                // are found from the path alone, whichever track stores the lane.
                if (!holds(targets.track_fx, track, tf->fx_id))
                    found = Offense{{}, Reason::MissingFx, tf->fx_id, "track " + track};
            } else if (auto* bf = std::get_if<pk::BusFx>(&*k)) {
                if (!holds(targets.bus_fx, bf->node_id, bf->fx_id))
                    found = Offense{{}, Reason::MissingFx, bf->fx_id, "bus '" + bf->node_id + "'"};
            } else if (auto* mf = std::get_if<pk::MasterFx>(&*k)) {
                if (!targets.master_fx.contains(mf->fx_id))
                    found = Offense{{}, Reason::MissingFx, mf->fx_id, "the master chain"};
            }
        }
        if (!found) continue;
        // The first lane with a path sets the reason; later ones with the same path only add their
        // track. One unreadable path on two tracks is therefore one offense.
        auto [it, inserted] = offenses.try_emplace(path, std::move(*found));
        it->second.tracks.push_back(track);
    }
    if (offenses.empty()) return std::nullopt;

    auto& [path, off] = *offenses.begin();
    std::vector<std::string> tracks = off.tracks;
    std::sort(tracks.begin(), tracks.end());
    // Removes repeats, which works only on the sorted list; a track listed twice is named once.
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    std::string joined;
    for (const auto& t : tracks)
        joined += (joined.empty() ? "" : ", ") + t;
    // Each offense received at least one track above, so the placeholder only covers an empty
    // list.
    const std::string first = tracks.empty() ? "<trackId>" : tracks.front();
    std::string suffix;
    // Only the first path is explained in full and the rest are named. With three offending paths
    // the message adds "2 other" and lists both.
    if (offenses.size() > 1) {
        std::string others;
        for (auto it = std::next(offenses.begin()); it != offenses.end(); ++it)
            others += (others.empty() ? "" : ", ") + it->first;
        suffix = " (" + std::to_string(offenses.size() - 1) +
                 " other unrenderable lane(s) in this project: " + others + ")";
    }
    const std::string head = "automation lane '" + path + "' on track " + joined;
    // Starts with the full stop that ends the sentence before it, so the text and suffix placed
    // ahead of it must not bring their own.
    constexpr std::string_view kLost =
        ". NOTHING IS LOST — the points are still in the project, still saved to disk, and still "
        "undoable. ";
    switch (off.reason) {
        case Reason::NoReader:
            // The list of readable parameters in this message is written by hand and has to follow
            // changes in lane_has_reader.
            return head +
                   " cannot be rendered by this build, so it is REFUSED rather than silently "
                   "ignored: " +
                   lane_gap_reason(path) + suffix + std::string(kLost) +
                   "To render, either clear the lane with " + clear_hint(first, path) +
                   ", or move the automation to a parameter this build reads: track.volume, "
                   "track.pan, "
                   "track.send.a|b.level, track.device.<deviceId>.<param>, bus.<nodeId>.gain, "
                   "route.edge.<edgeId>.level, or a frame-rate effect parameter "
                   "(track.fx.<fxId>.<key> / "
                   "bus.<nodeId>.fx.<fxId>.<key> / master.fx.<fxId>.<key> — gains, thresholds, "
                   "mix, pan "
                   "and similar; attack/release and EQ band coefficients stay block-rate)";
        case Reason::MissingNode:
            // Nodes are looked up across the whole project, so the track matters only for the
            // clear command.
            return head + " names routing node '" + off.id +
                   "', which this project does not contain, so it is REFUSED rather than silently "
                   "ignored: the node-fader bake resolves lanes against the nodes that exist, and "
                   "without "
                   "this refusal the lane would simply never be visited — automation that moves "
                   "nothing" +
                   suffix + std::string(kLost) +
                   "Either re-create the node (route.node.add {\"nodeId\": \"" + off.id +
                   "\", ...}, or undo the route.node.remove that stranded this lane), or clear the "
                   "lane with " +
                   clear_hint(first, path);
        case Reason::MissingDevice:
            // A device belongs to a track, so the suggested device.add names the first offending
            // track in sorted order.
            return head + " names device '" + off.id +
                   "', which that track does not carry, so it is REFUSED rather than silently "
                   "ignored: "
                   "instrument lanes bind to the track's own device at compile, and without this "
                   "refusal "
                   "the lane would get a dense slot nothing reads — automation that moves nothing" +
                   suffix + std::string(kLost) +
                   "Either re-add the device (device.add {\"trackId\": \"" + first +
                   "\", \"deviceId\": \"" + off.id +
                   "\", ...}, or undo the device.remove that stranded this lane), or clear the "
                   "lane with " +
                   clear_hint(first, path);
        case Reason::MissingFx:
            // Only this case uses off.host, whose text, such as "bus 'x'" or "the master chain",
            // is worded to fit right before "no longer carries".
            return head + " names effect '" + off.id + "', which " + off.host +
                   " no longer carries, so it is REFUSED rather than silently ignored: an fx lane "
                   "binds to "
                   "a live fx INSTANCE at compile, and the fx bake walks the effects that exist — "
                   "so a "
                   "stranded lane would simply never be visited, and the automation would move "
                   "nothing" +
                   suffix + std::string(kLost) +
                   "Either re-add the effect (fx.add, or undo the fx.remove that stranded this "
                   "lane), or "
                   "clear the lane with " +
                   clear_hint(first, path);
        case Reason::MissingEdge:
            // An edge is found by its id alone, so the reconnect command needs no track.
            return head + " names routing edge '" + off.id +
                   "', which this project no longer routes, so it is REFUSED rather than silently "
                   "ignored: "
                   "an edge level lane binds to a live edge at compile, and the graph walk visits "
                   "the "
                   "edges that exist — so a stranded lane would move nothing" +
                   suffix + std::string(kLost) +
                   "Either reconnect the edge (route.connect {\"edgeId\": \"" + off.id +
                   "\", ...}, or undo the route.disconnect that stranded this lane), or clear the "
                   "lane with " +
                   clear_hint(first, path);
    }
    // Reached only by a reason without a case above. The empty result would count as acceptance,
    // so a new Reason value needs its own case.
    return std::nullopt;
}

}  // namespace velkor::render
