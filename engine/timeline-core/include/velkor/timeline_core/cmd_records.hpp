/*
 * Gives each studio command a plain value type that generic code can fill, write out and compare,
 * so adding a command needs no serialiser of its own. A reader can start from a default-built
 * record and walk the tuple from fields(), assigning through each member pointer; a writer makes
 * the same walk the other way. Vectors of notes nest the same scheme, since the note records have
 * tables too, and the enumerations get their text through VocabNames. The records hold no shared
 * state and check nothing: ranges, ids and the order of start and end values pass through as
 * given.
 */
#pragma once
// Parameter records of the studio commands: one record per command, each with
// its field table (see cmd_fields.hpp), plus the nested note records and the
// small enumerations that only commands use.
//
// Member types carry the member's wire form: std::string (text), the fixed
// width integers, bool, Num, JsonObject, JsonValue, TextMap, std::vector of
// text or of a nested record, ParamRef, NodeRef and the closed enumerations.
// std::optional members may be absent and are then left out when written.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "velkor/timeline_core/cmd_fields.hpp"
#include "velkor/timeline_core/num.hpp"
#include "velkor/timeline_core/paramref.hpp"
#include "velkor/timeline_core/routing.hpp"
#include "velkor/timeline_core/vocab.hpp"

namespace velkor::timeline_core {

// Effect return fed by a channel send ("a" reverb, "b" delay).
enum class SendBus : std::uint8_t { A, B };
// Which end of a clip a fade shapes.
enum class FadeEdge : std::uint8_t { In, Out };
// Which end of a note a resize moves.
enum class NoteEdge : std::uint8_t { Leading, Trailing };
// Which end of a clip a trim moves.
enum class TrimEdgeWire : std::uint8_t { Start, End };

// Having this specialisation is what makes SendBus satisfy WireEnum. It has to be visible before
// any code first asks for VocabNames<SendBus>, so it stays directly below the enumerations.
template <>
struct VocabNames<SendBus> {
    // The enumerator's number is the index into this array: SendBus::B is 1 and names[1] is "b". A
    // new bus needs its enumerator and its name at the same position, and the array size raised
    // with them; with size 3 and only two names, the third entry would be an empty string_view.
    static constexpr std::array<std::string_view, 2> names{"a", "b"};
};
// Only the text is the wire form, so enumerators can be renamed freely, but swapping "in" and
// "out" here would turn FadeEdge::In into the other end for every reader and writer using the
// table.
template <>
struct VocabNames<FadeEdge> {
    static constexpr std::array<std::string_view, 2> names{"in", "out"};
};
// The wire words for a note's ends differ from those for a clip's fade and trim ends, which is why
// the three edge enumerations stay separate types: a NoteEdge cannot be passed where a clip edge
// is expected.
template <>
struct VocabNames<NoteEdge> {
    static constexpr std::array<std::string_view, 2> names{"leading", "trailing"};
};
// The enumerator names and wire words match apart from case, yet nothing derives one from the
// other; both lists have to be kept in step by hand.
template <>
struct VocabNames<TrimEdgeWire> {
    static constexpr std::array<std::string_view, 2> names{"start", "end"};
};

// One note of a note.add batch (positions relative to the clip).
struct NoteSpec {
    // The records have no constructors, so they are aggregates and can be built with designated
    // initialisers, which must follow the declared order. Moving a member therefore breaks callers
    // that initialise by position, even if the table below is kept as it was.
    std::string note_id{};
    std::uint64_t start_ticks{};
    std::uint64_t length_ticks{};
    // Holds 0 to 255 by type. Arithmetic on it should be done in a wider signed type: pitch 60
    // with a change of -72 is -12, which would wrap to 244 if stored straight back here.
    std::uint8_t pitch{};
    Num velocity{};  // kept in the shape it arrived in; note.add refuses a float
    // Field deduces its record and member type from the member pointer, and the tuple deduces its
    // elements from those, so no type is spelled twice. The pointers can be formed here because a
    // member function body sees the complete class. The keys are string literals, so the
    // string_view in each Field stays valid for the whole run.
    static constexpr auto fields() {
        return std::tuple{Field{"noteId", &NoteSpec::note_id},
                          Field{"startTicks", &NoteSpec::start_ticks},
                          Field{"lengthTicks", &NoteSpec::length_ticks},
                          Field{"pitch", &NoteSpec::pitch}, Field{"velocity", &NoteSpec::velocity}};
    }
    // Compares the members themselves, not the table. A member added to the struct but left out of
    // fields() would still affect equality while readers and writers that walk the table pass it
    // by, so a record could stop surviving a round trip unchanged. Add both together.
    bool operator==(const NoteSpec&) const = default;
};

// New absolute start and length of one existing note (note.timing.set).
struct NoteTiming {
    // Names a note by id, where the two numbers are its new values rather than changes to them.
    // All three members are required, so altering just the length still means sending the start.
    std::string note_id{};
    std::uint64_t start_ticks{};
    std::uint64_t length_ticks{};
    // Having this function is enough to satisfy FieldRecord, which is how generic code can tell a
    // vector of NoteTiming from a vector of plain text and descend into its elements.
    static constexpr auto fields() {
        return std::tuple{Field{"noteId", &NoteTiming::note_id},
                          Field{"startTicks", &NoteTiming::start_ticks},
                          Field{"lengthTicks", &NoteTiming::length_ticks}};
    }
    bool operator==(const NoteTiming&) const = default;
};

// Project, section and marker commands

struct ProjectNew {
    std::string name{};
    // Even one member goes in a tuple, because for_each_field unpacks the result with std::apply.
    // Here the fold expands to a single call, f("name", record.name).
    static constexpr auto fields() { return std::tuple{Field{"name", &ProjectNew::name}}; }
    bool operator==(const ProjectNew&) const = default;
};
struct ProjectOpen {
    // The wire key and the member name are tied only by this record's table, so renaming the
    // member leaves the wire format alone, while editing the quoted key changes it.
    std::string path{};
    static constexpr auto fields() { return std::tuple{Field{"path", &ProjectOpen::path}}; }
    bool operator==(const ProjectOpen&) const = default;
};
struct ProjectSave {
    // A command without parameters still needs a table, or it would not count as a FieldRecord.
    // The empty tuple gives field_count_v 0, and for_each_field then makes no calls at all.
    static constexpr auto fields() { return std::tuple<>{}; }
    // With no members to compare, two ProjectSave values are equal in every case. Different
    // parameterless commands remain different types, so it is the type, not the content, that
    // tells them apart.
    bool operator==(const ProjectSave&) const = default;
};
struct ProjectSetTempo {
    // Num rather than a fixed type, so how the number is held is left to Num and not decided by
    // this record.
    Num bpm{};
    static constexpr auto fields() { return std::tuple{Field{"bpm", &ProjectSetTempo::bpm}}; }
    bool operator==(const ProjectSetTempo&) const = default;
};
struct ProjectSetTimeSig {
    // Both halves are required and start at 0, so a default-built record says 0/0 and is
    // meaningful only once both have been filled in. The record does not check either value.
    std::uint32_t numerator{};
    std::uint32_t denominator{};
    static constexpr auto fields() {
        return std::tuple{Field{"numerator", &ProjectSetTimeSig::numerator},
                          Field{"denominator", &ProjectSetTimeSig::denominator}};
    }
    bool operator==(const ProjectSetTimeSig&) const = default;
};
struct ProjectSetPhaseAnchor {
    // An absolute, unsigned tick position. Zero is an ordinary value here and is also the default,
    // so the member alone cannot show whether an anchor was supplied; because the field is
    // required, a reader has to catch a missing key itself.
    std::uint64_t anchor_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"anchorTicks", &ProjectSetPhaseAnchor::anchor_ticks}};
    }
    bool operator==(const ProjectSetPhaseAnchor&) const = default;
};
struct ProjectSetKey {
    // Plain text, so the type does not limit which key names can be carried. The wire key happens
    // to be "key" as well, which does not clash with Field::key, the descriptor's own member.
    std::string key{};
    static constexpr auto fields() { return std::tuple{Field{"key", &ProjectSetKey::key}}; }
    bool operator==(const ProjectSetKey&) const = default;
};
struct SectionSet {
    std::string section_id{};
    std::string name{};
    std::uint64_t start_ticks{};
    // The one optional member: Field::required is false for it because its type is std::optional.
    // An absent colour and an empty string are different values, so a record without a colour does
    // not equal one whose colour is "".
    std::optional<std::string> color{};
    // Yields sectionId, name, startTicks and color in that order. With no colour set, a writer
    // that leaves out absent members emits three keys instead of four.
    static constexpr auto fields() {
        return std::tuple{
            Field{"sectionId", &SectionSet::section_id}, Field{"name", &SectionSet::name},
            Field{"startTicks", &SectionSet::start_ticks}, Field{"color", &SectionSet::color}};
    }
    bool operator==(const SectionSet&) const = default;
};
struct SectionRemove {
    // Only the id travels; the name, position and colour that SectionSet carries are not repeated
    // here, so undoing a removal needs them from somewhere other than this record.
    std::string section_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"sectionId", &SectionRemove::section_id}};
    }
    bool operator==(const SectionRemove&) const = default;
};
struct MarkerSet {
    std::string marker_id{};
    // Position and label are required while the colour is not, so changing just one of them still
    // means sending the others along with the marker's id.
    std::uint64_t position_ticks{};
    std::string label{};
    std::optional<std::string> color{};
    static constexpr auto fields() {
        return std::tuple{Field{"markerId", &MarkerSet::marker_id},
                          Field{"positionTicks", &MarkerSet::position_ticks},
                          Field{"label", &MarkerSet::label}, Field{"color", &MarkerSet::color}};
    }
    bool operator==(const MarkerSet&) const = default;
};
struct MarkerRemove {
    std::string marker_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"markerId", &MarkerRemove::marker_id}};
    }
    bool operator==(const MarkerRemove&) const = default;
};

