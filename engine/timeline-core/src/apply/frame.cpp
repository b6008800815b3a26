// The effect record, the change scopes and the checks shared by the command
// branches.

#include <fmt/format.h>
#include <algorithm>
#include <limits>

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

namespace {
// kind_name indexes this table by the enum value and from_json casts an index back to a Kind, so
// each name must sit at its kind's numeric position. The strings are also the JSON spelling that
// to_json writes and from_json accepts. If the count grows and no name is added, the last entry
// becomes an empty string instead of a build error.
constexpr std::array<std::string_view, kChangeScopeKindCount> kScopeNames{
    "Project",  "Tempo",   "Tracks", "Track", "Clips",      "Mixer",  "Automation",
    "Sections", "Markers", "Master", "Takes", "Crossfades", "Routing"};

constexpr std::uint64_t kU64MaxFrame = std::numeric_limits<std::uint64_t>::max();

// The test subtracts instead of adding, so it cannot wrap itself. With a at the maximum minus 1
// and b = 3, a is greater than the maximum minus 3, and the result is the maximum.
std::uint64_t frame_saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > kU64MaxFrame - b ? kU64MaxFrame : a + b;
}
}  // namespace

// How many strings travel with a kind. Both JSON directions follow this number, so a new kind that
// carries an id needs a case here; under the default, to_json would drop its text.
std::size_t ChangeScope::text_count(Kind kind) noexcept {
    switch (kind) {
        case Kind::Track:
        case Kind::Clips:
        case Kind::Mixer:
            return 1;
        case Kind::Automation:
            return 2;
        default:
            return 0;
    }
}

std::string_view ChangeScope::kind_name(Kind kind) noexcept {
    return kScopeNames[static_cast<std::size_t>(kind)];
}

// The shape follows the kind, not which strings happen to be filled: Tempo becomes "Tempo", Track
// with first = "t1" becomes {"Track": "t1"}, and Automation becomes {"Automation": [first,
// second]}.
nlohmann::json ChangeScope::to_json() const {
    const std::string name(kind_name(kind));
    switch (text_count(kind)) {
        case 0:
            return name;
        case 1:
            return nlohmann::json{{name, first}};
        default:
            return nlohmann::json{{name, nlohmann::json::array({first, second})}};
    }
}

// Accepts exactly the shapes that to_json writes. Anything else gives nullopt instead of a scope
// with blank ids.
std::optional<ChangeScope> ChangeScope::from_json(const nlohmann::json& value) {
    auto kind_of = [](std::string_view name) -> std::optional<Kind> {
        for (std::size_t i = 0; i < kScopeNames.size(); ++i)
            if (kScopeNames[i] == name) return static_cast<Kind>(i);
        return std::nullopt;
    };
    if (value.is_string()) {
        auto kind = kind_of(value.get_ref<const std::string&>());
        // A bare "Track" is refused here, since a kind that needs an id must come as an object.
        if (!kind || text_count(*kind) != 0) return std::nullopt;
        return ChangeScope{*kind, {}, {}};
    }
    // Exactly one member is required, which also makes the begin() below valid to read.
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    const auto member = value.begin();
    const nlohmann::json& payload = member.value();
    auto kind = kind_of(member.key());
    if (!kind) return std::nullopt;
    if (text_count(*kind) == 1 && payload.is_string())
        return ChangeScope{*kind, payload.get<std::string>(), {}};
    if (text_count(*kind) == 2 && payload.is_array() && payload.size() == 2 &&
        payload[0].is_string() && payload[1].is_string())
        return ChangeScope{*kind, payload[0].get<std::string>(), payload[1].get<std::string>()};
    // Reached by a wrong payload type, an array that is not two strings, or a kind without text
    // that was given as an object.
    return std::nullopt;
}

CmdEffect CmdEffect::single(Cmd inverse, ChangeScope scope) {
    return single(std::move(inverse), std::vector<ChangeScope>{std::move(scope)});
}

CmdEffect CmdEffect::single(Cmd inverse, std::vector<ChangeScope> scopes) {
    CmdEffect e;
    // The command is copied here before the next line moves from it; swapping the two lines would
    // push a moved-from command.
    e.undo_sequence.push_back(inverse);
    e.inverse = std::move(inverse);
    e.changes = std::move(scopes);
    e.mutated = true;
    return e;
}

