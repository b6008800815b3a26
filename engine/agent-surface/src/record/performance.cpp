// Played notes: the note preview on a track's instrument, the instrument
// track made on the first note, and keeping or discarding what was played.
#include "velkor/agent_surface/record/performance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/live_link.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/record/landing.hpp"
#include "velkor/agent_surface/record/record_state.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using json = nlohmann::json;

namespace {

constexpr std::uint32_t kPreviewVoiceBase = 0xF0000000u;
constexpr std::uint64_t kTicksPerQuarter = 960;

std::uint64_t performance_sat_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

tc::Actor performance_actor() {
    return tc::Actor{tc::ActorKind::User, "performance"};
}

// An integer member that fits a signed 64-bit value.
std::optional<std::int64_t> int64_member(const json& args, const char* key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    return it->get<std::int64_t>();
}

// Tells a number too large for int64_member from a missing one. preview_note then uses the upper
// limit for it, so a velocity of 2^63 becomes 127 and not the default 100.
bool is_big_unsigned(const json& args, const char* key) {
    if (!args.is_object()) return false;
    auto it = args.find(key);
    return it != args.end() && it->is_number_unsigned() && !int64_member(args, key);
}

std::optional<std::string> string_member(const json& args, const char* key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

json member_or_null(const json& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? json(nullptr) : *it;
}

std::pair<std::uint32_t, std::uint32_t> first_tempo_fraction(const tc::Project& project) {
    const auto& segments = project.tempo.segments();
    if (segments.empty()) return {120, 1};
    return {segments.front().bpm.num(), segments.front().bpm.den()};
}

// The tick the buffer stamps a note with now: the live transport while it
// rolls, else the stored position for a new buffer, else the buffer's clock.
std::uint64_t performance_now(const StudioHost& host) {
    const auto clock = host.transport_clock();
    // The buffer's own clock keeps counting while the transport stands still, so notes played then
    // do not all share the stored position.
    if (host.live_running() && clock.rolling) return clock.ticks;
    if (!host.performance) return clock.ticks;
    return host.performance->wall_now_ticks();
}

// Adds one key event to the buffer that performance_keep later lands. The buffer holds notes for
// one track at a time, and it is made here on the first event.
void feed_performance(StudioHost& host, const std::string& track_id, std::uint8_t pitch,
                      std::uint8_t velocity, std::string_view gate, std::int64_t hold_ms,
                      double bpm) {
    // A MIDI take gets its notes through its own capture, so the loose buffer is dropped while one
    // is recording.
    if (host.record->midi) {
        host.performance.reset();
        return;
    }
    const std::uint64_t now = performance_now(host);
    if (!host.performance) {
        const auto [num, den] = first_tempo_fraction(host.session.project());
        host.performance.emplace(track_id, now, false, 0, num, den, host.record->mono_clock);
    }
    MidiCapture& buffer = *host.performance;
    // An empty buffer starts afresh at this event, which leaves out the silence before it. The
    // tick was read above from the old anchor, so time still runs on.
    if (buffer.completed.empty() && buffer.open.empty()) buffer.reanchor(now);
    if (buffer.track_id != track_id) {
        // Notes for another track are thrown away. The clear has to come first, because reanchor
        // refuses while notes are left.
        buffer.clear();
        buffer.reanchor(now);
        buffer.track_id = track_id;
    }
    if (gate == "on") {
        buffer.note_on(pitch, velocity, now);
    } else if (gate == "off") {
        buffer.note_off(pitch, now);
    } else {
        // A one-shot has no key-up to wait for, so it is finished at once with an end in the
        // future. At 120 bpm, 350 ms gives 0.7 beats, or 672 ticks.
        buffer.note_on(pitch, velocity, now);
        buffer.note_off(pitch, performance_sat_add(now, one_shot_hold_ticks(hold_ms, bpm)));
    }
    // Early in the project the subtraction would wrap, so the limit is 0 until a full history
    // length has passed. Held notes are not in the finished list and survive both limits.
    buffer.trim_completed_before(now > kPerformanceHistoryTicks ? now - kPerformanceHistoryTicks
                                                                : 0);
    buffer.cap_completed(kPerformanceMaxNotes);
}

json not_audible_without_track(const json& args, std::string_view reason) {
    const json gate = args.is_object() && args.contains("gate") ? args["gate"] : json("oneShot");
    return json{{"audible", false},
                {"reason", reason},
                {"trackId", nullptr},
                {"pitch", member_or_null(args, "pitch")},
                {"gate", gate}};
}

}  // namespace

// Converts a hold in milliseconds to ticks, at least 1. Tempos below 1 bpm count as 1, and results
// beyond the 64-bit range become the maximum instead of an undefined cast.
std::uint64_t one_shot_hold_ticks(std::int64_t hold_ms, double bpm) {
    const double ticks = std::max(static_cast<double>(hold_ms) / 60000.0 * std::max(bpm, 1.0) *
                                      static_cast<double>(kTicksPerQuarter),
                                  1.0);
    const double rounded = std::round(ticks);
    if (rounded >= 18446744073709551615.0) return UINT64_MAX;
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(rounded));
}

