#pragma once
// Applying commands to a project: the effect record, the change scopes of the
// change feed, and the checks that many commands share.
//
// `Project::apply_cmd` checks a command against the project, changes the
// project in place and returns what undoes the change. A refused command
// leaves the project exactly as it was: every check runs before the first
// write. It reads no clock, no random source and no file, and never mints an
// id, so replaying a journal lands on the same project.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/cmd.hpp"
#include "velkor/timeline_core/error.hpp"
#include "velkor/timeline_core/model.hpp"
#include "velkor/timeline_core/paramref.hpp"

namespace velkor::timeline_core {

// What one applied command changed, for the change feed. Kinds in their
// declared order; `Track`, `Clips` and `Mixer` carry a track id, `Automation`
// a track id and a parameter path; the others nothing.
struct ChangeScope {
    enum class Kind : std::uint8_t {
        Project,
        Tempo,
        Tracks,
        Track,
        Clips,
        Mixer,
        Automation,
        Sections,
        Markers,
        Master,
        Takes,
        Crossfades,
        Routing,
    };

    Kind kind = Kind::Project;
    std::string first;   // track id for Track, Clips, Mixer, Automation
    std::string second;  // parameter path for Automation

    static ChangeScope project() { return {Kind::Project, {}, {}}; }
    static ChangeScope tempo() { return {Kind::Tempo, {}, {}}; }
    static ChangeScope tracks() { return {Kind::Tracks, {}, {}}; }
    static ChangeScope track(std::string track_id) {
        return {Kind::Track, std::move(track_id), {}};
    }
    static ChangeScope clips(std::string track_id) {
        return {Kind::Clips, std::move(track_id), {}};
    }
    static ChangeScope mixer(std::string track_id) {
        return {Kind::Mixer, std::move(track_id), {}};
    }
    static ChangeScope automation(std::string track_id, std::string path) {
        return {Kind::Automation, std::move(track_id), std::move(path)};
    }
    static ChangeScope sections() { return {Kind::Sections, {}, {}}; }
    static ChangeScope markers() { return {Kind::Markers, {}, {}}; }
    static ChangeScope master() { return {Kind::Master, {}, {}}; }
    static ChangeScope takes() { return {Kind::Takes, {}, {}}; }
    static ChangeScope crossfades() { return {Kind::Crossfades, {}, {}}; }
    static ChangeScope routing() { return {Kind::Routing, {}, {}}; }

    // Number of texts the kind carries (0, 1 or 2).
    static std::size_t text_count(Kind kind) noexcept;
    static std::string_view kind_name(Kind kind) noexcept;

    // "Tempo", {"Track": "t1"}, {"Automation": ["t1", "track.volume"]}.
    nlohmann::json to_json() const;
    // The inverse of to_json; none for anything else.
    static std::optional<ChangeScope> from_json(const nlohmann::json& value);

    friend bool operator==(const ChangeScope&, const ChangeScope&) = default;
};

inline constexpr std::size_t kChangeScopeKindCount = 13;

// The value of a successful application.
struct CmdEffect {
    std::optional<Cmd> inverse;      // what the journal entry records
    std::vector<Cmd> undo_sequence;  // applied in order, gives back the project as it was
    std::vector<ChangeScope> changes;
    bool mutated = false;

    // No inverse, no scopes, nothing written.
    static CmdEffect none() { return {}; }
    // A change undone by one command: undo_sequence is [inverse].
    static CmdEffect single(Cmd inverse, ChangeScope scope);
    static CmdEffect single(Cmd inverse, std::vector<ChangeScope> scopes);
    // A multi-command undo headed by its first command.
    static CmdEffect sequence(std::vector<Cmd> undo, std::vector<ChangeScope> scopes);

