// One table of cases per command family. Every case runs in both forms, each
// through the envelope in the member order that selects it: "name" first
// (structured) and "params" first (buffered). An empty error means the
// parameters decode.

#include <cstdio>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkor/timeline_core/decode.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::timeline_core {
namespace {

using json = nlohmann::json;

// A row borrows its text and owns nothing, so whatever the three pointers refer to has to outlive
// the run over the table. Most rows use string literals, which last for the whole program; the
// routing table also builds some rows at run time and has to keep their storage alive itself.
struct Case {
    // Used twice: as the envelope's "name" value on the way in, and as the text that the decoded
    // command's name() must equal on the way out.
    const char* cmd;
    // JSON source text for the "params" member. It is parsed afresh on every decode, so the two
    // passes over a row share no tree that one of them could have altered or moved from.
    const char* params;
    // Compared in full, not as a prefix or substring, so changing one character of a decoder
    // message means changing each row that quotes it. The pointer is dereferenced to test for the
    // empty string, so it must not be null.
    const char* error;  // "" when the parameters decode
};

// Turns one row into the two-member envelope and hands it to the decoder. The members go in as a
// vector, not as a JSON object, because their order is what picks the form and a sorted object
// would lose it. The error field of the row is not read here; judging the result is left to the
// caller.
std::expected<Cmd, ReadError> decode(const Case& c, ParamsForm form) {
    // Only the parameters are parsed from text. The envelope around them is assembled by hand
    // below, so these tests exercise parameter decoding and not the reading of a whole envelope
    // string.
    auto params = parse_json(c.params);
    // A malformed fixture comes back as an ordinary ReadError with its own prefix. A row expecting
    // success then fails and prints that text, and a row expecting a decoder message fails the
    // comparison, so a slip in the JSON of a row cannot pass for the rejection it meant to
    // provoke.
    if (!params)
        return std::unexpected(ReadError{"test fixture is not JSON: " + params.error().message});
    std::vector<EnvelopeMember> members;
    // Both branches push the same two members and differ only in the order of the calls. Swapping
    // the two lines inside either branch would make both passes test one form while the trace
    // still claimed two.
    if (form == ParamsForm::Structured) {
        members.emplace_back("name", c.cmd);
        // Moving the tree out avoids a deep copy. It is sound because just one branch runs per
        // call and params is not touched again afterwards.
        members.emplace_back("params", std::move(*params));
    } else {
        members.emplace_back("params", std::move(*params));
        members.emplace_back("name", c.cmd);
    }
    // The vector is given up to the decoder, and the result is returned by value, so nothing in it
    // refers to this function's locals through the vector.
    return decode_envelope_members(std::move(members));
}

// Checks a table in which both forms must agree on every row, down to the wording of the error. A
// row whose outcome depends on the form does not belong in a table passed here; it goes into
// WhereTheFormsDiffer, which holds one expectation per form.
void run(std::span<const Case> cases) {
    // The form is the outer loop, so the whole table runs structured before any row runs buffered.
    // A fatal assertion returns from this function, so a failure in the structured pass can hide
    // later rows and the entire buffered pass until it is resolved.
    for (ParamsForm form : {ParamsForm::Structured, ParamsForm::Buffered}) {
        for (const Case& c : cases) {
            // The trace lives until the end of this iteration and is attached to any failure
            // below, which is what tells rows apart, since they all fail at the same source lines.
            // The leading std::string makes the + signs concatenate; two bare char pointers could
            // not be added.
            SCOPED_TRACE(std::string(form == ParamsForm::Structured ? "structured " : "buffered ") +
                         c.cmd + " " + c.params);
            auto r = decode(c, form);
            // Looks at the first character instead of comparing pointers, because two empty
            // literals need not share an address. As a result a row cannot demand an error whose
            // text is empty: that spelling already means success.
            if (*c.error == '\0') {
                // This has to be fatal, since the next line dereferences r, which is undefined
                // when r holds an error. The streamed error text is evaluated only if the
                // assertion fails, so r.error() is not touched on success.
                ASSERT_TRUE(r.has_value()) << r.error().text;
                // Proves that the name selected the intended command. Without it, a decoder that
                // mapped one command onto another with compatible parameters would still pass the
                // success rows. The decoded field values themselves are not compared here.
                EXPECT_EQ(r->name(), c.cmd);
            } else {
                // Fatal for the mirror reason: asking for error() on a result that holds a value
                // is undefined, so the comparison below may run only after this has passed.
                ASSERT_FALSE(r.has_value());
                EXPECT_EQ(r.error().text, c.error);
            }
        }
    }
}

// Sets the basic rules with small commands. When several required fields are absent, the error
// names the first in the command's own order, not the alphabetical one: empty parameters for
// project.setTimeSig report numerator, although denominator sorts earlier. Once numerator is
// given, the next row reports denominator.
TEST(DecodeFamilies, ProjectSectionMarkerTransaction) {
    // Decoding checks shape and not musical sense, so a bpm of -4 and a denominator of 3 both
    // pass. The u32 edge is held from both sides: 4294967295, which is 2^32 - 1, decodes, and
    // 4294967296 is an "invalid value". A number written 4.0 is an "invalid type" even though it
    // is whole. An optional field such as color takes null, but a required name does not.
    const Case cases[] = {
        {"project.save", "null", "invalid type: null, expected struct variant Cmd::ProjectSave"},
        {"project.save", "[]", "invalid type: sequence, expected struct variant Cmd::ProjectSave"},
        {"project.save", R"({"a":{"b":[1]},"c":null})", ""},
        {"project.new", "{}", "missing field `name`"},
        {"project.new", R"({"name":5})", "invalid type: integer `5`, expected a string"},
        {"project.new", R"({"name":null})", "invalid type: null, expected a string"},
        {"project.open", R"({"path":["/a"]})", "invalid type: sequence, expected a string"},
        {"project.setTempo", R"({"bpm":true})",
         "invalid type: boolean `true`, expected a JSON number"},
        {"project.setTempo", R"({"bpm":"120"})",
         "invalid type: string \"120\", expected a JSON number"},
        {"project.setTempo", R"({"bpm":-4})", ""},
        {"project.setTimeSig", "{}", "missing field `numerator`"},
        {"project.setTimeSig", R"({"numerator":4})", "missing field `denominator`"},
        {"project.setTimeSig", R"({"numerator":4.0,"denominator":4})",
         "invalid type: floating point `4.0`, expected u32"},
        {"project.setTimeSig", R"({"numerator":4294967296,"denominator":4})",
         "invalid value: integer `4294967296`, expected u32"},
        {"project.setTimeSig", R"({"numerator":4294967295,"denominator":3})", ""},
        {"project.setPhaseAnchor", R"({"anchorTicks":-1})",
         "invalid value: integer `-1`, expected u64"},
        {"project.setKey", R"({"key":""})", ""},
        {"section.set", "{}", "missing field `sectionId`"},
        {"section.set", R"({"sectionId":"s","name":"V","startTicks":0,"color":null})", ""},
        {"section.set", R"({"sectionId":"s","name":"V","startTicks":0,"color":1})",
         "invalid type: integer `1`, expected a string"},
        {"marker.set", R"({"markerId":"m1"})", "missing field `positionTicks`"},
        {"marker.set", R"({"markerId":"m1","positionTicks":"0","label":"x"})",
         "invalid type: string \"0\", expected u64"},
        {"marker.remove", R"({"markerID":"m1"})", "missing field `markerId`"},
        {"txn.begin", R"({"txnId":"x","other":[1,2,{"deep":null}]})", ""},
        {"txn.begin", R"({"txnId":"x","reason":7})",
         "invalid type: integer `7`, expected a string"},
        {"txn.commit", "{}", "missing field `txnId`"},
        {"txn.commit", R"({"txnId":5})", "invalid type: integer `5`, expected a string"},
    };
    // The array converts to a span that carries its length, so adding a row needs no count to be
    // updated. The span only borrows the array, which outlives the call.
    run(cases);
}

// Covers commands that take no fields beside ones that take tick positions and flags. A command
// without fields still insists on an object: null, an array, a number and a boolean are each
// refused by naming the variant, while {} and an object with unknown keys decode.
TEST(DecodeFamilies, TransportAndRecording) {
    // The loop row with two booleans shows the order in which bad values are met. The text has
    // startTicks:true first, yet the error quotes `false`, the value of endTicks, because keys are
    // walked in sorted order and "endTicks" comes before "startTicks". With both absent the order
    // is the command's own, so startTicks is named. The largest u64, 18446744073709551615, must
    // survive exactly, which a detour through double would not allow.
    const Case cases[] = {
        {"transport.play", "null",
         "invalid type: null, expected struct variant Cmd::TransportPlay"},
        {"transport.play", "[]",
         "invalid type: sequence, expected struct variant Cmd::TransportPlay"},
        {"transport.play", "5",
         "invalid type: integer `5`, expected struct variant Cmd::TransportPlay"},
        {"record.cancel", "false",
         "invalid type: boolean `false`, expected struct variant Cmd::RecordCancel"},
        {"transport.play", R"({"x":[1,2]})", ""},
        {"record.rotate", "{}", ""},
        {"transport.seek", R"({"positionTicks":1920,"extra":true})", ""},
        {"transport.seek", R"({"PositionTicks":0})", "missing field `positionTicks`"},
        {"transport.seek", R"({"positionTicks":1920.0})",
         "invalid type: floating point `1920.0`, expected u64"},
        {"transport.seek", R"({"positionTicks":1.5})",
         "invalid type: floating point `1.5`, expected u64"},
        {"transport.seek", R"({"positionTicks":-1})", "invalid value: integer `-1`, expected u64"},
        {"transport.seek", R"({"positionTicks":18446744073709551615})", ""},
        {"transport.loop.set", R"({"startTicks":true,"endTicks":false})",
         "invalid type: boolean `false`, expected u64"},
        {"transport.loop.set", "{}", "missing field `startTicks`"},
        {"transport.loop.set", R"({"startTicks":0})", "missing field `endTicks`"},
        {"transport.loop.set", R"({"startTicks":3840,"endTicks":0})", ""},
        {"transport.metronome", R"({"enabled":1})",
         "invalid type: integer `1`, expected a boolean"},
        {"transport.metronome", R"({"enabled":null})", "invalid type: null, expected a boolean"},
        {"transport.metronome", R"({"enabled":false})", ""},
        {"record.start", "{}", "missing field `trackId`"},
        {"record.start", R"({"trackId":"t1","startTicks":null,"punchOutTicks":7680})", ""},
        {"record.start", R"({"trackId":"t1","startTicks":"0"})",
         "invalid type: string \"0\", expected u64"},
        {"record.inputListen", R"({"deviceId":"Built-in Microphone"})", "missing field `enabled`"},
        {"record.inputListen", R"({"enabled":true,"deviceId":null})", ""},
    };
    run(cases);
}

// Concentrates on fields that hold nested objects. target, control and valueMap are checked for
// being maps, but their contents are not judged at this stage: an empty target object decodes, and
// so does one holding unrelated-looking keys.
TEST(DecodeFamilies, Midi) {
    // Whether null is allowed depends on the command, not on the field's name. control may be null
    // or absent in midi.binding.set, where it is optional, but midi.binding.clear requires it, so
    // there null is an "invalid type" and absence is a "missing field". In the row where valueMap
    // and control are both 5 the message is the same whichever is met first, so that row says
    // nothing about order.
    const Case cases[] = {
        {"midi.binding.set", R"({"target":{"kind":"builtin","name":"transport.play"}})", ""},
        {"midi.binding.set", R"({"control":{"type":"controlChange","channel":0,"number":7}})",
         "missing field `target`"},
        {"midi.binding.set", R"({"target":[]})", "invalid type: sequence, expected a map"},
        {"midi.binding.set", R"({"target":{},"control":null})", ""},
        {"midi.binding.set", R"({"valueMap":5,"control":5,"target":{}})",
         "invalid type: integer `5`, expected a map"},
        {"midi.binding.set", R"({"target":{},"enabled":"yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {"midi.binding.set",
         R"({"target":{},"label":null,"device":null,"valueMap":null,"enabled":null})", ""},
        {"midi.binding.clear", R"({"control":{}})", "missing field `device`"},
        {"midi.binding.clear", R"({"device":"USB MIDI Interface"})", "missing field `control`"},
        {"midi.binding.clear", R"({"device":"d","control":null})",
         "invalid type: null, expected a map"},
        {"midi.port.role.set", R"({"port":"USB MIDI Interface","role":"drums"})", ""},
        {"midi.map.import", R"({"sourcePath":"/m.json","overwrite":1})",
         "invalid type: integer `1`, expected a boolean"},
        {"midi.map.import", R"({"sourcePath":"/m.json","overwrite":null})", ""},
        {"midi.map.export", R"({"map":"keys"})", "missing field `outputPath`"},
        {"midi.device.select", R"({"map":"auto"})", "missing field `device`"},
        {"midi.learn.start", "{}", ""},
        {"midi.learn.stop", "null",
         "invalid type: null, expected struct variant Cmd::MidiLearnStop"},
        {"midi.reload", "[]", "invalid type: sequence, expected struct variant Cmd::MidiReload"},
    };
    run(cases);
}

// Pins how errors rank when a row has more than one. Values that are present are checked while the
// keys are walked, and absent fields are looked for only after that, so a bad value wins over a
// missing field.
TEST(DecodeFamilies, Track) {
    // Take the row with trackId 5 and index -1, which also lacks name. "index" sorts before
    // "trackId", so the walk stops at -1 and reports the u32 error; neither the wrong trackId nor
    // the absent name is reached. Key matching is case-sensitive: "trackid" counts as an unknown
    // key, is skipped, and leaves trackId missing. Empty strings are accepted as ids and names.
    const Case cases[] = {
        {"track.add", R"({"trackId":"t1","name":"Lead"})", ""},
        {"track.add", R"({"trackId":"t1","name":"Lead","index":null})", ""},
        {"track.add", R"({"trackId":"t1","name":"Lead","index":0})", ""},
        {"track.add", R"({"trackId":"t1","name":"Lead","index":-1})",
         "invalid value: integer `-1`, expected u32"},
        {"track.add", R"({"trackId":"t1","name":"Lead","index":1.5})",
         "invalid type: floating point `1.5`, expected u32"},
        {"track.add", R"({"trackId":"t1","name":"Lead","index":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {"track.add", R"({"trackId":5,"index":-1})", "invalid value: integer `-1`, expected u32"},
        {"track.add", R"({"index":-1})", "invalid value: integer `-1`, expected u32"},
        {"track.add", R"({"trackId":"t1","name":"Lead","heightPx":90})", ""},
        {"track.rename", R"({"trackId":"t1"})", "missing field `name`"},
        {"track.rename", "{}", "missing field `trackId`"},
        {"track.rename", R"({"trackId":"","name":""})", ""},
        {"track.rename", "[]", "invalid type: sequence, expected struct variant Cmd::TrackRename"},
        {"track.mute", R"({"trackid":"t1","muted":true})", "missing field `trackId`"},
        {"track.mute", R"({"trackId":"t1","muted":"true"})",
         "invalid type: string \"true\", expected a boolean"},
        {"track.mute", R"({"trackId":"t1","muted":null})",
         "invalid type: null, expected a boolean"},
        {"track.solo", R"({"trackId":"t1","soloed":0})",
         "invalid type: integer `0`, expected a boolean"},
        {"track.setHeight", R"({"trackId":"t1","heightPx":1000})", ""},
        {"track.setHeight", R"({"trackId":"t1","heightPx":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {"track.setHeight", R"({"trackId":"t1","heightPx":90.0})",
         "invalid type: floating point `90.0`, expected u32"},
        {"track.setColor", R"({"trackId":"t1","color":"red"})", ""},
        {"track.remove", R"({"trackId":"t1","name":"x"})", ""},
        {"track.arm", R"(["t1",true])",
         "invalid type: sequence, expected struct variant Cmd::TrackArm"},
        {"track.setInputChannel", R"("x")",
         "invalid type: string \"x\", expected struct variant Cmd::TrackSetInputChannel"},
        {"track.reorder", R"({"trackId":"t1","newIndex":-3})",
         "invalid value: integer `-3`, expected u32"},
    };
    // Positional arrays are refused for the parameters themselves, as the track.arm row shows,
    // even when the elements would fit the fields. Arrays standing in for a struct appear only one
    // level down, in the note tables.
    run(cases);
}

// Works through the two spellings of an enum: a plain string such as "sampler", or a map with
// exactly one key whose value is null, such as {"drum":null}. Variant names are case-sensitive in
// both spellings, so "Synth" gets the same error either way.
TEST(DecodeFamilies, Device) {
    // The failures come in layers. A kind that is neither string nor map reports "expected string
    // or map"; a map with zero or two keys reports "map with a single key"; one key with a payload
    // such as 1 reports "expected unit". Zone pitches are plain JSON numbers here, so 300, -5 and
    // 60.5 all decode, unlike the u8 pitch in note.add. The payload {} is left out of this table
    // because the two forms disagree on it.
    const Case cases[] = {
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":"sampler"})", ""},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":{"drum":null}})", ""},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":"Synth"})",
         "unknown variant `Synth`, expected one of `synth`, `sampler`, `drum`"},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":{"Synth":null}})",
         "unknown variant `Synth`, expected one of `synth`, `sampler`, `drum`"},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":null})",
         "invalid type: null, expected string or map"},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":3})",
         "invalid type: integer `3`, expected string or map"},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":["synth"]})",
         "invalid type: sequence, expected string or map"},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":{}})",
         "invalid value: map, expected map with a single key"},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":{"synth":null,"drum":null}})",
         "invalid value: map, expected map with a single key"},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":{"synth":1}})",
         "invalid type: integer `1`, expected unit"},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":{"synth":{"x":1}}})",
         "invalid type: map, expected unit"},
        {"device.add", R"({"trackId":"t","deviceId":"d"})", "missing field `kind`"},
        {"device.remove", R"({"trackId":"t","deviceId":"a.b"})", ""},
        {"device.zone.add",
         R"({"trackId":"t","deviceId":"d","zoneId":"z","sourceId":"s","rootPitch":60,"loPitch":0,"hiPitch":127})",
         ""},
        {"device.zone.add",
         R"({"trackId":"t","deviceId":"d","zoneId":"z","sourceId":"s","rootPitch":300,"loPitch":-5,"hiPitch":60.5,"pan":null})",
         ""},
        {"device.zone.add",
         R"({"trackId":"t","deviceId":"d","zoneId":"z","sourceId":"s","rootPitch":"60","loPitch":0,"hiPitch":127})",
         "invalid type: string \"60\", expected a JSON number"},
        {"device.zone.add",
         R"({"trackId":"t","deviceId":"d","zoneId":"z","rootPitch":60,"loPitch":0})",
         "missing field `sourceId`"},
        {"device.param.set", R"({"trackId":"t","deviceId":"d","key":"k","value":true})",
         "invalid type: boolean `true`, expected a JSON number"},
        {"device.param.set", R"({"trackId":"t","deviceId":"d","key":"k"})",
         "missing field `value`"},
        {"device.param.clear", R"({"trackId":"t","deviceId":"d","key":"k","value":1})", ""},
    };
    run(cases);
}