// Picks the first armed track with a device in project order, then the first track with one, armed
// or not. Nothing is returned when no track has a device.
std::optional<std::string> instrument_rule_track(const StudioHost& host) {
    const auto& tracks = host.session.project().tracks;
    for (const auto& t : tracks)
        if (t.armed && !t.devices.empty()) return t.id;
    for (const auto& t : tracks)
        if (!t.devices.empty()) return t.id;
    return std::nullopt;
}

// Returns the track the rule picks, or makes a track with a synth on it. Both edits share one
// transaction, so a failed device.add does not leave an empty track behind.
std::expected<std::string, StudioError> ensure_instrument_target(StudioHost& host) {
    if (auto found = instrument_rule_track(host)) return *found;
    const std::string track_id = fmt::format("t_{}", new_ulid());
    const std::string device_id = fmt::format("inst_{}", new_ulid());
    const std::string txn_id = fmt::format("first_inst_{}", new_ulid());
    // Taken before the add: with 2 tracks the new one gets index 2, the end of the list, and the
    // name Instrument 3.
    const std::size_t count = host.session.project().tracks.size();
    const tc::Actor actor = performance_actor();
    if (auto r = host.session.submit_json(entry_meta(actor), "txn.begin",
                                          {{"txnId", txn_id}, {"reason", "play.firstInstrument"}});
        !r) {
        return std::unexpected(StudioError(r.error()));
    }
    auto added = host.session.submit_json(entry_meta(actor), "track.add",
                                          {{"trackId", track_id},
                                           {"name", fmt::format("Instrument {}", count + 1)},
                                           {"index", count}});
    if (added) {
        added = host.session.submit_json(
            entry_meta(actor), "device.add",
            {{"trackId", track_id}, {"deviceId", device_id}, {"kind", "synth"}});
    }
    // Holds the error of whichever edit failed first, because device.add is tried only after
    // track.add succeeds.
    if (!added) {
        host.rollback_txn(actor);
        return std::unexpected(StudioError(added.error()));
    }
    if (auto c = host.session.submit_json(entry_meta(actor), "txn.commit", {{"txnId", txn_id}});
        !c) {
        return std::unexpected(StudioError(c.error()));
    }
    // Comes after the commit, so the pushed session already holds the new track and its synth.
    host.push_live_session();
    host.auto_instrument_track = track_id;
    return track_id;
}

// Returns nothing when output is running or could be started, otherwise the reason as text. A
// failure here is a reason for silence, not an error, and preview_note still answers normally.
std::optional<std::string> ensure_live_for_performance(StudioHost& host) {
    if (host.live_running()) return std::nullopt;
    if (!host.audible) {
        return std::string(
            "this host is not configured for audible output (set_audible_output was never "
            "called), so playing a note does not open a device");
    }
    LiveStartOptions options;
    options.audio_host = host.record->record_devices().audio_host;
    if (auto started = start_live(host, options); !started)
        return fmt::format("the output device could not be opened: {}", started.error().text());
    return std::nullopt;
}