    friend bool operator==(const CmdEffect&, const CmdEffect&) = default;
};

using ApplyResult = std::expected<CmdEffect, CommandError>;

// The instrument parameter keys this build knows, in order.
inline constexpr std::array<std::string_view, 10> DEVICE_PARAM_KEYS{
    "waveform", "cutoff",  "resonance", "attack",    "decay",
    "sustain",  "release", "gain",      "transpose", "fine"};

// The effect parameter keys this build knows, in order.
inline constexpr std::array<std::string_view, 38> FX_PARAM_KEYS{
    "bypass",    "mix",       "gain",      "threshold", "ratio",     "knee",      "attack",
    "release",   "makeup",    "detector",  "hold",      "range",     "band0Freq", "band0Gain",
    "band0Q",    "band1Freq", "band1Gain", "band1Q",    "band2Freq", "band2Gain", "band2Q",
    "band3Freq", "band3Gain", "band3Q",    "time",      "division",  "feedback",  "rate",
    "depth",     "spread",    "size",      "damping",   "width",     "drive",     "tone",
    "pan",       "polarity",  "ceiling"};

bool is_device_param_key(std::string_view key) noexcept;
bool is_fx_param_key(std::string_view key) noexcept;

// Checks shared by the command branches. Each returns a value or the error
// that the calling command returns unchanged.

// Index of the first track with this id, or UnknownTrack.
std::expected<std::size_t, CommandError> require_track_index(const Project& project,
                                                             std::string_view track_id);

struct ClipPos {
    std::size_t track = 0;
    std::size_t clip = 0;
    friend bool operator==(const ClipPos&, const ClipPos&) = default;
};

// The first clip with this id, scanning tracks then clips; or UnknownClip.
std::expected<ClipPos, CommandError> require_clip_pos(const Project& project,
                                                      std::string_view clip_id);
// A note clip, or UnknownClip / InvalidParams for an audio clip.
std::expected<ClipPos, CommandError> require_midi_clip(const Project& project,
                                                       std::string_view clip_id,
                                                       std::string_view command_name);
// An audio clip, or UnknownClip / InvalidParams for a note clip.
std::expected<ClipPos, CommandError> require_audio_clip(const Project& project,
                                                        std::string_view clip_id,
                                                        std::string_view command_name);

// Whether a clip occupying [start, start + length) may sit on the track,
// ignoring the clip `except_clip_id` (the one being moved or trimmed).
std::expected<void, CommandError> check_overlap(const Project& project, std::size_t track_index,
                                                std::optional<std::string_view> except_clip_id,
                                                std::uint64_t start_ticks,
                                                std::uint64_t length_ticks);

// Every gain fader (track, master, routing node, clip): [-60, 12] dB, both
// ends included.
inline constexpr double kGainDbMin = -60.0;
inline constexpr double kGainDbMax = 12.0;
bool gain_db_in_range(const Num& value) noexcept;
// OutOfRange "{command}: gainDb {value} outside [-60, 12]" when out of range.
std::expected<void, CommandError> check_gain_db(std::string_view command_name, const Num& value);

// Whether an audio clip reads past the end of its registered source; `skip`
// for time-stretched clips, whose ticks do not map one to one onto frames.
std::expected<void, CommandError> check_source_extent(const Project& project,
                                                      std::string_view source_id,
                                                      std::uint64_t source_offset_ticks,
                                                      std::uint64_t length_ticks, bool skip);

// Recompute one clip's frame fields, then re-sort its track's clips (the
// clip's index can change).
void rematerialize_clip(Project& project, std::size_t track_index, std::size_t clip_index);

// Whether a parameter path names a parameter this build can author (form
// only: the records it names are for the calling command).
std::expected<void, CommandError> require_param_ref_on(const ParamRef& param_ref);

// A record with unrecognised stored keys cannot be recreated by any command,
// so removing it would not be undoable.
std::expected<void, CommandError> refuse_unrestorable_extra(std::string_view command_name,
                                                            std::string_view what,
                                                            std::string_view id,
                                                            std::size_t unknown_count);

}  // namespace velkor::timeline_core
