/*
 * Turns level and engine readings into the JSON that callers of meters and engine_stats receive.
 * Both entry points take a StudioHost, check that live output is running and has the source they
 * need, and hand the reading to builders that never touch the host. With no live source the
 * builders still answer, using the silence floor or zeros and live set to false. Linear amplitudes
 * pass through level_db, which holds them at or above kSilenceFloorDb.
 */
#include "velkor/agent_surface/host/meters.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::agent_surface {

using nlohmann::json;

namespace {

// A measured value that may not be finite yet (loudness before the meter has
// a value): null then.
json meters_finite_or_null(float v) {
    if (!std::isfinite(v)) return nullptr;
    return static_cast<double>(v);
}

// A null meter reads as zero amplitude, which level_db turns into the floor, so an item without a
// reading still gets an entry with the same keys. The peak is the louder of the two sides, not
// their sum.
json level_entry(const char* id_key, const std::string& id, const render::ChannelMeter* m) {
    const float peak = m ? std::max(m->peak_l, m->peak_r) : 0.0f;
    const float rms = m ? m->rms : 0.0f;
    return json{{id_key, id}, {"peakDb", level_db(peak)}, {"rmsDb", level_db(rms)}};
}

double ms(std::uint64_t ns) {
    return static_cast<double>(ns) / 1000000.0;
}

}  // namespace

// Amplitude to decibels: 1.0 gives 0 dB and 0.5 gives about -6.02 dB.
double level_db(float linear) noexcept {
    // The negated test also catches NaN, because a comparison with NaN is false. Zero and negative
    // input leave here too, so log10 never sees them.
    if (!(linear > 0.0f)) return kSilenceFloorDb;
    const double db = 20.0 * static_cast<double>(std::log10(linear));
    // A tiny positive amplitude can still come out below the floor, so it is clamped to the value
    // silence gets.
    return std::max(db, kSilenceFloorDb);
}

json input_meter_json(const InputMeterReading& r) {
    json channels = json::array();
    for (const auto& c : r.channels) {
        channels.push_back(json{{"channel", c.channel},
                                {"peakDb", level_db(c.peak)},
                                {"rmsDb", level_db(c.rms)},
                                {"clipLatched", c.clip}});
    }
    // inputOpen can be a constant because this runs only with a reading in hand; otherwise
    // meters_json writes null for the whole object. channelCount is the larger of the two counts,
    // so 1 and 2 report 2, and it is not taken from the length of the channels array.
    return json{
        {"inputOpen", true},
        {"peakDb", level_db(r.highest_peak)},
        {"rmsDb", level_db(r.highest_rms)},
        {"clipLatched", r.any_clip},
        {"capturedFrames", r.captured_frames},
        {"dropped", r.dropped_frames},
        {"sampleRate", r.sample_rate},
        {"channelCount", std::max(r.stream_channels, r.ring_channels)},
        {"deviceName", r.device_name},
        {"channels", std::move(channels)},
    };
}

json meters_json(const timeline_core::Project& project, render::MeterBank* bank,
                 const std::optional<InputMeterReading>& input) {
    const auto& nodes = project.routing.nodes;
    json tracks = json::array();
    json node_list = json::array();
    json master;
    if (bank == nullptr) {
        for (const auto& t : project.tracks)
            tracks.push_back(level_entry("trackId", t.id, nullptr));
        for (const auto& n : nodes)
            node_list.push_back(level_entry("nodeId", n.id, nullptr));
        // Without a bank the master object has these two keys only. The loudness, true peak, gain
        // reduction and correlation keys are absent rather than null, so a reader must test for
        // them.
        master = json{{"peakDb", kSilenceFloorDb}, {"rmsDb", kSilenceFloorDb}};
    } else {
        // Both results are fetched once and kept, because reading the bank resets held peaks and a
        // second read could miss them.
        const auto snap = bank->snapshot(project.tracks.size());
        const auto node_meters = bank->node_meters(nodes.size());
        // Meters are matched to tracks by position alone, and the result may be shorter than the
        // project's list: with five tracks and three meters, the last two get a null meter and
        // report the floor.
        for (std::size_t i = 0; i < project.tracks.size(); ++i) {
            tracks.push_back(level_entry("trackId", project.tracks[i].id,
                                         i < snap.tracks.size() ? &snap.tracks[i] : nullptr));
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            node_list.push_back(level_entry("nodeId", nodes[i].id,
                                            i < node_meters.size() ? &node_meters[i] : nullptr));
        }
        master = json{
            {"peakDb", level_db(std::max(snap.peak_l, snap.peak_r))},
            {"rmsDb", level_db(snap.rms)},
            {"truePeakDb", level_db(snap.true_peak)},
            {"lufsIntegrated", meters_finite_or_null(snap.integrated_lufs)},
            {"lufsShortTerm", meters_finite_or_null(snap.short_term_lufs)},
            {"gainReductionDb", static_cast<double>(snap.gain_reduction_db)},
            {"correlation", meters_finite_or_null(snap.correlation)},
        };
    }
    // input does not depend on the bank, so it can hold levels while live is false.
    return json{
        {"live", bank != nullptr},
        {"tracks", std::move(tracks)},
        {"nodes", std::move(node_list)},
        {"master", std::move(master)},
        {"input", input ? input_meter_json(*input) : json(nullptr)},
    };
}

