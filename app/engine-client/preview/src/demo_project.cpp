// The demo song, its MIDI bindings and the drawn waveform tiles: pure
// functions of their inputs, apart from the random ids of tracks, clips,
// takes and lanes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

// FNV-1a in 64 bits: xor in a byte, then multiply, with unsigned wraparound as the modulus. Empty
// text returns the starting value.
uint64_t studio_text_hash(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Reading the text as unsigned char keeps bytes above 0x7F from being sign-extended and
    // flipping the upper bits of h.
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

namespace {

using StudioSplitMix::kGamma;
using StudioSplitMix::mix;

constexpr int64_t kDemoBarTicks = 3840;  // 4/4 at 960 ticks a quarter note

struct DemoSectionTemplate {
    const char* name;
    int lengthBars;
    StudioSectionRole role;
};

// The order is the timeline. buildProject adds up the lengths, which puts the sections at bars 0,
// 4, 16, 24, 36, 44, 52, 60, 72 and 80 and ends the song at bar 92. Changing a length moves what
// follows it, but not the take region or the automation points, whose positions are written out
// separately.
constexpr DemoSectionTemplate kDemoSections[] = {
    {"INTRO", 4, StudioSectionRole::neutral}, {"VERSE 1", 12, StudioSectionRole::verse},
    {"CHORUS", 8, StudioSectionRole::chorus}, {"VERSE 2", 12, StudioSectionRole::verse},
    {"CHORUS", 8, StudioSectionRole::chorus}, {"BRIDGE", 8, StudioSectionRole::bridge},
    {"CHORUS", 8, StudioSectionRole::chorus}, {"VERSE 3", 12, StudioSectionRole::verse},
    {"CHORUS", 8, StudioSectionRole::chorus}, {"OUTRO", 12, StudioSectionRole::neutral},
};

struct TrackPlan {
    const char* name;
    StudioStemKind kind;
    int clipCount;
    bool generative;
    int takes;
    bool automation;
};

// Row order matters twice: a project with fewer tracks gets the first rows, and a row's index
// picks its volume from kDemoVolumes. All eight clip counts together make 100.
constexpr TrackPlan kDemoPlans[] = {
    {"Vocals", StudioStemKind::vocals, 12, true, 0, false},
    {"Backing Vox", StudioStemKind::vocals, 12, true, 0, false},
    {"Drums", StudioStemKind::drums, 8, true, 3, false},
    {"Percussion", StudioStemKind::drums, 16, true, 0, false},
    {"Bass", StudioStemKind::bass, 12, true, 0, false},
    {"Synths + Keys", StudioStemKind::other, 14, true, 2, false},
    {"Pads", StudioStemKind::other, 10, true, 0, false},
    {"VO (imported)", StudioStemKind::imported, 16, false, 0, true},
};

constexpr double kDemoVolumes[] = {-2.0, -4.5, -1.0, -6.0, -3.0, -4.0, -8.0, -5.0};

// Changes A to Z and nothing else, so the result does not depend on the locale and UTF-8 bytes
// pass through. "Synths + Keys" becomes "synths + keys".
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

StudioTakeBrowserItem demo_take(std::string takeID, std::string requestID, StudioTakeKind kind,
                                std::string stem, bool auditionable, bool provenance, int64_t seq,
                                std::string prompt, uint64_t seed, std::string model, bool region) {
    StudioTakeBrowserItem t;
    // Has to run before the next line moves takeID away.
    t.assetHash = "mock_" + takeID;
    t.takeID = std::move(takeID);
    t.requestID = std::move(requestID);
    t.kind = kind;
    t.stemName = std::move(stem);
    t.status = StudioTakeStatusKind::candidate;
    t.auditionable = auditionable;
    t.provenance = provenance;
    t.offline = false;
    t.createdSeq = seq;
    t.lineage.prompt = std::move(prompt);
    t.lineage.seed = seed;
    t.lineage.model = std::move(model);
    t.lineage.steps = kind == StudioTakeKind::landing ? 60 : 8;
    t.lineage.device = "cpu";
    // Bars 32 to 48 are ticks 122880 to 184320, the same span as the take lane that buildProject
    // sets up. Change the two together.
    if (region) {
        t.lineage.regionStartTicks = 32 * kDemoBarTicks;
        t.lineage.regionEndTicks = 48 * kDemoBarTicks;
    }
    return t;
}

// The sequence numbers are 0 for the landing, 1 to 3 for drums and 4 to 5 for other. A further
// drums take would need the last offset raised to keep them distinct.
std::vector<StudioTakeBrowserItem> demo_take_records() {
    std::vector<StudioTakeBrowserItem> out;
    out.push_back(demo_take("landed_neon_getaway", "req_landing", StudioTakeKind::landing, "mix",
                            false, true, 0, "neon-soaked synthwave getaway, driving beat, 92 bpm",
                            40452, "acestep-v15", false));
    for (int v = 0; v < 3; ++v)
        out.push_back(demo_take(
            "seed_drums_v" + std::to_string(v), "req_drums", StudioTakeKind::revise, "drums", true,
            false, 1 + v, "strip to half-time, darker", 53261 + v, "acestep-v15-turbo", true));
    for (int v = 0; v < 2; ++v)
        out.push_back(demo_take("seed_other_v" + std::to_string(v), "req_other",
                                StudioTakeKind::revise, "other", true, false, 4 + v,
                                "warmer analog pads", 3501 + v, "acestep-v15-turbo", true));
    return out;
}

}  // namespace

// Clip positions and seeds come from one running generator state, so equal track and clip counts
// give an equal layout. Ids are drawn per track in the order clips, takes, lane, track; a source
// that counts upward gives the same ids just as long as that order stays.
StudioMockEngine::BuiltProject StudioMockEngine::buildProject(const SyntheticProject& project,
                                                              const UuidSource& uuids) {
    BuiltProject out;
    int64_t bars = 0;
    int index = 1;
    for (const auto& t : kDemoSections) {
        out.sections.push_back({"sec_" + std::to_string(index++), t.name, static_cast<int>(bars),
                                t.lengthBars, t.role});
        bars += t.lengthBars;
    }
    const int64_t L = bars;

    // A track count outside 0 to 8 is pulled into that range, so the copy below cannot run past
    // the table.
    const int used = std::clamp(project.trackCount, 0, static_cast<int>(std::size(kDemoPlans)));
    std::vector<TrackPlan> plans(kDemoPlans, kDemoPlans + used);
    int64_t sum = 0;
    for (const auto& p : plans)
        sum += p.clipCount;
    // The last track takes up the whole difference between planned and requested clips. With 8
    // tracks and 120 clips requested, it goes from 16 to 36. It keeps at least one clip, so a
    // request for 50 still yields 84 + 1 = 85.
    if (sum != project.totalClips && !plans.empty()) {
        TrackPlan& last = plans.back();
        last.clipCount =
            static_cast<int>(std::max<int64_t>(last.clipCount + (project.totalClips - sum), 1));
    }

    // Carried across all tracks. A change to one track's clip or take count therefore shifts the
    // numbers drawn for the tracks after it.
    uint64_t s = 0x155EED;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const TrackPlan& plan = plans[i];
        s += kGamma;
        StudioTrackSnapshot track;
        if (plan.clipCount > 0) {
            int64_t cursor = static_cast<int64_t>(mix(s) % 4);
            for (int k = 0; k < plan.clipCount; ++k) {
                const int64_t r = plan.clipCount - 1 - k;
                // Holds back two bars for each of the r clips still to come, then limits the
                // result to 2 to 12. At bar 80 with 3 clips left, 92 - 80 - 6 allows 6 bars. The
                // lower limit of 2 also keeps the modulus below, maxLen - 1, from being zero.
                const int64_t maxLen = std::min<int64_t>(
                    std::max<int64_t>(std::max<int64_t>(L - cursor, 1) - 2 * r, 2), 12);
                const int64_t startBar = std::min(L - 1, cursor);
                // Gives 2 to maxLen bars. The unsigned cast keeps the remainder from going
                // negative.
                const int64_t v =
                    2 + static_cast<int64_t>(mix(s + kGamma) % static_cast<uint64_t>(maxLen - 1));
                // Cuts the clip at the end of the song: a 9-bar draw starting at bar 88 becomes 4
                // bars.
                const int64_t lenBars = std::max<int64_t>(std::min(L - startBar, v), 1);
                StudioClipSnapshot clip;
                clip.id = uuids();
                clip.name = plan.generative ? lower_ascii(plan.name) : "vo_read_final.wav";
                clip.startTicks = startBar * kDemoBarTicks;
                clip.lengthTicks = lenBars * kDemoBarTicks;
                clip.sourceOffsetTicks = 0;
                clip.fadeInTicks = 120;
                clip.fadeOutTicks = 120;
                clip.gainDB = 0;
                clip.muted = false;
                clip.generative = plan.generative;
                // Setting the low bit makes the seed odd, so it cannot be zero.
                clip.waveformSeed = mix(s + 2 * kGamma) | 1;
                clip.isMidi = false;
                track.clips.push_back(std::move(clip));
                // Steps on by the uncut length v plus a gap of 0 to 2 bars, so a clip cut at the
                // end lands past L and sends the cursor back to bars 0 to 5. The state advances by
                // the number of draws used, three or four, so the next clip does not reuse them.
                const int64_t next = startBar + v + static_cast<int64_t>(mix(s + 3 * kGamma) % 3);
                if (next < L) {
                    cursor = next;
                    s += 3 * kGamma;
                } else {
                    cursor = static_cast<int64_t>(mix(s + 4 * kGamma) % 6);
                    s += 4 * kGamma;
                }
            }
            // After the cursor wraps, early clips sit behind late ones in the vector. Sorting
            // restores time order, and clips with equal starts keep the order they were made in.
            // Clips from a later pass may overlap earlier ones.
            std::stable_sort(
                track.clips.begin(), track.clips.end(),
                [](const auto& a, const auto& b) { return a.startTicks < b.startTicks; });
        }
        if (plan.takes > 0) {
            StudioTakeLaneSnapshot lane;
            for (int k = 1; k <= plan.takes; ++k) {
                StudioTakeSnapshot take;
                take.id = uuids();
                take.name = "Take " + std::to_string(k);
                take.picked = k == 2;
                // With three takes the last one stays in the rendering state; with two, both are
                // rendered. A rendering take draws no number.
                if (plan.takes > 2 && k == plan.takes) {
                    take.state = StudioTakeRendering{};
                } else {
                    s += kGamma;
                    take.state = StudioTakeRendered{mix(s) | 1};
                }
                lane.takes.push_back(std::move(take));
            }
            lane.id = uuids();
            // Bar 32 for 16 bars at 3840 ticks a bar.
            lane.regionStartTicks = 122880;
            lane.regionLengthTicks = 61440;
            track.takeLane = std::move(lane);
        }
        track.id = uuids();
        track.name = plan.name;
        track.kind = plan.kind;
        track.volumeDB = kDemoVolumes[i % 8];
        track.eq = StudioEqBand::defaults();
        // The points lie at bars 0, 8, 12, 22 and 26, in ascending order.
        if (plan.automation)
            track.volumeAutomation = {{"seed-v0", 0, -3.0},
                                      {"seed-v1", 30720, -3.0},
                                      {"seed-v2", 46080, 2.0},
                                      {"seed-v3", 84480, 2.0},
                                      {"seed-v4", 99840, -6.0}};
        // Derived from the points, so it has to follow the assignment above.
        track.hasVolumeAutomation = !track.volumeAutomation.empty();
        track.meter = {-120, -120};
        out.tracks.push_back(std::move(track));
    }

    out.takeRecords = demo_take_records();
    out.name = "Neon Getaway";
    out.tempoBPM = 92.0;
    out.timeSignature = {4, 4};
    out.key = "A min";
    out.lengthBars = static_cast<int>(L);
    out.provenanceSummary = "71% generated, 29% imported";
    return out;
}

