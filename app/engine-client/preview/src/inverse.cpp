// What undoes a command, read from the state just before it runs. Most
// inverses carry the old value; what a command destroys is copied whole.
#include <algorithm>

#include "params.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

namespace {

using Restores = std::vector<StudioMockEngine::MockRestore>;

// Wraps plain commands as restore steps and keeps their order, for inverses that need no copied
// snapshot.
Restores as_restores(std::initializer_list<StudioEngineCommand> commands) {
    Restores out;
    for (const auto& c : commands)
        out.push_back(StudioMockEngine::RestoreCommand{c});
    return out;
}

// Any target other than volume reads the pan lane, so a new target kind would need its own case
// here.
const std::vector<StudioAutoPoint>& lane_in(const StudioTrackSnapshot& t, StudioAutoTarget target) {
    return target == StudioAutoTarget::volume ? t.volumeAutomation : t.panAutomation;
}

// Returns a pointer into the lane, valid until the lane changes. The callers copy position and
// value out of it at once.
const StudioAutoPoint* point_named(const std::vector<StudioAutoPoint>& lane,
                                   const std::string& id) {
    for (const auto& p : lane)
        if (p.id == id) return &p;
    return nullptr;
}

// Lenient reads: a missing parameter and one of another type are both absent.
const std::string* string_param(const nlohmann::json& params, const char* key) {
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

// Text that is present but does not parse as a UUID counts as absent too, so callers have one case
// to handle.
std::optional<Uuid> uuid_param(const nlohmann::json& params, const char* key) {
    const std::string* s = string_param(params, key);
    if (!s) return std::nullopt;
    return Uuid::parse(*s);
}

StudioEngineCommand catalog_command(std::string name, nlohmann::json params) {
    return cmd::Catalog{std::move(name), std::move(params)};
}

}  // namespace

// Has to run before the command is applied, since it reads the old values from the live state. The
// steps are meant to run front to back, as later ones may rely on what earlier ones create. An
// empty list means there is nothing to undo, either because the target was not found or because
// the command makes no undo step.
std::vector<StudioMockEngine::MockRestore> StudioMockEngine::inverse(
    const StudioEngineCommand& command) const {
    // Points into tracks_, so the result is good for this call and must not be stored. Null means
    // no such track.
    auto track = [&](const Uuid& id) -> const StudioTrackSnapshot* {
        const auto i = trackIndex(id);
        return i ? &tracks_[*i] : nullptr;
    };
    return std::visit(
        [&](const auto& c) -> Restores {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, cmd::ClipRemove>) {
                const auto at = findClip(c.clipID);
                if (!at) return {};
                const auto& t = tracks_[at->first];
                // Copies the clip together with its track id and index, because the command holds
                // nothing but the clip's id and the clip is gone once it runs.
                return {RestoreClip{t.clips[at->second], t.id, at->second}};
            } else if constexpr (std::is_same_v<C, cmd::TrackMute>) {
                const auto* t = track(c.trackID);
                if (!t) return {};
                // The old state is stored even when it equals the new one, so muting a muted track
                // still yields a step that leaves it muted.
                return as_restores({cmd::TrackMute{c.trackID, t->muted}});
            } else if constexpr (std::is_same_v<C, cmd::TrackSolo>) {
                const auto* t = track(c.trackID);
                if (!t) return {};
                return as_restores({cmd::TrackSolo{c.trackID, t->soloed}});
            } else if constexpr (std::is_same_v<C, cmd::TrackAdd>) {
                // An id that is not a UUID gets a fresh one on apply; its undo
                // names a fresh id too, which matches no track.
                const auto parsed = Uuid::parse(c.trackID);
                return as_restores({cmd::TrackRemove{parsed ? *parsed : freshID()}});
            } else if constexpr (std::is_same_v<C, cmd::TrackRemove>) {
                const auto i = trackIndex(c.trackID);
                if (!i) return {};
                // The copy holds everything in the track snapshot, including clips, devices and
                // automation, and the index records its place among the tracks.
                return {RestoreTrack{tracks_[*i], *i}};
            } else if constexpr (std::is_same_v<C, cmd::DeviceRemove>) {
                const auto* t = track(c.trackID);
                if (!t) return {};
                // The device's index is saved with the copy, since its position in the list would
                // be lost with it.
                for (std::size_t i = 0; i < t->devices.size(); ++i)
                    if (t->devices[i].id == c.deviceID)
                        return {RestoreDevice{t->devices[i], c.trackID, static_cast<int>(i)}};
                return {};
            } else if constexpr (std::is_same_v<C, cmd::DeviceAdd>) {
                // Built from the command's own ids, because the device does not exist yet and
                // there is nothing to look up.
                return as_restores({cmd::DeviceRemove{c.trackID, c.deviceID}});
            } else if constexpr (std::is_same_v<C, cmd::ProjectSetTempo>) {
                return as_restores({cmd::ProjectSetTempo{tempoBPM_}});
            } else if constexpr (std::is_same_v<C, cmd::ProjectSetTimeSig>) {
                return as_restores(
                    {cmd::ProjectSetTimeSig{timeSignature_.beatsPerBar, timeSignature_.beatUnit}});
            } else if constexpr (std::is_same_v<C, cmd::ProjectSetKey>) {
                return as_restores({cmd::ProjectSetKey{key_}});
            } else if constexpr (std::is_same_v<C, cmd::MixGain>) {
                const auto* t = track(c.trackID);
                if (!t) return {};
                return as_restores({cmd::MixGain{c.trackID, t->volumeDB}});
            } else if constexpr (std::is_same_v<C, cmd::MixPan>) {
                const auto* t = track(c.trackID);
                if (!t) return {};
                return as_restores({cmd::MixPan{c.trackID, t->pan}});
            } else if constexpr (std::is_same_v<C, cmd::MixEq>) {
                const auto* t = track(c.trackID);
                // The band comes from the command, so it is checked before it is used as an index.
                // A band out of range gives no undo step.
                if (!t || c.band < 0 || c.band >= static_cast<int>(t->eq.size())) return {};
                const StudioEqBand& b = t->eq[c.band];
                // Restores frequency, gain and Q together, whichever of them the command changes.
                return as_restores({cmd::MixEq{c.trackID, c.band, b.freqHz, b.gainDB, b.q}});
            } else if constexpr (std::is_same_v<C, cmd::MixSend>) {
                const auto* t = track(c.trackID);
                if (!t) return {};
                const double old = c.bus == StudioSendBus::a ? t->sendA : t->sendB;
                return as_restores({cmd::MixSend{c.trackID, c.bus, old}});
            } else if constexpr (std::is_same_v<C, cmd::MixMasterGain>) {
                return as_restores({cmd::MixMasterGain{master_.volumeDB}});
            } else if constexpr (std::is_same_v<C, cmd::MixLimiterSet>) {
                // Enabled state, ceiling and release are restored as one set.
                return as_restores({cmd::MixLimiterSet{
                    master_.limiterEnabled, master_.limiterCeilingDBTP, master_.limiterReleaseMs}});
            } else if constexpr (std::is_same_v<C, cmd::AutopointAdd>) {
                return as_restores({cmd::AutopointRemove{c.trackID, c.target, c.pointID}});
            } else if constexpr (std::is_same_v<C, cmd::AutopointMove>) {
                const auto* t = track(c.trackID);
                if (!t) return {};
                const auto* p = point_named(lane_in(*t, c.target), c.pointID);
                if (!p) return {};
                // Carries both the old position and the old value, so a move in time, in value or
                // in both is undone by one step.
                return as_restores({cmd::AutopointMove{c.trackID, c.target, c.pointID,
                                                       p->positionTicks, p->value}});
            } else if constexpr (std::is_same_v<C, cmd::AutopointRemove>) {
                const auto* t = track(c.trackID);
                if (!t) return {};
                const auto* p = point_named(lane_in(*t, c.target), c.pointID);
                if (!p) return {};
                // The point returns under its old id, so other steps that name it still find it.
                return as_restores({cmd::AutopointAdd{c.trackID, c.target, c.pointID,
                                                      p->positionTicks, p->value}});
            } else if constexpr (std::is_same_v<C, cmd::AutolaneClear>) {
                const auto* t = track(c.trackID);
                if (!t) return {};
                // One add per point, in lane order. Clearing a lane that is already empty gives an
                // empty list.
                Restores out;
                for (const auto& p : lane_in(*t, c.target))
                    out.push_back(RestoreCommand{
                        cmd::AutopointAdd{c.trackID, c.target, p.id, p.positionTicks, p.value}});
                return out;
            } else if constexpr (std::is_same_v<C, cmd::Catalog>) {
                // Catalog commands carry a name and JSON instead of a type, so they are told apart
                // by name at run time.
                return inverseCatalog(c.name, c.params);
            } else {
                // Transport, recording, arm, input channel, clip move, trim,
                // split, duplicate, fade and lane visibility make no undo step.
                return {};
            }
        },
        command);
}

