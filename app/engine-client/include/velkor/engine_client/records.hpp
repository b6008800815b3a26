/*
 * Holds the data that passes both ways between the studio's callers and its engine, owned by value
 * so that a copy stays valid while the engine moves on. StudioProjectSnapshot is the centre: it
 * nests tracks, clips, devices, meters and transport, and views read from it. Requests go down to
 * the engine, and outcomes come back starting as failed, with optional text and ids. Project
 * tracks and clips are keyed by Uuid while devices, zones, notes and routing nodes use text ids,
 * so code that joins the two must translate.
 */
#pragma once
// Values that cross the studio engine seam: project snapshot records, MIDI
// block, commands and results, requests and outcomes, tile keys. Plain values
// with memberwise equality; nothing here refers back to an engine.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/engine_client/uuid.hpp"

namespace velkor::engine_client {

// ---- closed enumerations with string raw values equal to their case names ----

enum class StudioStemKind { vocals, drums, bass, other, imported };
enum class StudioClipOrigin { generated, imported, recorded, authored };
enum class StudioSectionRole { neutral, verse, chorus, bridge };
enum class StudioTrackOrigin { played, layered, imported };
enum class StudioTrackColor { blue, orange, green, purple, pink, yellow, teal, gray };
enum class StudioAutoTarget { volume, pan };
enum class StudioSendBus { a, b };
enum class StudioMidiTargetKind { command, builtin, vantorel };
// Names a take's source operation; StudioTakeBrowserItem starts at other, so an item whose kind
// was not set does not pass for one of the named operations.
enum class StudioTakeKind {
    revise,
    extend,
    layer,
    retake,
    landing,
    finalize,
    cover,
    autocomplete,
    other
};
enum class StudioTakeStatusKind { candidate, promoted, discarded };
enum class StudioExportScope { master, stems, region };
enum class StudioExportFormat { wav, aac };
enum class StudioLoudnessTarget { none, streaming, club, broadcast };
enum class StudioRouteNodeKind { bus, group };
enum class StudioTap { pre, post };
enum class StudioFxKind {
    eq,
    compressor,
    gate,
    delay,
    reverb,
    saturator,
    chorus,
    utility,
    limiter
};
// Has no VELKOR_RAW_ENUM line below, unlike the enumerations above it, so it has no raw_value or
// from_raw here.
enum class StudioNoteEdge { leading, trailing };

// Declares both directions for one enumeration. The from_raw specialisation must be visible before
// its first use, which is why it is declared in the header and not just defined in a source file.
#define VELKOR_RAW_ENUM(E)           \
    std::string_view raw_value(E v); \
    template <>                      \
    std::optional<E> from_raw<E>(std::string_view raw);

// E appears only in the return type, so callers must spell it out, as in
// from_raw<StudioTap>(text). The template has no body here: a type without its own specialisation
// compiles and then fails to link.
template <class E>
std::optional<E> from_raw(std::string_view raw);
// Each line only declares; a new enumeration also needs both definitions in a source file.
VELKOR_RAW_ENUM(StudioStemKind)
VELKOR_RAW_ENUM(StudioClipOrigin)
VELKOR_RAW_ENUM(StudioSectionRole)
VELKOR_RAW_ENUM(StudioTrackOrigin)
VELKOR_RAW_ENUM(StudioTrackColor)
VELKOR_RAW_ENUM(StudioAutoTarget)
VELKOR_RAW_ENUM(StudioSendBus)
VELKOR_RAW_ENUM(StudioMidiTargetKind)
VELKOR_RAW_ENUM(StudioTakeKind)
VELKOR_RAW_ENUM(StudioTakeStatusKind)
VELKOR_RAW_ENUM(StudioExportScope)
VELKOR_RAW_ENUM(StudioExportFormat)
VELKOR_RAW_ENUM(StudioLoudnessTarget)
VELKOR_RAW_ENUM(StudioRouteNodeKind)
VELKOR_RAW_ENUM(StudioTap)
VELKOR_RAW_ENUM(StudioFxKind)
#undef VELKOR_RAW_ENUM

// ---- tempo, notes and bar grid ----

struct StudioTempoSegment {
    int64_t startTicks = 0;
    // The time at startTicks, kept beside the tick so that a position inside the segment converts
    // with this segment's bpm alone, without adding up the earlier ones.
    double startSeconds = 0;
    double bpm = 120;
    bool operator==(const StudioTempoSegment&) const = default;
};

// Input for StudioTempoMap::from. It carries no seconds, as those depend on the tempos before it.
struct StudioTempoChange {
    int64_t ticks = 0;
    // Starts at 0 where a segment starts at 120, so an unfilled change is not a usable tempo.
    double bpm = 0;
};

struct StudioTempoMap {
    std::vector<StudioTempoSegment> segments;