// Covers signed tick deltas and the clip enums. A delta may be negative where a position may not:
// clip.trim takes -480, while clip.place refuses a startTicks of -1.
TEST(DecodeFamilies, Clip) {
    // The i64 range is held at both ends: -9223372036854775808 decodes, and 9223372036854775808,
    // one past the maximum, is refused as a value and not wrapped to a negative. The wording for
    // an unknown variant depends on how many there are: two are joined as `start` or `end`, while
    // longer lists read "expected one of". shape is required by clip.fade.set, so null fails
    // there, but it is optional in clip.crossfade.set, where null passes.
    const Case cases[] = {
        {"clip.place",
         R"({"clipId":"c","trackId":"t","assetHash":"h","startTicks":0,"lengthTicks":960})", ""},
        {"clip.place",
         R"({"clipId":"c","trackId":"t","assetHash":"h","startTicks":0,"lengthTicks":960,"sourceOffsetTicks":null})",
         ""},
        {"clip.place",
         R"({"clipId":"c","trackId":"t","assetHash":"h","startTicks":-1,"lengthTicks":960})",
         "invalid value: integer `-1`, expected u64"},
        {"clip.place",
         R"({"clipId":"c","trackId":"t","assetHash":"h","startTicks":960.5,"lengthTicks":960})",
         "invalid type: floating point `960.5`, expected u64"},
        {"clip.trim", R"({"clipId":"c","edge":"end","deltaTicks":-480})", ""},
        {"clip.trim", R"({"clipId":"c","edge":"leading","deltaTicks":0})",
         "unknown variant `leading`, expected `start` or `end`"},
        {"clip.trim", R"({"clipId":"c","edge":"start","deltaTicks":1.5})",
         "invalid type: floating point `1.5`, expected i64"},
        {"clip.trim", R"({"clipId":"c","edge":"start","deltaTicks":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"clip.trim", R"({"clipId":"c","edge":"start","deltaTicks":-9223372036854775808})", ""},
        {"clip.split", R"({"clipId":"c"})", "missing field `atTicks`"},
        {"clip.split", "{}", "missing field `clipId`"},
        {"clip.split", R"({"clipId":"c","atTicks":1,"newClipId":"d","stray":{"x":[]}})", ""},
        {"clip.duplicate", R"({"clipId":"c","newClipId":"d","startTicks":0,"trackId":"t"})", ""},
        {"clip.setGain", R"({"clipId":"c","gainDb":100})", ""},
        {"clip.mute", R"({"clipId":"c","muted":1})",
         "invalid type: integer `1`, expected a boolean"},
        {"clip.mute", R"({"clipId":"c","muted":null})", "invalid type: null, expected a boolean"},
        {"clip.fade.set", R"({"clipId":"c","edge":"in","lengthTicks":0})", "missing field `shape`"},
        {"clip.fade.set", R"({"clipId":"c","edge":"up","lengthTicks":0,"shape":"linear"})",
         "unknown variant `up`, expected `in` or `out`"},
        {"clip.fade.set", R"({"clipId":"c","edge":"in","lengthTicks":0,"shape":"Linear"})",
         "unknown variant `Linear`, expected one of `linear`, `equalPower`, `exponential`, "
         "`logarithmic`"},
        {"clip.fade.set", R"({"clipId":"c","edge":"in","lengthTicks":0,"shape":null})",
         "invalid type: null, expected string or map"},
        {"clip.crossfade.set", R"({"clipIdA":"a","clipIdB":"b","lengthTicks":0})", ""},
        {"clip.crossfade.set", R"({"clipIdA":"a","clipIdB":"b","lengthTicks":0,"shape":null})", ""},
        {"clip.warp.set", R"({"clipId":"c","mode":"ratio"})", ""},
        {"clip.warp.set", R"({"clipId":"c","mode":"stretch"})",
         "unknown variant `stretch`, expected `ratio` or `conform`"},
        {"clip.warp.set", R"({"clipId":"c","mode":"conform","stretchRatio":"2"})",
         "invalid type: string \"2\", expected a JSON number"},
        {"clip.phaseAnchor.set", "{}", "missing field `clipId`"},
        {"clip.phaseAnchor.set", R"({"clipId":"c"})", "missing field `anchorTicks`"},
        {"clip.remove", "[]", "invalid type: sequence, expected struct variant Cmd::ClipRemove"},
        {"clip.move", "[]", "invalid type: sequence, expected struct variant Cmd::ClipMove"},
        {"clip.rename", R"({"clipId":"c","name":""})", ""},
    };
    // An empty object for clip.split reports clipId, although atTicks sorts first. Anyone
    // reordering a command's fields should expect rows like that one to change, since the reported
    // field follows the command's order.
    run(cases);
}

// Notes may be given as objects or as positional arrays, and one list may mix the two. A NoteSpec
// array has five slots, in the order id, start, length, pitch and velocity, and a NoteTiming array
// has the first three. Objects tolerate unknown keys; arrays must match in length.
TEST(DecodeFamilies, Note) {
    // List elements are checked in order and the first bad one ends the decode: with a good tuple,
    // then {"noteId":1}, then ["bad"], the error is the integer 1 and the short third element is
    // not reached. Pitch is a u8, so 200 passes although MIDI stops at 127, and 256 fails.
    // Velocity is any JSON number, so 100.0 passes where a pitch of 60.5 does not. Arrays that are
    // too short read alike in both forms; ones that are too long do not, and are tested apart.
    const Case cases[] = {
        {"note.add", "[]", "invalid type: sequence, expected struct variant Cmd::NoteAdd"},
        {"note.add", "null", "invalid type: null, expected struct variant Cmd::NoteAdd"},
        {"note.add", "5", "invalid type: integer `5`, expected struct variant Cmd::NoteAdd"},
        {"note.add", "{}", "missing field `clipId`"},
        {"note.add", R"({"clipId":7,"notes":5})", "invalid type: integer `7`, expected a string"},
        {"note.add", R"({"clipId":"c","notes":[["n1",0,960,60,100]]})", ""},
        {"note.add", R"({"clipId":"c","notes":[["n1",0,960,60]]})",
         "invalid length 4, expected struct NoteSpec with 5 elements"},
        {"note.add", R"({"clipId":"c","notes":[[]]})",
         "invalid length 0, expected struct NoteSpec with 5 elements"},
        {"note.add", R"({"clipId":"c","notes":[["n1",0,960,300]]})",
         "invalid value: integer `300`, expected u8"},
        {"note.add", R"({"clipId":"c","notes":["n1"]})",
         "invalid type: string \"n1\", expected struct NoteSpec"},
        {"note.add", R"({"clipId":"c","notes":[null]})",
         "invalid type: null, expected struct NoteSpec"},
        {"note.add",
         R"({"clipId":"c","notes":[{"noteId":"n","startTicks":0,"lengthTicks":1,"pitch":60}]})",
         "missing field `velocity`"},
        {"note.add",
         R"({"clipId":"c","notes":[{"noteId":"n","startTicks":0,"lengthTicks":1,"pitch":60,"velocity":1,"channel":2}]})",
         ""},
        {"note.add", R"({"clipId":"c","notes":[["n",0,1,200,100],["m",0,1,127,100.0]]})", ""},
        {"note.add", R"({"clipId":"c","notes":[["n",0,1,256,100]]})",
         "invalid value: integer `256`, expected u8"},
        {"note.add", R"({"clipId":"c","notes":[["n",0,1,-1,100]]})",
         "invalid value: integer `-1`, expected u8"},
        {"note.add", R"({"clipId":"c","notes":[["n",0,1,60.5,100]]})",
         "invalid type: floating point `60.5`, expected u8"},
        {"note.add", R"({"clipId":"c","notes":[["n",0,1,60,"loud"]]})",
         "invalid type: string \"loud\", expected a JSON number"},
        {"note.add", R"({"clipId":"c","notes":[]})", ""},
        {"note.add", R"({"clipId":"c","notes":null})", "invalid type: null, expected a sequence"},
        {"note.add", R"({"clipId":"c","notes":[["n",0,1,60,1],{"noteId":1},["bad"]]})",
         "invalid type: integer `1`, expected a string"},
        {"note.timing.set", R"({"clipId":"c","notes":[["n1",0]]})",
         "invalid length 2, expected struct NoteTiming with 3 elements"},
        {"note.timing.set", R"({"clipId":"c","notes":[7]})",
         "invalid type: integer `7`, expected struct NoteTiming"},
        {"note.timing.set",
         R"({"clipId":"c","notes":[{"noteId":"n","startTicks":0,"lengthTicks":-1}]})",
         "invalid value: integer `-1`, expected u64"},
        {"note.timing.set", R"({"clipId":"c","notes":[]})", ""},
        {"note.move", R"({"clipId":"c","noteIds":["n"],"deltaTicks":0,"deltaPitch":2147483648})",
         "invalid value: integer `2147483648`, expected i32"},
        {"note.move", R"({"clipId":"c","noteIds":["n"],"deltaTicks":3000000000,"deltaPitch":-200})",
         ""},
        {"note.move", R"({"clipId":"c","noteIds":["n"],"deltaTicks":0,"deltaPitch":-2147483649})",
         "invalid value: integer `-2147483649`, expected i32"},
        {"note.velocity.set", R"({"clipId":"c","noteIds":["n"],"deltaVelocity":1000})", ""},
        {"note.velocity.set", R"({"clipId":"c","noteIds":["n"],"deltaVelocity":1.5})",
         "invalid type: floating point `1.5`, expected i64"},
        {"note.quantize",
         R"({"clipId":"c","noteIds":["n"],"gridTicks":0,"strengthPercent":150,"quantizeEnds":true})",
         ""},
        {"note.quantize",
         R"({"clipId":"c","noteIds":["n"],"gridTicks":240,"strengthPercent":-1,"quantizeEnds":true})",
         "invalid value: integer `-1`, expected u32"},
        {"note.quantize",
         R"({"clipId":"c","noteIds":["n"],"gridTicks":240,"strengthPercent":80.5,"quantizeEnds":true})",
         "invalid type: floating point `80.5`, expected u32"},
        {"note.quantize",
         R"({"clipId":"c","noteIds":["n"],"gridTicks":240,"strengthPercent":5,"quantizeEnds":1})",
         "invalid type: integer `1`, expected a boolean"},
        {"note.quantize", R"({"clipId":"c","noteIds":["n"],"gridTicks":240,"strengthPercent":5})",
         "missing field `quantizeEnds`"},
        {"note.resize", R"({"clipId":"c","noteIds":["n"],"edge":"Leading","deltaTicks":0})",
         "unknown variant `Leading`, expected `leading` or `trailing`"},
        {"note.resize", R"({"clipId":"c","noteIds":["n"],"edge":{"leading":null},"deltaTicks":0})",
         ""},
        {"note.duplicate",
         R"({"clipId":"c","noteIds":["a","b"],"newNoteIds":["x"],"deltaTicks":0,"deltaPitch":0})",
         ""},
        {"note.remove", R"({"clipId":"c","noteIds":"n1"})",
         "invalid type: string \"n1\", expected a sequence"},
        {"note.remove", R"({"clipId":"c","noteIds":["n1",2]})",
         "invalid type: integer `2`, expected a string"},
        {"note.remove", R"({"clipId":"c","noteIds":["n1","n1"]})", ""},
    };
    // Relations between fields are not checked by decoding either: a repeated id in note.remove,
    // two noteIds against one newNoteIds, a gridTicks of 0 and a strength of 150 percent all
    // decode. Code that acts on a decoded command cannot assume those relations hold.
    run(cases);
}

// Exercises the parameter path syntax used by target: one or more non-empty segments of letters,
// digits, underscore or hyphen, joined by dots. Only the spelling is checked, so an arbitrary path
// such as Bus.A1.x decodes.
TEST(DecodeFamilies, Automation) {
    const Case cases[] = {
        {"autolane.show", R"({"trackId":"t","target":"track.volume","visible":true})", ""},
        {"autolane.show", R"({"trackId":"t","target":"track.fx.fx_1.mix-level","visible":true})",
         ""},
        {"autolane.show", R"({"trackId":"t","target":"Bus.A1.x","visible":false})", ""},
        {"autolane.show", R"({"trackId":"t","target":"track.volume","visible":1})",
         "invalid type: integer `1`, expected a boolean"},
        {"autolane.clear", R"({"trackId":"t","target":"track..volume"})",
         "malformed parameter path \"track..volume\": expected dot-separated [A-Za-z0-9_-] "
         "segments"},
        {"autolane.clear", R"({"trackId":"t","target":".track"})",
         "malformed parameter path \".track\": expected dot-separated [A-Za-z0-9_-] segments"},
        {"autolane.clear", R"({"trackId":"t","target":"track."})",
         "malformed parameter path \"track.\": expected dot-separated [A-Za-z0-9_-] segments"},
        {"autolane.clear", R"({"trackId":"t","target":""})",
         "malformed parameter path \"\": expected dot-separated [A-Za-z0-9_-] segments"},
        {"autolane.clear", R"({"trackId":"t","target":"track/volume"})",
         "malformed parameter path \"track/volume\": expected dot-separated [A-Za-z0-9_-] "
         "segments"},
        {"autolane.clear", R"({"trackId":"t","target":"a\"b\\c\n"})",
         "malformed parameter path \"a\\\"b\\\\c\\n\": expected dot-separated [A-Za-z0-9_-] "
         "segments"},
        {"autolane.clear", R"({"trackId":"t","target":7})",
         "invalid type: integer `7`, expected a dot-separated parameter path of [A-Za-z0-9_-] "
         "segments"},
        {"autolane.clear", R"({"trackId":"t","target":null})",
         "invalid type: null, expected a dot-separated parameter path of [A-Za-z0-9_-] segments"},
        // A malformed path is met inside the member walk, before absent members.
        {"autopoint.remove", R"({"target":"track.vol ume"})",
         "malformed parameter path \"track.vol ume\": expected dot-separated [A-Za-z0-9_-] "
         "segments"},
        {"autopoint.add",
         R"({"trackId":"t","target":"track.pan","pointId":"p","positionTicks":0,"value":"x"})",
         "invalid type: string \"x\", expected a JSON number"},
        {"autopoint.add",
         R"({"trackId":"t","target":"track.pan","pointId":"p","positionTicks":-1,"value":0})",
         "invalid value: integer `-1`, expected u64"},
        {"autopoint.move",
         R"({"trackId":"t","target":"track.pan","pointId":"p","positionTicks":1,"value":-6.5})",
         ""},
        {"autopoint.remove", R"({"trackId":"t","target":"track.pan","pointId":"p","value":3})", ""},
        {"autolane.clear", "[]",
         "invalid type: sequence, expected struct variant Cmd::AutolaneClear"},
        {"autolane.show", "{}", "missing field `trackId`"},
    };
    run(cases);
}

