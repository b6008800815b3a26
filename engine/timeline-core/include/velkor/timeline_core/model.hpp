#pragma once
// The in-memory studio project: tracks, clips, notes, devices and zones,
// effect chains, channel strips, automation, sections, markers, crossfades,
// takes, the master bus and the routing graph; with its look-ups, orderings,
// derived frame fields and the JSON form of the project snapshot.
//
// The model does no I/O, holds no locks and never mints an id. Every change
// goes through `Project::apply_cmd`, which lives with the command code
// (apply.hpp / apply.cpp); this header only declares it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/error.hpp"
#include "velkor/timeline_core/extra.hpp"
#include "velkor/timeline_core/num.hpp"
#include "velkor/timeline_core/paramref.hpp"
#include "velkor/timeline_core/routing.hpp"
#include "velkor/timeline_core/tempo.hpp"
#include "velkor/timeline_core/vocab.hpp"

namespace velkor::timeline_core {

// Defined by the command code: cmd.hpp (Cmd) and apply.hpp (CmdEffect).
struct Cmd;
struct CmdEffect;

struct EqBand {
    Num freq_hz;
    Num gain_db;
    Num q;
    // Field-wise Num equality: 80 differs from 80.0.
    friend bool operator==(const EqBand&, const EqBand&) = default;
};

struct Sends {
    Num a;  // into the reverb return, linear 0..1
    Num b;  // into the delay return
    friend bool operator==(const Sends&, const Sends&) = default;
};

struct Limiter {
    bool enabled = false;
    Num ceiling_db = Num::from_i64(-1);
    Num release_ms = Num::from_u64(50);
    friend bool operator==(const Limiter&, const Limiter&) = default;
};

struct MasterBus {
    Num gain_db;
    Limiter limiter;
    FxChain fx;
    Extra extra;
    friend bool operator==(const MasterBus&, const MasterBus&) = default;
};

struct TimeSig {
    std::uint32_t numerator = 4;
    std::uint32_t denominator = 4;
    friend bool operator==(const TimeSig&, const TimeSig&) = default;
};

struct FadeSpec {
    std::uint64_t length_ticks = 0;  // 0 is no fade
    FadeCurve curve = FadeCurve::Linear;
    friend bool operator==(const FadeSpec&, const FadeSpec&) = default;
};

struct Warp {
    WarpMode mode = WarpMode::Ratio;
    Num stretch_ratio = Num::from_u64(1);
    friend bool operator==(const Warp&, const Warp&) = default;
};

struct Source {
    std::string id;  // what clips name in source_id
    std::string path;
    std::uint64_t len_frames = 0;
    friend bool operator==(const Source&, const Source&) = default;
};

struct Marker {
    std::string id;
    std::uint64_t position_ticks = 0;
    std::string label;
    std::optional<std::string> color;  // "#RRGGBB"
    Extra extra;
    friend bool operator==(const Marker&, const Marker&) = default;
};

struct Section {
    std::string id;
    std::string name;
    std::uint64_t start_ticks = 0;
    std::optional<std::string> color;
    Extra extra;
    friend bool operator==(const Section&, const Section&) = default;
};

struct Crossfade {
    std::string clip_id_a;  // the earlier clip
    std::string clip_id_b;  // the later clip
    std::uint64_t length_ticks = 0;
    FadeCurve curve = FadeCurve::Linear;
    friend bool operator==(const Crossfade&, const Crossfade&) = default;
};

struct Note {
    std::string id;                // unique within its clip
    std::uint64_t startTicks = 0;  // relative to the clip's start
    std::uint64_t lengthTicks = 0;
    std::uint8_t pitch = 60;
    Num velocity;
    Extra extra;
    friend bool operator==(const Note&, const Note&) = default;
};

// Sort notes by startTicks, then pitch, then id (stable).
void sort_notes(std::vector<Note>& notes);

struct DeviceZone {
    std::string id;
    std::string source_id;
    Num root_pitch;
    Num lo_pitch;
    Num hi_pitch;
    Num gain;
    Num pan;
    Extra extra;
    friend bool operator==(const DeviceZone&, const DeviceZone&) = default;
};

struct Device {
    std::string id;
    DeviceKind kind = DeviceKind::Synth;
    std::map<std::string, Num> params;
    std::vector<DeviceZone> zones;  // kept sorted
    Extra extra;