// Handles imports and device edits here and passes the rest to inverseRouting. A row whose
// parameters are missing, or whose zone is not found, also falls through to it; inverseRouting has
// no branch for those names, so the result is empty.
std::vector<StudioMockEngine::MockRestore> StudioMockEngine::inverseCatalog(
    const std::string& name, const nlohmann::json& params) const {
    // Null covers both an unknown track and an unknown device. The pointer refers to live state
    // and is used before this call returns.
    auto device_of = [&](const Uuid& trackID,
                         const std::string& deviceID) -> const StudioDeviceSnapshot* {
        const auto i = trackIndex(trackID);
        if (!i) return nullptr;
        for (const auto& d : tracks_[*i].devices)
            if (d.id == deviceID) return &d;
        return nullptr;
    };

    if (name == "import.audio") {
        // The clip's id is given by the command itself, so the undo can name the clip before the
        // import has made it.
        if (auto clip = uuid_param(params, "clipId")) return as_restores({cmd::ClipRemove{*clip}});
    } else if (name == "device.add") {
        const auto trackID = uuid_param(params, "trackId");
        const std::string* deviceID = string_param(params, "deviceId");
        if (trackID && deviceID) return as_restores({cmd::DeviceRemove{*trackID, *deviceID}});
    } else if (name == "device.zone.add") {
        const std::string* trackID = string_param(params, "trackId");
        const std::string* deviceID = string_param(params, "deviceId");
        const std::string* zoneID = string_param(params, "zoneId");
        if (trackID && deviceID && zoneID)
            return as_restores({catalog_command(
                "device.zone.remove",
                {{"trackId", *trackID}, {"deviceId", *deviceID}, {"zoneId", *zoneID}})});
    } else if (name == "device.param.set" || name == "device.param.clear") {
        const std::string* trackText = string_param(params, "trackId");
        const auto trackID = uuid_param(params, "trackId");
        const std::string* deviceID = string_param(params, "deviceId");
        const std::string* key = string_param(params, "key");
        // The test runs first, so none of the three values is dereferenced unless all of them are
        // there.
        const StudioDeviceSnapshot* device =
            trackID && deviceID && key ? device_of(*trackID, *deviceID) : nullptr;
        if (device) {
            nlohmann::json p{{"trackId", *trackText}, {"deviceId", *deviceID}, {"key", *key}};
            auto old = device->params.find(*key);
            // Three cases. With cutoff stored as 800, both a set to 1200 and a clear are undone by
            // setting 800. With no stored value, a set is undone by a clear. Clearing a key that
            // has no value changes nothing and gives no step.
            if (old != device->params.end()) {
                p["value"] = old->second;
                return as_restores({catalog_command("device.param.set", std::move(p))});
            }
            if (name == "device.param.set")
                return as_restores({catalog_command("device.param.clear", std::move(p))});
            return {};
        }
    } else if (name == "device.zone.remove") {
        const std::string* trackText = string_param(params, "trackId");
        const auto trackID = uuid_param(params, "trackId");
        const std::string* deviceID = string_param(params, "deviceId");
        const std::string* zoneID = string_param(params, "zoneId");
        const StudioDeviceSnapshot* device =
            trackID && deviceID && zoneID ? device_of(*trackID, *deviceID) : nullptr;
        // The zone's source, pitch range, gain and pan are read now, since the remove command
        // names the zone by id alone.
        if (device)
            for (const auto& z : device->zones)
                if (z.id == *zoneID)
                    return as_restores(
                        {catalog_command("device.zone.add", {{"trackId", *trackText},
                                                             {"deviceId", *deviceID},
                                                             {"zoneId", *zoneID},
                                                             {"sourceId", z.sourceID},
                                                             {"rootPitch", z.rootPitch},
                                                             {"loPitch", z.loPitch},
                                                             {"hiPitch", z.hiPitch},
                                                             {"gainDb", z.gainDB},
                                                             {"pan", z.pan}})});
    }
    // Every name the rows above did not answer: routing and item edits.
    Restores out;
    // Turns the plain commands into restore steps, in the order they came.
    for (auto& c : inverseRouting(name, params))
        out.push_back(RestoreCommand{std::move(c)});
    return out;
}

