// The snapshot the studio polls, with fabricated but plausible live values:
// functions of the state and one host-time reading, never stored.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

namespace {

// Levels at or below this count as silence: db_floor stops meters from falling under it, and
// previewNodeMeters turns it into a linear 0 so a silent track adds nothing to a bus sum.
constexpr double kSilenceDB = -120.0;

double db_floor(double db) {
    return std::max(db, kSilenceDB);
}

// The sine term swings between 0 and 1, so the peak moves from 12 to 6 dB below the fader: at
// volumeDB 0 it runs from -12 to -6, with RMS 5 dB lower. The name's hash sets the phase, so
// differently named tracks normally move out of step while one track keeps its rhythm between
// polls.
StudioChannelMeter preview_track_meter(const StudioTrackSnapshot& t, bool playing, double now) {
    if (!playing || t.muted) return {kSilenceDB, kSilenceDB};
    const double h = static_cast<double>(studio_text_hash(t.name) % 1000);
    const double phase = h / 1000.0 * 6.2831853;
    // The cap matters for raised faders: at volumeDB 10 the swing would be -2 to 4, and the part
    // above 0 is held at 0.
    const double x =
        std::min(t.volumeDB + ((0.5 * std::sin(now * 2.3 + phase) + 0.5) * 6.0 - 12.0), 0.0);
    return {db_floor(x), db_floor(x - 5.0)};
}

}  // namespace

StudioProjectSnapshot StudioMockEngine::currentSnapshot() {
    // Passed to each time-dependent helper below, so meters, playhead and MIDI describe the same
    // instant.
    const double at = now();
    const bool playing = isPlaying_;

    StudioProjectSnapshot s;
    s.tracks = tracks_;
    // Works on the copy, leaving tracks_ as it was. This loop has to run before the master and
    // node meters, which read the peaks it fills in.
    for (auto& t : s.tracks) {
        t.meter = preview_track_meter(t, playing, at);
        auto color = trackColors_.find(t.id);
        // A track with no stored color or height gets an empty string or 0, replacing whatever the
        // copied track carried.
        t.color = color == trackColors_.end() ? std::string() : color->second;
        auto height = trackHeights_.find(t.id);
        t.height = height == trackHeights_.end() ? 0 : height->second;
    }

    s.master = master_;
    s.master.meter = previewMasterMeter(s.tracks);
    // With an integrated loudness of -14, the short-term value moves between -15.5 and -12.5; with
    // none it stays empty. Correlation moves between 0.50 and 0.94. When stopped both are cleared,
    // since the copy of master_ could still hold values.
    if (playing) {
        s.master.lufsShortTerm =
            master_.lufsIntegrated
                ? std::optional(*master_.lufsIntegrated + 1.5 * std::sin(at * 1.1))
                : std::nullopt;
        s.master.correlation = 0.72 + 0.22 * std::sin(at * 0.7);
    } else {
        s.master.lufsShortTerm.reset();
        s.master.correlation.reset();
    }

    s.transport.isPlaying = playing;
    // The position is worked out for the same time that is stamped next to it, so a reader can use
    // the two as a pair.
    s.transport.positionTicks = currentPositionTicks(at);
    s.transport.capturedAtHostTime = at;
    if (loopRegion_) s.transport.loopRegion = StudioTickRange{loopRegion_->start, loopRegion_->end};
    s.transport.recording = recording_;
    s.transport.recordingTrackID = recordingTrackID_;
    // Recording counts as an open input even when listening is off.
    s.transport.inputOpen = recording_ || inputListening_;
    s.transport.inputListening = inputListening_;
    s.transport.metronomeEnabled = metronomeEnabled_;

    s.stats.callbackP95Millis = 0;
    s.stats.underruns = 0;
    s.stats.engineLabel = "mock";
    s.stats.metronomeClicks = 0;
    s.stats.deviceFramesAudible = 0;

    if (inputListening_ || recording_) s.inputMeter = previewInputMeter(at);
    // Not a pure read: this call can complete a pending MIDI learn, so polling is what moves a
    // learn forward.
    s.midi = buildMidiSnapshot(at);
    s.nodeMeters = previewNodeMeters(s.tracks);

    s.revision = revision_;
    s.name = name_;
    s.tempoBPM = tempoBPM_;
    s.tempoConfidence = 1.0;
    s.tempoMap = StudioTempoMap({StudioTempoSegment{0, 0, 120.0}});
    s.timeSignature = timeSignature_;
    s.key = key_;
    s.lengthBars = lengthBars_;
    s.sections = sections_;
    s.provenanceSummary = provenanceSummary_;
    s.inputDevices = mockInputDevices_;
    s.performance = StudioPerformanceSnapshot::idle();
    s.markers = markers_;
    s.loadedSources = loadedSources_;
    s.phaseAnchorTicks = 0;
    return s;
}