// An empty string is a refusal: no track has a device and some pitch is still suppressed, so no
// new instrument is made. As soon as the rule finds a track, the suppression ends.
std::expected<std::string, StudioError> RecordState::instrument_target_for_note(StudioHost& host) {
    if (auto found = instrument_rule_track(host)) {
        host.suppressed_pitches.clear();
        return *found;
    }
    if (!host.suppressed_pitches.empty()) return std::string();
    return ensure_instrument_target(host);
}

std::expected<json, StudioError> RecordState::preview_note(StudioHost& host, const json& args) {
    const auto pitch_arg = int64_member(args, "pitch");
    const auto gate_arg = string_member(args, "gate");
    // Key state is updated before the checks below can return, so a key-up is recorded even when
    // the note itself is refused. Lifting the last suppressed key lets the next note make an
    // instrument again.
    if (pitch_arg && *pitch_arg >= 0 && *pitch_arg <= 127 && gate_arg) {
        const auto p = static_cast<std::uint8_t>(*pitch_arg);
        if (*gate_arg == "on") {
            host.held_pitches.insert(p);
        } else if (*gate_arg == "off") {
            host.held_pitches.erase(p);
            host.suppressed_pitches.erase(p);
        }
    }

    std::string track_id;
    if (auto named = string_member(args, "trackId")) {
        track_id = std::move(*named);
    } else if (gate_arg && *gate_arg == "off") {
        // A key-up looks for an existing target but does not create one, as there would be no
        // sounding note on a new track.
        auto found = instrument_rule_track(host);
        if (!found) return not_audible_without_track(args, "the project has no instrument track");
        track_id = std::move(*found);
    } else {
        auto target = instrument_target_for_note(host);
        if (!target) return std::unexpected(std::move(target.error()));
        if (target->empty()) {
            return not_audible_without_track(
                args,
                "you just undid the instrument that was created for you; lift the keys and play "
                "again, or add an instrument to a track");
        }
        track_id = std::move(*target);
    }

    if (!pitch_arg)
        return std::unexpected(StudioError::invalid_argument("preview_note needs a pitch"));
    if (*pitch_arg < 0 || *pitch_arg > 127) {
        return std::unexpected(StudioError::invalid_argument(
            fmt::format("pitch {} is outside the MIDI range 0..=127", *pitch_arg)));
    }
    const auto pitch = static_cast<std::uint8_t>(*pitch_arg);

    std::int64_t velocity = 100;
    // Below 0 becomes 0, above 127 becomes 127, and a missing or non-integer value leaves 100.
    if (auto v = int64_member(args, "velocity"))
        velocity = std::max<std::int64_t>(*v, 0);
    else if (is_big_unsigned(args, "velocity"))
        velocity = 127;
    velocity = std::min<std::int64_t>(velocity, 127);

    const std::string gate = gate_arg.value_or("oneShot");
    if (gate != "oneShot" && gate != "on" && gate != "off") {
        return std::unexpected(StudioError::invalid_argument(
            fmt::format("gate must be oneShot|on|off, got {}", gate)));
    }

    std::int64_t hold_ms = 350;
    if (auto h = int64_member(args, "holdMs"))
        hold_ms = std::clamp<std::int64_t>(*h, 1, 5000);
    else if (is_big_unsigned(args, "holdMs"))
        hold_ms = 5000;

    const tc::Project& project = host.session.project();
    const auto& tracks = project.tracks;
    auto it = std::find_if(tracks.begin(), tracks.end(),
                           [&](const tc::Track& t) { return t.id == track_id; });
    if (it == tracks.end())
        return std::unexpected(StudioError::invalid_argument(fmt::format("no track {}", track_id)));
    const auto track_index = static_cast<std::uint64_t>(it - tracks.begin());
    json out{{"trackId", track_id},
             {"trackIndex", track_index},
             {"pitch", pitch},
             {"velocity", velocity},
             {"gate", gate}};
    // Returns before the buffer is fed, so notes on a track without a device cannot be kept later.
    if (it->devices.empty()) {
        out["audible"] = false;
        out["reason"] = "the track has no instrument device";
        return out;
    }

    const auto& segments = project.tempo.segments();
    const double bpm = segments.empty() ? 120.0
                                        : static_cast<double>(segments.front().bpm.num()) /
                                              static_cast<double>(segments.front().bpm.den());
    const std::uint32_t rate = project.sample_rate;

    // Fed before the output is tried, so a note that makes no sound for want of an output device
    // can still be kept.
    feed_performance(host, track_id, pitch, static_cast<std::uint8_t>(velocity), gate, hold_ms,
                     bpm);

    if (auto message = ensure_live_for_performance(host)) {
        out["audible"] = false;
        out["reason"] = *message;
        return out;
    }
    if (!host.live_running()) {
        out["audible"] = false;
        out["reason"] = "the output device could not be opened";
        return out;
    }
    LiveNoteMsg msg;
    msg.pitch = pitch;
    // Key-down and key-up for one pitch build the same id, so the second message names the voice
    // the first one used.
    msg.id = kPreviewVoiceBase + pitch;
    msg.track = track_index;
    if (gate == "off") {
        msg.on = false;
    } else {
        msg.velocity = static_cast<float>(velocity) / 127.0f;
        // A held key sends 0, so a one-shot is kept at 1 frame or more to stay distinct. At 48000
        // Hz, 350 ms gives 16800 frames.
        msg.hold_frames = gate == "on" ? 0
                                       : std::max<std::uint64_t>(
                                             1, static_cast<std::uint64_t>(hold_ms) * rate / 1000);
    }
    host.live->note(msg);
    out["audible"] = true;
    out["reason"] = nullptr;
    return out;
}

}  // namespace velkor::agent_surface