// Answers with commands alone and no snapshots, so whatever is removed has to be rebuilt as a
// series of edits in a workable order. Names without a branch give an empty list.
std::vector<StudioEngineCommand> StudioMockEngine::inverseRouting(
    const std::string& name, const nlohmann::json& params) const {
    namespace IP = preview_params;
    using Out = std::vector<StudioEngineCommand>;
    // Turns a typed routing command into its catalog name and parameters, so the undo has the same
    // form as the edits it reverses.
    auto wired = [](const StudioRoutingCommand& c) -> StudioEngineCommand {
        StudioRoutingWire w = wire(c);
        return cmd::Catalog{std::move(w.name), std::move(w.params)};
    };
    // Markers and sections are stored in bars, but their commands take ticks. At 3840 ticks a bar,
    // a marker at bar 16 is sent back as 61440.
    const int64_t tpb = timeSignature_.ticksPerBar();
    const std::string* nodeID = IP::text(params, "nodeId");
    const std::string* edgeID = IP::text(params, "edgeId");
    auto node = [&]() { return nodeID ? routing_.node(*nodeID) : nullptr; };
    auto edge = [&]() -> const StudioRouteEdge* {
        if (!edgeID) return nullptr;
        for (const auto& e : routing_.edges)
            if (e.id == *edgeID) return &e;
        return nullptr;
    };

    if (name == "route.node.add") {
        if (!nodeID) return {};
        return {catalog_command("route.node.remove", {{"nodeId", *nodeID}})};
    }
    // Rebuilds the node in order of dependence: the node itself, its gain, its effects, its edges,
    // and last the sidechains elsewhere that listen to it. The edges and sidechains name the node,
    // so they cannot come before it.
    if (name == "route.node.remove") {
        const StudioRouteNode* n = node();
        if (!n) return {};
        const StudioNodeRef self = StudioNodeRefs::bus(n->id);
        Out out{catalog_command(
            "route.node.add",
            {{"nodeId", n->id}, {"kind", std::string(raw_value(n->kind))}, {"name", n->name}})};
        // A gain of 0 is left out, which relies on a newly added node starting at 0.
        if (n->gainDB != 0)
            out.push_back(
                catalog_command("route.node.set", {{"nodeId", n->id}, {"gainDb", n->gainDB}}));
        for (auto& c : fxRestoreSequence(self, n->fx))
            out.push_back(std::move(c));
        // Takes edges in both directions. They keep their old ids, so steps that name an edge
        // still match it.
        for (const auto& e : routing_.edges)
            if (e.from == self || e.to == self)
                out.push_back(wired(route_cmd::Connect{e.id, e.from, e.to, e.level, e.tap}));
        // Keys on other hosts; a key on the node's own chain came back with it.
        auto keyed = [&](const StudioNodeRef& host, const std::vector<StudioFx>& chain) {
            if (host == self) return;
            for (const auto& f : chain)
                if (f.sidechain && *f.sidechain == self)
                    out.push_back(wired(route_cmd::SidechainSet{host, f.id, self}));
        };
        // Looks through the chains of the tracks, the other nodes and the master, because an
        // effect on any of them may use this node as its sidechain source.
        for (const auto& [id, chain] : routing_.trackFx)
            keyed(StudioNodeRefs::track(id), chain);
        for (const auto& other : routing_.nodes)
            keyed(StudioNodeRefs::bus(other.id), other.fx);
        keyed(StudioNodeRefs::master(), routing_.masterFx);
        return out;
    }
    if (name == "route.node.set") {
        const StudioRouteNode* n = node();
        if (!n) return {};
        return {catalog_command("route.node.set", {{"nodeId", n->id}, {"gainDb", n->gainDB}})};
    }
    if (name == "route.connect") {
        if (!edgeID) return {};
        return {catalog_command("route.disconnect", {{"edgeId", *edgeID}})};
    }
    // The command gives just the edge id, so both ends, the level and the tap are read from the
    // edge while it still exists.
    if (name == "route.disconnect") {
        const StudioRouteEdge* e = edge();
        if (!e) return {};
        return {wired(route_cmd::Connect{e->id, e->from, e->to, e->level, e->tap})};
    }
    // Puts back level and tap together, even if the command changes one of them.
    if (name == "route.edge.set") {
        const StudioRouteEdge* e = edge();
        if (!e) return {};
        return {wired(route_cmd::EdgeSet{e->id, e->level, e->tap})};
    }

    // The effect commands share one lookup: a host and an effect id are required, then the effect
    // is found in the host's chain. Past that point f and at describe the effect as it is before
    // the command.
    if (name.starts_with("fx.")) {
        const auto host = IP::ref(params, "target");
        const std::string* fxID = IP::text(params, "fxId");
        if (!host || !fxID) return {};
        // Answered before the chain is searched, since the effect being added is not in it yet.
        if (name == "fx.add") return {wired(route_cmd::FxRemove{*host, *fxID})};
        const auto& chain = routing_.chain(*host);
        auto it =
            std::find_if(chain.begin(), chain.end(), [&](const auto& f) { return f.id == *fxID; });
        if (it == chain.end()) return {};
        const StudioFx& f = *it;
        // The index before the command runs, used to undo both a remove and a move.
        const int at = static_cast<int>(it - chain.begin());
        const std::string* key = IP::text(params, "key");
        if (name == "fx.remove") {
            Out out{wired(route_cmd::FxAdd{*host, f.id, f.kind})};
            // An added effect is taken to land at the end of the chain, so it is moved back unless
            // it was last. In a chain of four, removing index 1 gives an add followed by a move to
            // 1, while removing index 3 needs no move.
            if (at != static_cast<int>(chain.size()) - 1)
                out.push_back(wired(route_cmd::FxMove{*host, f.id, at}));
            for (const auto& [k, v] : f.params)
                out.push_back(wired(route_cmd::FxParamSet{*host, f.id, k, v}));
            if (f.sidechain)
                out.push_back(wired(route_cmd::SidechainSet{*host, f.id, *f.sidechain}));
            return out;
        }
        // Sends the effect back to the index it holds now: a move from 0 to 2 is undone by a move
        // to 0.
        if (name == "fx.move") return {wired(route_cmd::FxMove{*host, f.id, at})};
        if (name == "fx.param.set" || name == "fx.param.clear") {
            if (!key) return {};
            // Works like the device parameters: a stored value is set again, a first set is undone
            // by a clear, and clearing an absent key gives nothing.
            auto old = f.params.find(*key);
            if (old != f.params.end())
                return {wired(route_cmd::FxParamSet{*host, f.id, *key, old->second})};
            if (name == "fx.param.set") return {wired(route_cmd::FxParamClear{*host, f.id, *key})};
            return {};
        }
        if (name == "fx.sidechain.set") {
            // Replacing a sidechain source is undone by setting the earlier one, and setting the
            // first source is undone by a clear.
            if (f.sidechain) return {wired(route_cmd::SidechainSet{*host, f.id, *f.sidechain})};
            return {wired(route_cmd::SidechainClear{*host, f.id})};
        }
        if (name == "fx.sidechain.clear") {
            if (!f.sidechain) return {};
            return {wired(route_cmd::SidechainSet{*host, f.id, *f.sidechain})};
        }
        return {};
    }

    // One command both creates and changes a marker, so the undo depends on whether the id is
    // already known: the old position and label if it is, a remove if it is not.
    if (name == "marker.set") {
        const std::string* id = IP::text(params, "markerId");
        if (!id) return {};
        for (const auto& m : markers_)
            if (m.id == *id)
                return {catalog_command("marker.set",
                                        {{"markerId", *id},
                                         {"positionTicks", static_cast<int64_t>(m.bar) * tpb},
                                         {"label", m.name}})};
        return {catalog_command("marker.remove", {{"markerId", *id}})};
    }
    // Follows the marker pattern: a known section gets its old name and start back, and a new one
    // is removed.
    if (name == "section.set") {
        const std::string* id = IP::text(params, "sectionId");
        if (!id) return {};
        for (const auto& s : sections_)
            if (s.id == *id)
                return {catalog_command("section.set",
                                        {{"sectionId", *id},
                                         {"name", s.name},
                                         {"startTicks", static_cast<int64_t>(s.startBar) * tpb}})};
        return {catalog_command("section.remove", {{"sectionId", *id}})};
    }

    if (name == "track.rename" || name == "track.setColor" || name == "track.setHeight") {
        const auto trackID = IP::uuid(params, "trackId");
        if (!trackID) return {};
        const std::string idText = trackID->text();
        if (name == "track.setColor") {
            // Colors are kept apart from the tracks, and a track may have no entry. The undo then
            // sets #FFFFFF explicitly instead of clearing the entry.
            auto c = trackColors_.find(*trackID);
            return {catalog_command(
                "track.setColor",
                {{"trackId", idText}, {"color", c == trackColors_.end() ? "#FFFFFF" : c->second}})};
        }
        if (name == "track.setHeight") {
            // Heights work the same way, with 90 standing in for a missing entry.
            auto h = trackHeights_.find(*trackID);
            return {catalog_command(
                "track.setHeight",
                {{"trackId", idText}, {"heightPx", h == trackHeights_.end() ? 90 : h->second}})};
        }
        // The old name is in the track snapshot, so unlike color and height a rename needs the
        // track to exist.
        const auto t = trackIndex(*trackID);
        if (!t) return {};
        return {catalog_command("track.rename", {{"trackId", idText}, {"name", tracks_[*t].name}})};
    }

    // The three clip edits share one lookup, and an unknown or malformed clip id gives no undo.
    if (name == "clip.rename" || name == "clip.setGain" || name == "clip.mute") {
        const auto clipID = IP::uuid(params, "clipId");
        if (!clipID) return {};
        const auto at = findClip(*clipID);
        if (!at) return {};
        const StudioClipSnapshot& c = tracks_[at->first].clips[at->second];
        const std::string idText = clipID->text();
        if (name == "clip.rename")
            return {catalog_command("clip.rename", {{"clipId", idText}, {"name", c.name}})};
        // The old gain is limited to -60 to 12 before it goes into the command, so a clip stored
        // at 15 would be restored to 12.
        if (name == "clip.setGain")
            return {catalog_command(
                "clip.setGain",
                {{"clipId", idText}, {"gainDb", std::clamp(c.gainDB, -60.0, 12.0)}})};
        return {catalog_command("clip.mute", {{"clipId", idText}, {"muted", c.muted}})};
    }
    return {};
}