    StudioTempoMap();  // one segment at tick 0, second 0, 120 BPM
    // Explicit, so a vector of segments does not turn into a map unnoticed in a call.
    explicit StudioTempoMap(std::vector<StudioTempoSegment> segments);
    // Turns tick and BPM pairs into segments that also know their start second. At 120 BPM a beat
    // lasts 60 / 120 = 0.5 seconds, so a change four beats in starts at second 2.
    static StudioTempoMap from(const std::vector<StudioTempoChange>& changes);
    bool operator==(const StudioTempoMap&) const = default;
};

struct StudioTimeSignature {
    int beatsPerBar = 4;
    int beatUnit = 4;
    // A beat unit below 1 (never in an engine snapshot) counts as 1.
    int64_t ticksPerBar() const;
    bool operator==(const StudioTimeSignature&) const = default;
};

struct StudioNote {
    std::string id;
    int64_t startTicks = 0;
    int64_t lengthTicks = 0;
    // Eight unsigned bits: lowering pitch 2 by 5 gives -3 as an int but 253 once stored here, so
    // check the range of a shifted pitch before assigning it.
    uint8_t pitch = 0;
    int velocity = 0;
    // Worked out on each call, so it follows edits to start or length: start 480 and length 240
    // give 720.
    int64_t endTicks() const { return startTicks + lengthTicks; }
    bool operator==(const StudioNote&) const = default;
};

struct StudioBarGrid {
    StudioTimeSignature timeSignature;
    int64_t phaseAnchorTicks = 0;
    std::vector<int64_t> downbeatTicks;
    bool operator==(const StudioBarGrid&) const = default;
};

// ---- project snapshot ----

struct StudioSectionSnapshot {
    std::string id;
    std::string name;
    // Sections and markers are placed in bars, not ticks, so their tick positions depend on the
    // time signature. A section with startBar 4 and lengthBars 8 runs through bar 11.
    int startBar = 0;
    int lengthBars = 1;
    StudioSectionRole role = StudioSectionRole::neutral;
    bool operator==(const StudioSectionSnapshot&) const = default;
};

struct StudioMarker {
    std::string id;
    std::string name;
    int bar = 0;
    bool operator==(const StudioMarker&) const = default;
};

// Starts at -120 because a level of 0 dB is full scale, not silence; a meter without a reading
// must look quiet.
struct StudioChannelMeter {
    double peakDB = -120;
    double rmsDB = -120;
    bool operator==(const StudioChannelMeter&) const = default;
};

struct StudioClipSnapshot {
    Uuid id;
    std::string name;
    int64_t startTicks = 0;
    // Starts at 1 so that an unfilled clip still has a nonzero length for code that divides by it.
    int64_t lengthTicks = 1;
    // How far into the source the clip begins: with startTicks 1000 and an offset of 200, project
    // tick 1100 falls on source tick 300.
    int64_t sourceOffsetTicks = 0;
    int64_t fadeInTicks = 0;
    int64_t fadeOutTicks = 0;
    double gainDB = 0;
    bool muted = false;
    bool generative = false;
    // The seed that StudioTileKey uses, shared by clips that play the same source. waveform_seed
    // sets the lowest bit of its hash, so the default 0 is never one of its results.
    uint64_t waveformSeed = 0;
    bool isMidi = false;
    std::optional<StudioClipOrigin> engineOrigin;
    bool operator==(const StudioClipSnapshot&) const = default;
};

struct StudioTakeRendering {
    bool operator==(const StudioTakeRendering&) const = default;
};
struct StudioTakeRendered {
    uint64_t seed = 0;
    bool operator==(const StudioTakeRendered&) const = default;
};
using StudioTakeState = std::variant<StudioTakeRendered, StudioTakeRendering>;

struct StudioTakeSnapshot {
    Uuid id;
    std::string name;
    // A default-built take holds the first alternative, StudioTakeRendered with seed 0, so a take
    // still in progress must be set to StudioTakeRendering explicitly.
    StudioTakeState state;
    bool picked = false;
    bool operator==(const StudioTakeSnapshot&) const = default;
};

struct StudioTakeLaneSnapshot {
    Uuid id;
    int64_t regionStartTicks = 0;
    // A length, where StudioReviseRequest gives an end tick: start 960 and length 480 correspond
    // to an end of 1440.
    int64_t regionLengthTicks = 1;
    std::vector<StudioTakeSnapshot> takes;
    bool operator==(const StudioTakeLaneSnapshot&) const = default;
};

struct StudioZoneSnapshot {
    std::string id;
    std::string sourceID;
    int rootPitch = 60;
    // The defaults 0 and 127 span all 128 MIDI notes, so a zone without limits of its own covers
    // the whole keyboard.
    int loPitch = 0;
    int hiPitch = 127;
    double gainDB = 0;
    double pan = 0;
    bool operator==(const StudioZoneSnapshot&) const = default;
};

struct StudioDeviceSnapshot {
    std::string id;
    // Since the default is a synth, instrumentLabel gives "Instrument" only when the kind was
    // explicitly set to empty text.
    std::string kind = "synth";
    std::vector<StudioZoneSnapshot> zones;
    std::map<std::string, double> params;
    bool operator==(const StudioDeviceSnapshot&) const = default;
    // "Synth", "Sampler", "Drums"; "Instrument" for no kind; else the kind
    // capitalised word by word.
    std::string instrumentLabel() const;
};

// Worked out from a track by role() and not stored in it, so it cannot fall out of step with the
// track's contents.
enum class StudioTrackRole { audio, instrument, empty };

struct StudioEqBand {
    int index = 0;
    double freqHz = 0;
    double gainDB = 0;
    double q = 1;
    bool operator==(const StudioEqBand&) const = default;
    // Hands out a reference to a shared constant list; copy it before changing a band.
    static const std::vector<StudioEqBand>& defaults();
};

struct StudioAutoPoint {
    std::string id;
    int64_t positionTicks = 0;
    // The unit depends on the lane that holds the point, volume or pan; the point itself does not
    // say which.
    double value = 0;
    bool operator==(const StudioAutoPoint&) const = default;
};

struct StudioAutoLaneKey {
    Uuid trackID;
    StudioAutoTarget target = StudioAutoTarget::volume;
    // Gives the order that std::map needs, and equality with it. The track compares first, so a
    // track's lanes sort side by side, volume before pan.
    auto operator<=>(const StudioAutoLaneKey&) const = default;
};

struct StudioTrackSnapshot {
    Uuid id;
    std::string name;
    StudioStemKind kind = StudioStemKind::other;
    bool muted = false;
    bool soloed = false;
    bool armed = false;
    int inputChannel = 0;
    double volumeDB = 0;
    double pan = 0;
    std::vector<StudioClipSnapshot> clips;
    std::optional<StudioTakeLaneSnapshot> takeLane;
    // Stored apart from volumeAutomation, and nothing here keeps the two in step; the pan flag and
    // its points are the same. Set both when building a track by hand.
    bool hasVolumeAutomation = false;
    std::vector<StudioDeviceSnapshot> devices;
    std::vector<StudioEqBand> eq;
    double sendA = 0;
    double sendB = 0;
    std::vector<StudioAutoPoint> volumeAutomation;
    std::vector<StudioAutoPoint> panAutomation;
    bool hasPanAutomation = false;
    StudioChannelMeter meter;
    // Free text, not a StudioTrackColor, so it can hold a value outside the palette;
    // StudioTrackColors::named gives none for such a name.
    std::string color;
    int height = 0;
    std::optional<StudioTrackOrigin> origin;
    bool operator==(const StudioTrackSnapshot&) const = default;

