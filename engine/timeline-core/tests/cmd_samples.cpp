// One valid command of every kind, in index order, with every optional member
// set and every value inside its catalogue constraints. Built in small pieces:
// one large function of this shape is very costly to compile.

#include "cmd_samples.hpp"

namespace velkor::timeline_core::testing {
namespace {

// Fills the source_id and asset_hash members below. Both strings here are initialised at run time,
// so sample_commands() must not be called while another translation unit is still initialising its
// own static objects.
const std::string h(64, 'a');
// The generation samples all share this request id. That causes no clash, because each sample is
// written and validated on its own.
const std::string kSampleRequestId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

// Fills indices 0 to 10. A sample's place in the vector must equal its command index, so a new
// record goes exactly where the index order puts it, not at the end of its group. The samples are
// not a script: s1 and m1 are set and then removed, yet later samples need not care.
void add_project(std::vector<Cmd>& out) {
    out.emplace_back(ProjectNew{.name = "Demo"});
    out.emplace_back(ProjectOpen{.path = "/songs/Demo.vstudio"});
    out.emplace_back(ProjectSave{});
    // sample_f dereferences the result of Num::from_f64 without a check, so pass it only numbers
    // that conversion accepts.
    out.emplace_back(ProjectSetTempo{.bpm = sample_f(120.5)});
    out.emplace_back(ProjectSetTimeSig{.numerator = 7, .denominator = 8});
    out.emplace_back(ProjectSetPhaseAnchor{.anchor_ticks = 480});
    out.emplace_back(ProjectSetKey{.key = "F# minor"});
    // The colour is optional, so it is set here to make its key appear in the written params.
    out.emplace_back(
        SectionSet{.section_id = "s1", .name = "Verse", .start_ticks = 3840, .color = "#A0B1C2"});
    out.emplace_back(SectionRemove{.section_id = "s1"});
    out.emplace_back(
        MarkerSet{.marker_id = "m1", .position_ticks = 960, .label = "Drop", .color = "#00ff00"});
    out.emplace_back(MarkerRemove{.marker_id = "m1"});
}

// Fills indices 11 to 21. Six of these records have no members and therefore write an empty params
// object.
void add_transport(std::vector<Cmd>& out) {
    out.emplace_back(TransportPlay{});
    out.emplace_back(TransportStop{});
    out.emplace_back(TransportSeek{.position_ticks = 7680});
    out.emplace_back(TransportLoopSet{.start_ticks = 0, .end_ticks = 15360});
    out.emplace_back(TransportLoopClear{});
    out.emplace_back(TransportMetronome{.enabled = true});
    // Only track_id is required. The other three are set because the write test compares the
    // written keys with the whole field table, and an unset optional would be missing. The
    // punch-out at 7680 lies after the start at 3840.
    out.emplace_back(RecordStart{.track_id = "t1",
                                 .device_id = "Built-in Mic",
                                 .start_ticks = 3840,
                                 .punch_out_ticks = 7680});
    out.emplace_back(RecordRotate{});
    out.emplace_back(RecordStop{});
    out.emplace_back(RecordCancel{});
    out.emplace_back(RecordInputListen{.enabled = false, .device_id = "USB In"});
}

// Fills indices 22 to 30.
void add_midi(std::vector<Cmd>& out) {
    out.emplace_back(MidiDeviceSelect{.device = "Keys 49", .map = "auto"});
    out.emplace_back(MidiPortRoleSet{.port = "Keys 49", .role = "control"});
    out.emplace_back(MidiLearnStart{.device = "Keys 49"});
    out.emplace_back(MidiLearnStop{});
    // Sets all six members of the record. The control, target and value map are free-form JSON
    // objects, so the compiler cannot catch a misspelt key in them; only schema validation can.
    // "$track:1" and "$value" are ordinary strings at this level and are written unchanged.
    out.emplace_back(MidiBindingSet{
        .device = "Keys 49",
        .control = sample_obj(R"({"type":"controlChange","channel":0,"number":7})"),
        .target = sample_obj(
            R"({"kind":"command","name":"mix.gain","params":{"trackId":"$track:1","gainDb":"$value"}})"),
        .value_map = sample_obj(
            R"({"inputMin":0,"inputMax":127,"outputMin":-60,"outputMax":12,"curve":"linear"})"),
        .label = "Fader 1",
        .enabled = true});
    // A control of a different shape from the one above: this pitchBend object carries a channel
    // but no number, so validation covers both shapes.
    out.emplace_back(MidiBindingClear{
        .device = "Keys 49", .control = sample_obj(R"({"type":"pitchBend","channel":15})")});
    out.emplace_back(MidiMapImport{.source_path = "/maps/keys.json", .overwrite = false});
    out.emplace_back(MidiMapExport{.map = "keys", .output_path = "/tmp/keys.json"});
    out.emplace_back(MidiReload{});
}

// Fills indices 31 to 46: first the track records, then the device records.
void add_track(std::vector<Cmd>& out) {
    // Index 0 is a set value, not an absent one, and is written as "index":0. Leaving the member
    // out would drop the key.
    out.emplace_back(TrackAdd{.track_id = "t1", .name = "Bass", .index = 0});
    out.emplace_back(TrackRemove{.track_id = "t1"});
    out.emplace_back(TrackRename{.track_id = "t1", .name = "Sub Bass"});
    out.emplace_back(TrackReorder{.track_id = "t1", .new_index = 2});
    out.emplace_back(TrackSetColor{.track_id = "t1", .color = "#FF8800"});
    out.emplace_back(TrackSetHeight{.track_id = "t1", .height_px = 120});
    out.emplace_back(TrackMute{.track_id = "t1", .muted = true});
    out.emplace_back(TrackSolo{.track_id = "t1", .soloed = false});
    out.emplace_back(TrackArm{.track_id = "t1", .armed = true});
    out.emplace_back(TrackSetInputChannel{.track_id = "t1", .channel = 3});
    out.emplace_back(DeviceAdd{.track_id = "t1", .device_id = "d1", .kind = DeviceKind::Sampler});
    out.emplace_back(DeviceRemove{.track_id = "t1", .device_id = "d1"});
    // The pitches are ordered, low 48, root 60, high 72. They use the unsigned form of Num, while
    // gain and pan use the floating form. Gain and pan are optional and would vanish from the
    // params if left unset.
    out.emplace_back(DeviceZoneAdd{.track_id = "t1",
                                   .device_id = "d1",
                                   .zone_id = "z1",
                                   .source_id = h,
                                   .root_pitch = sample_u(60),
                                   .lo_pitch = sample_u(48),
                                   .hi_pitch = sample_u(72),
                                   .gain_db = sample_f(-3.5),
                                   .pan = sample_f(0.25)});
    out.emplace_back(DeviceZoneRemove{.track_id = "t1", .device_id = "d1", .zone_id = "z1"});
    // The floating form is kept on writing, so this value comes out as 1200.0 and not as 1200.
    out.emplace_back(DeviceParamSet{
        .track_id = "t1", .device_id = "d1", .key = "cutoff", .value = sample_f(1200.0)});
    out.emplace_back(DeviceParamClear{.track_id = "t1", .device_id = "d1", .key = "cutoff"});
}

// Fills indices 47 to 68: the two placements, then the note edits, then the remaining clip edits.
// The note samples refer to c2, the MIDI clip, and the clip edits after them to c1 and ids derived
// from it.
void add_clip(std::vector<Cmd>& out) {
    out.emplace_back(ClipPlace{.clip_id = "c1",
                               .track_id = "t1",
                               .asset_hash = h,
                               .start_ticks = 0,
                               .length_ticks = 3840,
                               .source_offset_ticks = 960});
    out.emplace_back(ClipPlaceMidi{
        .clip_id = "c2", .track_id = "t2", .start_ticks = 3840, .length_ticks = 7680});
    // Keep n1 as the id of the first note: the copy test in cmd_test.cpp reads notes[0].note_id
    // from this sample and expects that text. The second note sits at pitch 127 with velocity 0,
    // so a zero velocity is seen to be written and accepted.
    out.emplace_back(NoteAdd{.clip_id = "c2",
                             .notes = {NoteSpec{.note_id = "n1",
                                                .start_ticks = 0,
                                                .length_ticks = 240,
                                                .pitch = 60,
                                                .velocity = sample_u(100)},
                                       NoteSpec{.note_id = "n2",
                                                .start_ticks = 480,
                                                .length_ticks = 240,
                                                .pitch = 127,
                                                .velocity = sample_u(0)}}});
    out.emplace_back(NoteRemove{.clip_id = "c2", .note_ids = {"n1", "n2"}});
    // Deltas are signed. This one moves the note 960 ticks earlier and 12 pitch steps down, so
    // negative values go through both members.
    out.emplace_back(
        NoteMove{.clip_id = "c2", .note_ids = {"n1"}, .delta_ticks = -960, .delta_pitch = -12});
    out.emplace_back(NoteResize{
        .clip_id = "c2", .note_ids = {"n1"}, .edge = NoteEdge::Trailing, .delta_ticks = 120});
    out.emplace_back(
        NoteVelocitySet{.clip_id = "c2", .note_ids = {"n1", "n2"}, .delta_velocity = -20});
    // Both lists hold two ids, and the new ones repeat none of the sources.
    out.emplace_back(NoteDuplicate{.clip_id = "c2",
                                   .note_ids = {"n1", "n2"},
                                   .new_note_ids = {"n3", "n4"},
                                   .delta_ticks = 1920,
                                   .delta_pitch = 7});
    // NoteTiming is a narrower record than NoteSpec: it has no pitch or velocity, so its item
    // schema is checked separately.
    out.emplace_back(NoteTimingSet{
        .clip_id = "c2",
        .notes = {NoteTiming{.note_id = "n1", .start_ticks = 240, .length_ticks = 480}}});
    out.emplace_back(NoteQuantize{.clip_id = "c2",
                                  .note_ids = {"n1", "n2"},
                                  .grid_ticks = 240,
                                  .strength_percent = 75,
                                  .quantize_ends = true});
    out.emplace_back(ClipMove{.clip_id = "c1", .track_id = "t3", .start_ticks = 7680});
    out.emplace_back(ClipTrim{.clip_id = "c1", .edge = TrimEdgeWire::Start, .delta_ticks = -240});
    out.emplace_back(ClipSplit{.clip_id = "c1", .at_ticks = 1920, .new_clip_id = "c1b"});
    out.emplace_back(ClipDuplicate{.clip_id = "c1", .new_clip_id = "c1c", .start_ticks = 15360});
    out.emplace_back(ClipRemove{.clip_id = "c1c"});
    // Uses the signed integer form, so gain_db is exercised both as an integer here and as a
    // fraction in the zone and mixer samples.
    out.emplace_back(ClipSetGain{.clip_id = "c1", .gain_db = sample_i(-6)});
    out.emplace_back(ClipMute{.clip_id = "c1", .muted = true, .offline = false});
    out.emplace_back(ClipFadeSet{.clip_id = "c1",
                                 .edge = FadeEdge::Out,
                                 .length_ticks = 480,
                                 .shape = FadeCurve::Logarithmic});
    // The shape is optional for a crossfade and is set here for that reason; c1b is the id that
    // the split sample introduces.
    out.emplace_back(ClipCrossfadeSet{.clip_id_a = "c1",
                                      .clip_id_b = "c1b",
                                      .length_ticks = 240,
                                      .shape = FadeCurve::EqualPower});
    // Ratio mode needs stretch_ratio: the schema rejects this mode without it. Changing the mode
    // to Conform would still validate, since Conform does not require the ratio.
    out.emplace_back(
        ClipWarpSet{.clip_id = "c1", .mode = WarpMode::Ratio, .stretch_ratio = sample_f(1.5)});
    out.emplace_back(ClipPhaseAnchorSet{.clip_id = "c1", .anchor_ticks = 120});
    out.emplace_back(ClipRename{.clip_id = "c1", .name = "Intro riff"});
}

// Fills indices 69 to 73. sample_path dereferences the parse result unchecked, so a target must be
// a path that ParamRef::parse accepts. The five targets take different shapes: volume, pan, an
// equaliser band, an effect parameter and a device parameter.
void add_automation(std::vector<Cmd>& out) {
    out.emplace_back(
        AutolaneShow{.track_id = "t1", .target = sample_path("track.volume"), .visible = true});
    out.emplace_back(AutopointAdd{.track_id = "t1",
                                  .target = sample_path("track.fx.f1.mix"),
                                  .point_id = "p1",
                                  .position_ticks = 960,
                                  .value = sample_f(0.5)});
    out.emplace_back(AutopointMove{.track_id = "t1",
                                   .target = sample_path("track.pan"),
                                   .point_id = "p1",
                                   .position_ticks = 1920,
                                   .value = sample_i(-1)});
    out.emplace_back(AutopointRemove{
        .track_id = "t1", .target = sample_path("track.eq.0.gain"), .point_id = "p1"});
    out.emplace_back(
        AutolaneClear{.track_id = "t1", .target = sample_path("track.device.d1.cutoff")});
}

// Fills indices 74 to 79, so mix.gain lands on the index 74 that the name-table test pins.
void add_mixer(std::vector<Cmd>& out) {
    out.emplace_back(MixGain{.track_id = "t1", .gain_db = sample_f(-4.5)});
    out.emplace_back(MixPan{.track_id = "t1", .pan = sample_f(-0.3)});
    // q is optional and is left out of the params when unset.
    out.emplace_back(MixEq{.track_id = "t1",
                           .band = 3,
                           .freq_hz = sample_u(8000),
                           .gain_db = sample_i(-6),
                           .q = sample_f(0.7)});
    out.emplace_back(MixSend{.track_id = "t1", .bus = SendBus::B, .amount = sample_f(0.35)});
    out.emplace_back(MixMasterGain{.gain_db = sample_u(0)});
    // Only enabled is set in the shortest valid form of this record; the ceiling and release are
    // optional and given here so their keys are written.
    out.emplace_back(
        MixLimiterSet{.enabled = true, .ceiling_db = sample_f(-1.5), .release_ms = sample_u(80)});
}

// Fills indices 80 to 95: the generation requests and their result, then the take records.
void add_gen(std::vector<Cmd>& out) {
    out.emplace_back(
        GenSong{.request_id = kSampleRequestId,
                .track_id = "t1",
                .insert_at_ticks = 0,
                .request = sample_obj(R"({"caption":"dreamy synth pop","durationSeconds":90})")});
    // The scope is raw JSON that may be a list or a single string such as "vocals"; this sample
    // takes the list form. The region runs forward, from 3840 to 7680.
    out.emplace_back(
        GenRevise{.request_id = kSampleRequestId,
                  .clip_id = "c1",
                  .region_start_ticks = 3840,
                  .region_end_ticks = 7680,
                  .scope = nlohmann::json::parse(R"(["drums","bass"])"),
                  .request = sample_obj(R"({"instruction":"busier drums","variants":3})")});
    // An empty request object still counts as present and is written as "request":{}.
    out.emplace_back(GenExtend{.request_id = kSampleRequestId,
                               .clip_id = "c1",
                               .added_duration_seconds = sample_f(12.5),
                               .request = sample_obj("{}")});
    out.emplace_back(GenLayer{.request_id = kSampleRequestId,
                              .target_track_id = "t4",
                              .context_clip_id = "c1",
                              .instruction = "bass",
                              .request = sample_obj(R"({"seed":7})")});
    out.emplace_back(
        GenRetake{.request_id = kSampleRequestId, .source_take_id = "k1", .request = sample_obj("{}")});
    out.emplace_back(
        GenAutocomplete{.request_id = kSampleRequestId, .clip_id = "c1", .request = sample_obj("{}")});
    out.emplace_back(GenCover{
        .request_id = kSampleRequestId, .reference_clip_id = "c1", .request = sample_obj(R"({"strength":0.6})")});
    out.emplace_back(GenSeparate{.request_id = kSampleRequestId, .clip_id = "c1", .engine = "demucs"});
    out.emplace_back(GenCancel{.request_id = kSampleRequestId});
    out.emplace_back(GenFinalize{.request_id = kSampleRequestId,
                                 .draft_take_id = "k1",
                                 .target_quality_rung = "full",
                                 .request = sample_obj(R"({"instruction":"busier drums"})")});
    // The two entries carry different hashes, so a mix-up between stems would show in the written
    // map. The engine identity is passed through as JSON, and its seed of -3 puts a negative
    // integer there. The latency is optional and is omitted when unset.
    out.emplace_back(GenLanded{.request_id = kSampleRequestId,
                               .source_command = "gen.revise",
                               .take_id = "k2",
                               .asset_hashes = {{"bass", h}, {"drums", std::string(64, 'b')}},
                               .engine_identity = nlohmann::json::parse(
                                   R"({"model":"ace-1","device":"cpu","steps":8,"seed":-3})"),
                               .latency_seconds = sample_f(41.25)});
    out.emplace_back(TakePromote{.take_id = "k2", .target_clip_id = "c1"});
    out.emplace_back(TakeDiscard{.take_id = "k2"});
    out.emplace_back(TakePurge{.take_id = "k2"});
    out.emplace_back(TakeRestore{.take_id = "k2"});
    out.emplace_back(TakeAuditionMix{.take_id = "k2", .stems = {"drums", "mix"}});
}

// Fills indices 96 to 102.
void add_io(std::vector<Cmd>& out) {
    // The last four members are optional. separate is set to false, which is written as a value
    // and differs from leaving it unset.
    out.emplace_back(ImportAudio{.source_path = "/audio/loop.wav",
                                 .target_track_id = "t1",
                                 .separate = false,
                                 .conform = true,
                                 .start_ticks = 960,
                                 .clip_id = "c9"});
    out.emplace_back(ImportStems{.source_dir = "/audio/stems",
                                 .target_track_id = "t5",
                                 .start_ticks = 0,
                                 .group_name = "Remix"});
    // The catalogue also documents loudnessTarget and includeManifest for this command. The record
    // has no such members, so the samples cannot set them, and the schema must not require them.
    out.emplace_back(
        ExportMaster{.output_path = "/out/song.wav", .format = "wav", .sample_rate_hz = 48000});
    out.emplace_back(ExportStems{.output_dir = "/out/stems",
                                 .format = "wav",
                                 .stems = std::vector<std::string>{"vocals", "bass"}});
    out.emplace_back(ExportRegion{
        .output_path = "/out/region.m4a", .start_ticks = 3840, .end_ticks = 7680, .format = "aac"});
    out.emplace_back(ExportManifest{.output_path = "/out/manifest.json"});
    out.emplace_back(PublishTrack{.asset_hash = h,
                                  .title = "Night Drive",
                                  .metadata = sample_obj(R"({"genre":"synthwave"})")});
}

// Fills indices 103 and 104. The reason is optional; an unset one is omitted, while an empty one
// is written.
void add_txn(std::vector<Cmd>& out) {
    out.emplace_back(TxnBegin{.txn_id = "x1", .reason = "Quantize verse"});
    out.emplace_back(TxnCommit{.txn_id = "x1"});
}

// Fills indices 105 to 110, starting at the route.node.add position that the name-table test pins.
void add_routing(std::vector<Cmd>& out) {
    out.emplace_back(RouteNodeAdd{.node_id = "b1", .kind = NodeKind::Group, .name = "Drum bus"});
    out.emplace_back(RouteNodeRemove{.node_id = "b1"});
    // Node references are written as text: track("t1") becomes "track.t1" and bus("b1") becomes
    // "bus.b1".
    out.emplace_back(RouteConnect{.edge_id = "e1",
                                  .from = NodeRef::track("t1"),
                                  .to = NodeRef::bus("b1"),
                                  .level = sample_f(0.8),
                                  .tap = Tap::Pre});
    out.emplace_back(RouteDisconnect{.edge_id = "e1"});
    out.emplace_back(RouteEdgeSet{.edge_id = "e1", .level = sample_u(4), .tap = Tap::Post});
    out.emplace_back(RouteNodeSet{.node_id = "b1", .gain_db = sample_i(-60)});
}

// Fills indices 111 to 117. The targets cover the bus, master and track forms of NodeRef.
void add_effects(std::vector<Cmd>& out) {
    out.emplace_back(
        FxAdd{.target = NodeRef::bus("b1"), .fx_id = "f1", .kind = FxKind::Compressor});
    out.emplace_back(FxRemove{.target = NodeRef::master(), .fx_id = "f1"});
    out.emplace_back(FxMove{.target = NodeRef::track("t1"), .fx_id = "f1", .index = 1});
    out.emplace_back(FxParamSet{
        .target = NodeRef::track("t1"), .fx_id = "f1", .key = "threshold", .value = sample_i(-18)});
    out.emplace_back(
        FxParamClear{.target = NodeRef::track("t1"), .fx_id = "f1", .key = "threshold"});
    out.emplace_back(FxSidechainSet{
        .target = NodeRef::bus("b1"), .fx_id = "f1", .source = NodeRef::track("t2")});
    out.emplace_back(FxSidechainClear{.target = NodeRef::bus("b1"), .fx_id = "f1"});
}

// Fills index 118, the last one, so this group must stay at the end.
void add_session(std::vector<Cmd>& out) {
    out.emplace_back(StudioImportStemSession{.stem_session_id = "stem-42"});
}
}  // namespace

// Builds a fresh vector on every call, so a test may change its samples without affecting another.
std::vector<Cmd> sample_commands() {
    std::vector<Cmd> out;
    out.reserve(cmd_count);
    // The order of this list fixes the indices: add_project supplies 0 to 10, so add_transport
    // starts at 11. Swapping two groups would shift every sample between them. The functions share
    // one signature, which lets auto deduce a single pointer type for the list.
    for (auto add : {add_project, add_transport, add_midi, add_track, add_clip, add_automation,
                     add_mixer, add_gen, add_io, add_txn, add_routing, add_effects, add_session}) {
        add(out);
    }
    return out;
}

}  // namespace velkor::timeline_core::testing