// Takes the loudest unmuted track, adds 3 dB and the master volume, and caps the sum at 0. A
// loudest peak of -8 with the master at 0 gives a peak of -5 and an RMS of -10.
StudioMasterMeter StudioMockEngine::previewMasterMeter(
    const std::vector<StudioTrackSnapshot>& tracks) const {
    const StudioMasterMeter silent{kSilenceDB, kSilenceDB, kSilenceDB, 0};
    if (!isPlaying_) return silent;
    // Stays empty when there are no tracks or all are muted, which is reported as silence instead
    // of being lifted by the 3 dB.
    std::optional<double> loudest;
    for (const auto& t : tracks)
        if (!t.muted) loudest = std::max(loudest.value_or(t.meter.peakDB), t.meter.peakDB);
    if (!loudest) return silent;
    const double e = std::min(*loudest + 3.0 + master_.volumeDB, 0.0);
    double truePeak = e;
    double reduction = 0;
    // The limiter lowers only the true peak and reports the difference. With a level of 0 and a
    // ceiling of -1, the true peak is -1 and the reduction 1; a level under the ceiling passes
    // with reduction 0.
    if (master_.limiterEnabled) {
        truePeak = std::min(master_.limiterCeilingDBTP, e);
        reduction = e > master_.limiterCeilingDBTP ? e - master_.limiterCeilingDBTP : 0.0;
    }
    return {db_floor(e), db_floor(e - 5.0), db_floor(truePeak), std::max(reduction, 0.0)};
}

std::map<std::string, StudioChannelMeter> StudioMockEngine::previewNodeMeters(
    const std::vector<StudioTrackSnapshot>& tracks) const {
    std::map<std::string, StudioChannelMeter> out;
    if (!isPlaying_ || routing_.nodes.empty()) return out;
    // Both live for one call. The memo saves summing a shared bus again, and visiting holds the
    // buses on the current recursion path.
    std::unordered_map<std::string, double> memo;
    std::unordered_set<std::string> visiting;

    // Returns linear amplitude, because levels from several sources can be added that way but not
    // in dB. The lambda receives itself as self, as it cannot call itself by name.
    auto linear = [&](auto& self, const StudioNodeRef& ref) -> double {
        if (const auto* t = std::get_if<StudioNodeRefTrack>(&ref)) {
            const auto i = trackIndex(t->trackID);
            // The index is applied to the passed vector, so that vector must keep the engine's
            // track order; an unknown or out-of-range track contributes 0.
            if (!i || *i >= static_cast<int>(tracks.size())) return 0.0;
            const double p = tracks[*i].meter.peakDB;
            return p <= kSilenceDB ? 0.0 : std::pow(10.0, p / 20.0);
        }
        if (const auto* b = std::get_if<StudioNodeRefBus>(&ref)) {
            if (auto m = memo.find(b->nodeID); m != memo.end()) return m->second;
            if (visiting.contains(b->nodeID)) return 0.0;  // a cycle feeds nothing back
            visiting.insert(b->nodeID);
            double sum = 0;
            // Two tracks at -12 dB on edges of level 1 add 0.251 twice, giving 0.502 or about -6
            // dB. Edge levels are linear factors, while the node's own gain is in dB and is
            // converted before it scales the sum.
            for (const auto& edge : routing_.edges) {
                const auto* to = std::get_if<StudioNodeRefBus>(&edge.to);
                if (to && to->nodeID == b->nodeID) sum += edge.level * self(self, edge.from);
            }
            if (const StudioRouteNode* node = routing_.node(b->nodeID))
                sum *= std::pow(10.0, node->gainDB / 20.0);
            memo[b->nodeID] = sum;
            visiting.erase(b->nodeID);
            return sum;
        }
        return 0.0;  // the master feeds no bus
    };

    for (const auto& node : routing_.nodes) {
        const double level = linear(linear, StudioNodeRefs::bus(node.id));
        // The logarithm of 0 is minus infinity, so an unfed bus goes straight to the floor.
        const double peak = level > 0 ? std::min(20.0 * std::log10(level), 0.0) : kSilenceDB;
        StudioChannelMeter m;
        m.peakDB = db_floor(peak);
        m.rmsDB = peak <= kSilenceDB ? kSilenceDB : db_floor(peak - 5.0);
        out[node.id] = m;
    }
    return out;
}