// Builds the bindings from a table in which a null name, params or instruction means the target
// does not use that field.
std::vector<StudioMidiBinding> StudioMockEngine::seededBindings() {
    struct Row {
        const char* id;
        const char* label;
        const char* type;
        int number;
        StudioMidiTargetKind kind;
        const char* name;
        nlohmann::json params;
        const char* instruction;
        const char* summary;
    };
    using K = StudioMidiTargetKind;
    const Row rows[] = {
        {"b1", "Play / Stop", "controlChange", 20, K::builtin, "transport.togglePlay", nullptr,
         nullptr, "transport.togglePlay"},
        {"b2", "Tap Tempo", "controlChange", 21, K::builtin, "transport.tapTempo", nullptr, nullptr,
         "transport.tapTempo"},
        {"b3",
         "Quantize Strength",
         "controlChange",
         22,
         K::command,
         "tools.quantize",
         {{"strength", 1}},
         nullptr,
         "tools.quantize"},
        {"b4", "Undo", "controlChange", 23, K::builtin, "undo", nullptr, nullptr, "undo"},
        {"b5", "Redo", "controlChange", 24, K::builtin, "redo", nullptr, nullptr, "redo"},
        {"b6",
         "Kick Mute",
         "noteOn",
         36,
         K::command,
         "track.mute",
         {{"trackName", "Kick"}},
         nullptr,
         "track.mute Kick"},
        {"b7",
         "Snare Mute",
         "noteOn",
         37,
         K::command,
         "track.mute",
         {{"trackName", "Snare"}},
         nullptr,
         "track.mute Snare"},
        {"b8",
         "Hi-Hat Mute",
         "noteOn",
         38,
         K::command,
         "track.mute",
         {{"trackName", "Hi-Hat"}},
         nullptr,
         "track.mute Hi-Hat"},
        {"vantorel-tighten", "Tighten Groove", "noteOn", 60, K::vantorel, nullptr, nullptr,
         "Tighten the groove on the drums in the selected region.", "Vantorel: Tighten the groove"},
    };
    std::vector<StudioMidiBinding> out;
    for (const Row& r : rows) {
        StudioMidiBinding b;
        b.id = r.id;
        b.label = r.label;
        b.match = {r.type, 0, r.number};
        b.target.kind = r.kind;
        // The null checks leave unused target fields at their defaults. Text must not be built
        // from a null char pointer.
        if (r.name) b.target.name = r.name;
        if (!r.params.is_null()) b.target.params = r.params;
        if (r.instruction) b.target.instruction = r.instruction;
        b.targetSummary = r.summary;
        b.enabled = true;
        b.port = "";
        b.suppressedByRole = false;
        out.push_back(std::move(b));
    }
    return out;
}

