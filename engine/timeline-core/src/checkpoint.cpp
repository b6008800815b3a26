// The checkpoint document: root, journal block, sections, markers, tracks,
// clips, notes, fades and warp. Nested mixer and engine records are in
// checkpoint_records.cpp.

#include <algorithm>
#include <utility>
#include <vector>

#include "checkpoint_read.hpp"

namespace velkor::timeline_core {
namespace cd = checkpoint_detail;
using json = nlohmann::json;

namespace {

constexpr std::uint64_t kPpq = 960;

CommandError io_error(std::string text) {
    return CommandError(CommandErrorKind::Io, std::move(text));
}

// ---- sections and markers --------------------------------------------------

json section_val(const Section& s) {
    json o = json::object();
    o["sectionId"] = s.id;
    o["name"] = s.name;
    o["startTicks"] = s.start_ticks;
    if (s.color) o["color"] = *s.color;
    return with_extra(std::move(o), s.extra);
}

// Cannot fail: a missing or mistyped member takes its default. Rejecting entries that are not
// objects is the caller's job, done in from_project_json before the call.
Section parse_section(const json& v) {
    Section s;
    s.id = cd::read_str(v, "sectionId").value_or("");
    s.name = cd::read_str(v, "name").value_or("");
    s.start_ticks = cd::read_u64(v, "startTicks").value_or(0);
    s.color = cd::read_str(v, "color");
    // This list has to name the members section_val writes. A name left out here would be stored
    // in extra as well as in its field; a name listed but not read would vanish on the next save.
    s.extra = extra_of(v, {"sectionId", "name", "startTicks", "color"});
    return s;
}

json marker_val(const Marker& m) {
    json o = json::object();
    o["markerId"] = m.id;
    o["positionTicks"] = m.position_ticks;
    o["label"] = m.label;
    if (m.color) o["color"] = *m.color;
    return with_extra(std::move(o), m.extra);
}

Marker parse_marker(const json& v) {
    Marker m;
    m.id = cd::read_str(v, "markerId").value_or("");
    m.position_ticks = cd::read_u64(v, "positionTicks").value_or(0);
    m.label = cd::read_str(v, "label").value_or("");
    m.color = cd::read_str(v, "color");
    m.extra = extra_of(v, {"markerId", "positionTicks", "label", "color"});
    return m;
}

// ---- clips -----------------------------------------------------------------

bool fade_written(const FadeSpec& f) {
    // A zero-length fade is still written when its curve is not Linear, so the chosen curve
    // survives a save.
    return f.length_ticks != 0 || f.curve != FadeCurve::Linear;
}

// The track id comes from the caller because a clip is nested in its track in memory but written
// to a flat list. Members at their default are left out, so the defaults tested here have to match
// the fallbacks in parse_clip.
json clip_val(const Clip& c, const std::string& track_id) {
    json o = json::object();
    o["clipId"] = c.id;
    o["trackId"] = track_id;
    // parse_clip falls back to the id when there is no name, so a name equal to the id need not be
    // stored.
    if (c.name != c.id) o["name"] = c.name;
    // Only MIDI clips carry a kind; audio clips carry assetHash instead, and an absent kind reads
    // back as Audio.
    if (c.kind == ClipKind::Midi) {
        o["kind"] = "midi";
    } else {
        o["assetHash"] = c.source_id;
    }
    o["startTicks"] = c.start_ticks;
    o["lengthTicks"] = c.length_ticks;
    if (c.source_offset_ticks != 0) o["sourceOffsetTicks"] = c.source_offset_ticks;
    if (!c.gain.is_integer_zero()) o["gainDb"] = c.gain.to_json();
    if (c.muted) o["muted"] = true;
    if (fade_written(c.fade_in)) o["fadeIn"] = fade_val(c.fade_in);
    if (fade_written(c.fade_out)) o["fadeOut"] = fade_val(c.fade_out);
    // The unwritten case is Ratio mode at 1. Conform writes its mode alone and parse_warp fills in
    // a ratio of 1; Ratio at 2 writes both members.
    if (c.warp.mode == WarpMode::Conform || !(c.warp.stretch_ratio == Num::from_u64(1))) {
        json w = json::object();
        w["mode"] = vocab_name(c.warp.mode);
        if (c.warp.mode == WarpMode::Ratio) w["stretchRatio"] = c.warp.stretch_ratio.to_json();
        o["warp"] = std::move(w);
    }
    if (c.phase_anchor_ticks != 0) o["phaseAnchorTicks"] = c.phase_anchor_ticks;
    if (c.offline) o["offline"] = true;
    if (!c.notes.empty()) {
        json notes = json::array();
        for (const auto& n : c.notes)
            notes.push_back(note_val(n));
        o["notes"] = std::move(notes);
    }
    return with_extra(std::move(o), c.extra);
}

// An absent fade and a fade without a shape differ: the first gives FadeSpec{} in parse_clip, the
// second goes through read_curve and becomes EqualPower.
std::optional<FadeSpec> read_fade_member(const json& clip, std::string_view key) {
    const json* f = cd::member(clip, key);
    if (f == nullptr) return std::nullopt;
    return parse_fade(*f);
}

Warp parse_warp(const json* value) {
    Warp w;
    if (value == nullptr || !value->is_object()) return w;
    // A mode other than "conform", a missing one included, reads as Ratio, and the ratio is read
    // in both modes.
    w.mode = cd::read_str(*value, "mode") == "conform" ? WarpMode::Conform : WarpMode::Ratio;
    w.stretch_ratio = cd::read_num(*value, "stretchRatio").value_or(Num::from_u64(1));
    return w;
}

Clip parse_clip(const json& v) {
    Clip c;
    c.id = cd::read_str(v, "clipId").value_or("");
    c.name = cd::read_str(v, "name").value_or(c.id);
    c.kind = cd::read_str(v, "kind") == "midi" ? ClipKind::Midi : ClipKind::Audio;
    c.source_id = cd::read_str(v, "assetHash").value_or("");
    c.start_ticks = cd::read_u64(v, "startTicks").value_or(0);
    // A missing length becomes 1 tick; a 0 that the file does give is kept as 0.
    c.length_ticks = cd::read_u64(v, "lengthTicks").value_or(1);
    c.source_offset_ticks = cd::read_u64(v, "sourceOffsetTicks").value_or(0);
    c.gain = cd::read_num(v, "gainDb").value_or(Num());
    // gain is what clip_val writes, and gain_db is a float derived from it, so code that changes
    // gain must update gain_db too.
    c.gain_db = static_cast<float>(c.gain.as_f64());
    c.muted = cd::read_bool(v, "muted").value_or(false);
    c.fade_in = read_fade_member(v, "fadeIn").value_or(FadeSpec{});
    c.fade_out = read_fade_member(v, "fadeOut").value_or(FadeSpec{});
    c.warp = parse_warp(cd::member(v, "warp"));
    c.phase_anchor_ticks = cd::read_u64(v, "phaseAnchorTicks").value_or(0);
    c.offline = cd::read_bool(v, "offline").value_or(false);
    if (const json* notes = cd::member(v, "notes"); notes != nullptr && notes->is_array()) {
        c.notes.reserve(notes->size());
        for (const auto& e : *notes)
            c.notes.push_back(parse_note(e));
        sort_notes(c.notes);
    }
    // trackId is listed although it is not read here, since clip_val writes it from the owning
    // track; left out, it would linger in extra.
    c.extra = extra_of(v, {"clipId", "trackId", "name", "assetHash", "startTicks", "lengthTicks",
                           "sourceOffsetTicks", "gainDb", "muted", "fadeIn", "fadeOut", "warp",
                           "phaseAnchorTicks", "offline", "kind", "notes"});
    return c;
}

// ---- tracks ----------------------------------------------------------------

json track_val(const Track& t, std::size_t index) {
    json o = json::object();
    o["trackId"] = t.id;
    o["name"] = t.name;
    // The position in the project's track list, not a stored field; parse_track does not read it,
    // and from_project_json uses it to restore the order.
    o["index"] = static_cast<std::uint64_t>(index);
    // For this colour and the height below, parse_track keeps what Track::create set when the
    // member is absent. These literals therefore have to agree with Track::create, or a track at
    // the skipped value would come back changed.
    if (t.color != "#FFFFFF") o["color"] = t.color;
    if (t.height_px != 90) o["heightPx"] = t.height_px;
    if (t.mute) o["muted"] = true;
    if (t.solo) o["soloed"] = true;
    if (t.armed) o["armed"] = true;
    if (t.inputChannel != 0) o["inputChannel"] = t.inputChannel;
    if (!t.gain.is_integer_zero()) o["gainDb"] = t.gain.to_json();
    if (!t.pan.is_integer_zero()) o["pan"] = t.pan.to_json();
    json sends = json::object();
    if (!t.sends.a.is_integer_zero()) sends["a"] = t.sends.a.to_json();
    if (!t.sends.b.is_integer_zero()) sends["b"] = t.sends.b.to_json();
    if (!sends.empty()) o["sends"] = std::move(sends);
    if (auto a = cd::automation_val(t.automation)) o["automation"] = std::move(*a);
    if (auto eq = cd::eq_val(t.eq)) o["eq"] = std::move(*eq);
    if (!t.devices.empty()) {
        json devices = json::array();
        for (const auto& d : t.devices)
            devices.push_back(cd::device_val(d));
        o["devices"] = std::move(devices);
    }
    if (!t.fx.empty()) o["fx"] = cd::fx_chain_val(t.fx);
    return with_extra(std::move(o), t.extra);
}

Track parse_track(const json& v) {
    Track t = Track::create(cd::read_str(v, "trackId").value_or(""),
                            cd::read_str(v, "name").value_or(""));
    if (auto s = cd::read_str(v, "color")) t.color = std::move(*s);
    if (auto h = cd::read_u32(v, "heightPx")) t.height_px = *h;
    t.mute = cd::read_bool(v, "muted").value_or(false);
    t.solo = cd::read_bool(v, "soloed").value_or(false);
    t.armed = cd::read_bool(v, "armed").value_or(false);
    t.inputChannel = cd::read_u32(v, "inputChannel").value_or(0);
    t.gain = cd::read_num(v, "gainDb").value_or(Num());
    t.pan = cd::read_num(v, "pan").value_or(Num());
    if (const json* sends = cd::member(v, "sends"); sends != nullptr && sends->is_object()) {
        t.sends.a = cd::read_num(*sends, "a").value_or(Num());
        t.sends.b = cd::read_num(*sends, "b").value_or(Num());
    }
    cd::read_automation(v, t.automation);
    cd::read_eq(v, t.eq);
    if (const json* devices = cd::member(v, "devices"); devices != nullptr && devices->is_array()) {
        for (const auto& e : *devices) {
            if (auto d = parse_device(e)) t.devices.push_back(std::move(*d));
        }
    }
    t.fx = cd::read_fx_chain(cd::member(v, "fx"));
    // "index" is used by from_project_json, and "engineEq" is read by read_eq in place of a
    // missing "eq". Listing them keeps them out of extra, so a track read from "engineEq" is saved
    // under "eq" only.
    t.extra = extra_of(v, {"trackId", "name", "index", "color", "heightPx", "muted", "soloed",
                           "armed", "inputChannel", "gainDb", "pan", "sends", "automation", "eq",
                           "engineEq", "devices", "fx"});
    return t;
}

// The elements of an optional array member; absent or not an array is empty.
const json::array_t* array_member(const json& root, std::string_view key) {
    const json* v = cd::member(root, key);
    if (v == nullptr || !v->is_array()) return nullptr;
    return &v->get_ref<const json::array_t&>();
}

}  // namespace

// ---- shared helpers --------------------------------------------------------

json with_extra(json object, const Extra& extra) {
    for (const auto& [k, v] : extra) {
        // The object's own members win over a stored key of the same name, which keeps a stale
        // extra from overwriting a field.
        if (!object.contains(k)) object[k] = v;
    }
    return object;
}

// Copies the members whose names are not in known; together with with_extra it carries members
// this code does not understand through a load and save. A value that is not an object gives an
// empty result.
Extra extra_of(const json& object, std::initializer_list<std::string_view> known) {
    Extra out;
    if (!object.is_object()) return out;
    for (const auto& [k, v] : object.items()) {
        if (std::find(known.begin(), known.end(), std::string_view(k)) == known.end())
            out.emplace(k, v);
    }
    return out;
}

FadeSpec parse_fade(const json& value) {
    FadeSpec f;
    f.length_ticks = cd::read_u64(value, "lengthTicks").value_or(0);
    f.curve = cd::read_curve(value, "shape");
    return f;
}

json fade_val(const FadeSpec& fade) {
    return {{"lengthTicks", fade.length_ticks}, {"shape", vocab_name(fade.curve)}};
}

Note parse_note(const json& value) {
    Note n;
    n.id = cd::read_str(value, "noteId").value_or("");
    n.startTicks = cd::read_u64(value, "startTicks").value_or(0);
    n.lengthTicks = cd::read_u64(value, "lengthTicks").value_or(1);
    // The cap comes before the cast: 300 becomes 127, whereas casting first would wrap it to 44. A
    // negative or fractional pitch reads as absent and becomes 60.
    n.pitch = static_cast<std::uint8_t>(
        std::min<std::uint64_t>(cd::read_u64(value, "pitch").value_or(60), 127));
    n.velocity = cd::read_num(value, "velocity").value_or(Num::from_u64(100));
    n.extra = extra_of(value, {"noteId", "startTicks", "lengthTicks", "pitch", "velocity"});
    return n;
}

json note_val(const Note& note) {
    json o = json::object();
    o["noteId"] = note.id;
    o["startTicks"] = note.startTicks;
    o["lengthTicks"] = note.lengthTicks;
    o["pitch"] = note.pitch;
    o["velocity"] = note.velocity.to_json();
    return with_extra(std::move(o), note.extra);
}

std::uint32_t read_sample_rate_hz(const json& value) {
    const auto rate = cd::read_u64(value, "sampleRateHz");
    // Out of range means the default, not the nearest limit. Testing before the cast also stops a
    // value above 32 bits from wrapping into range.
    if (!rate || *rate < kMinSampleRateHz || *rate > kMaxSampleRateHz) return kDefaultSampleRateHz;
    return static_cast<std::uint32_t>(*rate);
}

std::expected<std::string, CommandError> checkpoint_text(const json& value) {
    try {
        // Indents by two spaces. dump throws on a string that is not valid UTF-8, and the catch
        // turns that into an Io error.
        return value.dump(2);
    } catch (const json::exception& e) {
        return std::unexpected(io_error(e.what()));
    }
}

// ---- document --------------------------------------------------------------

json to_project_json(const Project& p, const CheckpointJournal& journal) {
    // Several members are added only when they differ from their default, whereas tracks, clips
    // and journal are present even when empty.
    json root = json::object();
    root["formatVersion"] = kCheckpointFormatVersion;
    root["projectId"] = p.project_id;
    root["name"] = p.name;
    // Writes bpm_wire, the number from_project_json stored as read, and not the Bpm value derived
    // from it.
    root["tempo"] = {{"bpm", p.bpm_wire.to_json()}};
    root["timeSig"] = {{"numerator", p.time_sig.numerator},
                       {"denominator", p.time_sig.denominator}};
    if (!p.key.empty()) root["key"] = p.key;
    root["sampleRateHz"] = p.sample_rate;
    root["ppq"] = kPpq;
    if (!p.sections.empty()) {
        json a = json::array();
        for (const auto& s : p.sections)
            a.push_back(section_val(s));
        root["sections"] = std::move(a);
    }
    if (!p.markers.empty()) {
        json a = json::array();
        for (const auto& m : p.markers)
            a.push_back(marker_val(m));
        root["markers"] = std::move(a);
    }
    // Two flat lists from one nested walk: clips end up grouped by track and name their track by
    // id, in the order they have inside it.
    json tracks = json::array();
    json clips = json::array();
    for (std::size_t i = 0; i < p.tracks.size(); ++i) {
        const Track& t = p.tracks[i];
        tracks.push_back(track_val(t, i));
        for (const auto& c : t.clips)
            clips.push_back(clip_val(c, t.id));
    }
    root["tracks"] = std::move(tracks);
    root["clips"] = std::move(clips);
    if (auto m = cd::master_bus_val(p.master)) root["masterBus"] = std::move(*m);
    if (!p.crossfades.empty()) {
        json a = json::array();
        for (const auto& x : p.crossfades)
            a.push_back(crossfade_val(x));
        root["engineCrossfades"] = std::move(a);
    }
    if (!p.takes.empty()) {
        json a = json::array();
        for (const auto& t : p.takes)
            a.push_back(take_val(t));
        root["engineTakes"] = std::move(a);
    }
    if (auto r = cd::routing_val(p.routing)) root["engineRouting"] = std::move(*r);
    if (p.phase_anchor_ticks != 0) root["phaseAnchorTicks"] = p.phase_anchor_ticks;
    // The journal state comes from the caller, not the project. tipId is written as null when
    // there is no tip, so the key is present either way.
    root["journal"] = {{"entryCount", journal.entry_count},
                       {"tipId", journal.tip_id ? json(*journal.tip_id) : json()},
                       {"tipHash", journal.tip_hash},
                       {"genesisHash", std::string(kGenesisHash)}};
    return with_extra(std::move(root), p.extra);
}

// Refuses a root, section, marker, track or clip that is not an object, a tempo that Bpm rejects
// and a clip whose track is unknown. A mistyped member takes a default instead.
std::expected<Project, CommandError> from_project_json(const json& value) {
    if (!value.is_object()) return std::unexpected(io_error("project.json is not an object"));

    const std::uint32_t sample_rate = read_sample_rate_hz(value);
    // 120 stands in when tempo or bpm is missing or not a number; a number that Bpm rejects is an
    // error instead.
    Num bpm_wire = Num::from_u64(120);
    if (const json* tempo = cd::member(value, "tempo"); tempo != nullptr && tempo->is_object()) {
        if (auto n = cd::read_num(*tempo, "bpm")) bpm_wire = *n;
    }
    auto bpm = Bpm::from_json_number(bpm_wire);
    if (!bpm) return std::unexpected(std::move(bpm.error()));
    Project p = Project::create(sample_rate, TempoMap::single(*bpm));
    p.bpm_wire = bpm_wire;

    if (auto s = cd::read_str(value, "projectId")) p.project_id = std::move(*s);
    if (auto s = cd::read_str(value, "name")) p.name = std::move(*s);
    p.key = cd::read_str(value, "key").value_or("");
    if (const json* ts = cd::member(value, "timeSig"); ts != nullptr && ts->is_object()) {
        p.time_sig.numerator = cd::read_u32(*ts, "numerator").value_or(4);
        p.time_sig.denominator = cd::read_u32(*ts, "denominator").value_or(4);
    }

    if (const auto* a = array_member(value, "sections")) {
        for (const auto& e : *a) {
            if (!e.is_object()) return std::unexpected(io_error("section not object"));
            p.sections.push_back(parse_section(e));
        }
    }
    if (const auto* a = array_member(value, "markers")) {
        for (const auto& e : *a) {
            if (!e.is_object()) return std::unexpected(io_error("marker not object"));
            p.markers.push_back(parse_marker(e));
        }
    }

    p.master = cd::read_master_bus(cd::member(value, "masterBus"));

    if (const auto* a = array_member(value, "tracks")) {
        // Tracks are paired with their index and sorted before being stored. The sort is stable
        // and a missing index counts as 0: A with 2, B with 0 and C with none come out as B, C, A.
        // Gaps in the numbering do not matter, because to_project_json renumbers by position.
        std::vector<std::pair<std::uint64_t, Track>> indexed;
        indexed.reserve(a->size());
        for (const auto& e : *a) {
            if (!e.is_object()) return std::unexpected(io_error("track not object"));
            indexed.emplace_back(cd::read_u64(e, "index").value_or(0), parse_track(e));
        }
        std::stable_sort(indexed.begin(), indexed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        p.tracks.reserve(indexed.size());
        for (auto& [index, track] : indexed)
            p.tracks.push_back(std::move(track));
    }

    // Has to follow the tracks, since p.track must find the owner among them. An id without a
    // match fails the whole load, so no clip is dropped silently.
    if (const auto* a = array_member(value, "clips")) {
        for (const auto& e : *a) {
            if (!e.is_object()) return std::unexpected(io_error("clip not object"));
            const std::string track_id = cd::read_str(e, "trackId").value_or("");
            Track* track = p.track(track_id);
            if (track == nullptr)
                return std::unexpected(io_error("clip references unknown track " + track_id));
            track->clips.push_back(parse_clip(e));
        }
    }

    if (const auto* a = array_member(value, "engineCrossfades")) {
        for (const auto& e : *a)
            p.crossfades.push_back(cd::parse_crossfade(e));
    }
    if (const auto* a = array_member(value, "engineTakes")) {
        for (const auto& e : *a)
            p.takes.push_back(cd::parse_take(e));
    }
    p.routing = cd::read_routing(cd::member(value, "engineRouting"));
    p.phase_anchor_ticks = cd::read_u64(value, "phaseAnchorTicks").value_or(0);

    // The journal block is listed so that it does not enter extra; to_project_json writes a new
    // one from its own argument. formatVersion and ppq are likewise written anew from constants.
    p.extra = extra_of(
        value, {"formatVersion", "projectId", "name", "tempo", "timeSig", "key", "sampleRateHz",
                "ppq", "sections", "markers", "tracks", "clips", "masterBus", "engineCrossfades",
                "engineTakes", "engineRouting", "phaseAnchorTicks", "journal"});

    p.rematerialize_all();
    p.sort_sections_markers();
    return p;
}

}  // namespace velkor::timeline_core