    // What kind of row this is, in the words every view uses.
    StudioTrackRole role() const;
    std::string roleSummary() const;
    std::optional<std::string> instrumentChipLabel() const;
};

namespace StudioTrackColors {
std::string label(StudioTrackColor color);
// Case-insensitive over the raw values; "grey" is none.
std::optional<StudioTrackColor> named(std::string_view name);
}  // namespace StudioTrackColors

namespace StudioTrackOrigins {
// What the studio says when the engine made tracks for the user. `undoKey`
// names the undo shortcut as the platform writes it (the Qt layer passes
// QKeySequence's native text).
std::string announcement(StudioTrackOrigin origin, const std::vector<std::string>& namingTracks,
                         std::string_view undoKey = "Ctrl+Z");
std::string list(const std::vector<std::string>& names, int showing);
}  // namespace StudioTrackOrigins

struct StudioMasterMeter {
    double peakDB = -120;
    double rmsDB = -120;
    double truePeakDB = -120;
    // Rests at 0, which means no reduction, while the level members rest at -120.
    double gainReductionDB = 0;
    bool operator==(const StudioMasterMeter&) const = default;
};

struct StudioMasterSnapshot {
    double volumeDB = 0;
    // Empty while there is no reading; a plain 0 would pass for a very loud measurement. The
    // short-term value and the correlation follow the same rule.
    std::optional<double> lufsIntegrated;
    double limiterCeilingDBTP = -1.0;
    bool limiterEnabled = false;
    double limiterReleaseMs = 50;
    std::optional<double> lufsShortTerm;
    std::optional<double> correlation;
    StudioMasterMeter meter;
    bool operator==(const StudioMasterSnapshot&) const = default;
};

// Both ends belong to the range, so 0 to 0 still holds one tick. Having no range is said by an
// optional around it, as in loopRegion.
struct StudioTickRange {
    int64_t lower = 0;
    int64_t upper = 0;  // closed
    bool operator==(const StudioTickRange&) const = default;
};

struct StudioTransportSnapshot {
    bool isPlaying = false;
    int64_t positionTicks = 0;
    // Ties positionTicks to a moment, so a view can move the playhead on between polls. It takes
    // part in ==, so two otherwise equal transports read at different times compare unequal.
    double capturedAtHostTime = 0;
    std::optional<StudioTickRange> loopRegion;
    bool recording = false;
    std::optional<Uuid> recordingTrackID;
    bool inputOpen = false;
    bool inputListening = false;
    bool metronomeEnabled = false;
    bool operator==(const StudioTransportSnapshot&) const = default;
};

struct StudioEngineStats {
    double callbackP95Millis = 0;
    int underruns = 0;
    // The text shown until an engine has filled in the statistics.
    std::string engineLabel = "engine (offline)";
    int metronomeClicks = 0;
    int deviceFramesAudible = 0;
    bool operator==(const StudioEngineStats&) const = default;
};

struct StudioInputMeter {
    double peakDB = -120;
    double rmsDB = -120;
    bool clipLatched = false;
    int64_t capturedFrames = 0;
    int dropped = 0;
    int sampleRate = 48000;
    std::vector<StudioChannelMeter> channels;
    bool operator==(const StudioInputMeter&) const = default;
};

struct StudioPerformanceSnapshot {
    int keepableNotes = 0;
    std::vector<uint8_t> sounding;
    std::optional<int64_t> startTicks;
    std::optional<int64_t> endTicks;
    bool operator==(const StudioPerformanceSnapshot&) const = default;
    // Nothing sounding, nothing to keep and no ticks. It equals a default-built value, so
    // comparing with it tells whether there is a performance at all.
    static StudioPerformanceSnapshot idle() { return {}; }
};

// ---- MIDI block ----

struct StudioMidiPort {
    std::string name;
    bool connected = false;
    std::optional<std::string> map;
    std::optional<std::string> mapKey;
    std::optional<std::string> source;
    // Three states: tested, untested, or not stated when empty. StudioMidiMap has a plain bool
    // because a map always states it.
    std::optional<bool> tested;
    std::optional<std::string> unsupportedReason;
    // The underscore sets the name apart from the C++ specifier override.
    std::optional<std::string> override_;
    std::string role = "instrument";
    bool operator==(const StudioMidiPort&) const = default;
};

struct StudioMidiMap {
    std::string key;
    std::string name;
    std::string source;
    bool tested = false;
    int bindingCount = 0;
    std::optional<std::string> loadError;
    bool operator==(const StudioMidiMap&) const = default;
};

struct StudioMidiControl {
    std::string type;
    int channel = 0;
    // Empty for messages that have no note or controller number, such as pitch bend.
    std::optional<int> number;
    bool operator==(const StudioMidiControl&) const = default;
};

// One struct serves all three kinds, with kind as the tag. The type does not tie the optional
// members to a kind, so read kind first and test each member before use.
struct StudioMidiTarget {
    StudioMidiTargetKind kind = StudioMidiTargetKind::command;
    std::optional<std::string> name;
    std::optional<nlohmann::json> params;  // an object
    std::optional<std::string> instruction;
    bool operator==(const StudioMidiTarget&) const = default;
};

struct StudioMidiBinding {
    std::string id;
    std::string label;
    StudioMidiControl match;
    StudioMidiTarget target;
    std::optional<std::string> targetSummary;
    bool enabled = true;
    std::string port;
    // Independent of enabled: a binding can be switched on and still be held back, so check both
    // before calling it active.
    bool suppressedByRole = false;
    bool operator==(const StudioMidiBinding&) const = default;
};

struct StudioMidiLearnState {
    bool active = false;
    std::optional<std::string> device;
    std::optional<double> ageSeconds;
    std::optional<nlohmann::json> captured;
    std::optional<nlohmann::json> current;
    bool operator==(const StudioMidiLearnState&) const = default;
};

struct StudioMidiLastEvent {
    // Tells repeats apart: the same key struck twice with equal velocity gives events that differ
    // only here, and without it the second would compare as no change.
    int seq = 0;
    std::string port;
    std::string type;
    int channel = 0;
    std::optional<int> number;
    int value = 0;
    bool operator==(const StudioMidiLastEvent&) const = default;
};

struct StudioMidiVantorelItem {
    int seq = 0;
    std::string instruction;
    std::string bindingId;
    std::string port;
    bool operator==(const StudioMidiVantorelItem&) const = default;
};

struct StudioVantorelState {
    // Kept beside the list so that the position in the sequence is still known when pending is
    // empty.
    int nextSeq = 0;
    std::vector<StudioMidiVantorelItem> pending;
    bool operator==(const StudioVantorelState&) const = default;
};

struct StudioMidiSnapshot {
    bool enabled = true;
    std::vector<StudioMidiPort> ports;
    std::vector<StudioMidiMap> maps;
    std::vector<StudioMidiBinding> activeBindings;
    StudioMidiLearnState learn;
    std::optional<StudioMidiLastEvent> lastEvent;
    std::optional<StudioVantorelState> vantorel;
    bool operator==(const StudioMidiSnapshot&) const = default;
};

struct StudioProjectSnapshot {
    // Part of ==, so snapshots with the same content but different revisions are unequal.
    uint64_t revision = 0;
    std::string name = "Untitled";
    double tempoBPM = 120;
    double tempoConfidence = 1.0;
    StudioTempoMap tempoMap;
    StudioTimeSignature timeSignature;
    std::string key;
    int lengthBars = 1;
    std::vector<StudioSectionSnapshot> sections;
    std::vector<StudioTrackSnapshot> tracks;
    // Transport, statistics, master and track meters, inputs, MIDI, node meters and performance
    // move while the project stands still. RealStudioEngine reuses a decoded project and has
    // decodeHostState replace these; a new member that moves by itself must be refreshed there
    // too, or a reused project shows its old value.
    StudioTransportSnapshot transport;
    StudioEngineStats stats;
    StudioMasterSnapshot master;
    std::string provenanceSummary = "empty project";
    std::vector<std::string> inputDevices;
    std::optional<StudioInputMeter> inputMeter;
    std::optional<StudioMidiSnapshot> midi;
    std::map<std::string, StudioChannelMeter> nodeMeters;
    StudioPerformanceSnapshot performance;
    std::vector<StudioMarker> markers;
    // Keyed by source id, the same id a zone holds in sourceID; sourceName looks names up here.
    std::map<std::string, std::string> loadedSources;
    int64_t phaseAnchorTicks = 0;