// Checks the send bus, the equaliser band and the gain fields. Levels have no range check at this
// stage, but the band is an unsigned integer: 4 decodes and -1 does not.
TEST(DecodeFamilies, Mixer) {
    // The same null is fine for the optional q and ceilingDb but an "invalid type" for the
    // required gainDb of mix.gain. The bus accepts the map spelling {"a":null} as well as "a", and
    // refuses "A".
    const Case cases[] = {
        {"mix.send", R"({"trackId":"t","bus":"c","amount":1})",
         "unknown variant `c`, expected `a` or `b`"},
        {"mix.send", R"({"trackId":"t","bus":"A","amount":1})",
         "unknown variant `A`, expected `a` or `b`"},
        {"mix.send", R"({"trackId":"t","bus":{"a":null},"amount":1})", ""},
        {"mix.send", R"({"trackId":"t","bus":1,"amount":1})",
         "invalid type: integer `1`, expected string or map"},
        {"mix.eq", R"({"trackId":"t","band":4,"freqHz":100,"gainDb":-3,"q":null})", ""},
        {"mix.eq", R"({"trackId":"t","band":-1,"freqHz":100,"gainDb":-3})",
         "invalid value: integer `-1`, expected u32"},
        {"mix.eq", R"({"trackId":"t","band":0,"freqHz":"x","gainDb":-3})",
         "invalid type: string \"x\", expected a JSON number"},
        {"mix.limiter.set", "{}", "missing field `enabled`"},
        {"mix.limiter.set", R"({"enabled":true,"ceilingDb":null,"releaseMs":50})", ""},
        {"mix.master.gain", "{}", "missing field `gainDb`"},
        {"mix.gain", R"({"trackId":"t","gainDb":null})",
         "invalid type: null, expected a JSON number"},
        {"mix.pan", R"({"trackId":"t","pan":-1})", ""},
    };
    run(cases);
}