// Transport and recording commands

struct TransportPlay {
    // An empty table: playback carries no position of its own, and a starting point is given
    // separately through the positionTicks of TransportSeek.
    static constexpr auto fields() { return std::tuple<>{}; }
    bool operator==(const TransportPlay&) const = default;
};
struct TransportStop {
    static constexpr auto fields() { return std::tuple<>{}; }
    bool operator==(const TransportStop&) const = default;
};
struct TransportSeek {
    // Absolute and unsigned, so a jump backwards is expressed by a smaller position and not by a
    // negative amount.
    std::uint64_t position_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"positionTicks", &TransportSeek::position_ticks}};
    }
    bool operator==(const TransportSeek&) const = default;
};
struct TransportLoopSet {
    // Two independent values of the same type. The record does not order them, and a default-built
    // one describes the empty range 0 to 0.
    std::uint64_t start_ticks{};
    std::uint64_t end_ticks{};
    // Both ends share the type std::uint64_t, so a table with the two member pointers swapped
    // would still compile and quietly exchange the ends on the wire. Check the key against the
    // pointer when editing.
    static constexpr auto fields() {
        return std::tuple{Field{"startTicks", &TransportLoopSet::start_ticks},
                          Field{"endTicks", &TransportLoopSet::end_ticks}};
    }
    bool operator==(const TransportLoopSet&) const = default;
};
struct TransportLoopClear {
    // Clearing is its own command because TransportLoopSet requires both ends and so has no way to
    // say that there is no loop.
    static constexpr auto fields() { return std::tuple<>{}; }
    bool operator==(const TransportLoopClear&) const = default;
};
struct TransportMetronome {
    // The wanted state, not a toggle. A default-built record says false, so it must be filled in
    // before it means anything.
    bool enabled{};
    static constexpr auto fields() {
        return std::tuple{Field{"enabled", &TransportMetronome::enabled}};
    }
    bool operator==(const TransportMetronome&) const = default;
};
struct RecordStart {
    std::string track_id{};
    // The three optional members are independent in the type: any mix of them can be present, such
    // as a punch-out without a start.
    std::optional<std::string> device_id{};
    // Presence has to be tested before the value, since 0 is a valid tick. A record with
    // startTicks 0 is not equal to one with no startTicks, and only the former puts that key on
    // the wire.
    std::optional<std::uint64_t> start_ticks{};
    std::optional<std::uint64_t> punch_out_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &RecordStart::track_id},
                          Field{"deviceId", &RecordStart::device_id},
                          Field{"startTicks", &RecordStart::start_ticks},
                          Field{"punchOutTicks", &RecordStart::punch_out_ticks}};
    }
    bool operator==(const RecordStart&) const = default;
};
struct RecordRotate {
    // Start, rotate, stop and cancel form four separate types; only RecordStart carries
    // parameters, so this one cannot name a track or device.
    static constexpr auto fields() { return std::tuple<>{}; }
    bool operator==(const RecordRotate&) const = default;
};
struct RecordStop {
    static constexpr auto fields() { return std::tuple<>{}; }
    bool operator==(const RecordStop&) const = default;
};
struct RecordCancel {
    static constexpr auto fields() { return std::tuple<>{}; }
    bool operator==(const RecordCancel&) const = default;
};
struct RecordInputListen {
    bool enabled{};
    // Can be absent whichever way enabled is set; the record does not link the two.
    std::optional<std::string> device_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"enabled", &RecordInputListen::enabled},
                          Field{"deviceId", &RecordInputListen::device_id}};
    }
    bool operator==(const RecordInputListen&) const = default;
};

// MIDI controller commands

