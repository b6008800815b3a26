/*
 * Holds the behaviour of the project model: lookups by id, the sort orders, the frame positions
 * derived from ticks, and the JSON snapshot. Ticks are the source for clip times; rematerialize
 * turns them into frames through the tempo map, and the clip sort and the content end read those
 * frames, so they are right only after it has run. Lookups scan the vectors in order and return
 * pointers or indexes into them, which stop being valid once the vector is sorted or changed in
 * size. The snapshot functions build on the to_json overloads, which nest into one another.
 */
#include "velkor/timeline_core/model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velkor::timeline_core {
namespace {

constexpr std::uint64_t kU64MaxModel = std::numeric_limits<std::uint64_t>::max();

// Adds without wrapping: the maximum plus 1 stays at the maximum. The test subtracts first because
// a + b could itself overflow.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
    return b > kU64MaxModel - a ? kU64MaxModel : a + b;
}

// Returns the first match in vector order, or null. The member pointer selects which text is
// compared, as not all records name their key id. The result points into the vector and lasts only
// until its elements move.
template <class T>
const T* find_by(const std::vector<T>& v, std::string_view id, std::string T::*field) {
    for (const auto& x : v) {
        if (x.*field == id) return &x;
    }
    return nullptr;
}

// Same scan as find_by, but gives the position, for callers that need to erase, insert or reorder.
template <class T>
std::optional<std::size_t> index_by(const std::vector<T>& v, std::string_view id,
                                    std::string T::*field) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i].*field == id) return i;
    }
    return std::nullopt;
}

nlohmann::json num_map(const std::map<std::string, Num>& m) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : m)
        out[k] = v.to_json();
    return out;
}

// Absent text becomes null, so the key is present in the snapshot either way.
nlohmann::json optional_text(const std::optional<std::string>& s) {
    return s ? nlohmann::json(*s) : nlohmann::json();
}

// The clip's float gain as the double that prints as the float's shortest
// decimal form (0.1f is written 0.1, not 0.10000000149011612).
nlohmann::json float_json(float v) {
    // JSON has no spelling for NaN or infinity, so they become null.
    if (!std::isfinite(v)) return nlohmann::json();
    char buf[64];
    // Given no precision, to_chars writes the shortest text that reads back as the same float. It
    // adds no terminator, and strtod needs one.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    *res.ptr = '\0';
    return nlohmann::json(std::strtod(buf, nullptr));
}

}  // namespace

// ---- records -----------------------------------------------------------

void sort_notes(std::vector<Note>& notes) {
    // Start first, then pitch, then id, so notes of a chord have one fixed order whatever order
    // they were added in.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        if (a.startTicks != b.startTicks) return a.startTicks < b.startTicks;
        if (a.pitch != b.pitch) return a.pitch < b.pitch;
        return a.id < b.id;
    });
}

// This const lookup does the work; the overload below only removes the const again.
const DeviceZone* Device::zone(std::string_view zone_id) const {
    return find_by(zones, zone_id, &DeviceZone::id);
}
DeviceZone* Device::zone(std::string_view zone_id) {
    // as_const selects the const overload; without it the function would call itself. Removing
    // const is allowed here because the device itself is not const. The other lookup pairs below
    // work the same way.
    return const_cast<DeviceZone*>(std::as_const(*this).zone(zone_id));
}
std::optional<std::size_t> Device::zone_index(std::string_view zone_id) const {
    return index_by(zones, zone_id, &DeviceZone::id);
}

void Device::sort_zones() {
    std::stable_sort(zones.begin(), zones.end(), [](const DeviceZone& a, const DeviceZone& b) {
        // Zones are compared by the whole part of lo_pitch: 60.2 and 60.9 both count as 60, so
        // their ids decide the order.
        auto ka = a.lo_pitch.floor_i64_saturating();
        auto kb = b.lo_pitch.floor_i64_saturating();
        if (ka != kb) return ka < kb;
        return a.id < b.id;
    });
}

Clip Clip::new_catalog(std::string id, std::string source_id, std::uint64_t start_ticks,
                       std::uint64_t length_ticks, std::uint64_t source_offset_ticks) {
    Clip c;
    // Must come before the move on the next line, which leaves id without its text. A new clip is
    // thus named after its id.
    c.name = id;
    c.id = std::move(id);
    c.source_id = std::move(source_id);
    c.start_ticks = start_ticks;
    c.length_ticks = length_ticks;
    c.source_offset_ticks = source_offset_ticks;
    c.kind = ClipKind::Audio;
    return c;
}