// Includes fields that take any JSON value. For gen.revise, scope decodes as a string, an array, a
// number or null, and engineIdentity in gen.landed behaves likewise, so the consumer has to
// inspect the kind itself.
TEST(DecodeFamilies, GenerationAndTakes) {
    // For such free-form fields null and absent are not the same: scope:null decodes, but leaving
    // scope out is a "missing field". An optional field like contextClipId accepts both. request
    // must be a map, so null is refused there, yet its keys are not checked. assetHashes is
    // stricter inside: it must be a map, and each value a string, so {"mix":5} fails on the 5.
    // Region ends may precede their starts, as 7680 and 1 do.
    const Case cases[] = {
        {"gen.revise",
         R"({"requestId":"r","clipId":"c","regionStartTicks":0,"regionEndTicks":1,"scope":"drums","request":{}})",
         ""},
        {"gen.revise",
         R"({"requestId":"r","clipId":"c","regionStartTicks":0,"regionEndTicks":1,"scope":["vocals","bass"],"request":{}})",
         ""},
        {"gen.revise",
         R"({"requestId":"r","clipId":"c","regionStartTicks":7680,"regionEndTicks":1,"scope":7,"request":{}})",
         ""},
        {"gen.revise",
         R"({"requestId":"r","clipId":"c","regionStartTicks":0,"regionEndTicks":1,"scope":null,"request":{}})",
         ""},
        {"gen.revise",
         R"({"requestId":"r","clipId":"c","regionStartTicks":0,"regionEndTicks":1,"request":{}})",
         "missing field `scope`"},
        {"gen.revise", R"({"requestId":"r","regionStartTicks":0,"regionEndTicks":1,"request":{}})",
         "missing field `clipId`"},
        {"gen.revise",
         R"({"requestId":"r","clipId":"c","regionStartTicks":-1,"regionEndTicks":1,"scope":1,"request":{}})",
         "invalid value: integer `-1`, expected u64"},
        {"gen.song", R"({"requestId":"r","trackId":"t","insertAtTicks":0})",
         "missing field `request`"},
        {"gen.song", R"({"requestId":"r","trackId":"t","insertAtTicks":0,"request":null})",
         "invalid type: null, expected a map"},
        {"gen.song", R"({"requestId":"r","trackId":"t","insertAtTicks":0,"request":"x"})",
         "invalid type: string \"x\", expected a map"},
        {"gen.song",
         R"({"requestId":"r","trackId":"t","insertAtTicks":0,"request":{"caption":"x"},"seed":5})",
         ""},
        {"gen.extend", R"({"requestId":"r","clipId":"c","addedDurationSeconds":"8","request":{}})",
         "invalid type: string \"8\", expected a JSON number"},
        {"gen.extend", R"({"requestId":"r","clipId":"c","addedDurationSeconds":-2,"request":{}})",
         ""},
        {"gen.layer", R"({"requestId":"r","targetTrackId":"t","instruction":"bass","request":{}})",
         ""},
        {"gen.layer",
         R"({"requestId":"r","targetTrackId":"t","contextClipId":null,"instruction":"bass","request":{}})",
         ""},
        {"gen.layer", R"({"requestId":"r","targetTrackId":"t","request":{}})",
         "missing field `instruction`"},
        {"gen.layer", "[]", "invalid type: sequence, expected struct variant Cmd::GenLayer"},
        {"gen.landed",
         R"({"requestId":"r","sourceCommand":"gen.song","takeId":"k","assetHashes":{},"engineIdentity":null})",
         ""},
        {"gen.landed",
         R"({"requestId":"r","sourceCommand":"gen.song","takeId":"k","assetHashes":{"mix":5},"engineIdentity":{}})",
         "invalid type: integer `5`, expected a string"},
        {"gen.landed",
         R"({"requestId":"r","sourceCommand":"gen.song","takeId":"k","assetHashes":[],"engineIdentity":{}})",
         "invalid type: sequence, expected a map"},
        {"gen.landed",
         R"({"requestId":"r","sourceCommand":"gen.song","takeId":"k","assetHashes":{}})",
         "missing field `engineIdentity`"},
        {"gen.landed",
         R"({"requestId":"r","sourceCommand":"s","takeId":"k","assetHashes":{},"engineIdentity":1,"latencySeconds":null})",
         ""},
        {"gen.cancel", R"({"RequestId":"r"})", "missing field `requestId`"},
        {"gen.separate", R"({"requestId":"r","clipId":"c","engine":"anything"})", ""},
        {"take.auditionMix", R"({"takeId":"k","stems":[]})", ""},
        {"take.auditionMix", R"({"takeId":"k","stems":"vocals"})",
         "invalid type: string \"vocals\", expected a sequence"},
        {"take.auditionMix", R"({"takeId":"k","stems":["vocals",2]})",
         "invalid type: integer `2`, expected a string"},
        {"take.auditionMix", R"({"takeId":"k"})", "missing field `stems`"},
        {"take.promote", R"({"takeId":"k"})", "missing field `targetClipId`"},
    };
    run(cases);
}