// For changes that take several commands to undo. The inverse field holds only the first step, so
// a full undo has to run undo_sequence in order. The effect counts as mutated even when the undo
// list is empty.
CmdEffect CmdEffect::sequence(std::vector<Cmd> undo, std::vector<ChangeScope> scopes) {
    CmdEffect e;
    // Copies the front before the list is moved away. With an empty list, inverse keeps its
    // default state.
    if (!undo.empty()) e.inverse = undo.front();
    e.undo_sequence = std::move(undo);
    e.changes = std::move(scopes);
    e.mutated = true;
    return e;
}

bool is_device_param_key(std::string_view key) noexcept {
    return std::find(DEVICE_PARAM_KEYS.begin(), DEVICE_PARAM_KEYS.end(), key) !=
           DEVICE_PARAM_KEYS.end();
}

bool is_fx_param_key(std::string_view key) noexcept {
    return std::find(FX_PARAM_KEYS.begin(), FX_PARAM_KEYS.end(), key) != FX_PARAM_KEYS.end();
}

// Returns the position of the first track with this id. The index holds only until tracks are
// inserted, removed or reordered.
std::expected<std::size_t, CommandError> require_track_index(const Project& project,
                                                             std::string_view track_id) {
    for (std::size_t i = 0; i < project.tracks.size(); ++i)
        if (project.tracks[i].id == track_id) return i;
    return command_failure(CommandErrorKind::UnknownTrack, std::string(track_id));
}

// Searches the tracks in order and returns the first match as a track and clip index pair.
// Re-sorting that track's clips can make the pair point at another clip.
std::expected<ClipPos, CommandError> require_clip_pos(const Project& project,
                                                      std::string_view clip_id) {
    for (std::size_t t = 0; t < project.tracks.size(); ++t) {
        const auto& clips = project.tracks[t].clips;
        for (std::size_t c = 0; c < clips.size(); ++c)
            if (clips[c].id == clip_id) return ClipPos{t, c};
    }
    return command_failure(CommandErrorKind::UnknownClip, std::string(clip_id));
}

std::expected<ClipPos, CommandError> require_midi_clip(const Project& project,
                                                       std::string_view clip_id,
                                                       std::string_view command_name) {
    auto pos = require_clip_pos(project, clip_id);
    if (!pos) return pos;
    if (project.tracks[pos->track].clips[pos->clip].kind != ClipKind::Midi)
        return command_failure(
            CommandErrorKind::InvalidParams,
            fmt::format(
                "{}: clip {} is audio-backed; notes live only on clips created by clip.placeMidi",
                command_name, clip_id));
    return pos;
}

// Only Midi is refused, so any other clip kind passes, while require_midi_clip demands exactly
// Midi.
std::expected<ClipPos, CommandError> require_audio_clip(const Project& project,
                                                        std::string_view clip_id,
                                                        std::string_view command_name) {
    auto pos = require_clip_pos(project, clip_id);
    if (!pos) return pos;
    if (project.tracks[pos->track].clips[pos->clip].kind == ClipKind::Midi)
        return command_failure(
            CommandErrorKind::InvalidParams,
            fmt::format("{}: clip {} is note-backed; this operation is audio-only", command_name,
                        clip_id));
    return pos;
}

// Ranges are half-open, so clips may touch: against a stored clip [0, 960), a new [960, 1920)
// passes because 960 < 960 is false, while [959, 1920) is refused. except_clip_id leaves out one
// clip, so that a clip can be checked at a new place without colliding with its own old one.
// track_index must be valid, as at() throws otherwise.
std::expected<void, CommandError> check_overlap(const Project& project, std::size_t track_index,
                                                std::optional<std::string_view> except_clip_id,
                                                std::uint64_t start_ticks,
                                                std::uint64_t length_ticks) {
    // The requested range is refused when its end would wrap. A wrapped end would be small and
    // could slip past the comparison below.
    if (start_ticks > kU64MaxFrame - length_ticks)
        return command_failure(CommandErrorKind::OutOfRange, "clip extent overflows ticks");
    const std::uint64_t end = start_ticks + length_ticks;
    for (const Clip& clip : project.tracks.at(track_index).clips) {
        if (except_clip_id && clip.id == *except_clip_id) continue;
        // A stored clip's end is clamped instead of refused, so an extreme stored length still
        // blocks the space after its start.
        const std::uint64_t clip_end = frame_saturating_add(clip.start_ticks, clip.length_ticks);
        if (clip.start_ticks < end && start_ticks < clip_end)
            return command_failure(CommandErrorKind::Overlap,
                                   fmt::format("[{}, {}) overlaps clip {} [{}, {})", start_ticks,
                                               end, clip.id, clip.start_ticks, clip_end));
    }
    return {};
}

