/*
 * Represents any one studio command as a single value and writes it as JSON. The macro list is the
 * one source for the count, both name tables, the record type list and the trait naming valid
 * records, so one new row extends them all in step. Constructing a `Cmd` from a record fixes its
 * index at compile time; from then on that index picks the name, guards `get_if` and selects the
 * function that casts the untyped pointer back. The `write_wire_value` overloads then turn a
 * record into JSON by walking its fields and recursing into lists and nested records.
 */
#pragma once
// The closed set of studio commands. `Cmd` holds exactly one parameter record;
// the alternative's position in VELKOR_TIMELINE_CMDS is the command's index,
// which callers observe (dispatch, the unknown-command message).

#include <array>
#include <cstddef>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/cmd_records.hpp"
#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {

// Every command, in index order: X(wire name, record type, alternative name).
// The alternative name joins the wire name's segments with each segment's
// first letter upper-cased; decoding messages quote it.
#define VELKOR_TIMELINE_CMDS(X)                                                 \
    X("project.new", ProjectNew, "ProjectNew")                                  \
    X("project.open", ProjectOpen, "ProjectOpen")                               \
    X("project.save", ProjectSave, "ProjectSave")                               \
    X("project.setTempo", ProjectSetTempo, "ProjectSetTempo")                   \
    X("project.setTimeSig", ProjectSetTimeSig, "ProjectSetTimeSig")             \
    X("project.setPhaseAnchor", ProjectSetPhaseAnchor, "ProjectSetPhaseAnchor") \
    X("project.setKey", ProjectSetKey, "ProjectSetKey")                         \
    X("section.set", SectionSet, "SectionSet")                                  \
    X("section.remove", SectionRemove, "SectionRemove")                         \
    X("marker.set", MarkerSet, "MarkerSet")                                     \
    X("marker.remove", MarkerRemove, "MarkerRemove")                            \
    X("transport.play", TransportPlay, "TransportPlay")                         \
    X("transport.stop", TransportStop, "TransportStop")                         \
    X("transport.seek", TransportSeek, "TransportSeek")                         \
    X("transport.loop.set", TransportLoopSet, "TransportLoopSet")               \
    X("transport.loop.clear", TransportLoopClear, "TransportLoopClear")         \
    X("transport.metronome", TransportMetronome, "TransportMetronome")          \
    X("record.start", RecordStart, "RecordStart")                               \
    X("record.rotate", RecordRotate, "RecordRotate")                            \
    X("record.stop", RecordStop, "RecordStop")                                  \
    X("record.cancel", RecordCancel, "RecordCancel")                            \
    X("record.inputListen", RecordInputListen, "RecordInputListen")             \
    X("midi.device.select", MidiDeviceSelect, "MidiDeviceSelect")               \
    X("midi.port.role.set", MidiPortRoleSet, "MidiPortRoleSet")                 \
    X("midi.learn.start", MidiLearnStart, "MidiLearnStart")                     \
    X("midi.learn.stop", MidiLearnStop, "MidiLearnStop")                        \
    X("midi.binding.set", MidiBindingSet, "MidiBindingSet")                     \
    X("midi.binding.clear", MidiBindingClear, "MidiBindingClear")               \
    X("midi.map.import", MidiMapImport, "MidiMapImport")                        \
    X("midi.map.export", MidiMapExport, "MidiMapExport")                        \
    X("midi.reload", MidiReload, "MidiReload")                                  \
    X("track.add", TrackAdd, "TrackAdd")                                        \
    X("track.remove", TrackRemove, "TrackRemove")                               \
    X("track.rename", TrackRename, "TrackRename")                               \
    X("track.reorder", TrackReorder, "TrackReorder")                            \
    X("track.setColor", TrackSetColor, "TrackSetColor")                         \
    X("track.setHeight", TrackSetHeight, "TrackSetHeight")                      \
    X("track.mute", TrackMute, "TrackMute")                                     \
    X("track.solo", TrackSolo, "TrackSolo")                                     \
    X("track.arm", TrackArm, "TrackArm")                                        \
    X("track.setInputChannel", TrackSetInputChannel, "TrackSetInputChannel")    \
    X("device.add", DeviceAdd, "DeviceAdd")                                     \
    X("device.remove", DeviceRemove, "DeviceRemove")                            \
    X("device.zone.add", DeviceZoneAdd, "DeviceZoneAdd")                        \
    X("device.zone.remove", DeviceZoneRemove, "DeviceZoneRemove")               \
    X("device.param.set", DeviceParamSet, "DeviceParamSet")                     \
    X("device.param.clear", DeviceParamClear, "DeviceParamClear")               \
    X("clip.place", ClipPlace, "ClipPlace")                                     \
    X("clip.placeMidi", ClipPlaceMidi, "ClipPlaceMidi")                         \
    X("note.add", NoteAdd, "NoteAdd")                                           \
    X("note.remove", NoteRemove, "NoteRemove")                                  \
    X("note.move", NoteMove, "NoteMove")                                        \
    X("note.resize", NoteResize, "NoteResize")                                  \
    X("note.velocity.set", NoteVelocitySet, "NoteVelocitySet")                  \
    X("note.duplicate", NoteDuplicate, "NoteDuplicate")                         \
    X("note.timing.set", NoteTimingSet, "NoteTimingSet")                        \
    X("note.quantize", NoteQuantize, "NoteQuantize")                            \
    X("clip.move", ClipMove, "ClipMove")                                        \
    X("clip.trim", ClipTrim, "ClipTrim")                                        \
    X("clip.split", ClipSplit, "ClipSplit")                                     \
    X("clip.duplicate", ClipDuplicate, "ClipDuplicate")                         \
    X("clip.remove", ClipRemove, "ClipRemove")                                  \
    X("clip.setGain", ClipSetGain, "ClipSetGain")                               \
    X("clip.mute", ClipMute, "ClipMute")                                        \
    X("clip.fade.set", ClipFadeSet, "ClipFadeSet")                              \
    X("clip.crossfade.set", ClipCrossfadeSet, "ClipCrossfadeSet")               \
    X("clip.warp.set", ClipWarpSet, "ClipWarpSet")                              \
    X("clip.phaseAnchor.set", ClipPhaseAnchorSet, "ClipPhaseAnchorSet")         \
    X("clip.rename", ClipRename, "ClipRename")                                  \
    X("autolane.show", AutolaneShow, "AutolaneShow")                            \
    X("autopoint.add", AutopointAdd, "AutopointAdd")                            \
    X("autopoint.move", AutopointMove, "AutopointMove")                         \
    X("autopoint.remove", AutopointRemove, "AutopointRemove")                   \
    X("autolane.clear", AutolaneClear, "AutolaneClear")                         \
    X("mix.gain", MixGain, "MixGain")                                           \
    X("mix.pan", MixPan, "MixPan")                                              \
    X("mix.eq", MixEq, "MixEq")                                                 \
    X("mix.send", MixSend, "MixSend")                                           \
    X("mix.master.gain", MixMasterGain, "MixMasterGain")                        \
    X("mix.limiter.set", MixLimiterSet, "MixLimiterSet")                        \
    X("gen.song", GenSong, "GenSong")                                           \
    X("gen.revise", GenRevise, "GenRevise")                                     \
    X("gen.extend", GenExtend, "GenExtend")                                     \
    X("gen.layer", GenLayer, "GenLayer")                                        \
    X("gen.retake", GenRetake, "GenRetake")                                     \
    X("gen.autocomplete", GenAutocomplete, "GenAutocomplete")                   \
    X("gen.cover", GenCover, "GenCover")                                        \
    X("gen.separate", GenSeparate, "GenSeparate")                               \
    X("gen.cancel", GenCancel, "GenCancel")                                     \
    X("gen.finalize", GenFinalize, "GenFinalize")                               \
    X("gen.landed", GenLanded, "GenLanded")                                     \
    X("take.promote", TakePromote, "TakePromote")                               \
    X("take.discard", TakeDiscard, "TakeDiscard")                               \
    X("take.purge", TakePurge, "TakePurge")                                     \
    X("take.restore", TakeRestore, "TakeRestore")                               \
    X("take.auditionMix", TakeAuditionMix, "TakeAuditionMix")                   \
    X("import.audio", ImportAudio, "ImportAudio")                               \
    X("import.stems", ImportStems, "ImportStems")                               \
    X("export.master", ExportMaster, "ExportMaster")                            \
    X("export.stems", ExportStems, "ExportStems")                               \
    X("export.region", ExportRegion, "ExportRegion")                            \
    X("export.manifest", ExportManifest, "ExportManifest")                      \
    X("publish.track", PublishTrack, "PublishTrack")                            \
    X("txn.begin", TxnBegin, "TxnBegin")                                        \
    X("txn.commit", TxnCommit, "TxnCommit")                                     \
    X("route.node.add", RouteNodeAdd, "RouteNodeAdd")                           \
    X("route.node.remove", RouteNodeRemove, "RouteNodeRemove")                  \
    X("route.connect", RouteConnect, "RouteConnect")                            \
    X("route.disconnect", RouteDisconnect, "RouteDisconnect")                   \
    X("route.edge.set", RouteEdgeSet, "RouteEdgeSet")                           \
    X("route.node.set", RouteNodeSet, "RouteNodeSet")                           \
    X("fx.add", FxAdd, "FxAdd")                                                 \
    X("fx.remove", FxRemove, "FxRemove")                                        \
    X("fx.move", FxMove, "FxMove")                                              \
    X("fx.param.set", FxParamSet, "FxParamSet")                                 \
    X("fx.param.clear", FxParamClear, "FxParamClear")                           \
    X("fx.sidechain.set", FxSidechainSet, "FxSidechainSet")                     \
    X("fx.sidechain.clear", FxSidechainClear, "FxSidechainClear")               \
    X("studio.importStemSession", StudioImportStemSession, "StudioImportStemSession")