struct MidiDeviceSelect {
    std::string device{};
    // Absent and empty text are distinct states. Code that flattens them with value_or("") loses
    // the difference between no map being named and an empty name being sent.
    std::optional<std::string> map{};
    static constexpr auto fields() {
        return std::tuple{Field{"device", &MidiDeviceSelect::device},
                          Field{"map", &MidiDeviceSelect::map}};
    }
    bool operator==(const MidiDeviceSelect&) const = default;
};
struct MidiPortRoleSet {
    std::string port{};
    // Text and not a closed enumeration, so the type accepts any role and an unknown one is not
    // caught by the member's form.
    std::string role{};
    static constexpr auto fields() {
        return std::tuple{Field{"port", &MidiPortRoleSet::port},
                          Field{"role", &MidiPortRoleSet::role}};
    }
    bool operator==(const MidiPortRoleSet&) const = default;
};
struct MidiLearnStart {
    // Makes the whole parameter object optional in effect: with no device set, nothing is left to
    // write and the object is empty.
    std::optional<std::string> device{};
    static constexpr auto fields() { return std::tuple{Field{"device", &MidiLearnStart::device}}; }
    bool operator==(const MidiLearnStart&) const = default;
};
struct MidiLearnStop {
    static constexpr auto fields() { return std::tuple<>{}; }
    bool operator==(const MidiLearnStop&) const = default;
};
struct MidiBindingSet {
    // Five of the six members are optional; target alone is required. That makes this record
    // looser than MidiBindingClear, which demands both the device and the control.
    std::optional<std::string> device{};
    // An absent object differs from an empty one: nullopt leaves the key out, while an engaged
    // empty JsonObject is a value of its own, written as {}.
    std::optional<JsonObject> control{};
    JsonObject target{};
    std::optional<JsonObject> value_map{};
    std::optional<std::string> label{};
    // Three states: absent, false and true. A bare test of the optional asks whether the key was
    // present, not whether it was true, so an explicit false would pass such a test; dereference
    // it after checking.
    std::optional<bool> enabled{};
    static constexpr auto fields() {
        return std::tuple{
            Field{"device", &MidiBindingSet::device}, Field{"control", &MidiBindingSet::control},
            Field{"target", &MidiBindingSet::target}, Field{"valueMap", &MidiBindingSet::value_map},
            Field{"label", &MidiBindingSet::label},   Field{"enabled", &MidiBindingSet::enabled}};
    }
    // The JSON objects are ordered by key, so the order in which keys arrived does not matter: an
    // object sent as b then a equals one sent as a then b. Optional members compare equal only
    // when both are absent or both hold equal values.
    bool operator==(const MidiBindingSet&) const = default;
};
struct MidiBindingClear {
    std::string device{};
    // Required as an object here, so the reader must see the key; an empty object still counts as
    // present as far as the table is concerned.
    JsonObject control{};
    static constexpr auto fields() {
        return std::tuple{Field{"device", &MidiBindingClear::device},
                          Field{"control", &MidiBindingClear::control}};
    }
    bool operator==(const MidiBindingClear&) const = default;
};
struct MidiMapImport {
    std::string source_path{};
    // Absent is not the same as false. Whatever applies the command has to settle what a missing
    // value means, as this record supplies no default for it.
    std::optional<bool> overwrite{};
    static constexpr auto fields() {
        return std::tuple{Field{"sourcePath", &MidiMapImport::source_path},
                          Field{"overwrite", &MidiMapImport::overwrite}};
    }
    bool operator==(const MidiMapImport&) const = default;
};
struct MidiMapExport {
    // Both members are text, so the compiler would not notice if the map name and the output path
    // were exchanged, in the table or in a positional initialiser.
    std::string map{};
    std::string output_path{};
    static constexpr auto fields() {
        return std::tuple{Field{"map", &MidiMapExport::map},
                          Field{"outputPath", &MidiMapExport::output_path}};
    }
    bool operator==(const MidiMapExport&) const = default;
};
struct MidiReload {
    static constexpr auto fields() { return std::tuple<>{}; }
    bool operator==(const MidiReload&) const = default;
};

// Track and instrument device commands

struct TrackAdd {
    // The id of the new track comes with the command as a required value, so whoever builds the
    // command has to choose it beforehand.
    std::string track_id{};
    std::string name{};
    // Optional because 0 is itself an index: a track asked for at index 0 and a track added
    // without an index are different requests, and plain 0 could not express the second.
    std::optional<std::uint32_t> index{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &TrackAdd::track_id}, Field{"name", &TrackAdd::name},
                          Field{"index", &TrackAdd::index}};
    }
    bool operator==(const TrackAdd&) const = default;
};
struct TrackRemove {
    std::string track_id{};
    static constexpr auto fields() { return std::tuple{Field{"trackId", &TrackRemove::track_id}}; }
    bool operator==(const TrackRemove&) const = default;
};
struct TrackRename {
    // Carries the track id and the replacement name only. The old name is absent, so a reversal
    // has to take it from the state before the change.
    std::string track_id{};
    std::string name{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &TrackRename::track_id},
                          Field{"name", &TrackRename::name}};
    }
    bool operator==(const TrackRename&) const = default;
};
struct TrackReorder {
    std::string track_id{};
    // Required, unlike the index of TrackAdd, since a reorder without a destination would say
    // nothing.
    std::uint32_t new_index{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &TrackReorder::track_id},
                          Field{"newIndex", &TrackReorder::new_index}};
    }
    bool operator==(const TrackReorder&) const = default;
};
struct TrackSetColor {
    std::string track_id{};
    // Required here although the colours of sections and markers are optional, so this command has
    // no way to express an absent colour, only some text.
    std::string color{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &TrackSetColor::track_id},
                          Field{"color", &TrackSetColor::color}};
    }
    bool operator==(const TrackSetColor&) const = default;
};
struct TrackSetHeight {
    std::string track_id{};
    // A whole, unsigned number of pixels; the default 0 is just the value before the record is
    // filled.
    std::uint32_t height_px{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &TrackSetHeight::track_id},
                          Field{"heightPx", &TrackSetHeight::height_px}};
    }
    bool operator==(const TrackSetHeight&) const = default;
};
struct TrackMute {
    std::string track_id{};
    // States the result wanted instead of flipping the current one, as soloed and armed do in the
    // two records that follow. The command and its opposite therefore share one type and differ
    // only in this value.
    bool muted{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &TrackMute::track_id},
                          Field{"muted", &TrackMute::muted}};
    }
    bool operator==(const TrackMute&) const = default;
};
struct TrackSolo {
    std::string track_id{};
    bool soloed{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &TrackSolo::track_id},
                          Field{"soloed", &TrackSolo::soloed}};
    }
    bool operator==(const TrackSolo&) const = default;
};
struct TrackArm {
    std::string track_id{};
    bool armed{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &TrackArm::track_id}, Field{"armed", &TrackArm::armed}};
    }
    bool operator==(const TrackArm&) const = default;
};
struct TrackSetInputChannel {
    std::string track_id{};
    // Stored as given; the record does not say whether counting starts at 0 or 1, so take that
    // from the code that uses it before changing it.
    std::uint32_t channel{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &TrackSetInputChannel::track_id},
                          Field{"channel", &TrackSetInputChannel::channel}};
    }
    bool operator==(const TrackSetInputChannel&) const = default;
};
struct DeviceAdd {
    std::string track_id{};
    std::string device_id{};
    // Value-initialised to the enumerator numbered 0. That is only a starting value: a missing
    // kind would otherwise look like a deliberate choice of that enumerator, which is why the
    // table marks it as required.
    DeviceKind kind{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &DeviceAdd::track_id},
                          Field{"deviceId", &DeviceAdd::device_id},
                          Field{"kind", &DeviceAdd::kind}};
    }
    bool operator==(const DeviceAdd&) const = default;
};
struct DeviceRemove {
    // A device is named by track and device id together, and the zone and parameter records below
    // repeat the same pair first.
    std::string track_id{};
    std::string device_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &DeviceRemove::track_id},
                          Field{"deviceId", &DeviceRemove::device_id}};
    }
    bool operator==(const DeviceRemove&) const = default;
};
struct DeviceZoneAdd {
    std::string track_id{};
    std::string device_id{};
    std::string zone_id{};
    std::string source_id{};
    // The three pitches are Num, whereas a note's pitch is a std::uint8_t, so comparing a note
    // with a zone's range needs a conversion. The record does not require lo, root and hi to be in
    // ascending order.
    Num root_pitch{};
    Num lo_pitch{};
    Num hi_pitch{};
    std::optional<Num> gain_db{};
    std::optional<Num> pan{};
    // Nine fields, seven of them required: four ids and three pitches. Three neighbouring pointers
    // share the type Num, so a mix-up among root, lo and hi would compile without complaint.
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &DeviceZoneAdd::track_id},
                          Field{"deviceId", &DeviceZoneAdd::device_id},
                          Field{"zoneId", &DeviceZoneAdd::zone_id},
                          Field{"sourceId", &DeviceZoneAdd::source_id},
                          Field{"rootPitch", &DeviceZoneAdd::root_pitch},
                          Field{"loPitch", &DeviceZoneAdd::lo_pitch},
                          Field{"hiPitch", &DeviceZoneAdd::hi_pitch},
                          Field{"gainDb", &DeviceZoneAdd::gain_db},
                          Field{"pan", &DeviceZoneAdd::pan}};
    }
    bool operator==(const DeviceZoneAdd&) const = default;
};
struct DeviceZoneRemove {
    // All three ids are needed to name one zone; none of the pitch or gain values is repeated.
    std::string track_id{};
    std::string device_id{};
    std::string zone_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &DeviceZoneRemove::track_id},
                          Field{"deviceId", &DeviceZoneRemove::device_id},
                          Field{"zoneId", &DeviceZoneRemove::zone_id}};
    }
    bool operator==(const DeviceZoneRemove&) const = default;
};
struct DeviceParamSet {
    std::string track_id{};
    std::string device_id{};
    // The parameter is chosen by text at run time, so one record type serves any parameter name
    // instead of each needing its own command.
    std::string key{};
    Num value{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &DeviceParamSet::track_id},
                          Field{"deviceId", &DeviceParamSet::device_id},
                          Field{"key", &DeviceParamSet::key},
                          Field{"value", &DeviceParamSet::value}};
    }
    bool operator==(const DeviceParamSet&) const = default;
};
// Takes the place of a set without a value: DeviceParamSet requires value, so it cannot ask for a
// parameter to be unset.
struct DeviceParamClear {
    std::string track_id{};
    std::string device_id{};
    std::string key{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &DeviceParamClear::track_id},
                          Field{"deviceId", &DeviceParamClear::device_id},
                          Field{"key", &DeviceParamClear::key}};
    }
    bool operator==(const DeviceParamClear&) const = default;
};