    bool operator==(const StudioProjectSnapshot&) const = default;
    // The file name of a loaded source, none when unknown or empty.
    std::optional<std::string> sourceName(std::string_view sourceID) const;
};

// ---- routing (the graph reader comes with the mixer) ----

struct StudioNodeRefTrack {
    // The engine's text id, not the interface Uuid; StudioNodeRefBus likewise names its node by
    // text.
    std::string trackID;
    auto operator<=>(const StudioNodeRefTrack&) const = default;
};
struct StudioNodeRefBus {
    std::string nodeID;
    auto operator<=>(const StudioNodeRefBus&) const = default;
};
// There is one master, so no id is needed and all values are equal. In the order of StudioNodeRef
// it sorts after every track and bus, because a variant compares the alternative's position first.
struct StudioNodeRefMaster {
    auto operator<=>(const StudioNodeRefMaster&) const = default;
};
using StudioNodeRef = std::variant<StudioNodeRefTrack, StudioNodeRefBus, StudioNodeRefMaster>;

struct StudioFx {
    std::string id;
    StudioFxKind kind = StudioFxKind::eq;
    std::map<std::string, double> params;
    // The node whose signal keys this effect, empty when the effect is not keyed; sidechainLinks
    // pairs it with the effect's host.
    std::optional<StudioNodeRef> sidechain;
    bool operator==(const StudioFx&) const = default;
};

struct StudioRouteNode {
    std::string id;
    StudioRouteNodeKind kind = StudioRouteNodeKind::bus;
    std::string name;
    double gainDB = 0;
    std::vector<StudioFx> fx;
    bool operator==(const StudioRouteNode&) const = default;
};

struct StudioRouteEdge {
    std::string id;
    StudioNodeRef from;
    StudioNodeRef to;
    double level = 1;
    StudioTap tap = StudioTap::post;
    bool operator==(const StudioRouteEdge&) const = default;
};

// Effect chains live in three places: in each node, in trackFx by track id, and in masterFx.
// chain() picks the right one from a reference, so callers need not know where a host keeps its
// effects.
struct StudioRoutingState {
    std::vector<StudioRouteNode> nodes;
    std::vector<StudioRouteEdge> edges;
    std::map<std::string, std::vector<StudioFx>> trackFx;
    std::vector<StudioFx> masterFx;
    bool operator==(const StudioRoutingState&) const = default;