Clip Clip::new_midi(std::string id, std::uint64_t start_ticks, std::uint64_t length_ticks) {
    // A MIDI clip plays notes, not a source, so its source id is empty and its source offset 0.
    // The kind has to be set afterwards, because new_catalog sets Audio.
    Clip c = new_catalog(std::move(id), std::string(), start_ticks, length_ticks, 0);
    c.kind = ClipKind::Midi;
    return c;
}

// Recomputes the frame fields from the tick fields, which are left alone. It has to run again
// after a change to the ticks, the tempo map or the sample rate, and the clips need sorting
// afterwards because start_frame may have moved.
void Clip::rematerialize(const TempoMap& tempo, std::uint32_t sample_rate) {
    auto t2f = [&](std::uint64_t t) { return tempo.tick_to_frame(t, sample_rate); };
    start_frame = t2f(start_ticks);
    // The end is converted as a position and the length taken as the difference. A clip that ends
    // on the tick where the next one starts thus shares its boundary frame, with no gap from
    // rounding the length alone.
    const std::uint64_t end = t2f(sat_add(start_ticks, length_ticks));
    len_frames = end > start_frame ? end - start_frame : 0;
    // A clip keeps at least one frame, even when its length is zero or shorter than a frame.
    if (len_frames == 0) len_frames = 1;
    offset_frames = t2f(source_offset_ticks);
    fade_in_frames = t2f(fade_in.length_ticks);
    fade_out_frames = t2f(fade_out.length_ticks);
    // Follows the curve of the fade-out alone; each curve other than Linear becomes EqualPower.
    fade_shape = fade_out.curve == FadeCurve::Linear ? FadeShape::Linear : FadeShape::EqualPower;
}

const Note* Clip::note(std::string_view note_id) const {
    return find_by(notes, note_id, &Note::id);
}
Note* Clip::note(std::string_view note_id) {
    return const_cast<Note*>(std::as_const(*this).note(note_id));
}
std::optional<std::size_t> Clip::note_index(std::string_view note_id) const {
    return index_by(notes, note_id, &Note::id);
}

Track Track::create(std::string id, std::string name) {
    Track t;
    t.id = std::move(id);
    t.name = std::move(name);
    return t;
}

std::optional<std::size_t> Track::device_index(std::string_view device_id) const {
    return index_by(devices, device_id, &Device::id);
}

// Sorts by frame, not by tick, so rematerialize must have run for these clips. Equal starts are
// ordered by id.
void Track::sort_clips(std::vector<Clip>& clips) {
    std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) {
        if (a.start_frame != b.start_frame) return a.start_frame < b.start_frame;
        return a.id < b.id;
    });
}

// ---- project -----------------------------------------------------------

Project Project::create(std::uint32_t sample_rate, TempoMap tempo) {
    Project p;
    p.sample_rate = sample_rate;
    // A map without segments has no first tempo to read, so 120 is used.
    if (tempo.segments().empty()) {
        p.bpm_wire = Num::from_u64(120);
    } else {
        const Bpm& b = tempo.segments().front().bpm;
        // Integer division drops the fraction: a first tempo of 241/2, or 120.5, is stored as 120.
        // The exact value stays in the tempo map, which is moved only after this read.
        p.bpm_wire = Num::from_u64(b.num() / b.den());  // den is never 0
    }
    p.tempo = std::move(tempo);
    return p;
}

const Track* Project::track(std::string_view track_id) const {
    return find_by(tracks, track_id, &Track::id);
}
Track* Project::track(std::string_view track_id) {
    return const_cast<Track*>(std::as_const(*this).track(track_id));
}
std::optional<std::size_t> Project::track_index(std::string_view track_id) const {
    return index_by(tracks, track_id, &Track::id);
}

// Gives the track index and the clip index inside that track. Tracks are searched in order and the
// first match wins, so clip ids are expected to be unique across the project and not just within a
// track.
std::optional<std::pair<std::size_t, std::size_t>> Project::find_clip(
    std::string_view clip_id) const {
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (auto c = index_by(tracks[t].clips, clip_id, &Clip::id)) return std::pair{t, *c};
    }
    return std::nullopt;
}

const Clip* Project::clip(std::string_view clip_id) const {
    auto pos = find_clip(clip_id);
    // The pair indexes straight into the vectors it was just found in. The pointer is lost when a
    // clip is added or removed or the clips are sorted.
    return pos ? &tracks[pos->first].clips[pos->second] : nullptr;
}
Clip* Project::clip(std::string_view clip_id) {
    return const_cast<Clip*>(std::as_const(*this).clip(clip_id));
}
bool Project::clip_id_exists(std::string_view clip_id) const {
    return find_clip(clip_id).has_value();
}