// Clip and note commands

struct ClipPlace {
    std::string clip_id{};
    std::string track_id{};
    std::string asset_hash{};
    std::uint64_t start_ticks{};
    std::uint64_t length_ticks{};
    // Absent and 0 are distinct in the record and on the wire, though both may look like no
    // offset. Equality treats them as different too, which matters when comparing a command with
    // its re-read copy.
    std::optional<std::uint64_t> source_offset_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipPlace::clip_id},
                          Field{"trackId", &ClipPlace::track_id},
                          Field{"assetHash", &ClipPlace::asset_hash},
                          Field{"startTicks", &ClipPlace::start_ticks},
                          Field{"lengthTicks", &ClipPlace::length_ticks},
                          Field{"sourceOffsetTicks", &ClipPlace::source_offset_ticks}};
    }
    bool operator==(const ClipPlace&) const = default;
};
// Leaves out the asset hash and source offset of ClipPlace. The notes come in through NoteAdd,
// which refers back to this clip id.
struct ClipPlaceMidi {
    std::string clip_id{};
    std::string track_id{};
    std::uint64_t start_ticks{};
    std::uint64_t length_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipPlaceMidi::clip_id},
                          Field{"trackId", &ClipPlaceMidi::track_id},
                          Field{"startTicks", &ClipPlaceMidi::start_ticks},
                          Field{"lengthTicks", &ClipPlaceMidi::length_ticks}};
    }
    bool operator==(const ClipPlaceMidi&) const = default;
};
struct NoteAdd {
    std::string clip_id{};
    // Each element is a record with its own table, so walking this one hands the callback the
    // whole vector once; the callback then has to walk every NoteSpec in turn. An empty vector is
    // a present value, not a missing field.
    std::vector<NoteSpec> notes{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &NoteAdd::clip_id}, Field{"notes", &NoteAdd::notes}};
    }
    // Vector equality depends on order and length: the notes n1, n2 do not equal n2, n1, even
    // though the same notes are named.
    bool operator==(const NoteAdd&) const = default;
};
struct NoteRemove {
    std::string clip_id{};
    // A list of ids, not of note records. The type neither removes duplicates nor sorts, so an id
    // sent twice is held twice.
    std::vector<std::string> note_ids{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &NoteRemove::clip_id},
                          Field{"noteIds", &NoteRemove::note_ids}};
    }
    bool operator==(const NoteRemove&) const = default;
};
struct NoteMove {
    std::string clip_id{};
    std::vector<std::string> note_ids{};
    // Signed so notes can go earlier as well as later, while their positions are unsigned. Mixing
    // the two in one addition converts the delta: 480 plus -960 wraps to 2^64 - 480 instead of
    // giving -480, so handle the sign before adding.
    std::int64_t delta_ticks{};
    // Wider than the eight-bit pitch it is applied to, so it can hold any downward or upward step
    // between two pitches; the range of the sum is not checked here.
    std::int32_t delta_pitch{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &NoteMove::clip_id},
                          Field{"noteIds", &NoteMove::note_ids},
                          Field{"deltaTicks", &NoteMove::delta_ticks},
                          Field{"deltaPitch", &NoteMove::delta_pitch}};
    }
    bool operator==(const NoteMove&) const = default;
};
struct NoteResize {
    std::string clip_id{};
    std::vector<std::string> note_ids{};
    // Starts as the leading edge, the enumerator numbered 0. The same deltaTicks means opposite
    // things at the two ends: 120 at the leading edge shortens a note, at the trailing edge it
    // lengthens it.
    NoteEdge edge{};
    std::int64_t delta_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &NoteResize::clip_id},
                          Field{"noteIds", &NoteResize::note_ids}, Field{"edge", &NoteResize::edge},
                          Field{"deltaTicks", &NoteResize::delta_ticks}};
    }
    bool operator==(const NoteResize&) const = default;
};
struct NoteVelocitySet {
    std::string clip_id{};
    std::vector<std::string> note_ids{};
    // A signed change, despite the word Set in the type's name. There is no member for an absolute
    // velocity.
    std::int64_t delta_velocity{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &NoteVelocitySet::clip_id},
                          Field{"noteIds", &NoteVelocitySet::note_ids},
                          Field{"deltaVelocity", &NoteVelocitySet::delta_velocity}};
    }
    bool operator==(const NoteVelocitySet&) const = default;
};
struct NoteDuplicate {
    std::string clip_id{};
    std::vector<std::string> note_ids{};
    // Ids for the copies, supplied by the sender. This list and note_ids are separate vectors, and
    // the type does not tie their lengths, so code pairing them by position has to compare the
    // sizes first.
    std::vector<std::string> new_note_ids{};
    std::int64_t delta_ticks{};
    std::int32_t delta_pitch{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &NoteDuplicate::clip_id},
                          Field{"noteIds", &NoteDuplicate::note_ids},
                          Field{"newNoteIds", &NoteDuplicate::new_note_ids},
                          Field{"deltaTicks", &NoteDuplicate::delta_ticks},
                          Field{"deltaPitch", &NoteDuplicate::delta_pitch}};
    }
    bool operator==(const NoteDuplicate&) const = default;
};
struct NoteTimingSet {
    std::string clip_id{};
    // Each note brings its own start and length, so one command can give every note a different
    // timing, which the single shared delta of NoteMove and NoteResize cannot.
    std::vector<NoteTiming> notes{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &NoteTimingSet::clip_id},
                          Field{"notes", &NoteTimingSet::notes}};
    }
    bool operator==(const NoteTimingSet&) const = default;
};
struct NoteQuantize {
    std::string clip_id{};
    std::vector<std::string> note_ids{};
    std::uint64_t grid_ticks{};
    // An integer, so fractions of a percent cannot be carried. The type also holds values above
    // 100.
    std::uint32_t strength_percent{};
    // Required even when false, so a sender has to state the choice; false is also the default of
    // a fresh record.
    bool quantize_ends{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &NoteQuantize::clip_id},
                          Field{"noteIds", &NoteQuantize::note_ids},
                          Field{"gridTicks", &NoteQuantize::grid_ticks},
                          Field{"strengthPercent", &NoteQuantize::strength_percent},
                          Field{"quantizeEnds", &NoteQuantize::quantize_ends}};
    }
    bool operator==(const NoteQuantize&) const = default;
};
struct ClipMove {
    std::string clip_id{};
    // Required, so a move along the same track still names that track. The position is absolute,
    // not a delta like the one in NoteMove.
    std::string track_id{};
    std::uint64_t start_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipMove::clip_id},
                          Field{"trackId", &ClipMove::track_id},
                          Field{"startTicks", &ClipMove::start_ticks}};
    }
    bool operator==(const ClipMove&) const = default;
};
struct ClipTrim {
    std::string clip_id{};
    TrimEdgeWire edge{};
    // Signed, unlike the position in ClipMove, because a trim shifts the chosen edge in either
    // direction from where it is.
    std::int64_t delta_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipTrim::clip_id}, Field{"edge", &ClipTrim::edge},
                          Field{"deltaTicks", &ClipTrim::delta_ticks}};
    }
    bool operator==(const ClipTrim&) const = default;
};
struct ClipSplit {
    std::string clip_id{};
    std::uint64_t at_ticks{};
    // The split's second id is part of the command and has no default beyond empty text. Both ids
    // are strings, so a swapped pair of pointers in the table would compile and name the wrong
    // clip.
    std::string new_clip_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipSplit::clip_id},
                          Field{"atTicks", &ClipSplit::at_ticks},
                          Field{"newClipId", &ClipSplit::new_clip_id}};
    }
    bool operator==(const ClipSplit&) const = default;
};
struct ClipDuplicate {
    std::string clip_id{};
    std::string new_clip_id{};
    // The absolute start of the copy. No track id is carried, so this record alone cannot place
    // the copy on a chosen track.
    std::uint64_t start_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipDuplicate::clip_id},
                          Field{"newClipId", &ClipDuplicate::new_clip_id},
                          Field{"startTicks", &ClipDuplicate::start_ticks}};
    }
    bool operator==(const ClipDuplicate&) const = default;
};
struct ClipRemove {
    std::string clip_id{};
    static constexpr auto fields() { return std::tuple{Field{"clipId", &ClipRemove::clip_id}}; }
    bool operator==(const ClipRemove&) const = default;
};
struct ClipSetGain {
    std::string clip_id{};
    Num gain_db{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipSetGain::clip_id},
                          Field{"gainDb", &ClipSetGain::gain_db}};
    }
    bool operator==(const ClipSetGain&) const = default;
};
struct ClipMute {
    std::string clip_id{};
    // Stays required even when a command is sent to put offline back, so the mute state has to
    // accompany it.
    bool muted{};
    // Whether the clip's audio is unavailable; left as it is when absent. Only
    // the undo of a removal sends it, to put back an offline clip as it was.
    std::optional<bool> offline{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipMute::clip_id}, Field{"muted", &ClipMute::muted},
                          Field{"offline", &ClipMute::offline}};
    }
    bool operator==(const ClipMute&) const = default;
};
struct ClipFadeSet {
    std::string clip_id{};
    FadeEdge edge{};
    // Zero is an ordinary value that the type cannot tell apart from an unfilled member, and there
    // is no separate record for clearing a fade.
    std::uint64_t length_ticks{};
    // Required for a single fade, whereas ClipCrossfadeSet below lets its shape be absent; do not
    // assume the two read alike.
    FadeCurve shape{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipFadeSet::clip_id}, Field{"edge", &ClipFadeSet::edge},
                          Field{"lengthTicks", &ClipFadeSet::length_ticks},
                          Field{"shape", &ClipFadeSet::shape}};
    }
    bool operator==(const ClipFadeSet&) const = default;
};
struct ClipCrossfadeSet {
    // The two clip ids have the same type and differ only by their key suffix, so keep A and B
    // lined up between the table and the members.
    std::string clip_id_a{};
    std::string clip_id_b{};
    std::uint64_t length_ticks{};
    // Optional around an enumeration: a reader unwraps the optional first and then looks up the
    // name, because the optional type itself does not satisfy WireEnum.
    std::optional<FadeCurve> shape{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipIdA", &ClipCrossfadeSet::clip_id_a},
                          Field{"clipIdB", &ClipCrossfadeSet::clip_id_b},
                          Field{"lengthTicks", &ClipCrossfadeSet::length_ticks},
                          Field{"shape", &ClipCrossfadeSet::shape}};
    }
    bool operator==(const ClipCrossfadeSet&) const = default;
};
struct ClipWarpSet {
    std::string clip_id{};
    WarpMode mode{};
    // Independent of mode in this record: any mode can arrive with or without a ratio.
    std::optional<Num> stretch_ratio{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipWarpSet::clip_id}, Field{"mode", &ClipWarpSet::mode},
                          Field{"stretchRatio", &ClipWarpSet::stretch_ratio}};
    }
    bool operator==(const ClipWarpSet&) const = default;
};
struct ClipPhaseAnchorSet {
    std::string clip_id{};
    // Same wire key as in ProjectSetPhaseAnchor, but this record also names a clip. Keys need to
    // be unique only within one record.
    std::uint64_t anchor_ticks{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipPhaseAnchorSet::clip_id},
                          Field{"anchorTicks", &ClipPhaseAnchorSet::anchor_ticks}};
    }
    bool operator==(const ClipPhaseAnchorSet&) const = default;
};
struct ClipRename {
    std::string clip_id{};
    std::string name{};
    static constexpr auto fields() {
        return std::tuple{Field{"clipId", &ClipRename::clip_id}, Field{"name", &ClipRename::name}};
    }
    bool operator==(const ClipRename&) const = default;
};