namespace velkor::agent_surface {

namespace {

json nothing_played(const char* flag) {
    return json{{flag, false}, {"reason", "nothing has been played yet"}, {"noteCount", 0}};
}

// The first bar line at or after `tick` on the grid anchored at `anchor`.
std::uint64_t next_bar_line(std::uint64_t tick, std::uint64_t bar, std::uint64_t anchor) {
    const std::uint64_t phase = anchor % bar;
    if (tick <= phase) return phase;
    // With bar 3840 and anchor 960, tick 5000 is 4040 past the phase, which rounds up to 2 bars
    // and gives 8640.
    const std::uint64_t rel = tick - phase;
    const std::uint64_t bars = rel / bar + (rel % bar != 0 ? 1 : 0);
    // Checked by division, because the product itself could wrap.
    if (bars > (UINT64_MAX - phase) / bar) return UINT64_MAX;
    return phase + bars * bar;
}

// Moves v by the distance from earliest to target. The direction is split because the ticks are
// unsigned: v 10000 with earliest 9600 and target 3840 moves back 5760 to 4240.
std::uint64_t shifted(std::uint64_t v, std::uint64_t target, std::uint64_t earliest) {
    if (target >= earliest) return performance_sat_add(v, target - earliest);
    const std::uint64_t back = earliest - target;
    return v > back ? v - back : 0;
}

}  // namespace

std::expected<json, StudioError> performance_keep(StudioHost& host) {
    if (host.record->midi) {
        return std::unexpected(StudioError::invalid_argument(
            "a MIDI take is recording; stop it with record.stop to land that take"));
    }
    // Has to be read before the buffer is moved out, as the tick may come from the buffer's own
    // clock.
    const std::uint64_t now = performance_now(host);
    if (!host.performance) return nothing_played("kept");
    MidiCapture buffer = std::move(*host.performance);
    host.performance.reset();

    // Held notes end now, but not before the end of a finished one-shot that still lies ahead, so
    // they last to the end of the phrase.
    std::uint64_t close_at = std::max(now, performance_sat_add(buffer.anchor_ticks, 1));
    for (const auto& n : buffer.completed)
        close_at = std::max(close_at, n.end_ticks);
    buffer.close_all_at(close_at);
    if (buffer.completed.empty()) return nothing_played("kept");

    std::uint64_t earliest = UINT64_MAX;
    std::uint64_t latest_end = 0;
    for (const auto& n : buffer.completed) {
        earliest = std::min(earliest, n.start_ticks);
        latest_end = std::max(latest_end, n.end_ticks);
    }
    const tc::Project& project = host.session.project();
    // The notes are already out of the host here and are not put back, since there is no track to
    // land them on.
    if (project.track(buffer.track_id) == nullptr) {
        return json{{"kept", false},
                    {"reason", "the track that was played no longer exists"},
                    {"noteCount", 0}};
    }
    std::uint64_t content_end = 0;
    for (const auto& t : project.tracks)
        for (const auto& c : t.clips)
            content_end = std::max(content_end, performance_sat_add(c.start_ticks, c.length_ticks));
    const std::uint64_t num = std::max<std::uint32_t>(project.time_sig.numerator, 1);
    const std::uint64_t den = std::max<std::uint32_t>(project.time_sig.denominator, 1);
    // 3840 ticks make a whole note, so 4/4 gives 3840 and 6/8 gives 6 times 480, or 2880. The
    // lower bound of 1 protects the division in next_bar_line.
    const std::uint64_t bar = std::max<std::uint64_t>(num * (3840 / den), 1);

    std::uint64_t target = earliest;
    bool snapped = false;
    // Notes stay where they were played unless they start more than a bar after the content. With
    // content ending at 5000, 4/4 and a phase anchor of 0, a start at 20000 is beyond 8840 and
    // moves to 7680.
    if (earliest > performance_sat_add(content_end, bar)) {
        // On the project's own bar grid, which a phase anchor moves.
        target = next_bar_line(content_end, bar, project.phase_anchor_ticks);
        snapped = target != earliest;
    }
    // Measured before the shift, while the notes and the anchor still share the played positions.
    const std::uint64_t length = std::max<std::uint64_t>(
        1, std::max(latest_end, performance_sat_add(buffer.anchor_ticks, 1)) - earliest);

    // Kept whole so a failed landing can hand the notes back for another try.
    const MidiCapture before = buffer;
    for (auto& n : buffer.completed) {
        n.start_ticks = shifted(n.start_ticks, target, earliest);
        n.end_ticks = shifted(n.end_ticks, target, earliest);
    }
    // The anchor moves by the same distance as the notes, so their spacing to it is kept, down to
    // the floor at 0.
    buffer.anchor_ticks = shifted(buffer.anchor_ticks, target, earliest);
    if (buffer.punch_active)
        buffer.punch_end_ticks = shifted(buffer.punch_end_ticks, target, earliest);

    auto landed = land_midi_capture(host, buffer, buffer.track_id, target, "performance");
    if (!landed) {
        // Put back only if the track is still there and no new buffer has taken its place.
        if (host.session.project().track(before.track_id) != nullptr && !host.performance)
            host.performance = before;
        return landed;
    }
    json out = std::move(*landed);
    out["kept"] = true;
    out["startTicks"] = target;
    out["lengthTicks"] = length;
    out["snapped"] = snapped;
    if (snapped) out["playedAtTicks"] = earliest;
    return out;
}

// The count covers finished notes; keys still held are dropped without being counted.
std::expected<json, StudioError> performance_discard(StudioHost& host) {
    if (host.record->midi) {
        return std::unexpected(StudioError::invalid_argument(
            "a MIDI take is recording; discard that take with record.cancel"));
    }
    if (!host.performance) return nothing_played("discarded");
    MidiCapture buffer = std::move(*host.performance);
    host.performance.reset();
    return json{
        {"discarded", true}, {"noteCount", buffer.completed.size()}, {"trackId", buffer.track_id}};
}

}  // namespace velkor::agent_surface