const TakeRecord* Project::take(std::string_view take_id) const {
    return find_by(takes, take_id, &TakeRecord::take_id);
}
TakeRecord* Project::take_mut(std::string_view take_id) {
    // Needs no as_const, because the const lookup has a different name.
    return const_cast<TakeRecord*>(take(take_id));
}

const Marker* Project::marker(std::string_view marker_id) const {
    return find_by(markers, marker_id, &Marker::id);
}
Marker* Project::marker(std::string_view marker_id) {
    return const_cast<Marker*>(std::as_const(*this).marker(marker_id));
}
const Section* Project::section(std::string_view section_id) const {
    return find_by(sections, section_id, &Section::id);
}
Section* Project::section(std::string_view section_id) {
    return const_cast<Section*>(std::as_const(*this).section(section_id));
}

// The order of the ids counts: a crossfade stored for clips a and b is not found when asked for as
// b and a.
const Crossfade* Project::crossfade(std::string_view clip_id_a, std::string_view clip_id_b) const {
    for (const auto& x : crossfades) {
        if (x.clip_id_a == clip_id_a && x.clip_id_b == clip_id_b) return &x;
    }
    return nullptr;
}
Crossfade* Project::crossfade(std::string_view clip_id_a, std::string_view clip_id_b) {
    return const_cast<Crossfade*>(std::as_const(*this).crossfade(clip_id_a, clip_id_b));
}

const Source* Project::source(std::string_view source_id) const {
    return find_by(sources, source_id, &Source::id);
}

// Needed after a change to the tempo map or the sample rate, since both shift the frames of clips
// whose ticks did not change.
void Project::rematerialize_all() {
    for (auto& t : tracks) {
        for (auto& c : t.clips)
            c.rematerialize(tempo, sample_rate);
        // Sorted only once all clips of the track have new frames; sorting inside the loop would
        // compare new positions with old ones and move clips under the iteration.
        Track::sort_clips(t.clips);
    }
}

// Works on ticks, so unlike the clips these lists keep their order when the tempo changes. Ties go
// by id.
void Project::sort_sections_markers() {
    std::stable_sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) {
        if (a.start_ticks != b.start_ticks) return a.start_ticks < b.start_ticks;
        return a.id < b.id;
    });
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) {
        if (a.position_ticks != b.position_ticks) return a.position_ticks < b.position_ticks;
        return a.id < b.id;
    });
}

// Returns nullopt when there are no clips, which is different from an end at frame 0. Muted and
// offline clips count as well.
std::optional<std::uint64_t> Project::content_end_frame() const {
    std::optional<std::uint64_t> end;
    for (const auto& t : tracks) {
        for (const auto& c : t.clips) {
            // The clip that starts last need not end last: one at 0 with 500 frames ends at 500,
            // after one at 100 with 50 frames, so each clip is looked at.
            auto e = sat_add(c.start_frame, c.len_frames);
            if (!end || e > *end) end = e;
        }
    }
    return end;
}

// Lists a pair for each effect with a sidechain: first the node it refers to, then the node that
// carries the effect. Tracks come first, then routing nodes, then the master. Two effects with the
// same pair give two entries.
std::vector<SidechainLink> Project::sidechain_links() const {
    std::vector<SidechainLink> out;
    for (const auto& t : tracks) {
        for (const auto& fx : t.fx) {
            if (fx.sidechain) out.push_back({*fx.sidechain, NodeRef::track(t.id)});
        }
    }
    for (const auto& n : routing.nodes) {
        for (const auto& fx : n.fx) {
            if (fx.sidechain) out.push_back({*fx.sidechain, NodeRef::bus(n.id)});
        }
    }
    for (const auto& fx : master.fx) {
        if (fx.sidechain) out.push_back({*fx.sidechain, NodeRef::master()});
    }
    return out;
}

std::vector<std::string> Project::track_ids() const {
    std::vector<std::string> out;
    out.reserve(tracks.size());
    for (const auto& t : tracks)
        out.push_back(t.id);
    return out;
}

// The same ids as track_ids, as a set for membership tests; the order of the tracks is not kept.
TrackIdSet Project::track_id_set() const {
    TrackIdSet out;
    for (const auto& t : tracks)
        out.insert(t.id);
    return out;
}

// ---- snapshot JSON -----------------------------------------------------
// Objects are std::map-backed, so members come out in byte order of key.