    const DeviceZone* zone(std::string_view zone_id) const;
    DeviceZone* zone(std::string_view zone_id);
    std::optional<std::size_t> zone_index(std::string_view zone_id) const;
    // By lo_pitch as a signed 64-bit integer (fractions rounded down,
    // saturating), then id.
    void sort_zones();

    friend bool operator==(const Device&, const Device&) = default;
};

struct Clip {
    std::string id;         // unique in the whole project
    std::string source_id;  // audio: asset content hash; note clip: empty
    // Derived by rematerialize, never set from outside.
    std::uint64_t start_frame = 0;
    std::uint64_t offset_frames = 0;
    std::uint64_t len_frames = 1;
    float gain_db = 0.0f;  // `gain` as a float for the renderer
    std::uint64_t fade_in_frames = 0;
    std::uint64_t fade_out_frames = 0;
    FadeShape fade_shape = FadeShape::EqualPower;
    // Timing in ticks.
    std::uint64_t start_ticks = 0;
    std::uint64_t length_ticks = 0;
    std::uint64_t source_offset_ticks = 0;
    std::string name;
    bool muted = false;
    Num gain;
    FadeSpec fade_in;
    FadeSpec fade_out;
    Warp warp;
    std::uint64_t phase_anchor_ticks = 0;
    bool offline = false;
    ClipKind kind = ClipKind::Audio;
    std::vector<Note> notes;  // note clips only; kept sorted
    Extra extra;

    static Clip new_catalog(std::string id, std::string source_id, std::uint64_t start_ticks,
                            std::uint64_t length_ticks, std::uint64_t source_offset_ticks);
    static Clip new_midi(std::string id, std::uint64_t start_ticks, std::uint64_t length_ticks);

    // Recompute the frame fields and fade_shape from the tick fields.
    void rematerialize(const TempoMap& tempo, std::uint32_t sample_rate);

    const Note* note(std::string_view note_id) const;
    Note* note(std::string_view note_id);
    std::optional<std::size_t> note_index(std::string_view note_id) const;

    friend bool operator==(const Clip&, const Clip&) = default;
};

struct Track {
    std::string id;
    std::string name;
    bool mute = false;
    std::vector<Clip> clips;  // kept sorted, never overlapping
    std::string color = "#FFFFFF";
    std::uint32_t height_px = 90;
    bool solo = false;
    bool armed = false;
    std::uint32_t inputChannel = 0;
    Num gain;
    Num pan;
    Sends sends;
    std::array<EqBand, 4> eq{{{Num::from_u64(80), Num(), Num::from_u64(1)},
                              {Num::from_u64(250), Num(), Num::from_u64(1)},
                              {Num::from_u64(2500), Num(), Num::from_u64(1)},
                              {Num::from_u64(8000), Num(), Num::from_u64(1)}}};
    Automation automation;
    std::vector<Device> devices;
    FxChain fx;
    Extra extra;

    static Track create(std::string id, std::string name);

    std::optional<std::size_t> device_index(std::string_view device_id) const;
    // Sort clips by start_frame, then id (stable).
    static void sort_clips(std::vector<Clip>& clips);

    friend bool operator==(const Track&, const Track&) = default;
};

struct TakeRecord {
    std::string take_id;
    std::string request_id;
    std::string source_command;                       // e.g. "gen.revise"
    std::map<std::string, std::string> asset_hashes;  // "mix" or stem name -> content hash
    nlohmann::json engine_identity;
    TakeStatus status = TakeStatus::Candidate;
    std::optional<std::string> promoted_into;
    std::optional<std::string> prior_asset;
    friend bool operator==(const TakeRecord&, const TakeRecord&) = default;
};

struct Project {
    std::uint32_t sample_rate = 48000;
    TempoMap tempo;
    std::vector<Source> sources;
    std::vector<Track> tracks;  // arrangement order
    Num bpm_wire = Num::from_u64(120);
    std::string project_id = std::string(26, '0');
    std::string name = "Untitled";
    std::string key;
    TimeSig time_sig;
    std::vector<Section> sections;  // kept sorted
    std::vector<Marker> markers;    // kept sorted
    MasterBus master;
    std::vector<Crossfade> crossfades;
    std::vector<TakeRecord> takes;
    Routing routing;
    std::uint64_t phase_anchor_ticks = 0;
    Extra extra;