namespace detail {
// The first parameter exists to be thrown away. Each macro row expands to a comma followed by a
// type, so the expansion starts with a comma and needs something before it; `void` fills that
// place and never reaches the tuple.
template <class Ignored, class... Records>
using cmd_type_list = std::tuple<Records...>;

// False for every type until a row of the command list specialises it to true. `Cmd` uses it to
// restrict its converting constructor to records.
template <class T>
inline constexpr bool is_cmd_record_v = false;
// Adds one specialisation per row. Listing the same record type in two rows would define the same
// specialisation twice and fail to compile, so a record type belongs to exactly one command.
#define VELKOR_CMD_IS_RECORD(wire, Record, alt) \
    template <>                                 \
    inline constexpr bool is_cmd_record_v<Record> = true;
// Must come after the primary template above and before `Cmd`, whose constructor constraint reads
// the finished specialisations.
VELKOR_TIMELINE_CMDS(VELKOR_CMD_IS_RECORD)
#undef VELKOR_CMD_IS_RECORD

// Out-of-line pieces of the writers, so each record's writer stays small.
void put_member(nlohmann::json& object, std::string_view key, nlohmann::json&& value);
void push_item(nlohmann::json& array, nlohmann::json&& value);
}  // namespace detail

// Each row contributes the tokens `+1`, so the list expands to 0 +1 +1 and so on, a constant that
// can size the name arrays and the dispatch tables below.
inline constexpr std::size_t cmd_count = 0
#define VELKOR_CMD_COUNT_ONE(wire, Record, alt) +1
    VELKOR_TIMELINE_CMDS(VELKOR_CMD_COUNT_ONE);