// Automation commands

struct AutolaneShow {
    std::string track_id{};
    // Built from a factory instead of empty braces, so the record can be default-built without
    // relying on a default constructor of ParamRef. Track volume is just the starting value; the
    // table marks target as required, so a reader has to replace it.
    ParamRef target = ParamRef::track_volume();
    bool visible{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &AutolaneShow::track_id},
                          Field{"target", &AutolaneShow::target},
                          Field{"visible", &AutolaneShow::visible}};
    }
    bool operator==(const AutolaneShow&) const = default;
};
struct AutopointAdd {
    std::string track_id{};
    ParamRef target = ParamRef::track_volume();
    std::string point_id{};
    std::uint64_t position_ticks{};
    // The automation value is a Num whichever parameter target names, so any range that belongs to
    // the parameter is not visible here.
    Num value{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &AutopointAdd::track_id},
                          Field{"target", &AutopointAdd::target},
                          Field{"pointId", &AutopointAdd::point_id},
                          Field{"positionTicks", &AutopointAdd::position_ticks},
                          Field{"value", &AutopointAdd::value}};
    }
    bool operator==(const AutopointAdd&) const = default;
};
struct AutopointMove {
    std::string track_id{};
    ParamRef target = ParamRef::track_volume();
    std::string point_id{};
    // Position and value are both required, so dragging a point only in time still has to send its
    // value, and the reverse. An unfilled member would otherwise be taken for a new coordinate.
    std::uint64_t position_ticks{};
    Num value{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &AutopointMove::track_id},
                          Field{"target", &AutopointMove::target},
                          Field{"pointId", &AutopointMove::point_id},
                          Field{"positionTicks", &AutopointMove::position_ticks},
                          Field{"value", &AutopointMove::value}};
    }
    bool operator==(const AutopointMove&) const = default;
};
struct AutopointRemove {
    // The point is identified by track, target and point id together; leaving target at its
    // initial track volume would refer to a different lane from the one intended.
    std::string track_id{};
    ParamRef target = ParamRef::track_volume();
    std::string point_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &AutopointRemove::track_id},
                          Field{"target", &AutopointRemove::target},
                          Field{"pointId", &AutopointRemove::point_id}};
    }
    bool operator==(const AutopointRemove&) const = default;
};
// Like AutolaneShow without visible: hiding a lane is done there with visible false, and clearing
// is a command of its own.
struct AutolaneClear {
    std::string track_id{};
    ParamRef target = ParamRef::track_volume();
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &AutolaneClear::track_id},
                          Field{"target", &AutolaneClear::target}};
    }
    bool operator==(const AutolaneClear&) const = default;
};