// Rebuilds a whole chain on a host that starts out empty. Effects are added in chain order, which
// puts them back in their places without moves, and an effect's parameters and sidechain follow
// its own add because they refer to it by id. An empty chain gives no commands.
std::vector<StudioEngineCommand> StudioMockEngine::fxRestoreSequence(
    const StudioNodeRef& host, const std::vector<StudioFx>& chain) const {
    const std::string target = StudioNodeRefs::text(host);
    std::vector<StudioEngineCommand> out;
    for (const StudioFx& fx : chain) {
        StudioRoutingWire add = wire(route_cmd::FxAdd{host, fx.id, fx.kind});
        out.push_back(cmd::Catalog{std::move(add.name), std::move(add.params)});
        // std::map walks its keys in plain string order.
        for (const auto& [key, value] : fx.params)
            out.push_back(catalog_command(
                "fx.param.set",
                {{"target", target}, {"fxId", fx.id}, {"key", key}, {"value", value}}));
        // An effect without a source gets no command here, since a newly added one has none to
        // clear.
        if (fx.sidechain)
            out.push_back(catalog_command("fx.sidechain.set",
                                          {{"target", target},
                                           {"fxId", fx.id},
                                           {"source", StudioNodeRefs::text(*fx.sidechain)}}));
    }
    return out;
}

}  // namespace velkor::engine_client