#undef VELKOR_CMD_COUNT_ONE

// Wire names in index order ("project.new" ... "studio.importStemSession").
inline constexpr std::array<std::string_view, cmd_count> cmd_names{
#define VELKOR_CMD_WIRE_NAME(wire, Record, alt) std::string_view{wire},
    VELKOR_TIMELINE_CMDS(VELKOR_CMD_WIRE_NAME)
#undef VELKOR_CMD_WIRE_NAME
};

// Alternative names in index order ("ProjectNew" ... "StudioImportStemSession").
inline constexpr std::array<std::string_view, cmd_count> cmd_alt_names{
#define VELKOR_CMD_ALT_NAME(wire, Record, alt) std::string_view{alt},
    VELKOR_TIMELINE_CMDS(VELKOR_CMD_ALT_NAME)
#undef VELKOR_CMD_ALT_NAME
};

// Index of the command whose wire name is exactly `wire` (byte for byte).
std::optional<std::size_t> cmd_index_of(std::string_view wire) noexcept;

// The record types in index order (a type list; never instantiated).
using CmdRecords = detail::cmd_type_list<void
#define VELKOR_CMD_RECORD_TYPE(wire, Record, alt) , Record
                                             VELKOR_TIMELINE_CMDS(VELKOR_CMD_RECORD_TYPE)