// Mixer commands (channel strip and master bus)

struct MixGain {
    std::string track_id{};
    // Required, with one gain per command. The master has no track id and so uses MixMasterGain
    // instead.
    Num gain_db{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &MixGain::track_id}, Field{"gainDb", &MixGain::gain_db}};
    }
    bool operator==(const MixGain&) const = default;
};
struct MixPan {
    std::string track_id{};
    Num pan{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &MixPan::track_id}, Field{"pan", &MixPan::pan}};
    }
    bool operator==(const MixPan&) const = default;
};
struct MixEq {
    std::string track_id{};
    // An unsigned band number, stored without a limit. Frequency and gain are both required, so
    // changing one of them for a band means sending the other as well.
    std::uint32_t band{};
    Num freq_hz{};
    Num gain_db{};
    // Only q may be left out. The member is an optional around Num, so a given q of any value,
    // zero included, still counts as present.
    std::optional<Num> q{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &MixEq::track_id}, Field{"band", &MixEq::band},
                          Field{"freqHz", &MixEq::freq_hz}, Field{"gainDb", &MixEq::gain_db},
                          Field{"q", &MixEq::q}};
    }
    bool operator==(const MixEq&) const = default;
};
struct MixSend {
    std::string track_id{};
    // Starts as bus A, so a reader that missed the key would silently address the "a" send; the
    // required flag in the table is what lets it notice.
    SendBus bus{};
    Num amount{};
    static constexpr auto fields() {
        return std::tuple{Field{"trackId", &MixSend::track_id}, Field{"bus", &MixSend::bus},
                          Field{"amount", &MixSend::amount}};
    }
    bool operator==(const MixSend&) const = default;
};
struct MixMasterGain {
    Num gain_db{};
    static constexpr auto fields() { return std::tuple{Field{"gainDb", &MixMasterGain::gain_db}}; }
    bool operator==(const MixMasterGain&) const = default;
};
struct MixLimiterSet {
    // Required even when just the ceiling or release is being changed, so the sender must repeat
    // the current on or off state.
    bool enabled{};
    std::optional<Num> ceiling_db{};
    std::optional<Num> release_ms{};
    static constexpr auto fields() {
        return std::tuple{Field{"enabled", &MixLimiterSet::enabled},
                          Field{"ceilingDb", &MixLimiterSet::ceiling_db},
                          Field{"releaseMs", &MixLimiterSet::release_ms}};
    }
    bool operator==(const MixLimiterSet&) const = default;
};

// Generation and take commands