    // The empty project (name "Untitled", 4/4, bpm_wire from the first segment).
    static Project create(std::uint32_t sample_rate, TempoMap tempo);

    // Applies one command (defined with the command code, apply.cpp).
    std::expected<CmdEffect, CommandError> apply_cmd(const Cmd& cmd);

    // Look-ups: the first match, or null.
    const Track* track(std::string_view track_id) const;
    Track* track(std::string_view track_id);
    std::optional<std::size_t> track_index(std::string_view track_id) const;
    const Clip* clip(std::string_view clip_id) const;
    Clip* clip(std::string_view clip_id);
    // (track index, clip index).
    std::optional<std::pair<std::size_t, std::size_t>> find_clip(std::string_view clip_id) const;
    bool clip_id_exists(std::string_view clip_id) const;
    const TakeRecord* take(std::string_view take_id) const;
    TakeRecord* take_mut(std::string_view take_id);
    const Marker* marker(std::string_view marker_id) const;
    Marker* marker(std::string_view marker_id);
    const Section* section(std::string_view section_id) const;
    Section* section(std::string_view section_id);
    // Order matters: (a, b) is not (b, a).
    const Crossfade* crossfade(std::string_view clip_id_a, std::string_view clip_id_b) const;
    Crossfade* crossfade(std::string_view clip_id_a, std::string_view clip_id_b);
    const Source* source(std::string_view source_id) const;

    // Every clip with the project's tempo and sample rate, then re-sort clips.
    void rematerialize_all();
    // Sections by start_ticks then id, markers by position_ticks then id.
    void sort_sections_markers();
    // End of the last-ending clip (stored frame fields); none without clips.
    std::optional<std::uint64_t> content_end_frame() const;
    // (sidechain source, host) per effect with a sidechain: tracks, routing
    // nodes (bus form whatever their kind), then the master.
    std::vector<SidechainLink> sidechain_links() const;
    // The ids of the tracks, in project order and as a set.
    std::vector<std::string> track_ids() const;
    TrackIdSet track_id_set() const;

    friend bool operator==(const Project&, const Project&) = default;
};

// JSON form of the project snapshot (keys in byte order; see model.cpp for
// which members are left out).
void to_json(nlohmann::json& j, const EqBand& v);
void to_json(nlohmann::json& j, const Sends& v);
void to_json(nlohmann::json& j, const Limiter& v);
void to_json(nlohmann::json& j, const MasterBus& v);
void to_json(nlohmann::json& j, const TimeSig& v);
void to_json(nlohmann::json& j, const FadeSpec& v);
void to_json(nlohmann::json& j, const Warp& v);
void to_json(nlohmann::json& j, const Source& v);
void to_json(nlohmann::json& j, const Marker& v);
void to_json(nlohmann::json& j, const Section& v);
void to_json(nlohmann::json& j, const Crossfade& v);
void to_json(nlohmann::json& j, const Note& v);
void to_json(nlohmann::json& j, const DeviceZone& v);
void to_json(nlohmann::json& j, const Device& v);
void to_json(nlohmann::json& j, const Clip& v);
void to_json(nlohmann::json& j, const Track& v);
void to_json(nlohmann::json& j, const TakeRecord& v);
void to_json(nlohmann::json& j, const Project& v);

// The snapshot value of a project.
nlohmann::json project_snapshot(const Project& project);
// The same but for the tracks, whose member is an empty list: for a writer
// that writes each track's text itself.
nlohmann::json project_snapshot_without_tracks(const Project& project);

}  // namespace velkor::timeline_core