// A tile covers 256 bins, and its peaks depend on the key alone. Rejected keys still get 256 zero
// peaks, so a reader can count on the size.
StudioWaveformTile StudioMockEngine::generateTile(const StudioTileKey& key) {
    constexpr int kBins = 256;
    StudioWaveformTile tile;
    tile.key = key;
    tile.peaks.assign(kBins, 0.0f);
    // Keys outside the tile scheme's reach draw nothing rather than overflow.
    if (key.bucket < 0 || key.bucket > 48) return tile;
    // 48 is the largest shift that works: 256 * 120 << 48 still fits in a signed 64-bit value, and
    // one more doubling would not.
    const int64_t perBin = int64_t{120} << key.bucket;
    tile.ticksPerBin = perBin;
    int64_t first = 0;
    int64_t last = 0;
    // Checks the first and last tick up front so that the sum in the loop cannot overflow. For
    // bucket 3 and tile 2, perBin is 960, first is 491520 and last is 736320.
    if (__builtin_mul_overflow(static_cast<int64_t>(key.tileIndex), kBins * perBin, &first) ||
        __builtin_add_overflow(first, (kBins - 1) * perBin, &last))
        return tile;

    const double rate = 1.7 + 0.6 * (static_cast<double>(mix(key.seed + kGamma) % 1000) / 1000.0);
    const double phase = static_cast<double>(mix(key.seed + 2 * kGamma) % 6283) / 1000.0;
    for (int i = 0; i < kBins; ++i) {
        // Uses the absolute tick rather than the bin number, so neighbouring tiles join up and the
        // same tick gives the same peak at another zoom.
        const int64_t m = first + i * perBin;
        // A bar of 3840 ticks advances the angle by rate * pi, and the absolute sine repeats after
        // pi, so rate, from 1.7 to just under 2.3, is the number of humps per bar.
        const double wave = std::abs(
            std::sin(phase + rate * (static_cast<double>(m) / 960.0 * 0.25 * std::numbers::pi)));
        const double grain =
            0.28 +
            0.62 * (static_cast<double>(mix(key.seed + kGamma + static_cast<uint64_t>(m)) % 1000) /
                    1000.0);
        // The wave factor runs from 0.35 to 1 and the grain from 0.28 to just under 0.9, so peaks
        // fall between about 0.1 and 0.9.
        tile.peaks[i] = static_cast<float>(std::min((0.65 * wave + 0.35) * grain, 1.0));
    }
    return tile;
}

const std::set<std::string>& StudioMockEngine::deviceParamKeys() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::set<std::string> keys{"waveform",  "cutoff",  "resonance", "attack",
                                            "decay",     "sustain", "release",   "gain",
                                            "transpose", "fine"};
    return keys;
}

}  // namespace velkor::engine_client