// Mostly optional fields, where a value that is present still has to have the right type: separate
// may be null or absent, but "yes" is an error and is not quietly treated as unset.
TEST(DecodeFamilies, ImportExportPublishStemSession) {
    // In export.stems a null list and an empty list both decode, while a lone string is not
    // promoted to a list of one. Publish metadata may be null or a map of mixed values, but not an
    // array. export.master decodes with a loudnessTarget of 5 and an includeManifest of "x", so
    // wrong-looking values under those keys raise no error for that command.
    const Case cases[] = {
        {"import.audio", R"({"sourcePath":"a","targetTrackId":"t"})", ""},
        {"import.audio", R"({"sourcePath":"a","targetTrackId":"t","clipId":null,"separate":null})",
         ""},
        {"import.audio", R"({"sourcePath":"a","targetTrackId":"t","startTicks":-1})",
         "invalid value: integer `-1`, expected u64"},
        {"import.audio", R"({"sourcePath":"a","targetTrackId":"t","startTicks":960.5})",
         "invalid type: floating point `960.5`, expected u64"},
        {"import.audio", R"({"sourcePath":"a","targetTrackId":"t","separate":"yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {"import.stems", R"({"sourceDir":"d"})", "missing field `targetTrackId`"},
        {"export.master", R"({"outputPath":"o","format":"flac","sampleRateHz":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {"export.master",
         R"({"outputPath":"o","format":"flac","loudnessTarget":5,"includeManifest":"x"})", ""},
        {"export.stems", R"({"outputDir":"o","format":"wav","stems":"vocals"})",
         "invalid type: string \"vocals\", expected a sequence"},
        {"export.stems", R"({"outputDir":"o","format":"wav","stems":null})", ""},
        {"export.stems", R"({"outputDir":"o","format":"wav","stems":[]})", ""},
        {"export.region", R"({"format":"wav"})", "missing field `outputPath`"},
        {"export.region", R"({"outputPath":"o","startTicks":3840,"endTicks":960,"format":"wav"})",
         ""},
        {"export.master", "[]",
         "invalid type: sequence, expected struct variant Cmd::ExportMaster"},
        {"publish.track", R"({"assetHash":"h","title":"t","metadata":[]})",
         "invalid type: sequence, expected a map"},
        {"publish.track", R"({"assetHash":"h","title":"t","metadata":null})", ""},
        {"publish.track",
         R"({"assetHash":"h","title":"t","metadata":{"genre":"x","n":1.5,"tags":["a"]}})", ""},
        {"studio.importStemSession", "{}", "missing field `stemSessionId`"},
    };
    run(cases);
}

// Exercises node references, which are "master" exactly, or "track." or "bus." followed by a
// single id of letters, digits, underscore or hyphen. So "track.t-1_A" decodes, while "master.x",
// "bus.a.b" and "tracks.a" are malformed.
TEST(DecodeFamilies, Routing) {
    // A printf template whose only conversion is the %s for the from value; a literal percent sign
    // added here would have to be doubled. The other fields are valid, so any error in a row built
    // from it must come from that value.
    const char* base = R"({"edgeId":"e","from":%s,"to":"master","level":1,"tap":"pre"})";
    // The argument is raw JSON and not a bare reference, so a string has to bring its own quotes.
    // That is what lets the same helper insert null, 5 or {} to test the wrong types.
    auto connect = [&](const char* from) {
        // A deque does not move its existing elements when one is added at the end, so pointers
        // returned earlier stay valid while the table is still being built. A vector could
        // reallocate, and short strings keep their characters inside the object, so earlier
        // c_str() pointers would dangle. Being static, it also outlives the lambda call.
        static std::deque<std::string> keep;  // stable addresses for the table
        char buf[256];
        // The template takes 58 characters without its %s, which leaves 197 for the value before
        // the terminator. Longer text would be cut off by snprintf, and the row would then fail as
        // a fixture that is not JSON, since the closing brace would be gone.
        std::snprintf(buf, sizeof buf, base, from);
        keep.emplace_back(buf);
        // The pointer leads into the stored string and not into buf, which vanishes on return. It
        // holds as long as that string is neither changed nor removed, and nothing here does
        // either.
        return keep.back().c_str();
    };
    // The row with only "tap":"side" reports the bad variant and not the absent edgeId, since
    // present values are checked first. A nodeId is a plain string, unlike from and to: "a.b" and
    // "bus.drums" both decode there, although "a.b" would be refused as a reference.
    const Case cases[] = {
        {"route.connect", connect(R"("track.t-1_A")"), ""},
        {"route.connect", connect(R"("bus.fx_Return-2")"), ""},
        {"route.connect", connect(R"("Master")"), "malformed node ref \"Master\""},
        {"route.connect", connect(R"("master.x")"), "malformed node ref \"master.x\""},
        {"route.connect", connect(R"("track.")"), "malformed node ref \"track.\""},
        {"route.connect", connect(R"("bus.a.b")"), "malformed node ref \"bus.a.b\""},
        {"route.connect", connect(R"(" master")"), "malformed node ref \" master\""},
        {"route.connect", connect(R"("track.a/b")"), "malformed node ref \"track.a/b\""},
        {"route.connect", connect(R"("tracks.a")"), "malformed node ref \"tracks.a\""},
        {"route.connect", connect(R"("")"), "malformed node ref \"\""},
        {"route.connect", connect("null"), "invalid type: null, expected a string"},
        {"route.connect", connect("5"), "invalid type: integer `5`, expected a string"},
        {"route.connect", connect("{}"), "invalid type: map, expected a string"},
        {"route.connect", "{}", "missing field `edgeId`"},
        {"route.connect", R"({"edgeId":"e","from":"x","to":"y","level":1,"tap":"pre"})",
         "malformed node ref \"x\""},
        {"route.connect", R"({"tap":"side"})", "unknown variant `side`, expected `pre` or `post`"},
        {"route.connect", R"({"edgeId":"e","from":"master","to":"master","level":1,"tap":"PRE"})",
         "unknown variant `PRE`, expected `pre` or `post`"},
        {"route.connect",
         R"({"edgeId":"e","from":"master","to":"master","level":-2,"tap":{"post":null}})", ""},
        {"route.edge.set", R"({"edgeId":"e","level":1})", "missing field `tap`"},
        {"route.edge.set", R"({"edgeId":"e","level":"1","tap":"pre"})",
         "invalid type: string \"1\", expected a JSON number"},
        {"route.node.add", R"({"nodeId":"n","kind":"aux","name":"x"})",
         "unknown variant `aux`, expected `bus` or `group`"},
        {"route.node.add", R"({"nodeId":"n","kind":1,"name":"x"})",
         "invalid type: integer `1`, expected string or map"},
        {"route.node.add", R"({"nodeId":"a.b","kind":"group","name":""})", ""},
        {"route.node.set", R"({"nodeId":"bus.drums","gainDb":0})", ""},
        {"route.node.set", R"({"nodeId":"n"})", "missing field `gainDb`"},
        {"route.disconnect", "[\"e\"]",
         "invalid type: sequence, expected struct variant Cmd::RouteDisconnect"},
    };
    run(cases);
}

// Combines the rules from the other tables: target and source are node references, kind is an
// enum, index is a u32, and fxId and key are free strings, which is why "a.b" and an empty key
// decode.
TEST(DecodeFamilies, EffectChain) {
    // fx.remove with the target "track.t 1" also lacks fxId, yet the malformed reference is
    // reported, because it is met while walking the keys. Whole-number fields and JSON numbers
    // part ways again: an index of 1.0 is refused, whereas a value of 0.5 is fine. The phaser row
    // spells out the whole list of kinds in order, so adding or reordering a kind changes that
    // text.
    const Case cases[] = {
        {"fx.add", R"({"target":"master","fxId":"eq1","kind":"eq"})", ""},
        {"fx.add", R"({"target":"bus.drums","fxId":"l","kind":"limiter"})", ""},
        {"fx.add", R"({"target":"track.t1","fxId":"p","kind":"phaser"})",
         "unknown variant `phaser`, expected one of `eq`, `compressor`, `gate`, `delay`, `reverb`, "
         "`saturator`, "
         "`chorus`, `utility`, `limiter`"},
        {"fx.add", "[]", "invalid type: sequence, expected struct variant Cmd::FxAdd"},
        {"fx.remove", R"({"target":"track.t 1"})", "malformed node ref \"track.t 1\""},
        {"fx.remove", R"({"target":"track.t1","fxId":"c1","kind":"eq"})", ""},
        {"fx.move", R"({"target":"master","fxId":"f","index":0})", ""},
        {"fx.move", R"({"target":"master","fxId":"f","index":-1})",
         "invalid value: integer `-1`, expected u32"},
        {"fx.move", R"({"target":"master","fxId":"f","index":1.0})",
         "invalid type: floating point `1.0`, expected u32"},
        {"fx.param.set", R"({"target":"master","fxId":"a.b","key":"","value":0.5})", ""},
        {"fx.param.set", R"({"target":"master","fxId":"f","key":"k","value":"0.5"})",
         "invalid type: string \"0.5\", expected a JSON number"},
        {"fx.param.clear", R"({"target":"master"})", "missing field `fxId`"},
        {"fx.sidechain.set", R"({"target":"track.t1","fxId":"c1","source":"master"})", ""},
        {"fx.sidechain.set", R"({"target":"track.t1","fxId":"c1"})", "missing field `source`"},
        {"fx.sidechain.clear", R"({"target":"track.t1","fxId":"c1"})", ""},
        {"fx.sidechain.clear", "{}", "missing field `target`"},
    };
    run(cases);
}

// The two places where the forms differ, each shown in both.
TEST(DecodeFamilies, WhereTheFormsDiffer) {
    // Like Case, but with one expected outcome per form. It stays local because the shared runner
    // can hold just one expectation per row.
    struct FormCase {
        const char* cmd;
        const char* params;
        const char* structured;  // "" when it decodes
        const char* buffered;
    };
    // The first difference is wording: an array of six for a five-slot note fails in both forms
    // with the true length, 6, but with different endings. The second is acceptance: {"drum":{}}
    // is refused when structured and decodes when buffered, which treats an empty map as unit. The
    // last row marks the limit of that leniency, since an empty array fails in both, as does the
    // non-empty map in the device table.
    const FormCase cases[] = {
        {"note.add", R"({"clipId":"c","notes":[["n1",0,960,60,100,1]]})",
         "invalid length 6, expected fewer elements in array",
         "invalid length 6, expected 5 elements in sequence"},
        {"note.add", R"({"clipId":"c","notes":[["n1",0,960,60,100,"x","y"]]})",
         "invalid length 7, expected fewer elements in array",
         "invalid length 7, expected 5 elements in sequence"},
        {"note.timing.set", R"({"clipId":"c","notes":[["n1",0,960,1]]})",
         "invalid length 4, expected fewer elements in array",
         "invalid length 4, expected 3 elements in sequence"},
        // A bad element is reported before the count.
        {"note.timing.set", R"({"clipId":"c","notes":[["n1",-1,960,1]]})",
         "invalid value: integer `-1`, expected u64", "invalid value: integer `-1`, expected u64"},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":{"drum":{}}})",
         "invalid type: map, expected unit", ""},
        {"note.resize", R"({"clipId":"c","noteIds":[],"edge":{"trailing":{}},"deltaTicks":1})",
         "invalid type: map, expected unit", ""},
        {"mix.send", R"({"trackId":"t","bus":{"b":{}},"amount":1})",
         "invalid type: map, expected unit", ""},
        {"route.edge.set", R"({"edgeId":"e","level":1,"tap":{"post":{}}})",
         "invalid type: map, expected unit", ""},
        {"clip.crossfade.set",
         R"({"clipIdA":"a","clipIdB":"b","lengthTicks":0,"shape":{"linear":{}}})",
         "invalid type: map, expected unit", ""},
        {"device.add", R"({"trackId":"t","deviceId":"d","kind":{"drum":[]}})",
         "invalid type: sequence, expected unit", "invalid type: sequence, expected unit"},
    };
    // Here the row is the outer loop, so both outcomes for one input are checked next to each
    // other. This is the reverse of run.
    for (const FormCase& c : cases) {
        for (ParamsForm form : {ParamsForm::Structured, ParamsForm::Buffered}) {
            // Must use the same test of form as decode does, so that each expectation is matched
            // with the envelope order it describes.
            const char* want = form == ParamsForm::Structured ? c.structured : c.buffered;
            SCOPED_TRACE(std::string(form == ParamsForm::Structured ? "structured " : "buffered ") +
                         c.params);
            // The temporary Case exists only to reuse decode and lasts until the end of this
            // statement, which is enough because the result comes back by value. Its error field
            // is filled in for completeness; the checks below read want directly.
            auto r = decode(Case{c.cmd, c.params, want}, form);
            if (*want == '\0') {
                // A non-fatal check is enough here, because nothing after it dereferences the
                // value, so a failure still lets the remaining rows and forms run.
                EXPECT_TRUE(r.has_value()) << r.error().text;
            } else {
                // Fatal, as the next line needs an error to read. A failure here returns from the
                // test body itself, so the rows after it are not run.
                ASSERT_FALSE(r.has_value());
                EXPECT_EQ(r.error().text, want);
            }
        }
    }
}

}  // namespace
}  // namespace velkor::timeline_core
