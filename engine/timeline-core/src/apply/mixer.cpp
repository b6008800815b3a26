// The channel strip of a track (fader, pan, EQ bands, sends) and the master
// section (fader, limiter). Values are stored as sent: only the faders are
// range-checked here, the other bounds are the schema's.

#include "apply/mixer.hpp"

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {

namespace {

// Returns a reference into the track, so a caller can read the old level and write the new one
// through it; any bus other than A is treated as B.
Num& send_level(Track& track, SendBus bus) {
    return bus == SendBus::A ? track.sends.a : track.sends.b;
}

}  // namespace

// Compares the strip with that of a new track and emits a command only where the two differ. With
// gain -6, pan 0, only EQ band 2 changed and sends 0 and 0.5, the result is mix.gain, mix.eq for
// band 2 and mix.send for B. The commands address the track by id, so it must exist again before
// they run.
std::vector<Cmd> mixer_restore_sequence(const Track& track) {
    std::vector<Cmd> seq;
    if (!track.gain.is_integer_zero()) seq.emplace_back(MixGain{track.id, track.gain});
    if (!track.pan.is_integer_zero()) seq.emplace_back(MixPan{track.id, track.pan});
    // Taking the baseline from a default-constructed Track keeps this comparison in step with the
    // EQ defaults; it is built once, on the first call.
    static const std::array<EqBand, 4> fresh_eq = Track{}.eq;
    for (std::uint32_t band = 0; band < track.eq.size(); ++band) {
        const EqBand& b = track.eq[band];
        if (b == fresh_eq[band]) continue;
        // Q is passed even if only the frequency or gain differs, because a mix.eq without it
        // would leave the new band's own Q in place.
        seq.emplace_back(MixEq{track.id, band, b.freq_hz, b.gain_db, b.q});
    }
    if (!track.sends.a.is_integer_zero())
        seq.emplace_back(MixSend{track.id, SendBus::A, track.sends.a});
    if (!track.sends.b.is_integer_zero())
        seq.emplace_back(MixSend{track.id, SendBus::B, track.sends.b});
    return seq;
}

std::expected<void, CommandError> check_mixer_restorable(std::string_view command_name,
                                                         const Track& track) {
    // Integer 0 passes at once because the sequence emits no mix.gain for it. A stored 14 is
    // refused, being above the limit of 12. Pan, EQ and sends need no check here, since their
    // branches refuse no value for a known track and a band from 0 to 3.
    if (track.gain.is_integer_zero() || gain_db_in_range(track.gain)) return {};
    return command_failure(
        CommandErrorKind::InvalidParams,
        fmt::format(
            "{}: track {} stores gainDb {}, which mix.gain cannot restore (it takes [{}, {}]), "
            "so removing it would not be undoable; set the fader inside that range first "
            "(mix.gain)",
            command_name, track.id, track.gain.to_string(), format_float_plain(kGainDbMin),
            format_float_plain(kGainDbMax)));
}

ApplyResult apply_one(Project& project, const MixGain& cmd) {
    // The range check runs before the look-up, so a bad fader value on an unknown track is
    // reported as the range error.
    if (auto ok = check_gain_db("mix.gain", cmd.gain_db); !ok) return std::unexpected(ok.error());
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Track& track = project.tracks[*ti];
    MixGain inverse{cmd.track_id, track.gain};
    track.gain = cmd.gain_db;
    return CmdEffect::single(std::move(inverse), ChangeScope::mixer(cmd.track_id));
}

ApplyResult apply_one(Project& project, const MixPan& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Track& track = project.tracks[*ti];
    MixPan inverse{cmd.track_id, track.pan};
    track.pan = cmd.pan;
    return CmdEffect::single(std::move(inverse), ChangeScope::mixer(cmd.track_id));
}

ApplyResult apply_one(Project& project, const MixEq& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    // This has to precede the indexing below, which does no bounds check of its own; band 3 is the
    // last one accepted.
    if (cmd.band > 3)
        return command_failure(CommandErrorKind::OutOfRange,
                               fmt::format("eq band {} not in 0..=3", cmd.band));
    EqBand& band = project.tracks[*ti].eq[cmd.band];
    MixEq inverse{cmd.track_id, cmd.band, band.freq_hz, band.gain_db, std::nullopt};
    // Without q the band's Q is left alone, and so is it by the undo.
    if (cmd.q) inverse.q = band.q;
    band.freq_hz = cmd.freq_hz;
    band.gain_db = cmd.gain_db;
    if (cmd.q) band.q = *cmd.q;
    return CmdEffect::single(std::move(inverse), ChangeScope::mixer(cmd.track_id));
}

ApplyResult apply_one(Project& project, const MixSend& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Num& level = send_level(project.tracks[*ti], cmd.bus);
    // The old level is captured here because the next line overwrites it through the same
    // reference.
    MixSend inverse{cmd.track_id, cmd.bus, level};
    level = cmd.amount;
    return CmdEffect::single(std::move(inverse), ChangeScope::mixer(cmd.track_id));
}

ApplyResult apply_one(Project& project, const MixMasterGain& cmd) {
    if (auto ok = check_gain_db("mix.master.gain", cmd.gain_db); !ok)
        return std::unexpected(ok.error());
    MixMasterGain inverse{project.master.gain_db};
    project.master.gain_db = cmd.gain_db;
    return CmdEffect::single(std::move(inverse), ChangeScope::master());
}

ApplyResult apply_one(Project& project, const MixLimiterSet& cmd) {
    Limiter& limiter = project.master.limiter;
    // The undo mirrors which settings the command carried. With stored values true, -0.3 and 50, a
    // command of false with ceiling -1 and no release yields an undo of true, -0.3 and no release.
    MixLimiterSet inverse{limiter.enabled, std::nullopt, std::nullopt};
    // An omitted setting keeps its stored value, and the undo leaves it too.
    if (cmd.ceiling_db) inverse.ceiling_db = limiter.ceiling_db;
    if (cmd.release_ms) inverse.release_ms = limiter.release_ms;
    limiter.enabled = cmd.enabled;
    if (cmd.ceiling_db) limiter.ceiling_db = *cmd.ceiling_db;
    if (cmd.release_ms) limiter.release_ms = *cmd.release_ms;
    return CmdEffect::single(std::move(inverse), ChangeScope::master());
}

}  // namespace velkor::timeline_core