#undef VELKOR_CMD_RECORD_TYPE
                                         >;
// Checks that the type list has one entry per command. If the `void` placeholder were counted as a
// record, the size would be one too large and every index would be off by one.
static_assert(std::tuple_size_v<CmdRecords> == cmd_count);

// The record type of the command with index I.
template <std::size_t I>
using cmd_record_t = std::tuple_element_t<I, CmdRecords>;

namespace detail {
// Takes a pointer to the tuple only so that `Rs` can be deduced from it. The argument is a null
// pointer that is never dereferenced, and no tuple of records is ever built.
template <class Record, class... Rs>
constexpr std::size_t cmd_index_impl(std::tuple<Rs...>*) {
    // The fold walks the types from left to right, counting in `i` and noting the position of the
    // match. For `ProjectSave`, third in the list, two mismatches bring `i` to 2, the match stores
    // 2 in `found`, and the remaining steps only advance `i`.
    std::size_t i = 0, found = sizeof...(Rs);
    ((std::is_same_v<Record, Rs> ? (found = i, ++i) : ++i), ...);
    // For a type that is not in the list this is still the number of types, one past the last
    // valid index. No command has that index, so `get_if` with such a type compares unequal and
    // gives null.
    return found;
}
}  // namespace detail

// The index of the command whose record is Record.
template <class Record>
inline constexpr std::size_t cmd_index_v =
    detail::cmd_index_impl<Record>(static_cast<CmdRecords*>(nullptr));

// One command: its index and its record, owned outright (a copy is deep).
// The record lives on the heap behind per-type functions chosen by index,
// which keeps copying, comparing and writing linear in the number of
// commands to compile. A moved-from Cmd may only be assigned or destroyed.
struct Cmd {
    // Accepts a record as an lvalue, which is copied, or as an rvalue, which is moved. The
    // constraint also keeps this template away from `Cmd` arguments: without it, copying a
    // non-const `Cmd` would match `Record&&` better than the copy constructor and try to wrap a
    // command inside a command. If allocating or copying the record throws, no `Cmd` comes into
    // being and nothing leaks.
    template <class Record>
    requires(detail::is_cmd_record_v<std::remove_cvref_t<Record>>)
        Cmd(Record&& record)  // NOLINT: implicit on purpose
        : index_(cmd_index_v<std::remove_cvref_t<Record>>),
          record_(new std::remove_cvref_t<Record>(std::forward<Record>(record))) {}

    // The special members are declared by hand because `record_` is an owning `void*`. Memberwise
    // copies would leave two commands owning one record, and deleting through `void*` cannot run
    // the record's destructor, so each of them has to go by the index.
    Cmd(const Cmd& other);
    // `noexcept` matters for containers: a growing `std::vector<Cmd>` moves its elements only when
    // the move cannot throw, and would otherwise deep-copy every record.
    Cmd(Cmd&& other) noexcept;
    Cmd& operator=(const Cmd& other);
    Cmd& operator=(Cmd&& other) noexcept;
    ~Cmd();