void to_json(nlohmann::json& j, const EqBand& v) {
    // nlohmann reads a braced list as an object when each element is a pair that starts with a
    // string. The overloads here are found by argument type, which is what lets members such as
    // v.limiter be assigned directly.
    j = {{"freq_hz", v.freq_hz.to_json()}, {"gain_db", v.gain_db.to_json()}, {"q", v.q.to_json()}};
}

void to_json(nlohmann::json& j, const Sends& v) {
    j = {{"a", v.a.to_json()}, {"b", v.b.to_json()}};
}

void to_json(nlohmann::json& j, const Limiter& v) {
    j = {{"enabled", v.enabled},
         {"ceiling_db", v.ceiling_db.to_json()},
         {"release_ms", v.release_ms.to_json()}};
}

void to_json(nlohmann::json& j, const MasterBus& v) {
    j = nlohmann::json::object();
    j["gain_db"] = v.gain_db.to_json();
    j["limiter"] = v.limiter;
    // An empty list leaves the key out, so a master without effects has no "fx" member. Readers of
    // a snapshot must treat a missing key as empty.
    if (!v.fx.empty()) j["fx"] = v.fx;
    j["extra"] = v.extra;
}

void to_json(nlohmann::json& j, const TimeSig& v) {
    j = {{"numerator", v.numerator}, {"denominator", v.denominator}};
}

void to_json(nlohmann::json& j, const FadeSpec& v) {
    j = {{"length_ticks", v.length_ticks}, {"curve", vocab_name(v.curve)}};
}

void to_json(nlohmann::json& j, const Warp& v) {
    j = {{"mode", vocab_name(v.mode)}, {"stretch_ratio", v.stretch_ratio.to_json()}};
}

void to_json(nlohmann::json& j, const Source& v) {
    j = {{"id", v.id}, {"path", v.path}, {"len_frames", v.len_frames}};
}

void to_json(nlohmann::json& j, const Marker& v) {
    j = nlohmann::json::object();
    j["id"] = v.id;
    j["position_ticks"] = v.position_ticks;
    j["label"] = v.label;
    j["color"] = optional_text(v.color);
    // Written even when empty, unlike the extra of notes, zones and devices further down.
    j["extra"] = v.extra;
}

void to_json(nlohmann::json& j, const Section& v) {
    j = nlohmann::json::object();
    j["id"] = v.id;
    j["name"] = v.name;
    j["start_ticks"] = v.start_ticks;
    j["color"] = optional_text(v.color);
    j["extra"] = v.extra;
}

void to_json(nlohmann::json& j, const Crossfade& v) {
    j = {{"clip_id_a", v.clip_id_a},
         {"clip_id_b", v.clip_id_b},
         {"length_ticks", v.length_ticks},
         {"curve", vocab_name(v.curve)}};
}

void to_json(nlohmann::json& j, const Note& v) {
    j = nlohmann::json::object();
    j["id"] = v.id;
    j["startTicks"] = v.startTicks;
    j["lengthTicks"] = v.lengthTicks;
    j["pitch"] = v.pitch;
    j["velocity"] = v.velocity.to_json();
    // Left out when empty, which keeps the entry short in clips with many notes.
    if (!v.extra.empty()) j["extra"] = v.extra;
}

void to_json(nlohmann::json& j, const DeviceZone& v) {
    j = nlohmann::json::object();
    j["id"] = v.id;
    j["source_id"] = v.source_id;
    j["root_pitch"] = v.root_pitch.to_json();
    j["lo_pitch"] = v.lo_pitch.to_json();
    j["hi_pitch"] = v.hi_pitch.to_json();
    j["gain"] = v.gain.to_json();
    j["pan"] = v.pan.to_json();
    if (!v.extra.empty()) j["extra"] = v.extra;
}

void to_json(nlohmann::json& j, const Device& v) {
    j = nlohmann::json::object();
    j["id"] = v.id;
    j["kind"] = vocab_name(v.kind);
    // Params, zones and extra appear only when they hold something, so a plain device is just its
    // id and kind.
    if (!v.params.empty()) j["params"] = num_map(v.params);
    if (!v.zones.empty()) j["zones"] = v.zones;
    if (!v.extra.empty()) j["extra"] = v.extra;
}