// The level swings between -18 and -4 dB, with RMS 6 dB below it.
StudioInputMeter StudioMockEngine::previewInputMeter(double at) const {
    const double level = (std::sin(at * 5.7) * 0.5 + 0.5) * 14.0 - 18.0;
    StudioInputMeter m;
    m.peakDB = std::clamp(level, kSilenceDB, 0.0);
    m.rmsDB = std::clamp(level - 6.0, kSilenceDB, 0.0);
    m.clipLatched = level > -0.5;
    // Frames follow from elapsed time at 48000 per second: 2.5 seconds gives 120000. A reading
    // before the start time counts as 0.
    m.capturedFrames = static_cast<int64_t>(std::max(at - recordStartHostTime_, 0.0) * 48000.0);
    m.dropped = 0;
    m.sampleRate = 48000;
    return m;
}

StudioMidiSnapshot StudioMockEngine::buildMidiSnapshot(double at) {
    // Completes a learn on the first poll more than 1.2 seconds after it began. The captured flag,
    // set at the end of the block, keeps later polls from firing it again.
    if (mockMidiLearn_.active && !mockLearnCaptured_ && at - mockLearnStartHostTime_ > 1.2) {
        mockMidiLearn_.ageSeconds = at - mockLearnStartHostTime_;
        mockMidiLearn_.captured =
            nlohmann::json{{"type", "noteOn"}, {"channel", 0}, {"number", 36}};
        mockMidiLearn_.current.reset();
        // The event takes the current sequence number before it is advanced: if the next number is
        // 7, the event carries 7 and the state returned below carries 8.
        mockMidiLastEvent_ =
            StudioMidiLastEvent{mockMidiNextSeq_,
                                mockMidiPorts_.empty() ? std::string() : mockMidiPorts_.front(),
                                "noteOn",
                                0,
                                36,
                                100};
        ++mockMidiNextSeq_;
        mockLearnCaptured_ = true;
    }
    StudioMidiSnapshot m;
    m.enabled = mockMidiEnabled_;
    for (const auto& name : mockMidiPorts_) {
        StudioMidiPort p;
        p.name = name;
        p.connected = true;
        p.map = "SX-KC211 (Analog Lab V)";
        p.mapKey = "sxkc211";
        p.source = "coremidi";
        p.tested = true;
        p.role = "instrument";
        m.ports.push_back(std::move(p));
    }
    m.maps = mockMidiMaps_;
    m.activeBindings = mockMidiBindings_;
    m.learn = mockMidiLearn_;
    m.lastEvent = mockMidiLastEvent_;
    m.vantorel = StudioVantorelState{mockMidiNextSeq_, mockMidiVantorelRing_};
    return m;
}

}  // namespace velkor::engine_client