    // The only run-time trace of the record's type, and the position to use in any table laid out
    // in list order.
    std::size_t index() const noexcept { return index_; }
    // The wire name; a constant text that lives as long as the program.
    std::string_view name() const noexcept { return cmd_names[index_]; }
    std::string_view alt_name() const noexcept { return cmd_alt_names[index_]; }

    // The index is not checked here or in `alt_name`; reading at `cmd_count` or beyond is
    // undefined, so pass only an index that came from a `Cmd` or from `cmd_index_of`.
    static std::string_view name(std::size_t index) noexcept { return cmd_names[index]; }
    static std::string_view alt_name(std::size_t index) noexcept { return cmd_alt_names[index]; }
    static const std::array<std::string_view, cmd_count>& names() noexcept { return cmd_names; }

    // The "params" member of the command's envelope: always a JSON object,
    // members in ascending key order, unset optional members left out.
    nlohmann::json params_value() const;
    // {"name": ..., "params": ...}
    nlohmann::json envelope() const;

    // Decodes an envelope given as its name and params (defined with the
    // parameter decoders).
    static std::expected<Cmd, ReadError> from_wire(std::string_view name, nlohmann::json params);

    // Borrows the record if it is of exactly this type, else gives null. The `Cmd` keeps
    // ownership, so the pointer must not be deleted or used after the `Cmd` is gone.
    template <class Record>
    const Record* get_if() const noexcept {
        // The cast is valid only because the index was compared first; a `void*` carries no type
        // of its own to check against.
        return index_ == cmd_index_v<Record> ? static_cast<const Record*>(record_) : nullptr;
    }
    // Lets a caller edit the record in place. The values can change but the command cannot: the
    // index stays as it was.
    template <class Record>
    Record* get_if() noexcept {
        return index_ == cmd_index_v<Record> ? static_cast<Record*>(record_) : nullptr;
    }

    // f(record) with the held record; every call must return the same type.
    template <class F>
    decltype(auto) visit(F&& f) const {
        // The immediately called lambda exists to name the numbers 0 to `cmd_count` - 1 as the
        // pack `I`, from which one table entry per command is made. Since all entries are
        // compiled, `f` must accept every record type, even those the caller never expects.
        return [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto) {
            using Ret = decltype(f(std::declval<const cmd_record_t<0>&>()));
            using Fn = Ret (*)(F&, const void*);
            // `Ret` comes from calling `f` with the record at index 0, and the other entries
            // convert their result to it. The lambdas capture nothing, as only then do they turn
            // into plain function pointers; `f` and the record are passed as arguments instead.
            static constexpr Fn table[] = {[](F& g, const void* p) -> Ret {
                return g(*static_cast<const cmd_record_t<I>*>(p));
            }...};
            // A single indexed call replaces a chain of comparisons. With a held `ProjectSetTempo`
            // the index is 3, so entry 3 runs and casts the pointer to that type.
            return table[index_](f, record_);
        }
        (std::make_index_sequence<cmd_count>{});
    }
    template <class F>
    decltype(auto) visit(F&& f) {
        // Same dispatch as the const form, but the record reaches `f` as a mutable reference, so
        // edits made by `f` stay in the command.
        return [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto) {
            using Ret = decltype(f(std::declval<cmd_record_t<0>&>()));
            using Fn = Ret (*)(F&, void*);
            static constexpr Fn table[] = {
                [](F& g, void* p) -> Ret { return g(*static_cast<cmd_record_t<I>*>(p)); }...};
            return table[index_](f, record_);
        }
        (std::make_index_sequence<cmd_count>{});
    }

    // Member by member (Num compares by shape and value).
    friend bool operator==(const Cmd& a, const Cmd& b);