void to_json(nlohmann::json& j, const Clip& v) {
    j = nlohmann::json::object();
    j["id"] = v.id;
    j["source_id"] = v.source_id;
    // The snapshot carries both the derived frame fields and the tick fields they come from. The
    // frames are written as they stand and not recomputed, so rematerialize has to run before the
    // snapshot.
    j["start_frame"] = v.start_frame;
    j["offset_frames"] = v.offset_frames;
    j["len_frames"] = v.len_frames;
    // gain_db is a plain float and needs float_json to print short; gain below is a Num, which has
    // its own conversion.
    j["gain_db"] = float_json(v.gain_db);
    j["fade_in_frames"] = v.fade_in_frames;
    j["fade_out_frames"] = v.fade_out_frames;
    j["fade_shape"] = vocab_name(v.fade_shape);
    j["start_ticks"] = v.start_ticks;
    j["length_ticks"] = v.length_ticks;
    j["source_offset_ticks"] = v.source_offset_ticks;
    j["name"] = v.name;
    j["muted"] = v.muted;
    j["gain"] = v.gain.to_json();
    j["fade_in"] = v.fade_in;
    j["fade_out"] = v.fade_out;
    j["warp"] = v.warp;
    j["phase_anchor_ticks"] = v.phase_anchor_ticks;
    j["offline"] = v.offline;
    // Written only for clips that are not Audio, so a missing kind means audio.
    if (v.kind != ClipKind::Audio) j["kind"] = vocab_name(v.kind);
    if (!v.notes.empty()) j["notes"] = v.notes;
    j["extra"] = v.extra;
}

void to_json(nlohmann::json& j, const Track& v) {
    j = nlohmann::json::object();
    j["id"] = v.id;
    j["name"] = v.name;
    j["mute"] = v.mute;
    j["clips"] = v.clips;
    j["color"] = v.color;
    j["height_px"] = v.height_px;
    j["solo"] = v.solo;
    j["armed"] = v.armed;
    j["inputChannel"] = v.inputChannel;
    j["gain"] = v.gain.to_json();
    j["pan"] = v.pan.to_json();
    j["sends"] = v.sends;
    j["eq"] = v.eq;
    j["automation"] = v.automation;
    // As with the clip fields above, devices and fx appear only when present, while clips, sends,
    // eq and automation are written every time.
    if (!v.devices.empty()) j["devices"] = v.devices;
    if (!v.fx.empty()) j["fx"] = v.fx;
    j["extra"] = v.extra;
}

void to_json(nlohmann::json& j, const TakeRecord& v) {
    j = nlohmann::json::object();
    j["take_id"] = v.take_id;
    j["request_id"] = v.request_id;
    j["source_command"] = v.source_command;
    j["asset_hashes"] = v.asset_hashes;
    j["engine_identity"] = v.engine_identity;
    j["status"] = vocab_name(v.status);
    // Both optional texts are written as null when unset, so these keys can be relied on.
    j["promoted_into"] = optional_text(v.promoted_into);
    j["prior_asset"] = optional_text(v.prior_asset);
}

namespace {

// Every member of a project; its tracks only when asked, else an empty list
// in their place.
void project_members(nlohmann::json& j, const Project& v, bool with_tracks) {
    j = nlohmann::json::object();
    j["sample_rate"] = v.sample_rate;
    j["tempo"] = v.tempo.to_json();
    j["sources"] = v.sources;
    // Without tracks the key stays, with an empty array as its value, so the shape of the snapshot
    // is the same in both cases and the cost of converting every clip and note is avoided.
    j["tracks"] = with_tracks ? nlohmann::json(v.tracks) : nlohmann::json::array();
    j["bpm_wire"] = v.bpm_wire.to_json();
    j["project_id"] = v.project_id;
    j["name"] = v.name;
    j["key"] = v.key;
    j["time_sig"] = v.time_sig;
    j["sections"] = v.sections;
    j["markers"] = v.markers;
    j["master"] = v.master;
    j["crossfades"] = v.crossfades;
    j["takes"] = v.takes;
    // The one member here that may be missing: it is left out when there is no routing.
    if (!v.routing.empty()) j["routing"] = v.routing;
    j["phase_anchor_ticks"] = v.phase_anchor_ticks;
    j["extra"] = v.extra;
}

}  // namespace

void to_json(nlohmann::json& j, const Project& v) {
    project_members(j, v, true);
}

nlohmann::json project_snapshot(const Project& project) {
    nlohmann::json j;
    to_json(j, project);
    return j;
}

// An empty "tracks" list in this result does not mean that the project has no tracks.
nlohmann::json project_snapshot_without_tracks(const Project& project) {
    nlohmann::json j;
    project_members(j, project, false);
    return j;
}

}  // namespace velkor::timeline_core
