/*
 * Compiles a project into the session the renderer plays, and writes the project's mix values into
 * the engine's parameter block. Compilation checks capacity, numbers the automation lanes, builds
 * clips, notes and an instrument for each track, then lays out the routing graph; the first
 * problem ends it with a message and no session. The lane numbering has to come first, because
 * tracks, instruments and graph all refer to lanes by slot. Hashed identities for tracks, effects
 * and edges are stored with sorted indexes, so that a part can be found by what it is and not by
 * its position. For live edits, a comparison of two projects tells whether new parameter values
 * are enough or the structure has changed.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "velkor/render/session.hpp"
#include "velkor/timeline_core/paramref.hpp"

namespace velkor::render {

namespace tc = velkor::timeline_core;
namespace pk = velkor::timeline_core::param_kind;

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Clamps to the maximum where a plain sum would wrap round to a small frame or tick.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
    return b > kU64Max - a ? kU64Max : a + b;
}

// Hashes the parts with a zero byte between them, so {"ab", "c"} and {"a", "bc"} feed different
// bytes to the hash. The result is never 0, because the identity tables use 0 for entries that
// were given no identity.
std::uint64_t hash_parts(std::initializer_list<std::string_view> parts) noexcept {
    std::uint64_t h = 14695981039346656037ull;
    bool first = true;
    for (std::string_view p : parts) {
        if (!first) {
            h ^= 0u;
            h *= 1099511628211ull;
        }
        first = false;
        for (unsigned char c : p) {
            h ^= c;
            h *= 1099511628211ull;
        }
    }
    return h == 0 ? 1 : h;
}

// Pairs each identity with its position in `ids` and sorts by identity, which find_identity needs
// for its binary search. The sort is stable, so among repeated identities the lowest position
// comes first and is the one kept: {7, 3, 7} becomes (3, 1), (7, 0).
IdentityIndex sorted_index(const std::vector<std::uint64_t>& ids) {
    IdentityIndex idx;
    idx.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        idx.emplace_back(ids[i], static_cast<std::uint32_t>(i));
    std::stable_sort(idx.begin(), idx.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A repeated identity cannot be paired unambiguously: keep the first only.
    idx.erase(std::unique(idx.begin(), idx.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              idx.end());
    return idx;
}

// True only for a path that parses as a parameter of a track, bus or master effect. Such paths are
// left out of the per-track lane slots; a path that does not parse counts as no effect and does
// get a slot.
bool is_effect_path(std::string_view path) {
    auto ref = tc::ParamRef::parse(path);
    if (!ref) return false;
    auto kind = ref->kind();
    if (!kind) return false;
    return std::holds_alternative<pk::TrackFx>(*kind) || std::holds_alternative<pk::BusFx>(*kind) ||
           std::holds_alternative<pk::MasterFx>(*kind);
}

// Decibels to an amplitude factor: 0 dB gives 1, 20 dB gives 10 and -6 dB about 0.5.
float lin_gain(float db) noexcept {
    return static_cast<float>(std::pow(10.0f, db / 20.0f));
}

// An audio clip together with the audio it will really play. offset and length count frames in
// `buffer`, so for a warped clip they can differ from the clip's own fields. `clip` points into
// the project, which must outlive this value.
struct Resolved {
    const tc::Clip* clip;
    std::shared_ptr<const AudioBuf> buffer;
    std::uint64_t offset;
    std::uint64_t length;
    bool warped;
};

// True if `n` carries on exactly where `p` stops, both on the timeline and in the source, at the
// same gain. A clip at frame 1000 with offset 200 and length 500 is continued by one at 1500 with
// offset 700. Splitting a clip in two gives such a pair, and a ramp at the joint would be heard as
// a dip.
bool seamless(const Resolved& p, const Resolved& n) {
    return !p.warped && !n.warped && p.clip->source_id == n.clip->source_id &&
           p.clip->start_frame + p.length == n.clip->start_frame &&
           p.offset + p.length == n.offset &&
           lin_gain(p.clip->gain_db) == lin_gain(n.clip->gain_db);
}

// Accepts whole numbers from 0 to 127 only: 60 passes, while 60.5, 128 and NaN give nullopt. The
// checks come before the cast, since converting an out-of-range double to an integer is undefined.
std::optional<std::uint8_t> midi_pitch(const tc::Num& v) {
    const double d = v.as_f64();
    if (!std::isfinite(d) || d < 0.0 || d > 127.0 || d != std::floor(d)) return std::nullopt;
    return static_cast<std::uint8_t>(d);
}

std::string zone_prefix(const tc::Track& t, const tc::Device& d, const tc::DeviceZone& z) {
    return "track " + t.id + ": device " + d.id + " zone " + z.id;
}

std::expected<std::uint8_t, std::string> zone_pitch(const tc::Track& t, const tc::Device& d,
                                                    const tc::DeviceZone& z, std::string_view field,
                                                    const tc::Num& v) {
    if (auto p = midi_pitch(v)) return *p;
    return std::unexpected(zone_prefix(t, d, z) + " " + std::string(field) + " " + v.to_string() +
                           " is not an integer MIDI note in [0, 127]");
}

// Builds the variant alternative that fits the device: 0 for a synth, 1 for a sampler, 2 for a
// drum rack. Zones are checked one by one, and the first bad one refuses the whole device, so a
// returned sampler or drum kit has audio behind every zone.
std::expected<Instrument, std::string> build_instrument(const tc::Track& t, const tc::Device& d,
                                                        const AssetCache& assets,
                                                        std::uint32_t sr) {
    switch (d.kind) {
        case tc::DeviceKind::Synth:
            return Instrument(std::in_place_index<0>, sr, kInstrumentVoices, kStealFadeFrames);
        case tc::DeviceKind::Sampler: {
            if (d.zones.empty())
                return std::unexpected(
                    "track " + t.id + ": sampler device " + d.id +
                    " has no zones, so it could only render silence — bind a source with "
                    "device.zone.add");
            auto map = std::make_shared<SampleMap>();
            for (const auto& z : d.zones) {
                auto audio = resolve_zone_audio(t, d, z, assets);
                if (!audio) return std::unexpected(audio.error());
                auto lo = zone_pitch(t, d, z, "loPitch", z.lo_pitch);
                if (!lo) return std::unexpected(lo.error());
                auto hi = zone_pitch(t, d, z, "hiPitch", z.hi_pitch);
                if (!hi) return std::unexpected(hi.error());
                auto root = zone_pitch(t, d, z, "rootPitch", z.root_pitch);
                if (!root) return std::unexpected(root.error());
                if (*hi < *lo)
                    return std::unexpected(zone_prefix(t, d, z) + " has hiPitch " +
                                           z.hi_pitch.to_string() + " below loPitch " +
                                           z.lo_pitch.to_string());
                const double g = z.gain.as_f64();
                if (!std::isfinite(g))
                    return std::unexpected(zone_prefix(t, d, z) + " gain is not finite");
                // Zone gain is stored in decibels and converted here, so the map holds amplitude
                // factors.
                map->zones.push_back({*audio, lin_gain(static_cast<float>(g)), *root, *lo, *hi});
            }
            return Instrument(std::in_place_index<1>,
                              std::shared_ptr<const SampleMap>(std::move(map)), sr,
                              kInstrumentVoices, kStealFadeFrames);
        }
        case tc::DeviceKind::Drum: {
            if (d.zones.empty())
                return std::unexpected(
                    "track " + t.id + ": drum device " + d.id +
                    " has no pads, so it could only render silence — bind a source with "
                    "device.zone.add");
            // Keeps the MIDI pitch beside the pad until the lowest pitch is known and the pad can
            // be given its position in the rack.
            struct Pad {
                std::uint8_t pitch;
                DrumPad pad;
            };
            std::vector<Pad> pads;
            for (const auto& z : d.zones) {
                auto audio = resolve_zone_audio(t, d, z, assets);
                if (!audio) return std::unexpected(audio.error());
                auto lo = zone_pitch(t, d, z, "loPitch", z.lo_pitch);
                if (!lo) return std::unexpected(lo.error());
                auto hi = zone_pitch(t, d, z, "hiPitch", z.hi_pitch);
                if (!hi) return std::unexpected(hi.error());
                if (*lo != *hi)
                    return std::unexpected(
                        "track " + t.id + ": device " + d.id +
                        " is a drum rack, where a pad covers exactly one key, but zone " + z.id +
                        " spans " + z.lo_pitch.to_string() + "..=" + z.hi_pitch.to_string());
                const double g = z.gain.as_f64();
                const double pan = z.pan.as_f64();
                if (!std::isfinite(g) || !std::isfinite(pan))
                    return std::unexpected(zone_prefix(t, d, z) + " gain or pan is not finite");
                pads.push_back({*lo, DrumPad{*audio, lin_gain(static_cast<float>(g)),
                                             std::clamp(static_cast<float>(pan), -1.0f, 1.0f)}});
            }
            const std::uint8_t base = pads.front().pitch;
            const std::uint8_t last = pads.back().pitch;
            // Positions count from the first pad's pitch, so with base 36 a pad at 38 takes
            // position 2. The span from first to last pad must therefore stay below kPads. Testing
            // last >= base first keeps a negative difference from turning into a huge unsigned
            // one.
            if (last >= base && static_cast<std::size_t>(last - base) >= DrumKit::kPads)
                return std::unexpected(
                    "track " + t.id + ": drum device " + d.id + " spans pitches " +
                    std::to_string(base) + "..=" + std::to_string(last) + ", wider than the " +
                    std::to_string(DrumKit::kPads) +
                    "-pad rack; refusing rather than dropping the pads that do not fit");
            std::vector<std::optional<DrumPad>> positions(DrumKit::kPads);
            for (auto& p : pads) {
                // Zones are kept in ascending loPitch, so no pad lies below the base.
                const std::size_t at = p.pitch >= base ? p.pitch - base : DrumKit::kPads;
                // A position outside the rack or already taken is refused, so no pad silently
                // replaces another.
                if (at >= DrumKit::kPads || positions[at])
                    return std::unexpected("track " + t.id + ": drum device " + d.id +
                                           " binds two pads to pitch " + std::to_string(p.pitch));
                positions[at] = std::move(p.pad);
            }
            auto kit = std::make_shared<const DrumKit>(std::move(positions), base);
            return Instrument(std::in_place_index<2>, std::move(kit), sr, kInstrumentVoices,
                              kStealFadeFrames);
        }
    }
    return std::unexpected("track " + t.id + ": device " + d.id + " has an unknown kind");
}

// A track without devices is valid and yields a null pointer, not an error. Otherwise the single
// device is built, its stored parameters are laid over the InstrumentParams defaults, and each
// parameter that has an automation lane is bound to that lane's slot. `slots` must be complete by
// now, because a path missing from it leaves the parameter unbound.
std::expected<std::unique_ptr<TrackInstrument>, std::string> compile_instrument(
    const tc::Track& t, const AssetCache& assets, const LaneSlotTable& slots, std::uint32_t sr) {
    if (t.devices.empty()) return std::unique_ptr<TrackInstrument>();
    if (t.devices.size() > 1)
        return std::unexpected(
            "track " + t.id + " has " + std::to_string(t.devices.size()) +
            " devices; this build binds ONE instrument per track (the baked note lane is "
            "per track, so a second instrument would have no notes to play)");
    const tc::Device& d = t.devices.front();
    auto inst = build_instrument(t, d, assets, sr);
    if (!inst) return std::unexpected(inst.error());

    InstrumentParams params;
    LaneBindings bindings{};
    const auto keys = instrument_param_keys();
    for (std::size_t i = 0; i < kInstrumentParamCount; ++i) {
        const std::string key(keys[i]);
        if (auto it = d.params.find(key); it != d.params.end()) {
            const double v = it->second.as_f64();
            if (!std::isfinite(v))
                return std::unexpected("track " + t.id + ": device " + d.id + " param '" + key +
                                       "' is not finite");
            params[i] = static_cast<float>(v);
        }
        // Lane paths name the device by id, as in "track.device.<id>.<key>", so the binding
        // doesn't depend on the device's place in the project.
        if (auto s = slots.find("track.device." + d.id + "." + key); s != slots.end())
            bindings[i] = LaneBinding{true, s->second};
    }
    // The variant index goes into the identity next to the track and device ids, so the kind of
    // instrument counts as well as its name.
    const std::size_t kind = inst->index();
    InstrumentNode node(d.id, std::move(*inst), {}, instrument_identity(t.id, d.id, kind));
    auto ti = TrackInstrument::create(std::move(node), params, bindings);
    if (!ti) return std::unexpected(ti.error());
    (*ti)->node.snap_to(params);
    return std::move(*ti);
}

// RtClips with fades and de-click ramps from the track's audio clips.
std::vector<RtClip> fade_clips(std::vector<Resolved>& rs, bool declick) {
    std::stable_sort(rs.begin(), rs.end(), [](const Resolved& a, const Resolved& b) {
        return a.clip->start_frame < b.clip->start_frame;
    });
    std::vector<RtClip> out;
    out.reserve(rs.size());
    for (std::size_t i = 0; i < rs.size(); ++i) {
        const Resolved& r = rs[i];
        const tc::Clip& c = *r.clip;
        const std::uint64_t len = r.length;
        // Half the clip at most, so the two ramps of a short clip do not overlap: a clip of 10
        // frames gets no more than 5 at each end. The lower bound of 1 gives even a one-frame clip
        // a ramp.
        const std::uint64_t ramp = std::clamp<std::uint64_t>(len / 2, 1, kDeclickFrames);
        const auto shape = static_cast<std::uint8_t>(c.fade_shape);
        RtClip rc;
        rc.start_frame = c.start_frame;
        rc.source_offset = r.offset;
        rc.length = len;
        rc.buffer = r.buffer;
        rc.gain = lin_gain(c.gain_db);
        if (const std::uint64_t f = std::min(len, c.fade_in_frames); f > 0) {
            rc.fade_in = f;
            rc.fade_in_shape = shape;
        } else if (declick &&
                   !(i > 0 && rs[i - 1].clip->fade_out_frames == 0 && seamless(rs[i - 1], r))) {
            rc.fade_in = ramp;
        }
        if (const std::uint64_t f = std::min(len, c.fade_out_frames); f > 0) {
            rc.fade_out = f;
            rc.fade_out_shape = shape;
        } else if (declick && !(i + 1 < rs.size() && rs[i + 1].clip->fade_in_frames == 0 &&
                                seamless(r, rs[i + 1]))) {
            rc.fade_out = ramp;
        }
        out.push_back(std::move(rc));
    }
    return out;
}

// Edge identities: source node, destination slot and edge id (or the
// implicit master feed), walked in the order the graph laid the edges out.
std::vector<std::uint64_t> edge_identities(const tc::Project& p, const RtGraph& g) {
    // Inverts edge_index, which maps an edge id to its gain parameter, so the id can be looked up
    // from the gain_param held by each edge.
    std::vector<std::string> edge_id(kMaxRouteEdges);
    for (const auto& [id, param] : g.edge_index)
        if (param < edge_id.size()) edge_id[param] = id;
    std::vector<std::uint64_t> ids(g.edges.size(), 0);
    for (const RtStep& s : g.steps) {
        std::string src;
        if (s.kind == NodeStepKind::Track && s.index < p.tracks.size())
            src = "track." + p.tracks[s.index].id;
        else if (s.kind == NodeStepKind::Bus && s.index < p.routing.nodes.size())
            src = "bus." + p.routing.nodes[s.index].id;
        else if (s.kind == NodeStepKind::MasterChain)
            src = "master";
        else
            continue;
        for (std::uint32_t e = s.edges_first; e < s.edges_end && e < g.edges.size(); ++e) {
            const RtEdge& edge = g.edges[e];
            const std::string dst = slot_name(p, edge.destination);
            // A gain_param beyond the table belongs to no routed edge, so "~" stands in for the
            // id. Source and destination still tell such edges apart.
            const std::string_view id = edge.gain_param < edge_id.size()
                                            ? std::string_view(edge_id[edge.gain_param])
                                            : std::string_view("~");
            ids[e] = hash_parts({src, dst, id});
        }
    }
    return ids;
}

}  // namespace

// Binary search, valid only on an index ordered by identity as sorted_index builds it. An absent
// identity gives nullopt.
std::optional<std::uint32_t> find_identity(const IdentityIndex& index,
                                           std::uint64_t identity) noexcept {
    auto it = std::lower_bound(index.begin(), index.end(), identity,
                               [](const auto& e, std::uint64_t id) { return e.first < id; });
    if (it == index.end() || it->first != identity) return std::nullopt;
    return it->second;
}

// Missing, null and zero-length audio are all refused here, so callers can use the returned buffer
// without checking it again. The buffer is shared with the asset cache, not copied.
std::expected<std::shared_ptr<const AudioBuf>, std::string> resolve_zone_audio(
    const tc::Track& track, const tc::Device& device, const tc::DeviceZone& zone,
    const AssetCache& assets) {
    auto it = assets.find(zone.source_id);
    if (it == assets.end() || !it->second)
        return std::unexpected(zone_prefix(track, device, zone) + " references unloaded source " +
                               zone.source_id);
    if (it->second->frame_count() == 0)
        return std::unexpected(zone_prefix(track, device, zone) +
                               " resolves to zero-length audio (" + zone.source_id + ")");
    return it->second;
}

// Runs the numbered steps in order and returns the first error as text; the half-built session is
// then freed with its unique_ptr. Later steps read what earlier ones stored: tracks need the slot
// table and its count, and the identity tables need the finished graph.
std::expected<std::unique_ptr<RtSession>, std::string> compile_session_full(
    const tc::Project& project, const AssetCache& assets, const WarpOverlay& warp,
    const AutomationStore& store, std::size_t track_capacity, bool declick) {
    const std::uint32_t sr = project.sample_rate;
    // 1. Capacity.
    if (project.tracks.size() > track_capacity)
        return std::unexpected("project has " + std::to_string(project.tracks.size()) +
                               " tracks, engine capacity is " + std::to_string(track_capacity));
    // 2. Lane readability.
    if (auto refusal = refuse_unreadable_lanes(store_lanes(store), LaneTargets::of(project)))
        return std::unexpected(*refusal);
    // 3. Lane slot table.
    auto session = std::make_unique<RtSession>();
    LaneSlotTable& slots = session->lane_slots;
    slots.emplace("track.volume", 0);
    slots.emplace("track.pan", 1);
    {
        // The set removes duplicates and sorts, so slot numbers depend only on which paths are in
        // use and not on the order of tracks or lanes. Volume and pan are always 0 and 1; the
        // other paths follow from 2 upwards.
        std::set<std::string, std::less<>> paths;
        for (const auto& [key, points] : store.lanes())
            paths.insert(key.second);
        std::size_t next = 2;
        for (const auto& path : paths) {
            if (slots.contains(path) || is_effect_path(path)) continue;
            // Tested before the insert, so a project that fills exactly kLaneSlots slots still
            // compiles and the next path is refused.
            if (next == kLaneSlots)
                return std::unexpected(
                    "project uses more than " + std::to_string(kLaneSlots) +
                    " automation lanes per track (engine capacity); the audio thread's cursor "
                    "table is preallocated");
            slots.emplace(path, static_cast<std::uint8_t>(next++));
        }
        std::size_t count = 2;
        for (const auto& [path, slot] : slots)
            count = std::max<std::size_t>(count, slot + 1u);
        session->lane_slot_count = count;
    }
    const auto tick_to_frame = [&](std::uint64_t t) { return project.tempo.tick_to_frame(t, sr); };

    // 4. Tracks.
    session->tracks.reserve(project.tracks.size());
    for (const tc::Track& t : project.tracks) {
        RtTrack rt;
        rt.identity = hash_parts({"track", t.id});
        std::vector<Resolved> resolved;
        std::vector<NoteEvent> events;
        // One key table serves all clips of the track, so different note ids in different clips
        // can't end up with the same key in the merged lane.
        NoteKeys keys;
        for (const tc::Clip& c : t.clips) {
            if (c.kind == tc::ClipKind::Audio) {
                // A muted or offline clip is silent: it is left out of the session
                // (and needs no loaded audio).
                if (c.muted || c.offline) continue;
                auto asset = assets.find(c.source_id);
                if (asset == assets.end() || !asset->second)
                    return std::unexpected("clip " + c.id + " references unloaded source " +
                                           c.source_id);
                Resolved r{&c, asset->second, c.offset_frames, c.len_frames, false};
                // A warp entry counts only if it has a buffer and its ratio is at least 0.0001
                // away from 1; at 1.00005 the clip plays its original audio. A warped buffer is
                // used whole, from frame 0 to its end, so the clip's own offset and length no
                // longer apply.
                if (auto w = warp.find(c.id); w != warp.end() && w->second.buffer &&
                                              std::fabs(w->second.ratio - 1.0) >= 0.0001) {
                    r.buffer = w->second.buffer;
                    r.offset = 0;
                    r.length = r.buffer->frame_count();
                    r.warped = true;
                }
                // Frames are placed at the project's rate: audio at another
                // rate would play at the wrong speed and pitch, so whoever
                // loads it converts it first (audio_buf_at_rate).
                if (r.buffer->sample_rate != project.sample_rate)
                    return std::unexpected(
                        "clip " + c.id + " audio is at " + std::to_string(r.buffer->sample_rate) +
                        " Hz, the project at " + std::to_string(project.sample_rate) + " Hz");
                if (r.length == 0)
                    return std::unexpected("clip " + c.id + " resolves to zero length");
                // Comes before the sum below, which could otherwise wrap and pass the bounds
                // check.
                if (r.offset > kU64Max - r.length)
                    return std::unexpected("clip " + c.id + " extent overflows");
                if (r.offset + r.length > r.buffer->frame_count())
                    return std::unexpected("clip " + c.id + " reads past loaded audio (" +
                                           std::to_string(r.offset + r.length) + " > " +
                                           std::to_string(r.buffer->frame_count()) + ")");
                resolved.push_back(std::move(r));
            } else if (!c.muted) {
                std::vector<BakeNote> notes;
                notes.reserve(c.notes.size());
                for (const tc::Note& n : c.notes)
                    notes.push_back(
                        {n.id, n.pitch, n.startTicks, n.lengthTicks, n.velocity.as_f64()});
                // The clip shows the stretch of its notes that starts at source_offset_ticks and
                // lasts length_ticks, placed at start_ticks on the timeline. Events of successive
                // clips are appended to one vector, so they are in order only after the sort
                // below.
                bake_clip_notes(notes, c.start_ticks, c.source_offset_ticks,
                                sat_add(c.source_offset_ticks, c.length_ticks), tick_to_frame, keys,
                                events);
            }
        }
        rt.clips = fade_clips(resolved, declick);
        // Every track gets the full number of lanes, so a slot number is a valid index on any
        // track.
        rt.lanes.resize(session->lane_slot_count);
        for (const auto& [path, slot] : slots)
            if (slot < rt.lanes.size())
                rt.lanes[slot] = store.bake_path(t.id, path, project.tempo, sr);
        auto inst = compile_instrument(t, assets, slots, sr);
        if (!inst) return std::unexpected(inst.error());
        rt.instrument = std::move(*inst);
        std::sort(events.begin(), events.end(), note_event_before);
        // The lane takes over the events, which leaves the vector to be created afresh for the
        // next track.
        rt.notes = NoteLane(std::move(events));
        session->tracks.push_back(std::move(rt));
    }

    // 5. Schedule.
    const auto ids = project.track_ids();
    const auto links = project.sidechain_links();
    auto schedule = project.routing.schedule(ids, links);
    if (!schedule) return std::unexpected(schedule.error().message());
    // 6. Graph.
    auto graph = build_graph(project, *schedule, slots, store, project.tempo, sr, track_capacity);
    if (!graph) return std::unexpected(graph.error());
    session->graph = std::move(*graph);
    // 7. Send lanes and the hand-over tables.
    if (auto s = slots.find("track.send.a.level"); s != slots.end())
        session->send_a_slot = s->second;
    if (auto s = slots.find("track.send.b.level"); s != slots.end())
        session->send_b_slot = s->second;

    // Tracks were pushed in project order, so the positions in this index are also project track
    // positions.
    std::vector<std::uint64_t> track_ids;
    for (const auto& t : session->tracks)
        track_ids.push_back(t.identity);
    session->track_by_identity = sorted_index(track_ids);
    {
        const auto hosts = fx_hosts(project);
        for (const FxHost& h : hosts) {
            const std::string host = h.node.wire_name();
            for (const tc::Fx& fx : *h.chain) {
                // The effect's kind becomes a single character in the hash. An effect that keeps
                // its id but changes kind thus gets another identity and isn't taken for the old
                // one.
                const char kind = static_cast<char>('0' + static_cast<int>(fx.kind));
                session->fx_identity.push_back(
                    hash_parts({"fx", host, fx.id, std::string_view(&kind, 1)}));
            }
        }
        // Brings the table to the graph's effect count, so an effect's index is the same in both;
        // entries without a hashed effect hold 0.
        session->fx_identity.resize(session->graph.fx.size(), 0);
        session->fx_by_identity = sorted_index(session->fx_identity);
    }
    session->edge_identity = edge_identities(project, session->graph);
    session->edge_by_identity = sorted_index(session->edge_identity);
    return session;
}

// The later of the last clip end and the last note event over all tracks, or 0 for an empty
// session. Sound that rings on after the final note-off is not counted.
std::uint64_t session_end_frame(const RtSession& session) noexcept {
    std::uint64_t end = 0;
    for (const RtTrack& t : session.tracks) {
        for (const RtClip& c : t.clips)
            end = std::max(end, sat_add(c.start_frame, c.length));
        if (auto last = t.notes.last_frame()) end = std::max(end, *last);
    }
    return end;
}

// Writes edge levels, node gains and effect settings, then resets every position past those in
// use, so values of a larger project don't linger. Values that are not finite are skipped and
// leave the existing parameter alone.
void sync_graph_params(const tc::Project& project, EngineParams& params) {
    const auto& routing = project.routing;
    // 1-2. Edge levels in the compiled edge order.
    const auto ids = project.track_ids();
    const auto links = project.sidechain_links();
    if (auto schedule = routing.schedule(ids, links)) {
        // order[i] is the index in routing.edges of the edge that the compiled graph holds at
        // position i, so levels must be written through it. If no schedule can be made, the levels
        // of existing edges stay as they were.
        const auto order = edge_order(routing.edges, *schedule);
        for (std::size_t i = 0; i < order.size() && i < kMaxEdges; ++i) {
            const float level = static_cast<float>(routing.edges[order[i]].level.as_f64());
            if (std::isfinite(level)) params.set_edge_level(i, std::clamp(level, 0.0f, 4.0f));
        }
    }
    for (std::size_t i = routing.edges.size(); i < kMaxEdges; ++i)
        params.set_edge_level(i, 0.0f);
    // 3. Node gains.
    for (std::size_t i = 0; i < routing.nodes.size() && i < kMaxNodes; ++i) {
        const float db = static_cast<float>(routing.nodes[i].gain_db.as_f64());
        if (std::isfinite(db)) params.set_node_gain_db(i, std::clamp(db, -96.0f, 24.0f));
    }
    for (std::size_t i = routing.nodes.size(); i < kMaxNodes; ++i)
        params.set_node_gain_db(i, 0.0f);
    // 4. Effect slots.
    std::size_t slot = 0;
    for (const FxHost& h : fx_hosts(project)) {
        for (const tc::Fx& fx : *h.chain) {
            // Leaves only the inner loop, but `slot` no longer changes, so each later host stops
            // here at once too.
            if (slot >= kMaxFxSlots) break;
            const auto kind = static_cast<FxKindId>(static_cast<std::uint8_t>(fx.kind));
            const auto table = fx_param_table(kind);
            // Defaults go in before the stored values, so a parameter the effect does not mention
            // falls back to its default and not to what the slot held before. Parameter 1 of slot
            // 2 lives in cell 2 * kFxCellsPerSlot + 1.
            for (std::size_t j = 0; j < table.size() && j < kFxCellsPerSlot; ++j)
                if (std::isfinite(table[j].def))
                    params.set_fx_param(kFxCellsPerSlot * slot + j, table[j].def);
            params.set_fx_bypass(slot, false);
            for (const auto& [key, value] : fx.params) {
                const float v = static_cast<float>(value.as_f64());
                if (std::isfinite(v)) set_fx_param_by_key(params, kind, slot, key, v);
            }
            ++slot;
        }
    }
    // 5. Everything past the slots in use.
    for (std::size_t c = kFxCellsPerSlot * slot; c < kFxCells; ++c)
        params.set_fx_param(c, 0.0f);
    for (std::size_t s = slot; s < kMaxFxSlots; ++s)
        params.set_fx_bypass(s, false);
}

// ---- live link -------------------------------------------------------------

namespace {

// The project with every parameter-block value of `from` copied in, so that
// what is left to compare is what a compiled session is made of.
void copy_parameters(tc::Project& into, const tc::Project& from) {
    for (std::size_t i = 0; i < into.tracks.size() && i < from.tracks.size(); ++i) {
        tc::Track& a = into.tracks[i];
        const tc::Track& b = from.tracks[i];
        a.gain = b.gain;
        a.pan = b.pan;
        a.sends = b.sends;
        a.mute = b.mute;
        a.solo = b.solo;
        a.eq = b.eq;
    }
    auto copy_chain = [](tc::FxChain& a, const tc::FxChain& b) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            a[i].params = b[i].params;
    };
    for (std::size_t i = 0; i < into.tracks.size() && i < from.tracks.size(); ++i)
        copy_chain(into.tracks[i].fx, from.tracks[i].fx);
    for (std::size_t i = 0; i < into.routing.nodes.size() && i < from.routing.nodes.size(); ++i) {
        into.routing.nodes[i].gain_db = from.routing.nodes[i].gain_db;
        copy_chain(into.routing.nodes[i].fx, from.routing.nodes[i].fx);
    }
    for (std::size_t i = 0; i < into.routing.edges.size() && i < from.routing.edges.size(); ++i)
        into.routing.edges[i].level = from.routing.edges[i].level;
    into.master.gain_db = from.master.gain_db;
    into.master.limiter = from.master.limiter;
    copy_chain(into.master.fx, from.master.fx);
}

float num_f(const tc::Num& n) {
    return static_cast<float>(n.as_f64());
}

}  // namespace

// Puts the old parameter values into a copy of the new project. If that copy equals the old
// project, only parameters differed. Moving a fader gives Parameters; adding an effect leaves the
// chains unequal in length and gives Structure.
ChangeKind classify_change(const tc::Project& before, const tc::Project& after) {
    if (before == after) return ChangeKind::None;
    tc::Project probe = after;
    copy_parameters(probe, before);
    return probe == before ? ChangeKind::Parameters : ChangeKind::Structure;
}

// Writes the complete set of mix values, not just those that changed, so it can follow a fresh
// compile as well as a parameter edit. Track index i is the track's position in the project, the
// same order in which compilation lays tracks out.
void write_mix_params(const tc::Project& project, EngineParams& params) {
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const tc::Track& t = project.tracks[i];
        params.set_track_mute(i, t.mute);
        params.set_track_solo(i, t.solo);
        params.set_track_gain_db(i, num_f(t.gain));
        params.set_track_pan(i, num_f(t.pan));
        for (std::size_t b = 0; b < t.eq.size(); ++b)
            params.set_track_eq(i, b, num_f(t.eq[b].freq_hz), num_f(t.eq[b].gain_db),
                                num_f(t.eq[b].q));
        params.set_track_send(i, Send::A, num_f(t.sends.a));
        params.set_track_send(i, Send::B, num_f(t.sends.b));
    }
    // Solo flags beyond the last track would otherwise stay set after the project has shrunk.
    params.clear_track_solos_from(project.tracks.size());
    sync_graph_params(project, params);
    params.set_master_gain_db(num_f(project.master.gain_db));
    params.set_limiter(project.master.limiter.enabled, num_f(project.master.limiter.ceiling_db),
                       num_f(project.master.limiter.release_ms));
}

}  // namespace velkor::render