  private:
    // Says what `record_` points to. It follows from the row's position, so a row inserted above
    // `project.setTempo` would turn its 3 into 4 and shift all later commands too.
    std::size_t index_;
    // Owned, and always of type `cmd_record_t<index_>` while the command holds a value. Every cast
    // in this struct relies on that pairing, so the two members must change together.
    void* record_;
};
// Calls f(std::type_identity<Record>{}) with the record type of the command
// `index`; every call must return the same type. `index` must be below
// cmd_count (an index from cmd_index_of or Cmd::index()).
template <class F>
decltype(auto) visit_cmd_type(std::size_t index, F&& f) {
    // Works like `Cmd::visit` but needs no record: `f` gets an empty tag whose `type` member names
    // the record type. That allows going from a run-time index to a type before any record exists.
    return [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto) {
        using Ret = decltype(f(std::type_identity<cmd_record_t<0>>{}));
        using Fn = Ret (*)(F&);
        static constexpr Fn table[] = {
            [](F& g) -> Ret { return g(std::type_identity<cmd_record_t<I>>{}); }...};
        // Stops the process before the table is read out of bounds. `Cmd::visit` has no such check
        // because its index was set by the constructor, while this one comes from the caller.
        if (index >= cmd_count) std::abort();
        return table[index](f);
    }
    (std::make_index_sequence<cmd_count>{});
}

// The written form of one member value or nested record, as params_value
// writes it (text, integers, bool, Num, JSON object or value, text map, lists,
// ParamRef, NodeRef, enumerations by name, nested records as objects).
nlohmann::json write_wire_value(const std::string& v);
// Pass text as `std::string`: a bare string literal would prefer the built-in pointer-to-bool
// conversion and be written as a boolean.
nlohmann::json write_wire_value(bool v);
nlohmann::json write_wire_value(std::uint8_t v);
// The integer widths have overloads of their own so that each member matches exactly. With the
// 64-bit ones alone, a `std::uint32_t` would convert equally well to signed and unsigned, and the
// call would be ambiguous.
nlohmann::json write_wire_value(std::uint32_t v);
nlohmann::json write_wire_value(std::uint64_t v);
nlohmann::json write_wire_value(std::int32_t v);
nlohmann::json write_wire_value(std::int64_t v);
nlohmann::json write_wire_value(const Num& v);
nlohmann::json write_wire_value(const JsonValue& v);
nlohmann::json write_wire_value(const JsonObject& v);
nlohmann::json write_wire_value(const TextMap& v);
nlohmann::json write_wire_value(const ParamRef& v);
nlohmann::json write_wire_value(const NodeRef& v);

// Writes the vocabulary name rather than the number, so reordering enumerators does not alter the
// JSON.
template <WireEnum E>
nlohmann::json write_wire_value(E v) {
    return std::string(vocab_name(v));
}

// Declared ahead of the record writer, which calls it for list members. For a
// `std::vector<std::string>`, argument-dependent lookup searches only `std`, so this overload
// would not be found there without an earlier declaration.
template <class T>
nlohmann::json write_wire_value(const std::vector<T>& items);

// A record as a JSON object; unset optional members are left out.
template <FieldRecord R>
nlohmann::json write_wire_value(const R& record) {
    // Starting from an explicit object makes a record with no fields, or with all its optionals
    // unset, come out as {} and not as null.
    nlohmann::json out = nlohmann::json::object();
    // Nested records come back to this same template through the inner `write_wire_value` call, so
    // depth needs no special handling.
    for_each_field(record, [&out](std::string_view key, const auto& member) {
        using M = std::remove_cvref_t<decltype(member)>;
        // Has to be a compile-time branch, since `*member` would not compile for a plain member.
        // Only unset optionals are skipped: an empty text or list in a plain member is still
        // written.
        if constexpr (is_optional_v<M>) {
            if (member) detail::put_member(out, key, write_wire_value(*member));
        } else {
            detail::put_member(out, key, write_wire_value(member));
        }
    });
    return out;
}

template <class T>
nlohmann::json write_wire_value(const std::vector<T>& items) {
    // An explicit array, so that an empty list is written as [] and stays distinct from null.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : items)
        detail::push_item(out, write_wire_value(item));
    return out;
}

}  // namespace velkor::timeline_core