    // Queries of the graph (bodies in routing_model.cpp); linear scans.
    const StudioRouteNode* node(std::string_view id) const;
    // Returns a reference, so a result must not outlive this state or a change to its chains;
    // outgoing, by contrast, returns copies.
    const std::vector<StudioFx>& chain(const StudioNodeRef& ref) const;
    const StudioFx* fx(const StudioNodeRef& host, std::string_view id) const;
    int totalFxCount() const;
    std::vector<StudioRouteEdge> outgoing(const StudioNodeRef& ref) const;
    // (key source, host) for every keyed effect: tracks by id, nodes, master.
    std::vector<std::pair<StudioNodeRef, StudioNodeRef>> sidechainLinks() const;
};

// Node levels of a meters reply (a null reply gives none).
std::map<std::string, StudioChannelMeter> parse_node_meters(const nlohmann::json* meters);

// ---- recovery, export ----

struct StudioProjectRecoveryFacts {
    // The defaults together describe an opening at which nothing had to be recovered.
    bool checkpointMissing = false;
    bool replayedFromJournal = false;
    int64_t commandsRecovered = 0;
    int64_t tornTailDropped = 0;
    int64_t corruptLinesDropped = 0;
    std::optional<std::string> quarantinedJournal;
    bool checkpointAheadOfJournal = false;
    bool operator==(const StudioProjectRecoveryFacts&) const = default;
    static StudioProjectRecoveryFacts from(const nlohmann::json& object);
};

struct StudioExportRequest {
    StudioExportScope scope = StudioExportScope::master;
    StudioExportFormat format = StudioExportFormat::wav;
    StudioLoudnessTarget loudness = StudioLoudnessTarget::none;
    bool includeManifest = false;
    std::string outputPath;
    // Carried whatever the scope is. For a region export both ends must be filled in, as the
    // defaults give 0 to 0.
    int64_t regionStartTicks = 0;
    int64_t regionEndTicks = 0;
    bool operator==(const StudioExportRequest&) const = default;
};

struct StudioLoudnessResult {
    std::string target;
    std::optional<double> integratedLufsAfter;
    double appliedGainDB = 0;
    std::optional<double> samplePeakDBFS;
    double errorLU = 0;
    bool operator==(const StudioLoudnessResult&) const = default;
};

struct StudioExportOutcome {
    bool ok = false;
    std::optional<std::string> message;
    std::optional<std::string> outputPath;
    std::optional<std::string> format;
    std::optional<StudioLoudnessResult> loudness;
    std::optional<std::string> manifestPath;
    std::optional<std::string> provenanceSummary;
    bool operator==(const StudioExportOutcome&) const = default;
};

// ---- revise, takes ----

struct StudioPromotion {
    // The engine's text id, while the clip beside it is an interface Uuid.
    std::string takeID;
    Uuid clipID;
    StudioStemKind stem = StudioStemKind::other;
    bool operator==(const StudioPromotion&) const = default;
};

// Variants one revise may ask for: the engine's revise generator takes 1 to 5.
inline constexpr int kReviseMaxVariants = 5;

struct StudioReviseRequest {
    std::vector<Uuid> clipIDs;
    int64_t regionStartTicks = 0;
    int64_t regionEndTicks = 0;
    std::vector<StudioStemKind> scope;
    // A flag of its own, so that asking for all stems does not depend on how an empty scope list
    // is read.
    bool allStems = false;
    std::string instruction;
    // Must lie between 1 and kReviseMaxVariants; the type does not enforce it.
    int variants = 1;
    bool keepLyrics = false;
    double crossfadeMs = 20;  // the engine's own default; it refuses below 5
    // Optional because 0 is a possible seed; empty means that none was asked for.
    std::optional<uint64_t> seed;
    bool operator==(const StudioReviseRequest&) const = default;
};

struct StudioReviseVariant {
    int index = 0;
    uint64_t seed = 0;
    std::vector<StudioPromotion> promotions;
    bool operator==(const StudioReviseVariant&) const = default;
};

// Feeds the steps that follow a revise: a chosen variant's promotions are what commitRevise takes,
// and draft take ids are what finalizeRevise takes.
struct StudioReviseOutcome {
    bool ok = false;
    std::optional<std::string> message;
    std::vector<StudioReviseVariant> variants;
    int64_t auditionLoopStart = 0;
    int64_t auditionLoopEnd = 0;
    // Keyed by variant number and not by position in variants, so a variant without drafts can
    // simply be absent.
    std::map<int, std::vector<std::string>> draftTakeIDsByVariant;
    bool operator==(const StudioReviseOutcome&) const = default;
};

struct StudioGenTake {
    std::string takeID;
    uint64_t seed = 0;
    std::string label;
    bool operator==(const StudioGenTake&) const = default;
};

// Each fact is optional on its own, so a view can leave out what is unknown instead of showing a
// zero.
struct StudioTakeLineage {
    std::optional<std::string> prompt;
    std::optional<uint64_t> seed;
    std::optional<std::string> model;
    std::optional<int> steps;
    std::optional<std::string> device;
    std::optional<int64_t> regionStartTicks;
    std::optional<int64_t> regionEndTicks;
    bool operator==(const StudioTakeLineage&) const = default;
};

struct StudioTakeBrowserItem {
    std::string takeID;
    std::string requestID;
    StudioTakeKind kind = StudioTakeKind::other;
    std::string stemName;
    StudioTakeStatusKind status = StudioTakeStatusKind::candidate;
    std::optional<std::string> promotedInto;
    std::optional<std::string> assetHash;
    bool auditionable = false;
    bool provenance = false;
    bool offline = false;
    std::optional<std::string> createdTs;
    std::optional<int64_t> createdSeq;
    StudioTakeLineage lineage;
    bool operator==(const StudioTakeBrowserItem&) const = default;
};

struct StudioPurgeTake {
    std::string takeID;
    bool operator==(const StudioPurgeTake&) const = default;
};
struct StudioPurgeRequest {
    std::string requestID;
    bool operator==(const StudioPurgeRequest&) const = default;
};
// Purging everything needs its own type. A default-built StudioPurgeScope is a StudioPurgeTake
// with an empty id, so a scope left unfilled does not ask for all takes.
struct StudioPurgeAll {
    bool operator==(const StudioPurgeAll&) const = default;
};
using StudioPurgeScope = std::variant<StudioPurgeTake, StudioPurgeRequest, StudioPurgeAll>;

struct StudioPurgeResult {
    bool ok = false;
    int purgedCount = 0;
    int assetsDeleted = 0;
    int64_t bytesReclaimed = 0;
    std::optional<std::string> message;
    bool operator==(const StudioPurgeResult&) const = default;
};

// ---- requests and outcomes of the client ----

struct StudioLandingRequest {
    std::string sourceAudioPath;
    std::string prompt;
    std::optional<double> declaredBPM;
    std::optional<std::string> key;
    std::vector<std::string> sectionTags;
    // An int here but uint64_t in StudioReviseRequest and the take records, so a seed copied from
    // those may not fit.
    std::optional<int> seed;
    std::optional<std::string> genModel;
    std::optional<std::string> projectName;
    bool operator==(const StudioLandingRequest&) const = default;
};

struct StudioStemImportRequest {
    struct Stem {
        std::string name;
        std::string path;
        bool operator==(const Stem&) const = default;
    };
    std::string sessionName;
    std::vector<Stem> stems;
    bool operator==(const StudioStemImportRequest&) const = default;
};

struct StudioSampleBinding {
    std::string sourcePath;
    int rootPitch = 60;
    int loPitch = 0;
    int hiPitch = 127;
    // Optional, unlike the plain gainDB of StudioZoneSnapshot: a request can leave the gain
    // unstated, which differs from asking for 0 dB.
    std::optional<double> gainDB;
    std::optional<double> pan;
    bool operator==(const StudioSampleBinding&) const = default;
};

struct StudioSampleBindRequest {
    Uuid trackID;
    std::optional<std::string> deviceID;
    std::optional<std::string> kind;
    // Travels with bindings in one request, so replacing a zone needs no separate removal.
    std::vector<std::string> removeZoneIDs;
    std::vector<StudioSampleBinding> bindings;
    std::string reason;
    bool operator==(const StudioSampleBindRequest&) const = default;
};

struct StudioSampleBindOutcome {
    bool ok = false;
    std::optional<std::string> message;
    std::optional<std::string> deviceID;
    std::optional<std::string> kind;
    bool createdDevice = false;
    std::vector<std::string> zoneIDs;
    bool operator==(const StudioSampleBindOutcome&) const = default;
};

struct StudioInstrumentTrackOutcome {
    bool ok = false;
    std::optional<Uuid> trackID;
    std::optional<Uuid> clipID;
    std::optional<std::string> message;
    bool operator==(const StudioInstrumentTrackOutcome&) const = default;
};

struct StudioGenOutcome {
    bool ok = false;
    std::optional<std::string> message;
    std::vector<StudioGenTake> takes;
    // Text, in the form commitLayer takes for its target track, so it can be passed on without
    // translation.
    std::optional<std::string> targetTrackID;
    bool operator==(const StudioGenOutcome&) const = default;
};

struct StudioTakesQuery {
    std::optional<std::string> clipID;
    std::optional<std::string> requestID;
    std::optional<StudioTakeKind> kind;
    bool auditionableOnly = false;
    // Off by default, so a default-built query leaves purged takes out; all() is the one that
    // includes them.
    bool includePurged = false;
    bool operator==(const StudioTakesQuery&) const = default;
    // Every take, purged ones too: the query the studio's callers use.
    static StudioTakesQuery all();
};

struct StudioPublishRequest {
    std::string title;
    bool includeManifest = false;
    bool operator==(const StudioPublishRequest&) const = default;
};

// ---- waveform tiles and tempo notices ----

struct StudioTileKey {
    uint64_t seed = 0;
    int bucket = 0;
    int tileIndex = 0;
    // Orders by seed, then bucket, then tile index, so in a sorted container the tiles of one
    // source and zoom level lie together in sequence.
    auto operator<=>(const StudioTileKey&) const = default;
};

// For unordered containers. Keys that compare equal must hash alike, so the hash may depend only
// on members that == compares.
struct StudioTileKeyHash {
    std::size_t operator()(const StudioTileKey& k) const noexcept;
};

struct StudioWaveformTile {
    StudioTileKey key;
    std::vector<float> peaks;
    // Times the number of peaks, this gives the tile's span: 4 peaks at 120 ticks each cover 480
    // ticks.
    int64_t ticksPerBin = 0;
    bool operator==(const StudioWaveformTile&) const = default;
};

// Includes both ends: 2 to 5 is four tiles, and the default 0 to 0 is one tile, not none. Loops
// over it need <= last.
struct StudioTileRange {
    int first = 0;
    int last = 0;  // closed
    bool operator==(const StudioTileRange&) const = default;
};

namespace StudioTileScheme {
int bucket(double pxPerTick);
// Tile numbers only mean something within one bucket, so get the bucket from the zoom first and
// put the same one in each StudioTileKey.
StudioTileRange tileRange(int bucket, int64_t lower, int64_t upper);
}  // namespace StudioTileScheme

namespace StudioEngineTileFetch {
int zoom(double samplesPerUIBin);
}

namespace StudioTempoTruth {
// Returns a list because more than one notice can apply to the same project.
std::vector<std::string> messages(double confidence, const StudioTimeSignature& timeSignature);
}

}  // namespace velkor::engine_client
