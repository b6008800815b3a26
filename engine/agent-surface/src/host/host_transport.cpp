// The transport commands' second half: the host's own transport fields, the
// matching message to a running live engine, and the transport object.
#include <cmath>

#include "host_util.hpp"
#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface {

using nlohmann::json;

namespace {
constexpr float kMetronomeUnityLevel = 0.25118864f;  // -12 dB
}

MetronomeSettings StudioHost::metronome_settings() const {
    const auto& project = session.project();
    MetronomeSettings s;
    const auto& segments = project.tempo.segments();
    // Only the first tempo segment sets the click's tempo, passed on as a numerator and
    // denominator; with no segments the defaults of MetronomeSettings stay.
    if (!segments.empty()) {
        s.tempo_num = segments.front().bpm.num();
        s.tempo_den = segments.front().bpm.den();
    }
    s.phase_anchor_ticks = project.phase_anchor_ticks;
    // A numerator of 0 becomes 1, so a bar never has zero beats.
    s.beats_per_bar = std::max<std::uint32_t>(1, project.time_sig.numerator);
    s.enabled = metronome;
    // The level in dB is relative to the unity level, not to full scale: 0 dB gives about 0.251,
    // and -6 dB gives 0.501 * 0.251, about 0.126.
    s.level =
        metronome_level_db
            ? static_cast<float>(std::pow(10.0, *metronome_level_db / 20.0) * kMetronomeUnityLevel)
            : kMetronomeUnityLevel;
    return s;
}

// Each command updates the host's own fields whether or not an engine runs, so transport_clock has
// an answer without one; a running engine is sent the matching message as well.
std::expected<json, StudioError> StudioHost::transport_after(std::string_view name,
                                                             const json& params) {
    const auto& project = session.project();
    // Parameters and host fields count ticks while the engine takes frames, so positions are
    // converted through the project's tempo map and sample rate.
    const auto frame_of = [&](std::uint64_t tick) {
        return project.tempo.tick_to_frame(tick, project.sample_rate);
    };
    using Op = LiveTransportMsg::Op;
    if (name == "transport.play") {
        playing = true;
        if (live_running()) live->transport({Op::Play});
    } else if (name == "transport.stop") {
        playing = false;
        if (live_running()) live->transport({Op::Stop});
    } else if (name == "transport.seek") {
        const auto ticks = json_u64_member(params, "positionTicks");
        if (ticks) position_ticks = *ticks;
        if (live_running()) live->transport({Op::Seek, frame_of(ticks.value_or(0))});
    } else if (name == "transport.loop.set") {
        const auto start = json_u64_member(params, "startTicks");
        const auto end = json_u64_member(params, "endTicks");
        if (start && end) loop_region = std::pair{*start, *end};
        if (live_running()) {
            live->transport({Op::SetLoop, frame_of(start.value_or(0)), frame_of(end.value_or(0))});
        }
    } else if (name == "transport.loop.clear") {
        loop_region.reset();
        if (live_running()) live->transport({Op::ClearLoop});
    } else if (name == "transport.metronome") {
        auto it = params.is_object() ? params.find("enabled") : params.end();
        // Only a boolean true switches the metronome on; a missing or non-boolean member, or
        // params that are no object, switches it off.
        metronome = params.is_object() && it != params.end() && it->is_boolean() && it->get<bool>();
        // Must follow the assignment above, because metronome_settings reads that field.
        if (live_running()) live->set_metronome(metronome_settings());
    }
    return json{{"ok", true}, {"transport", transport_json()}};
}

// A running engine is the source of both position and rolling state, its frame converted back to
// ticks. Otherwise the host's fields answer.
StudioHost::TransportClock StudioHost::transport_clock() const {
    const auto& project = session.project();
    if (!live_running()) return {position_ticks, playing};
    return {project.tempo.frame_to_tick(live->position_frame(), project.sample_rate),
            live->playing()};
}

json StudioHost::transport_json() const {
    const bool running = live_running();
    // Taken once, so playing and positionTicks both come from the engine or both from the host's
    // fields.
    const TransportClock clock = transport_clock();
    return json{
        {"playing", clock.rolling},
        {"positionTicks", clock.ticks},
        {"loop", loop_region
                     ? json{{"startTicks", loop_region->first}, {"endTicks", loop_region->second}}
                     : json(nullptr)},
        {"metronomeEnabled", metronome},
        {"live", running},
        {"recording", record->recording()},
        {"recordingTrackId",
         record->recording_track_id() ? json(*record->recording_track_id()) : json(nullptr)},
        {"inputOpen", record->input_open()},
        {"inputListening", record->input_listening()},
    };
}

}  // namespace velkor::agent_surface