json engine_stats_json(const render::EngineStatsSnapshot& s) {
    return json{
        {"live", true},
        {"playing", s.playing},
        {"underruns", s.underruns},
        {"callbacks", s.callbacks},
        {"callbackP95Ms", ms(s.callback_p95_ns)},
        {"callbackMaxMs", ms(s.callback_max_ns)},
        {"callbackMeanMs", ms(s.callback_mean_ns)},
        {"deadlineMisses", s.deadline_misses},
        {"commandOverruns", s.command_overruns},
        {"leakedBuffers", s.leaked_buffers},
        {"streamErrors", s.stream_errors},
        {"allocViolations", s.alloc_violations},
        {"positionFrame", s.position_frame},
        {"framesRendered", s.frames_rendered},
        {"metronomeClicks", s.metronome_clicks},
        {"deviceFramesAudible", s.device_frames_audible},
        {"deviceSampleRate", s.device_sample_rate},
    };
}

// A smaller object than the live one: it has no playing, callbacks or position keys, so a reader
// should look at live first.
json engine_stats_offline(std::uint64_t source_count, std::uint64_t seq) {
    return json{
        {"live", false},        {"underruns", 0},           {"callbackP95Ms", 0.0},
        {"metronomeClicks", 0}, {"deviceFramesAudible", 0}, {"sourceCount", source_count},
        {"seq", seq},
    };
}

json engine_stats_live(const render::EngineStatsSnapshot& s, std::string device_name, bool audible,
                       std::uint64_t source_count, std::uint64_t seq) {
    json out = engine_stats_json(s);
    out["deviceName"] = std::move(device_name);
    out["audible"] = audible;
    out["sourceCount"] = source_count;
    out["seq"] = seq;
    return out;
}

namespace {

std::optional<InputMeterReading> host_input_meter(const StudioHost& host) {
    return host.record->input_meter();
}

}  // namespace

json meters(const StudioHost& host) {
    render::MeterBank* bank = nullptr;
    // The order counts: live is dereferenced only after live_running has answered yes.
    if (host.live_running() && host.live->meters() != nullptr) {
        // The bank is shared with the audio thread, which writes it; reading
        // takes (resets) its held peaks, so the reader needs it mutable.
        bank = const_cast<render::MeterBank*>(host.live->meters());
    }
    return meters_json(host.session.project(), bank, host_input_meter(host));
}

json engine_stats(const StudioHost& host) {
    const std::uint64_t sources = host.asset_cache.size();
    const std::uint64_t seq = host.session.seq();
    if (!host.live_running() || host.live->stats() == nullptr) {
        return engine_stats_offline(sources, seq);
    }
    std::string device;
    bool audible = false;
    // Device name and audibility come from an interface the live output may not implement. If the
    // cast fails, the name stays empty and audible stays false, and the statistics are still
    // reported.
    if (const auto* out = dynamic_cast<const LiveOutputReadout*>(host.live.get())) {
        device = out->output_device_name();
        audible = out->output_audible();
    }
    return engine_stats_live(host.live->stats()->snapshot(), std::move(device), audible, sources,
                             seq);
}

}  // namespace velkor::agent_surface