struct GenSong {
    // Each of the Gen records starts with a request id. It is the one value that GenCancel and
    // GenLanded share with the command that began the work, so it has to be the same text in all
    // of them.
    std::string request_id{};
    std::string track_id{};
    std::uint64_t insert_at_ticks{};
    // Carried as an open JSON object: the table covers only the key "request", and its contents
    // are not described by any field table here.
    JsonObject request{};
    static constexpr auto fields() {
        return std::tuple{
            Field{"requestId", &GenSong::request_id}, Field{"trackId", &GenSong::track_id},
            Field{"insertAtTicks", &GenSong::insert_at_ticks}, Field{"request", &GenSong::request}};
    }
    bool operator==(const GenSong&) const = default;
};
struct GenRevise {
    std::string request_id{};
    std::string clip_id{};
    // Both ends are absolute values with no order enforced between them; a default-built record
    // gives the empty range 0 to 0.
    std::uint64_t region_start_ticks{};
    std::uint64_t region_end_ticks{};
    // Any JSON value, and required. A default JsonValue is null, so null is a value that can be
    // sent and is not the same as leaving the key out, which the table does not allow.
    JsonValue scope{};
    JsonObject request{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenRevise::request_id},
                          Field{"clipId", &GenRevise::clip_id},
                          Field{"regionStartTicks", &GenRevise::region_start_ticks},
                          Field{"regionEndTicks", &GenRevise::region_end_ticks},
                          Field{"scope", &GenRevise::scope},
                          Field{"request", &GenRevise::request}};
    }
    bool operator==(const GenRevise&) const = default;
};
struct GenExtend {
    std::string request_id{};
    std::string clip_id{};
    // In seconds, unlike the tick positions in the other timeline records, so it cannot be added
    // to a tick count without a tempo conversion.
    Num added_duration_seconds{};
    JsonObject request{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenExtend::request_id},
                          Field{"clipId", &GenExtend::clip_id},
                          Field{"addedDurationSeconds", &GenExtend::added_duration_seconds},
                          Field{"request", &GenExtend::request}};
    }
    bool operator==(const GenExtend&) const = default;
};
struct GenLayer {
    std::string request_id{};
    std::string target_track_id{};
    // An optional member in the middle of the record. Leaving it out moves nothing, because fields
    // are found by key and not by position: the four other keys are written as usual.
    std::optional<std::string> context_clip_id{};
    std::string instruction{};
    JsonObject request{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenLayer::request_id},
                          Field{"targetTrackId", &GenLayer::target_track_id},
                          Field{"contextClipId", &GenLayer::context_clip_id},
                          Field{"instruction", &GenLayer::instruction},
                          Field{"request", &GenLayer::request}};
    }
    bool operator==(const GenLayer&) const = default;
};
struct GenRetake {
    std::string request_id{};
    // Refers to a take, while GenExtend and GenAutocomplete refer to a clip. Both ids are plain
    // text, so passing the wrong kind would not be caught by the compiler.
    std::string source_take_id{};
    JsonObject request{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenRetake::request_id},
                          Field{"sourceTakeId", &GenRetake::source_take_id},
                          Field{"request", &GenRetake::request}};
    }
    bool operator==(const GenRetake&) const = default;
};
struct GenAutocomplete {
    std::string request_id{};
    std::string clip_id{};
    JsonObject request{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenAutocomplete::request_id},
                          Field{"clipId", &GenAutocomplete::clip_id},
                          Field{"request", &GenAutocomplete::request}};
    }
    bool operator==(const GenAutocomplete&) const = default;
};
struct GenCover {
    std::string request_id{};
    // The key says which part the clip plays, and it differs from the plain "clipId" of the
    // neighbouring records, so a sender cannot reuse their parameter object unchanged.
    std::string reference_clip_id{};
    JsonObject request{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenCover::request_id},
                          Field{"referenceClipId", &GenCover::reference_clip_id},
                          Field{"request", &GenCover::request}};
    }
    bool operator==(const GenCover&) const = default;
};
struct GenSeparate {
    std::string request_id{};
    std::string clip_id{};
    // Plain text chosen by the sender. Unlike most Gen records that start work, this one has no
    // open request object.
    std::string engine{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenSeparate::request_id},
                          Field{"clipId", &GenSeparate::clip_id},
                          Field{"engine", &GenSeparate::engine}};
    }
    bool operator==(const GenSeparate&) const = default;
};
struct GenCancel {
    // The id is the whole command; no clip or take has to be known to cancel.
    std::string request_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenCancel::request_id}};
    }
    bool operator==(const GenCancel&) const = default;
};
struct GenFinalize {
    std::string request_id{};
    std::string draft_take_id{};
    // Text and not a closed enumeration, so an unknown rung passes the member's type and has to be
    // dealt with where the value is used.
    std::string target_quality_rung{};
    JsonObject request{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenFinalize::request_id},
                          Field{"draftTakeId", &GenFinalize::draft_take_id},
                          Field{"targetQualityRung", &GenFinalize::target_quality_rung},
                          Field{"request", &GenFinalize::request}};
    }
    bool operator==(const GenFinalize&) const = default;
};
struct GenLanded {
    std::string request_id{};
    std::string source_command{};
    std::string take_id{};
    // A std::map, so each key appears once and iteration runs in key order whatever order the
    // entries came in. That gives the same output for equal maps.
    TextMap asset_hashes{};
    // Required, yet free in form: null, text or an object all fit. Absence and null must be kept
    // apart when reading.
    JsonValue engine_identity{};
    // Left out when no time is known, which avoids using a number such as 0 to stand for unknown.
    std::optional<Num> latency_seconds{};
    static constexpr auto fields() {
        return std::tuple{Field{"requestId", &GenLanded::request_id},
                          Field{"sourceCommand", &GenLanded::source_command},
                          Field{"takeId", &GenLanded::take_id},
                          Field{"assetHashes", &GenLanded::asset_hashes},
                          Field{"engineIdentity", &GenLanded::engine_identity},
                          Field{"latencySeconds", &GenLanded::latency_seconds}};
    }
    bool operator==(const GenLanded&) const = default;
};
struct TakePromote {
    // Names both the take and the clip that is to receive it; both are required text, so mind the
    // order in positional initialisers.
    std::string take_id{};
    std::string target_clip_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"takeId", &TakePromote::take_id},
                          Field{"targetClipId", &TakePromote::target_clip_id}};
    }
    bool operator==(const TakePromote&) const = default;
};
struct TakeDiscard {
    std::string take_id{};
    static constexpr auto fields() { return std::tuple{Field{"takeId", &TakeDiscard::take_id}}; }
    bool operator==(const TakeDiscard&) const = default;
};
// Has the same single field as TakeDiscard and TakeRestore. The parameters alone do not say which
// of the three was meant, so the command's identity has to travel beside them.
struct TakePurge {
    std::string take_id{};
    static constexpr auto fields() { return std::tuple{Field{"takeId", &TakePurge::take_id}}; }
    bool operator==(const TakePurge&) const = default;
};
struct TakeRestore {
    std::string take_id{};
    static constexpr auto fields() { return std::tuple{Field{"takeId", &TakeRestore::take_id}}; }
    bool operator==(const TakeRestore&) const = default;
};
struct TakeAuditionMix {
    std::string take_id{};
    // A required list, so choosing no stems is sent as an empty list and not by dropping the key.
    // Compare the stems of ExportStems, which may be missing altogether.
    std::vector<std::string> stems{};
    static constexpr auto fields() {
        return std::tuple{Field{"takeId", &TakeAuditionMix::take_id},
                          Field{"stems", &TakeAuditionMix::stems}};
    }
    bool operator==(const TakeAuditionMix&) const = default;
};

// Import, export and publishing commands

struct ImportAudio {
    std::string source_path{};
    std::string target_track_id{};
    // Separate and conform each have three states. Testing the optional itself only shows that the
    // key was there, so read the contained value to tell true from false.
    std::optional<bool> separate{};
    std::optional<bool> conform{};
    std::optional<std::uint64_t> start_ticks{};
    // The id for the resulting clip may be missing, whereas ClipPlace requires one; code handling
    // this record has to cope with having no id in hand.
    std::optional<std::string> clip_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"sourcePath", &ImportAudio::source_path},
                          Field{"targetTrackId", &ImportAudio::target_track_id},
                          Field{"separate", &ImportAudio::separate},
                          Field{"conform", &ImportAudio::conform},
                          Field{"startTicks", &ImportAudio::start_ticks},
                          Field{"clipId", &ImportAudio::clip_id}};
    }
    bool operator==(const ImportAudio&) const = default;
};
struct ImportStems {
    // A directory, not a file as in ImportAudio, so the key differs as well: "sourceDir" against
    // "sourcePath".
    std::string source_dir{};
    std::string target_track_id{};
    std::optional<std::uint64_t> start_ticks{};
    std::optional<std::string> group_name{};
    static constexpr auto fields() {
        return std::tuple{Field{"sourceDir", &ImportStems::source_dir},
                          Field{"targetTrackId", &ImportStems::target_track_id},
                          Field{"startTicks", &ImportStems::start_ticks},
                          Field{"groupName", &ImportStems::group_name}};
    }
    bool operator==(const ImportStems&) const = default;
};
struct ExportMaster {
    std::string output_path{};
    // Free text, as in the other export records that have a format; the type does not list the
    // accepted formats.
    std::string format{};
    // A whole number of hertz, such as 48000. When it is absent the record gives no fallback, so
    // the rate has to come from elsewhere.
    std::optional<std::uint32_t> sample_rate_hz{};
    static constexpr auto fields() {
        return std::tuple{Field{"outputPath", &ExportMaster::output_path},
                          Field{"format", &ExportMaster::format},
                          Field{"sampleRateHz", &ExportMaster::sample_rate_hz}};
    }
    bool operator==(const ExportMaster&) const = default;
};
struct ExportStems {
    std::string output_dir{};
    std::string format{};
    // Absent and empty are separate: nullopt drops the key, an empty vector is sent as an empty
    // list. The member is an optional first, so is_vector_v is false for it, and generic code has
    // to unwrap the optional before it tests for a vector.
    std::optional<std::vector<std::string>> stems{};
    static constexpr auto fields() {
        return std::tuple{Field{"outputDir", &ExportStems::output_dir},
                          Field{"format", &ExportStems::format},
                          Field{"stems", &ExportStems::stems}};
    }
    bool operator==(const ExportStems&) const = default;
};
struct ExportRegion {
    std::string output_path{};
    // Both region ends are required, so exporting the whole timeline through this record would
    // need explicit bounds; ExportMaster has none.
    std::uint64_t start_ticks{};
    std::uint64_t end_ticks{};
    std::string format{};
    static constexpr auto fields() {
        return std::tuple{Field{"outputPath", &ExportRegion::output_path},
                          Field{"startTicks", &ExportRegion::start_ticks},
                          Field{"endTicks", &ExportRegion::end_ticks},
                          Field{"format", &ExportRegion::format}};
    }
    bool operator==(const ExportRegion&) const = default;
};
struct ExportManifest {
    std::string output_path{};
    static constexpr auto fields() {
        return std::tuple{Field{"outputPath", &ExportManifest::output_path}};
    }
    bool operator==(const ExportManifest&) const = default;
};
struct PublishTrack {
    std::string asset_hash{};
    std::string title{};
    // Optional and open in form. An engaged but empty object is still written, so use nullopt when
    // there is no metadata to send.
    std::optional<JsonObject> metadata{};
    static constexpr auto fields() {
        return std::tuple{Field{"assetHash", &PublishTrack::asset_hash},
                          Field{"title", &PublishTrack::title},
                          Field{"metadata", &PublishTrack::metadata}};
    }
    bool operator==(const PublishTrack&) const = default;
};

