/*
 * Gives studio commands a plain struct each and joins them in one variant, so a caller builds a
 * value and hands it to the engine's send, which answers with a StudioCommandResult. The structs
 * only carry values and check nothing, so an out-of-range number travels as it is. catalogName
 * turns whichever alternative is held into its dotted name, and a command without a struct of its
 * own goes as Catalog. The key lists at the end name the JSON parameters in which an interface
 * UUID may stand.
 */
#pragma once
// Typed studio commands and their result. Track and clip ids are interface
// UUIDs except where a text id is stated.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "velkor/engine_client/records.hpp"

namespace velkor::engine_client {

namespace cmd {
// The variant's own == needs one on each alternative, so a struct that leaves this out makes
// comparing two StudioEngineCommand values fail to compile.
#define VELKOR_EQ(T) bool operator==(const T&) const = default;
// The variant's first alternative, so a default-built StudioEngineCommand is a seek to tick 0 and
// not an empty command.
struct TransportSeek {
    int64_t ticks = 0;
    VELKOR_EQ(TransportSeek)
};
struct TransportLoopSet {
    int64_t start = 0;
    int64_t end = 0;
    VELKOR_EQ(TransportLoopSet)
};
struct TransportMetronome {
    bool enabled = false;
    VELKOR_EQ(TransportMetronome)
};
struct ClipMove {
    Uuid clipID;
    // Has no "unchanged" state: a move within one track must still name that track here.
    Uuid toTrackID;
    int64_t toStartTicks = 0;
    VELKOR_EQ(ClipMove)
};
struct ClipTrim {
    Uuid clipID;
    int64_t newStartTicks = 0;
    // A length, not an end tick: a clip meant to span ticks 100 to 400 needs 300 here.
    int64_t newLengthTicks = 0;
    VELKOR_EQ(ClipTrim)
};
struct ClipSplit {
    Uuid clipID;
    int64_t atTicks = 0;
    VELKOR_EQ(ClipSplit)
};
struct ClipDuplicate {
    Uuid clipID;
    VELKOR_EQ(ClipDuplicate)
};
struct ClipRemove {
    Uuid clipID;
    VELKOR_EQ(ClipRemove)
};
// Both fades travel together, so a caller changing one must also fill in the other's present
// value, or it goes out as 0.
struct ClipFadeSet {
    Uuid clipID;
    int64_t fadeInTicks = 0;
    int64_t fadeOutTicks = 0;
    VELKOR_EQ(ClipFadeSet)
};
struct TrackMute {
    Uuid trackID;
    bool muted = false;
    VELKOR_EQ(TrackMute)
};
struct TrackSolo {
    Uuid trackID;
    bool soloed = false;
    VELKOR_EQ(TrackSolo)
};
struct TrackArm {
    Uuid trackID;
    bool armed = false;
    VELKOR_EQ(TrackArm)
};
struct TrackSetInputChannel {
    Uuid trackID;
    int channel = 0;
    VELKOR_EQ(TrackSetInputChannel)
};
struct TrackAdd {
    // Text, not a Uuid: the caller names the new track's id itself.
    std::string trackID;
    std::string name;
    int index = 0;
    VELKOR_EQ(TrackAdd)
};
struct TrackRemove {
    Uuid trackID;
    VELKOR_EQ(TrackRemove)
};
struct DeviceRemove {
    Uuid trackID;
    std::string deviceID;
    VELKOR_EQ(DeviceRemove)
};
struct DeviceAdd {
    Uuid trackID;
    std::string deviceID;
    std::string kind;
    VELKOR_EQ(DeviceAdd)
};
struct RecordStart {
    Uuid trackID;
    std::optional<std::string> deviceID;
    // Optional because tick 0 is a real position; only an empty value means that no start was
    // given.
    std::optional<int64_t> startTicks;
    std::optional<int64_t> punchOutTicks;
    VELKOR_EQ(RecordStart)
};
struct RecordInputListen {
    bool enabled = false;
    std::optional<std::string> deviceID;
    VELKOR_EQ(RecordInputListen)
};
struct ProjectSetTempo {
    double bpm = 120;
    VELKOR_EQ(ProjectSetTempo)
};
struct ProjectSetTimeSig {
    int numerator = 4;
    int denominator = 4;
    VELKOR_EQ(ProjectSetTimeSig)
};
struct ProjectSetKey {
    std::string key;
    VELKOR_EQ(ProjectSetKey)
};
struct MixGain {
    Uuid trackID;
    double gainDB = 0;
    VELKOR_EQ(MixGain)
};
struct MixPan {
    Uuid trackID;
    double pan = 0;
    VELKOR_EQ(MixPan)
};
// Frequency, gain and Q are sent as a set. To change the gain alone, copy the other two from the
// band first, since freqHz would otherwise be sent as 0.
struct MixEq {
    Uuid trackID;
    int band = 0;
    double freqHz = 0;
    double gainDB = 0;
    double q = 1;
    VELKOR_EQ(MixEq)
};
// Addresses one bus, so setting both sends of a track takes two commands.
struct MixSend {
    Uuid trackID;
    StudioSendBus bus = StudioSendBus::a;
    double amount = 0;
    VELKOR_EQ(MixSend)
};
struct MixMasterGain {
    double gainDB = 0;
    VELKOR_EQ(MixMasterGain)
};
// The ceiling and release defaults equal those of StudioMasterSnapshot, but switching the limiter
// on with them replaces whatever the user had set.
struct MixLimiterSet {
    bool enabled = false;
    double ceilingDB = -1;
    double releaseMs = 50;
    VELKOR_EQ(MixLimiterSet)
};
struct AutolaneShow {
    Uuid trackID;
    StudioAutoTarget target = StudioAutoTarget::volume;
    bool visible = false;
    VELKOR_EQ(AutolaneShow)
};
struct AutopointAdd {
    Uuid trackID;
    StudioAutoTarget target = StudioAutoTarget::volume;
    // Chosen by the caller; a later move or removal finds the point by this id together with the
    // track and target.
    std::string pointID;
    int64_t positionTicks = 0;
    double value = 0;
    VELKOR_EQ(AutopointAdd)
};
struct AutopointMove {
    Uuid trackID;
    StudioAutoTarget target = StudioAutoTarget::volume;
    std::string pointID;
    int64_t positionTicks = 0;
    double value = 0;
    VELKOR_EQ(AutopointMove)
};
struct AutopointRemove {
    Uuid trackID;
    StudioAutoTarget target = StudioAutoTarget::volume;
    std::string pointID;
    VELKOR_EQ(AutopointRemove)
};
struct AutolaneClear {
    Uuid trackID;
    StudioAutoTarget target = StudioAutoTarget::volume;
    VELKOR_EQ(AutolaneClear)
};
// Any catalogue command by name; `params` is a JSON object.
struct Catalog {
    std::string name;
    // A default nlohmann value is null, so this starts as an empty object to keep the rule for
    // commands without parameters.
    nlohmann::json params = nlohmann::json::object();
    VELKOR_EQ(Catalog)
};
// Without members the type itself is the whole message, and two such values are always equal.
struct TransportPlay {
    VELKOR_EQ(TransportPlay)
};
struct TransportStop {
    VELKOR_EQ(TransportStop)
};
struct TransportLoopClear {
    VELKOR_EQ(TransportLoopClear)
};
struct RecordRotate {
    VELKOR_EQ(RecordRotate)
};
struct RecordStop {
    VELKOR_EQ(RecordStop)
};
struct RecordCancel {
    VELKOR_EQ(RecordCancel)
};
#undef VELKOR_EQ
}  // namespace cmd

using StudioEngineCommand =
    std::variant<cmd::TransportSeek, cmd::TransportLoopSet, cmd::TransportMetronome, cmd::ClipMove,
                 cmd::ClipTrim, cmd::ClipSplit, cmd::ClipDuplicate, cmd::ClipRemove,
                 cmd::ClipFadeSet, cmd::TrackMute, cmd::TrackSolo, cmd::TrackArm,
                 cmd::TrackSetInputChannel, cmd::TrackAdd, cmd::TrackRemove, cmd::DeviceRemove,
                 cmd::DeviceAdd, cmd::RecordStart, cmd::RecordInputListen, cmd::ProjectSetTempo,
                 cmd::ProjectSetTimeSig, cmd::ProjectSetKey, cmd::MixGain, cmd::MixPan, cmd::MixEq,
                 cmd::MixSend, cmd::MixMasterGain, cmd::MixLimiterSet, cmd::AutolaneShow,
                 cmd::AutopointAdd, cmd::AutopointMove, cmd::AutopointRemove, cmd::AutolaneClear,
                 cmd::Catalog, cmd::TransportPlay, cmd::TransportStop, cmd::TransportLoopClear,
                 cmd::RecordRotate, cmd::RecordStop, cmd::RecordCancel>;

// The dotted catalogue name of a command (a catalogue command's own name).
std::string catalogName(const StudioEngineCommand& command);

// Starts as a failure, so a path that forgets to set ok does not report success.
struct StudioCommandResult {
    bool ok = false;
    std::optional<std::string> message;
    bool operator==(const StudioCommandResult&) const = default;
};

// Parameters of a catalogue command whose values may be interface UUIDs.
namespace StudioEngineIDParam {
inline constexpr std::array<std::string_view, 2> trackKeys{"trackId", "targetTrackId"};
inline constexpr std::array<std::string_view, 6> clipKeys{
    "clipId", "clipIdA", "clipIdB", "contextClipId", "referenceClipId", "targetClipId"};
// The two track keys and six clip keys above, joined by hand. A key added to either list must be
// added here too and the count raised; a count set too high compiles and leaves empty keys at the
// end.
inline constexpr std::array<std::string_view, 8> uiMinted{
    "trackId", "targetTrackId", "clipId",          "clipIdA",
    "clipIdB", "contextClipId", "referenceClipId", "targetClipId"};
}  // namespace StudioEngineIDParam

}  // namespace velkor::engine_client
