/*
 * Supplies the value logic behind the studio's records: enum spellings, tempo and bar arithmetic,
 * parsing of meters and recovery facts, tile selection and command names. The functions work on
 * their arguments and constant tables, with no mutable shared state. Raw strings from JSON are
 * matched against name tables in which position is the enum value. The parsers prefer defaults or
 * omitted entries to errors, while the tile functions guard their ranges before doing arithmetic
 * that could overflow.
 */
#include <algorithm>
#include <cmath>

#include "velkor/engine_client/commands.hpp"
#include "velkor/engine_client/engine_json.hpp"
#include "velkor/engine_client/records.hpp"

namespace velkor::engine_client {

namespace {

// The index of the matching name becomes the enum value, so an unknown spelling gives nullopt. The
// comparison is exact, including case.
template <class E, std::size_t N>
std::optional<E> lookup(const std::string_view (&names)[N], std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == raw) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

// Generates both directions from one name list. The list must follow the enum's declaration order
// with values counting up from 0: "drums" is at index 1, so it maps to the StudioStemKind with
// value 1. raw_value indexes without a range check, so a new enumerator needs its name added at
// the same position.
#define VELKOR_RAW_ENUM_DEF(E, ...)                           \
    namespace {                                               \
    constexpr std::string_view k##E##Names[] = {__VA_ARGS__}; \
    }                                                         \
    std::string_view raw_value(E v) {                         \
        return k##E##Names[static_cast<int>(v)];              \
    }                                                         \
    template <>                                               \
    std::optional<E> from_raw<E>(std::string_view raw) {      \
        return lookup<E>(k##E##Names, raw);                   \
    }

VELKOR_RAW_ENUM_DEF(StudioStemKind, "vocals", "drums", "bass", "other", "imported")
VELKOR_RAW_ENUM_DEF(StudioClipOrigin, "generated", "imported", "recorded", "authored")
VELKOR_RAW_ENUM_DEF(StudioSectionRole, "neutral", "verse", "chorus", "bridge")
VELKOR_RAW_ENUM_DEF(StudioTrackOrigin, "played", "layered", "imported")
VELKOR_RAW_ENUM_DEF(StudioTrackColor, "blue", "orange", "green", "purple", "pink", "yellow", "teal",
                    "gray")
VELKOR_RAW_ENUM_DEF(StudioAutoTarget, "volume", "pan")
VELKOR_RAW_ENUM_DEF(StudioSendBus, "a", "b")
VELKOR_RAW_ENUM_DEF(StudioMidiTargetKind, "command", "builtin", "vantorel")
VELKOR_RAW_ENUM_DEF(StudioTakeKind, "revise", "extend", "layer", "retake", "landing", "finalize",
                    "cover", "autocomplete", "other")
VELKOR_RAW_ENUM_DEF(StudioTakeStatusKind, "candidate", "promoted", "discarded")
VELKOR_RAW_ENUM_DEF(StudioExportScope, "master", "stems", "region")
VELKOR_RAW_ENUM_DEF(StudioExportFormat, "wav", "aac")
VELKOR_RAW_ENUM_DEF(StudioLoudnessTarget, "none", "streaming", "club", "broadcast")
VELKOR_RAW_ENUM_DEF(StudioRouteNodeKind, "bus", "group")
VELKOR_RAW_ENUM_DEF(StudioTap, "pre", "post")
VELKOR_RAW_ENUM_DEF(StudioFxKind, "eq", "compressor", "gate", "delay", "reverb", "saturator",
                    "chorus", "utility", "limiter")
#undef VELKOR_RAW_ENUM_DEF

// ---- tempo ----

StudioTempoMap::StudioTempoMap() : segments{StudioTempoSegment{0, 0, 120}} {}

// Guarantees a non-empty map, sorted by start tick, in which every tempo is positive. The negated
// test also drops NaN. The startSeconds values are taken as given; from is the function that
// computes them.
StudioTempoMap::StudioTempoMap(std::vector<StudioTempoSegment> segs) {
    std::erase_if(segs, [](const StudioTempoSegment& s) { return !(s.bpm > 0); });
    std::stable_sort(segs.begin(), segs.end(),
                     [](const auto& a, const auto& b) { return a.startTicks < b.startTicks; });
    if (segs.empty()) segs.push_back(StudioTempoSegment{0, 0, 120});
    segments = std::move(segs);
}

// Builds segments in tick order, adding up elapsed time from the previous segment. Entries without
// a positive tempo are ignored, and if none remain the default 120 BPM map is returned.
StudioTempoMap StudioTempoMap::from(const std::vector<StudioTempoChange>& changes) {
    std::vector<StudioTempoChange> valid;
    for (const auto& c : changes)
        if (c.bpm > 0) valid.push_back(c);
    std::stable_sort(valid.begin(), valid.end(),
                     [](const auto& a, const auto& b) { return a.ticks < b.ticks; });
    if (valid.empty()) return StudioTempoMap();
    std::vector<StudioTempoSegment> segs;
    // When the first change comes after tick 0, its tempo is extended back to the start. A lone
    // change to 100 BPM at tick 960 gives a segment at 0 and another at 960 that starts at 0.6
    // seconds.
    if (std::max<int64_t>(valid.front().ticks, 0) > 0)
        segs.push_back(StudioTempoSegment{0, 0, valid.front().bpm});
    for (const auto& c : valid) {
        // Negative ticks are treated as 0, which keeps starts in order and elapsed time from going
        // negative.
        const int64_t start = std::max<int64_t>(c.ticks, 0);
        double seconds = 0;
        if (!segs.empty()) {
            const auto& prev = segs.back();
            // There are 960 ticks to a beat: from tick 0 to 1920 at 120 BPM is 2 beats, so 1920 /
            // 960 * 60 / 120 adds 1 second.
            seconds = prev.startSeconds +
                      static_cast<double>(start - prev.startTicks) / 960.0 * 60.0 / prev.bpm;
        }
        segs.push_back(StudioTempoSegment{start, seconds, c.bpm});
    }
    return StudioTempoMap(std::move(segs));
}

int64_t StudioTimeSignature::ticksPerBar() const {
    const int unit = std::max(beatUnit, 1);
    // The division comes first and is integral. For 3/4 this is 3 * 960 = 2880, and for 6/8 it is
    // 6 * 480 = 2880. A beat unit of 0 or less is raised to 1, which avoids dividing by zero.
    return static_cast<int64_t>(beatsPerBar) * (3840 / unit);
}

std::optional<std::string> StudioProjectSnapshot::sourceName(std::string_view sourceID) const {
    auto it = loadedSources.find(std::string(sourceID));
    if (it == loadedSources.end() || it->second.empty()) return std::nullopt;
    // Keeps what follows the last slash: "takes/kick.wav" gives "kick.wav". A path ending in a
    // slash leaves nothing and gives nullopt.
    const auto slash = it->second.find_last_of('/');
    std::string last = slash == std::string::npos ? it->second : it->second.substr(slash + 1);
    if (last.empty()) return std::nullopt;
    return last;
}

const std::vector<StudioEqBand>& StudioEqBand::defaults() {
    static const std::vector<StudioEqBand> kDefaults{
        {0, 80, 0, 1}, {1, 250, 0, 1}, {2, 2500, 0, 1}, {3, 8000, 0, 1}};
    return kDefaults;
}

std::map<std::string, StudioChannelMeter> parse_node_meters(const nlohmann::json* meters) {
    std::map<std::string, StudioChannelMeter> out;
    if (meters == nullptr || !meters->is_object()) return out;
    auto nodes = meters->find("nodes");
    if (nodes == meters->end() || !nodes->is_array()) return out;
    for (const auto& n : *nodes) {
        // One entry that is not an object discards the whole result, whereas an object with a
        // missing or mistyped field is only skipped. If a node id repeats, the later entry wins.
        if (!n.is_object()) return {};
        auto id = n.find("nodeId");
        auto peak = n.find("peakDb");
        auto rms = n.find("rmsDb");
        if (id == n.end() || !id->is_string() || peak == n.end() || !peak->is_number() ||
            rms == n.end() || !rms->is_number())
            continue;
        out[id->get<std::string>()] = StudioChannelMeter{peak->get<double>(), rms->get<double>()};
    }
    return out;
}

StudioProjectRecoveryFacts StudioProjectRecoveryFacts::from(const nlohmann::json& object) {
    // Anything but an object is replaced by an empty one, so each field falls to its default:
    // false, 0 or, for the journal name, whatever a missing string yields.
    const EngineJSON j(object.is_object() ? object : nlohmann::json::object());
    StudioProjectRecoveryFacts f;
    f.checkpointMissing = j.boolean({"checkpointMissing"}).value_or(false);
    f.replayedFromJournal = j.boolean({"replayedFromJournal"}).value_or(false);
    f.commandsRecovered = j.int64({"commandsRecovered"}).value_or(0);
    f.tornTailDropped = j.int64({"tornTailDropped"}).value_or(0);
    f.corruptLinesDropped = j.int64({"corruptLinesDropped"}).value_or(0);
    f.quarantinedJournal = j.string({"quarantinedJournal"});
    f.checkpointAheadOfJournal = j.boolean({"checkpointAheadOfJournal"}).value_or(false);
    return f;
}

// ---- tiles and notices ----

std::size_t StudioTileKeyHash::operator()(const StudioTileKey& k) const noexcept {
    std::size_t h = std::hash<uint64_t>{}(k.seed);
    h = h * 1000003u ^ std::hash<int>{}(k.bucket);
    h = h * 1000003u ^ std::hash<int>{}(k.tileIndex);
    return h;
}

namespace StudioTileScheme {

// Returns the smallest bucket whose bins are wider than 1.5 pixels; each step doubles the bin from
// a base of 120 ticks. At 0.01 pixels per tick, bucket 0 gives 1.2 and bucket 1 gives 2.4, so the
// answer is 1. Zero or negative scales never pass and end at 12.
int bucket(double pxPerTick) {
    if (std::isnan(pxPerTick)) return 0;
    for (int b = 0; b <= 11; ++b)
        if (pxPerTick * 120.0 * std::ldexp(1.0, b) > 1.5) return b;
    return 12;
}

// Converts a tick range into first and last tile indices, with upper exclusive. Bucket 0 has 120
// ticks per bin and 256 bins per tile, so a tile spans 30720 ticks: 0 to 30720 gives tiles 0 to 0,
// and 0 to 30721 gives 0 to 1.
StudioTileRange tileRange(int b, int64_t lower, int64_t upper) {
    int64_t ticksPerBin = 0;
    if (b >= 0 && b <= 63) {
        // 120 << b overflows past bucket 56; such buckets have no tiles.
        ticksPerBin = b <= 56 ? (int64_t{120} << b) : 0;
    } else if (b >= -63 && b <= -1) {
        // Negative buckets halve the bin and round down: bucket -3 gives 15 ticks, and from -7 on
        // the width is 0, which the next check catches before it can become a divisor.
        ticksPerBin = int64_t{120} >> -b;
    }
    if (upper <= 0 || ticksPerBin <= 0) return {0, 0};
    // Keeps the multiplication by 256 within int64_t. Bucket 48 still fits; bucket 49 is the first
    // one turned away here.
    if (ticksPerBin > INT64_MAX / 256) return {0, 0};
    const int64_t tileTicks = ticksPerBin * 256;
    const int64_t first = std::max<int64_t>(lower, 0) / tileTicks;
    const int64_t last = (upper - 1) / tileTicks;
    auto clampInt = [](int64_t v) { return static_cast<int>(std::min<int64_t>(v, INT32_MAX)); };
    // Taking the larger of the two keeps the range ordered when lower lies beyond upper. Indices
    // past INT32_MAX are capped instead of wrapping.
    return {clampInt(first), clampInt(std::max(last, first))};
}

}  // namespace StudioTileScheme

namespace StudioEngineTileFetch {

// Gives 0 below 512, then one more level for each doubling: 512 gives 1, 1500 gives 2 because it
// passes 1024 but not 2048, and the result stops at 16.
int zoom(double x) {
    if (std::isnan(x) || x < 512) return 0;
    int z = 1;
    for (int k = 0; k <= 15; ++k)
        if (x >= 512.0 * std::ldexp(1.0, k)) z = k + 1;
    return z;
}

}  // namespace StudioEngineTileFetch

namespace StudioTempoTruth {

// The two notices are independent. Zero confidence with 6/8 yields both, while a positive
// confidence with 4/4 yields an empty list.
std::vector<std::string> messages(double confidence, const StudioTimeSignature& t) {
    std::vector<std::string> out;
    if (confidence <= 0) out.emplace_back("Tempo not detected \u2014 grid at 120 BPM");
    if (t.beatsPerBar == 4 && t.beatUnit == 4) return out;
    out.push_back("Grid is 4/4 (v1); song requested " + std::to_string(t.beatsPerBar) + "/" +
                  std::to_string(t.beatUnit));
    return out;
}

}  // namespace StudioTempoTruth

// ---- command names ----

namespace {

// std::visit must be able to call this for each alternative of the command variant, so a new
// command type needs an overload here. Names are fixed by type except for Catalog, which carries
// its own.
struct NameOf {
    std::string operator()(const cmd::TransportSeek&) const { return "transport.seek"; }
    std::string operator()(const cmd::TransportLoopSet&) const { return "transport.loop.set"; }
    std::string operator()(const cmd::TransportMetronome&) const { return "transport.metronome"; }
    std::string operator()(const cmd::ClipMove&) const { return "clip.move"; }
    std::string operator()(const cmd::ClipTrim&) const { return "clip.trim"; }
    std::string operator()(const cmd::ClipSplit&) const { return "clip.split"; }
    std::string operator()(const cmd::ClipDuplicate&) const { return "clip.duplicate"; }
    std::string operator()(const cmd::ClipRemove&) const { return "clip.remove"; }
    std::string operator()(const cmd::ClipFadeSet&) const { return "clip.fade.set"; }
    std::string operator()(const cmd::TrackMute&) const { return "track.mute"; }
    std::string operator()(const cmd::TrackSolo&) const { return "track.solo"; }
    std::string operator()(const cmd::TrackArm&) const { return "track.arm"; }
    std::string operator()(const cmd::TrackSetInputChannel&) const {
        return "track.setInputChannel";
    }
    std::string operator()(const cmd::TrackAdd&) const { return "track.add"; }
    std::string operator()(const cmd::TrackRemove&) const { return "track.remove"; }
    std::string operator()(const cmd::DeviceRemove&) const { return "device.remove"; }
    std::string operator()(const cmd::DeviceAdd&) const { return "device.add"; }
    std::string operator()(const cmd::RecordStart&) const { return "record.start"; }
    std::string operator()(const cmd::RecordInputListen&) const { return "record.inputListen"; }
    std::string operator()(const cmd::ProjectSetTempo&) const { return "project.setTempo"; }
    std::string operator()(const cmd::ProjectSetTimeSig&) const { return "project.setTimeSig"; }
    std::string operator()(const cmd::ProjectSetKey&) const { return "project.setKey"; }
    std::string operator()(const cmd::MixGain&) const { return "mix.gain"; }
    std::string operator()(const cmd::MixPan&) const { return "mix.pan"; }
    std::string operator()(const cmd::MixEq&) const { return "mix.eq"; }
    std::string operator()(const cmd::MixSend&) const { return "mix.send"; }
    std::string operator()(const cmd::MixMasterGain&) const { return "mix.master.gain"; }
    std::string operator()(const cmd::MixLimiterSet&) const { return "mix.limiter.set"; }
    std::string operator()(const cmd::AutolaneShow&) const { return "autolane.show"; }
    std::string operator()(const cmd::AutopointAdd&) const { return "autopoint.add"; }
    std::string operator()(const cmd::AutopointMove&) const { return "autopoint.move"; }
    std::string operator()(const cmd::AutopointRemove&) const { return "autopoint.remove"; }
    std::string operator()(const cmd::AutolaneClear&) const { return "autolane.clear"; }
    std::string operator()(const cmd::Catalog& c) const { return c.name; }
    std::string operator()(const cmd::TransportPlay&) const { return "transport.play"; }
    std::string operator()(const cmd::TransportStop&) const { return "transport.stop"; }
    std::string operator()(const cmd::TransportLoopClear&) const { return "transport.loop.clear"; }
    std::string operator()(const cmd::RecordRotate&) const { return "record.rotate"; }
    std::string operator()(const cmd::RecordStop&) const { return "record.stop"; }
    std::string operator()(const cmd::RecordCancel&) const { return "record.cancel"; }
};

}  // namespace

std::string catalogName(const StudioEngineCommand& command) {
    return std::visit(NameOf{}, command);
}

}  // namespace velkor::engine_client