// Transaction commands

struct TxnBegin {
    std::string txn_id{};
    // Given only when the transaction begins; TxnCommit repeats nothing but the id, which must
    // match the one sent here for the two to refer to the same transaction.
    std::optional<std::string> reason{};
    static constexpr auto fields() {
        return std::tuple{Field{"txnId", &TxnBegin::txn_id}, Field{"reason", &TxnBegin::reason}};
    }
    bool operator==(const TxnBegin&) const = default;
};
struct TxnCommit {
    std::string txn_id{};
    static constexpr auto fields() { return std::tuple{Field{"txnId", &TxnCommit::txn_id}}; }
    bool operator==(const TxnCommit&) const = default;
};

// Routing commands

struct RouteNodeAdd {
    // Node ids are plain text in the records that add, remove or set a node, while edges and
    // effects point to nodes through NodeRef, which can also name the master.
    std::string node_id{};
    NodeKind kind{};
    std::string name{};
    static constexpr auto fields() {
        return std::tuple{Field{"nodeId", &RouteNodeAdd::node_id},
                          Field{"kind", &RouteNodeAdd::kind}, Field{"name", &RouteNodeAdd::name}};
    }
    bool operator==(const RouteNodeAdd&) const = default;
};
struct RouteNodeRemove {
    std::string node_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"nodeId", &RouteNodeRemove::node_id}};
    }
    bool operator==(const RouteNodeRemove&) const = default;
};
struct RouteConnect {
    std::string edge_id{};
    // Both ends start as the master because NodeRef is built through a factory here. An unfilled
    // record would therefore describe an edge from the master to itself, so both have to be
    // assigned before use.
    NodeRef from = NodeRef::master();
    NodeRef to = NodeRef::master();
    Num level{};
    Tap tap{};
    // From and to have one type, so exchanging their pointers would compile and reverse the
    // direction of every edge sent or read through this table.
    static constexpr auto fields() {
        return std::tuple{Field{"edgeId", &RouteConnect::edge_id},
                          Field{"from", &RouteConnect::from}, Field{"to", &RouteConnect::to},
                          Field{"level", &RouteConnect::level}, Field{"tap", &RouteConnect::tap}};
    }
    bool operator==(const RouteConnect&) const = default;
};
struct RouteDisconnect {
    std::string edge_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"edgeId", &RouteDisconnect::edge_id}};
    }
    bool operator==(const RouteDisconnect&) const = default;
};
struct RouteEdgeSet {
    std::string edge_id{};
    // Level and tap are both required, so adjusting one means resending the other; a tap left at
    // its initial value would be taken as a requested change. The ends are not included, so
    // redirecting an edge takes a disconnect and a new connect.
    Num level{};
    Tap tap{};
    static constexpr auto fields() {
        return std::tuple{Field{"edgeId", &RouteEdgeSet::edge_id},
                          Field{"level", &RouteEdgeSet::level}, Field{"tap", &RouteEdgeSet::tap}};
    }
    bool operator==(const RouteEdgeSet&) const = default;
};
struct RouteNodeSet {
    std::string node_id{};
    // The only property this command can change; the node's name and kind are given when it is
    // added.
    Num gain_db{};
    static constexpr auto fields() {
        return std::tuple{Field{"nodeId", &RouteNodeSet::node_id},
                          Field{"gainDb", &RouteNodeSet::gain_db}};
    }
    bool operator==(const RouteNodeSet&) const = default;
};

// Effect chain and sidechain commands

struct FxAdd {
    // Names the owner of the effect chain as a NodeRef, so tracks are not addressed by a separate
    // trackId as they are in the device records. The master is only the initial value.
    NodeRef target = NodeRef::master();
    std::string fx_id{};
    FxKind kind{};
    static constexpr auto fields() {
        return std::tuple{Field{"target", &FxAdd::target}, Field{"fxId", &FxAdd::fx_id},
                          Field{"kind", &FxAdd::kind}};
    }
    bool operator==(const FxAdd&) const = default;
};
struct FxRemove {
    NodeRef target = NodeRef::master();
    std::string fx_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"target", &FxRemove::target}, Field{"fxId", &FxRemove::fx_id}};
    }
    bool operator==(const FxRemove&) const = default;
};
struct FxMove {
    NodeRef target = NodeRef::master();
    std::string fx_id{};
    // Required and unsigned, so a place in the chain is stated outright and not as a step up or
    // down. FxAdd has no index, so choosing a position takes this command as well.
    std::uint32_t index{};
    static constexpr auto fields() {
        return std::tuple{Field{"target", &FxMove::target}, Field{"fxId", &FxMove::fx_id},
                          Field{"index", &FxMove::index}};
    }
    bool operator==(const FxMove&) const = default;
};
struct FxParamSet {
    NodeRef target = NodeRef::master();
    std::string fx_id{};
    std::string key{};
    // The value is required, which is why removing a setting is a separate record, FxParamClear,
    // with the same target, effect id and key.
    Num value{};
    static constexpr auto fields() {
        return std::tuple{Field{"target", &FxParamSet::target}, Field{"fxId", &FxParamSet::fx_id},
                          Field{"key", &FxParamSet::key}, Field{"value", &FxParamSet::value}};
    }
    bool operator==(const FxParamSet&) const = default;
};
struct FxParamClear {
    NodeRef target = NodeRef::master();
    std::string fx_id{};
    std::string key{};
    static constexpr auto fields() {
        return std::tuple{Field{"target", &FxParamClear::target},
                          Field{"fxId", &FxParamClear::fx_id}, Field{"key", &FxParamClear::key}};
    }
    bool operator==(const FxParamClear&) const = default;
};
struct FxSidechainSet {
    NodeRef target = NodeRef::master();
    std::string fx_id{};
    // Target is the node that holds the effect and source the node that feeds its sidechain. Both
    // are NodeRef values that start as the master, so if either is left unfilled the command still
    // looks complete.
    NodeRef source = NodeRef::master();
    static constexpr auto fields() {
        return std::tuple{Field{"target", &FxSidechainSet::target},
                          Field{"fxId", &FxSidechainSet::fx_id},
                          Field{"source", &FxSidechainSet::source}};
    }
    bool operator==(const FxSidechainSet&) const = default;
};
// Drops the source instead of making it optional in FxSidechainSet, so a set command always has to
// name where the signal comes from.
struct FxSidechainClear {
    NodeRef target = NodeRef::master();
    std::string fx_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"target", &FxSidechainClear::target},
                          Field{"fxId", &FxSidechainClear::fx_id}};
    }
    bool operator==(const FxSidechainClear&) const = default;
};

// Session command

struct StudioImportStemSession {
    // One required id and nothing else: the stems, target track and position that other import
    // commands spell out are not part of this command.
    std::string stem_session_id{};
    static constexpr auto fields() {
        return std::tuple{Field{"stemSessionId", &StudioImportStemSession::stem_session_id}};
    }
    bool operator==(const StudioImportStemSession&) const = default;
};

}  // namespace velkor::timeline_core