// A NaN fails both comparisons and so counts as out of range. Both limits themselves are allowed.
bool gain_db_in_range(const Num& value) noexcept {
    const double v = value.as_f64();
    return v >= kGainDbMin && v <= kGainDbMax;
}

std::expected<void, CommandError> check_gain_db(std::string_view command_name, const Num& value) {
    if (gain_db_in_range(value)) return {};
    return command_failure(
        CommandErrorKind::OutOfRange,
        fmt::format("{}: gainDb {} outside [{}, {}]", command_name,
                    format_float_plain(value.as_f64()), format_float_plain(kGainDbMin),
                    format_float_plain(kGainDbMax)));
}

std::expected<void, CommandError> check_source_extent(const Project& project,
                                                      std::string_view source_id,
                                                      std::uint64_t source_offset_ticks,
                                                      std::uint64_t length_ticks, bool skip) {
    if (skip) return {};
    const Source* source = project.source(source_id);
    // Without a source entry there is no length to compare with, so an unknown id passes; this
    // check does not report missing sources.
    if (!source) return {};
    // Offset and length are in ticks but the source length is in frames, so their sum is converted
    // through the tempo map first. Reading exactly up to the last frame is allowed.
    const std::uint64_t end = project.tempo.tick_to_frame(
        frame_saturating_add(source_offset_ticks, length_ticks), project.sample_rate);
    if (source->len_frames >= end) return {};
    return command_failure(CommandErrorKind::OutOfRange,
                           fmt::format("clip reads past source end ({} > {} frames of {})", end,
                                       source->len_frames, source_id));
}

// The sort runs last and may move the clip, so clip_index must not be reused afterwards without a
// new look-up. Both indices must be valid, as at() throws.
void rematerialize_clip(Project& project, std::size_t track_index, std::size_t clip_index) {
    Track& track = project.tracks.at(track_index);
    track.clips.at(clip_index).rematerialize(project.tempo, project.sample_rate);
    Track::sort_clips(track.clips);
}

// Checks the reference by itself: no project is passed in, so success does not mean that the named
// track, bus or effect exists. kind() settles the form, and the tests after it narrow bands, sends
// and keys to the accepted values.
std::expected<void, CommandError> require_param_ref_on(const ParamRef& param_ref) {
    auto refuse = [&](std::string_view reason) {
        return command_failure(CommandErrorKind::UnknownParameter,
                               fmt::format("{}: {}", param_ref.text(), reason));
    };
    const auto kind = param_ref.kind();
    if (!kind) return refuse("not a parameter this build knows");
    using namespace param_kind;
    if (const auto* eq = std::get_if<TrackEq>(&*kind); eq && eq->band > 3)
        return refuse("v1 channel EQ has 4 bands, index 0-3");
    if (const auto* send = std::get_if<TrackSend>(&*kind);
        send && send->bus != "a" && send->bus != "b")
        return refuse("v1 has exactly two sends, 'a' and 'b' (E5 generalizes this)");
    if (const auto* dev = std::get_if<TrackDevice>(&*kind); dev && !is_device_param_key(dev->key))
        return refuse("not an instrument parameter this build knows");
    if (const auto* lim = std::get_if<MasterLimiter>(&*kind);
        lim && lim->param != "ceiling" && lim->param != "release")
        return refuse("master limiter parameters are 'ceiling' and 'release'");
    // Effects on tracks, buses and the master share one key check. At most one of the three
    // look-ups matches, and the pointer stays valid because kind outlives it.
    const std::string* fx_key = nullptr;
    if (const auto* fx = std::get_if<TrackFx>(&*kind)) fx_key = &fx->key;
    if (const auto* fx = std::get_if<BusFx>(&*kind)) fx_key = &fx->key;
    if (const auto* fx = std::get_if<MasterFx>(&*kind)) fx_key = &fx->key;
    if (fx_key && !is_fx_param_key(*fx_key))
        return refuse("not an effect parameter this build knows");
    return {};
}

// Must run before the first write, while a refusal still leaves the project untouched. A count of
// zero passes.
std::expected<void, CommandError> refuse_unrestorable_extra(std::string_view command_name,
                                                            std::string_view what,
                                                            std::string_view id,
                                                            std::size_t unknown_count) {
    if (unknown_count == 0) return {};
    return command_failure(
        CommandErrorKind::InvalidParams,
        fmt::format("{}: {} {} carries {} unknown field(s) that no catalog command in this build "
                    "can restore, so removing it would not be undoable",
                    command_name, what, id, unknown_count));
}

}  // namespace velkor::timeline_core
