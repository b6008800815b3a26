// The envelope decoder and what every parameter reader shares: round trips of
// all commands in both forms, the envelope's own errors, number shapes, and
// moving (not copying) what the records keep.

#include "velkor/timeline_core/decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_samples.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::timeline_core {
namespace {

using json = nlohmann::json;
// Tests that loop over this table expect the same record or the same error text from both forms,
// so a change to one reader path has to be matched in the other.
constexpr ParamsForm kForms[] = {ParamsForm::Structured, ParamsForm::Buffered};

// Used only in failure messages, to tell which form broke; whatever is not Structured prints as
// "buffered".
const char* form_name(ParamsForm f) {
    return f == ParamsForm::Structured ? "structured" : "buffered";
}

// The check is EXPECT because gtest's ASSERT macros return without a value and so need a void
// function. On text that does not parse, the failure is recorded and the caller goes on with a
// null value.
json params_of(const char* text) {
    auto v = parse_json(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? std::move(*v) : json();
}

// Envelope members in written order: "params" first reaches the buffered form.
std::vector<EnvelopeMember> members(std::initializer_list<std::pair<const char*, json>> list) {
    // A vector keeps repeated keys and the order given, which a JSON object cannot: nlohmann's
    // default object sorts its keys and holds each once. The duplicate and ordering cases depend
    // on this.
    std::vector<EnvelopeMember> out;
    for (const auto& [k, v] : list)
        out.emplace_back(k, v);
    return out;
}

// Clears every optional member, for the round trip of minimal records.
Cmd without_optionals(Cmd cmd) {
    // The command arrives by value, so the caller's sample keeps its optionals. The generic lambda
    // is instantiated for each record type that visit can hand over.
    cmd.visit([](auto& record) {
        for_each_field(record, [](std::string_view, auto& member) {
            // Because member is declared as auto&, decltype yields a reference type, so the trait
            // has to see through references. With if constexpr, the reset call is not compiled for
            // members that have no such method.
            if constexpr (is_optional_v<decltype(member)>) member.reset();
        });
    });
    return cmd;
}

// Each sample is decoded by index, by wire name, through an envelope parsed from text, and through
// an envelope with params first. All four must give back an equal command, once with its optionals
// and once without.
TEST(DecodeRoundTrip, EveryCommandInBothForms) {
    const auto samples = testing::sample_commands();
    // These are ASSERTs because the position in the list doubles as the command index given to
    // read_params. A sample missing or out of order would have its params read as another
    // command's.
    ASSERT_EQ(samples.size(), cmd_count);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i].index(), i);
        for (const Cmd& cmd : {samples[i], without_optionals(samples[i])}) {
            SCOPED_TRACE(std::string(cmd.name()) + " " + cmd.params_value().dump());
            for (ParamsForm form : kForms) {
                // params_value() is called afresh for each read, so a reader is free to consume
                // the tree it is given without spoiling the next form's turn.
                auto direct = read_params(i, cmd.params_value(), form);
                ASSERT_TRUE(direct.has_value()) << form_name(form) << ": " << direct.error().text;
                EXPECT_EQ(*direct, cmd) << form_name(form);
            }
            auto wire = Cmd::from_wire(cmd.name(), cmd.params_value());
            ASSERT_TRUE(wire.has_value()) << wire.error().text;
            EXPECT_EQ(*wire, cmd);
            // Through the JSON text and the envelope, in both member orders.
            auto text = parse_json(cmd.envelope().dump());
            ASSERT_TRUE(text.has_value());
            // Parsing into a JSON object sorts the keys, so "name" comes before "params" here
            // however the envelope was written. The reverse order needs the member list built
            // below.
            auto sorted = decode_envelope(*text);
            ASSERT_TRUE(sorted.has_value()) << sorted.error().text;
            EXPECT_EQ(*sorted, cmd);
            auto params_first = decode_envelope_members(
                members({{"params", cmd.params_value()}, {"name", std::string(cmd.name())}}));
            ASSERT_TRUE(params_first.has_value()) << params_first.error().text;
            EXPECT_EQ(*params_first, cmd);
        }
    }
}

// Positions stand for noteId, startTicks, lengthTicks, pitch and velocity, in that order. The
// second object shuffles its members and adds "channel", and still has to equal the five-element
// array, so member order and unknown members make no difference.
TEST(DecodeRoundTrip, NotesAsPositionalArraysMatchObjects) {
    for (ParamsForm form : kForms) {
        auto as_array = read_params(
            cmd_index_v<NoteAdd>,
            params_of(R"({"clipId":"c","notes":[["n1",0,960,60,100],["n2",5,6,7,8.5]]})"), form);
        auto as_object = read_params(cmd_index_v<NoteAdd>, params_of(R"({"clipId":"c","notes":[
        {"noteId":"n1","startTicks":0,"lengthTicks":960,"pitch":60,"velocity":100},
        {"velocity":8.5,"pitch":7,"lengthTicks":6,"startTicks":5,"noteId":"n2","channel":3}]})"),
                                     form);
        ASSERT_TRUE(as_array && as_object) << form_name(form);
        EXPECT_EQ(*as_array, *as_object);
        const auto& notes = as_array->get_if<NoteAdd>()->notes;
        ASSERT_EQ(notes.size(), 2u);
        // from_f64 gives a result that must be dereferenced, while from_u64 gives a Num directly.
        // The velocities keep their number shapes: 8.5 as a float, 100 as an unsigned integer.
        EXPECT_EQ(notes[1].velocity, *Num::from_f64(8.5));
        EXPECT_EQ(notes[0].velocity, Num::from_u64(100));

        auto timing = read_note_timing(params_of(R"(["n1",240,480])"), form);
        ASSERT_TRUE(timing.has_value());
        EXPECT_EQ(*timing, (NoteTiming{.note_id = "n1", .start_ticks = 240, .length_ticks = 480}));
        // The error reported is the absent velocity, not the pitch of 255.
        auto spec = read_note_spec(
            params_of(R"({"noteId":"n1","startTicks":0,"lengthTicks":1,"pitch":255})"), form);
        ASSERT_FALSE(spec.has_value());
        EXPECT_EQ(spec.error().text, "missing field `velocity`");
    }
}

// ---- the envelope ------------------------------------------------------------------

std::string all_names_listed() {
    // Rebuilds the expected list from cmd_names in table order, so the error text must follow that
    // table. With two names a and b the result would be "one of `a`, `b`".
    std::string out = "one of ";
    for (std::size_t i = 0; i < cmd_names.size(); ++i) {
        if (i) out += ", ";
        out += "`" + std::string(cmd_names[i]) + "`";
    }
    return out;
}

TEST(DecodeEnvelope, UnknownCommandListsAll119Names) {
    const std::string listed = all_names_listed();
    // Each name adds two backticks, giving 238 for 119 names. The count is written out here and in
    // the test's name, so adding or removing a command means updating both.
    ASSERT_EQ(std::count(listed.begin(), listed.end(), '`'), 2 * 119);
    EXPECT_TRUE(listed.starts_with("one of `project.new`, `project.open`, "));
    EXPECT_TRUE(listed.ends_with("`fx.sidechain.clear`, `studio.importStemSession`"));
    // Near misses in case, surrounding spaces, separator and length, plus the empty string: names
    // match exactly, with no trimming or folding, and the message quotes the input unchanged.
    for (const char* name :
         {"clip.splat", "", "Clip.split", " clip.split", "clip.split ", "clip_split", "clip"}) {
        auto r = Cmd::from_wire(name, json::object());
        ASSERT_FALSE(r.has_value()) << name;
        EXPECT_EQ(r.error().text,
                  "unknown variant `" + std::string(name) + "`, expected " + listed);
    }
}

TEST(DecodeEnvelope, MemberOrderAndPresence) {
    const json seek = json{{"positionTicks", 1920}};
    // The error is compared as a prefix, because an unknown name's message goes on to list every
    // command.
    struct Case {
        const char* what;
        std::vector<EnvelopeMember> members;
        const char* error;  // nullptr: decodes to transport.seek 1920
    };
    std::vector<Case> cases;
    cases.push_back({"name only", members({{"name", "transport.seek"}}), "missing field `params`"});
    // A command without parameters still needs the member to be present; leaving it out is not
    // read as an empty object.
    cases.push_back({"name only, no-parameter command", members({{"name", "project.save"}}),
                     "missing field `params`"});
    cases.push_back({"params only", members({{"params", seek}}), "missing field `name`"});
    // With both members absent, the missing name is the one reported.
    cases.push_back({"nothing", members({{"other", 1}}), "missing field `name`"});
    cases.push_back({"empty", {}, "missing field `name`"});
    cases.push_back(
        {"name, params", members({{"name", "transport.seek"}, {"params", seek}}), nullptr});
    cases.push_back(
        {"params, name", members({{"params", seek}, {"name", "transport.seek"}}), nullptr});
    // "Name" differs from "name" in case, so it counts as an unknown member and its value 5 raises
    // no type error.
    cases.push_back({"extra members skipped unread",
                     members({{"id", json::array({1, 2})},
                              {"params", seek},
                              {"Name", 5},
                              {"name", "transport.seek"},
                              {"zzz", nullptr}}),
                     nullptr});
    // The repeat is reported even though params is missing too: duplicates are found while members
    // are being walked, absences only at the end.
    cases.push_back({"name twice",
                     members({{"name", "transport.seek"}, {"name", "transport.seek"}}),
                     "duplicate field `name`"});
    cases.push_back(
        {"name, params, name",
         members({{"name", "transport.seek"}, {"params", seek}, {"name", "transport.seek"}}),
         "duplicate field `name`"});
    cases.push_back({"name, params, params",
                     members({{"name", "transport.seek"}, {"params", seek}, {"params", seek}}),
                     "duplicate field `params`"});
    // Params held back while the name is still unknown count as seen, so a second one is refused
    // at once, ahead of the missing name.
    cases.push_back({"params twice before name", members({{"params", seek}, {"params", seek}}),
                     "duplicate field `params`"});
    cases.push_back({"params, name, params",
                     members({{"params", seek}, {"name", "transport.seek"}, {"params", seek}}),
                     "duplicate field `params`"});
    cases.push_back(
        {"params, name, name",
         members({{"params", seek}, {"name", "transport.seek"}, {"name", "transport.seek"}}),
         "duplicate field `name`"});
    // The name is resolved before the params are looked at, in either order.
    cases.push_back({"unknown name before bad params",
                     members({{"name", "nope"}, {"params", nullptr}}), "unknown variant `nope`"});
    cases.push_back({"unknown name after bad params",
                     members({{"params", nullptr}, {"name", "nope"}}), "unknown variant `nope`"});
    cases.push_back({"name not a string", members({{"name", 5}, {"params", seek}}),
                     "invalid type: integer `5`, expected a string"});
    // A reader's error passes through with no prefix, in both orders.
    cases.push_back({"bad params after name",
                     members({{"name", "transport.seek"}, {"params", json::object()}}),
                     "missing field `positionTicks`"});
    cases.push_back({"bad params before name",
                     members({{"params", json::object()}, {"name", "transport.seek"}}),
                     "missing field `positionTicks`"});
    // The held array is read as soon as the name arrives, and fails there, before the walk reaches
    // the second params. With a valid object in its place, as in "params, name, params", the
    // duplicate is what gets reported.
    cases.push_back(
        {"reader error wins over a later duplicate",
         members({{"params", json::array()}, {"name", "transport.seek"}, {"params", seek}}),
         "invalid type: sequence, expected struct variant Cmd::TransportSeek"});
    // The loop variable is a non-const reference so that each case's members can be moved into the
    // decoder; a case cannot be run twice.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = decode_envelope_members(std::move(c.members));
        if (!c.error) {
            ASSERT_TRUE(r.has_value()) << r.error().text;
            EXPECT_EQ(*r, Cmd(TransportSeek{.position_ticks = 1920}));
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(r.error().text.starts_with(c.error)) << r.error().text;
        }
    }
}

TEST(DecodeEnvelope, ParsedObjectsAreReadNameFirst) {
    // "project.new" carries a member called "name" of its own; the two never meet.
    auto r =
        decode_envelope(params_of(R"({"params":{"name":"Demo"},"name":"project.new","x":[]})"));
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(*r, Cmd(ProjectNew{.name = "Demo"}));
    // A command with no fields accepts an object with any members and ignores them, nested values
    // included.
    auto save = decode_envelope(
        params_of(R"({"name":"project.save","params":{"anything":[1,{"a":null}]}})"));
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(*save, Cmd(ProjectSave{}));
    for (const char* text : {"[]", "null", "\"project.save\"", "5"}) {
        auto bad = decode_envelope(params_of(text));
        ASSERT_FALSE(bad.has_value()) << text;
        EXPECT_TRUE(bad.error().text.starts_with("invalid type: ")) << bad.error().text;
    }
    // The parser has already dropped the first "params" when the decoder sees the object, so this
    // path cannot report a duplicate the way decode_envelope_members does.
    auto dup = parse_json(R"({"name":"project.new","params":{"name":"A"},"params":{"name":"B"}})");
    ASSERT_TRUE(dup.has_value());
    auto last = decode_envelope(std::move(*dup));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, Cmd(ProjectNew{.name = "B"}));  // a repeated key keeps its last value
}

// Notes may be written as arrays, but a command's own params may not. The loop relies on cmd_names
// and cmd_alt_names sharing the index that read_params takes.
TEST(DecodeEnvelope, ParamsMustBeAnObjectForEveryCommand) {
    for (std::size_t i = 0; i < cmd_count; ++i) {
        for (ParamsForm form : kForms) {
            for (const char* text : {"null", "[]", "5", "\"x\"", "true"}) {
                auto r = read_params(i, params_of(text), form);
                ASSERT_FALSE(r.has_value()) << cmd_names[i] << " " << text;
                EXPECT_TRUE(r.error().text.ends_with(", expected struct variant Cmd::" +
                                                     std::string(cmd_alt_names[i])))
                    << r.error().text;
            }
        }
    }
    auto null_params = Cmd::from_wire("project.save", nullptr);
    ASSERT_FALSE(null_params.has_value());
    EXPECT_EQ(null_params.error().text,
              "invalid type: null, expected struct variant Cmd::ProjectSave");
    auto array_params = Cmd::from_wire("track.rename", json::array());
    ASSERT_FALSE(array_params.has_value());
    EXPECT_EQ(array_params.error().text,
              "invalid type: sequence, expected struct variant Cmd::TrackRename");
}

// ---- numbers ---------------------------------------------------------------------

TEST(DecodeNumbers, ShapesSurviveParseAndDecode) {
    struct Case {
        const char* bpm;
        Num::Shape shape;
    };
    // "-0" becomes a float because an integer cannot hold its sign. 18446744073709551616 is one
    // above the largest unsigned 64-bit integer and -9223372036854775809 one below the smallest
    // signed one, so both fall back to float.
    const Case cases[] = {{"120", Num::Shape::Unsigned},
                          {"120.0", Num::Shape::Float},
                          {"-4", Num::Shape::Negative},
                          {"-0", Num::Shape::Float},
                          {"1e2", Num::Shape::Float},
                          {"0", Num::Shape::Unsigned},
                          {"18446744073709551616", Num::Shape::Float},
                          {"-9223372036854775809", Num::Shape::Float}};
    for (const auto& c : cases) {
        for (ParamsForm form : kForms) {
            auto r =
                read_params(cmd_index_v<ProjectSetTempo>,
                            params_of((std::string(R"({"bpm":)") + c.bpm + "}").c_str()), form);
            ASSERT_TRUE(r.has_value()) << c.bpm << ": " << r.error().text;
            const Num& bpm = r->get_if<ProjectSetTempo>()->bpm;
            EXPECT_EQ(bpm.shape(), c.shape) << c.bpm;
            // The expected text comes from reading the bare number through Num::from_json, which
            // shows that passing through a record changes nothing in how it prints.
            EXPECT_EQ(bpm.to_string(), Num::from_json(*parse_json(c.bpm))->to_string()) << c.bpm;
        }
    }
    auto minus_zero = read_params(cmd_index_v<ProjectSetTempo>, params_of(R"({"bpm":-0})"),
                                  ParamsForm::Structured);
    ASSERT_TRUE(minus_zero.has_value());
    // An equality check would not do, since -0.0 == 0.0 holds for doubles; only the sign bit tells
    // them apart.
    EXPECT_TRUE(std::signbit(minus_zero->get_if<ProjectSetTempo>()->bpm.as_f64()));
    // Equality includes the shape, so 100 and 100.0 make different commands despite their equal
    // value.
    EXPECT_NE(Cmd(ProjectSetTempo{.bpm = Num::from_u64(100)}),
              Cmd(ProjectSetTempo{.bpm = *Num::from_f64(100.0)}));
}

TEST(DecodeNumbers, IntegerFieldsRefuseFloatsWhateverTheirValue) {
    struct Case {
        const char* ticks;
        const char* error;
    };
    // The shape decides, not the value: 1e2 is a whole number and still refused. The messages also
    // pin how floats print, without an exponent and with ".0" on whole values, so 2.5e-7 shows as
    // 0.00000025.
    const Case cases[] = {
        {"1e2", "invalid type: floating point `100.0`, expected u64"},
        {"5.0", "invalid type: floating point `5.0`, expected u64"},
        {"-0", "invalid type: floating point `-0.0`, expected u64"},
        {"18446744073709551616",
         "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {"2.5e-7", "invalid type: floating point `0.00000025`, expected u64"},
    };
    for (const auto& c : cases) {
        for (ParamsForm form : kForms) {
            auto r = read_params(
                cmd_index_v<TransportSeek>,
                params_of((std::string(R"({"positionTicks":)") + c.ticks + "}").c_str()), form);
            ASSERT_FALSE(r.has_value()) << c.ticks;
            EXPECT_EQ(r.error().text, c.error);
        }
    }
}

TEST(DecodeNumbers, NonFiniteValuesBuiltInMemoryAreRefused) {
    // JSON text cannot carry them (parse_json refuses 1e400); a tree built in
    // memory can.
    for (double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        for (ParamsForm form : kForms) {
            auto r = read_params(cmd_index_v<MixMasterGain>, json{{"gainDb", bad}}, form);
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().text, "not a JSON number");
        }
    }
    // A non-negative integer built as a signed JSON integer still reads.
    auto r = read_params(cmd_index_v<TransportSeek>, json{{"positionTicks", std::int64_t{7}}},
                         ParamsForm::Structured);
    ASSERT_TRUE(r.has_value());
    // Parsing the text 7 would store an unsigned integer, so the signed storage is reached only by
    // building the tree in code.
    EXPECT_EQ(r->get_if<TransportSeek>()->position_ticks, 7u);
}

// ---- ownership ---------------------------------------------------------------------

TEST(DecodeOwnership, StringsListsAndStoredValuesAreMovedNotCopied) {
    // The strings must be too long for a string's inline buffer. A moved heap string keeps its
    // address, while a short one has its characters copied even by a move, and the pointer checks
    // would fail.
    const std::string long_id(200, 'c');
    const std::string long_note(200, 'n');
    // One note is positional and the other an object, so both ways of reading a note are checked
    // for moving the id.
    json params = {{"clipId", long_id},
                   {"notes", json::array({json::array({long_note, 0, 960, 60, 100}),
                                          json{{"noteId", long_note},
                                               {"startTicks", 1},
                                               {"lengthTicks", 2},
                                               {"pitch", 3},
                                               {"velocity", 4}}})}};
    // The addresses have to be taken before std::move hands the tree over; afterwards they are
    // only compared, not read through.
    const char* clip_buf = params["clipId"].get_ref<const std::string&>().data();
    const char* note0_buf = params["notes"][0][0].get_ref<const std::string&>().data();
    const char* note1_buf = params["notes"][1]["noteId"].get_ref<const std::string&>().data();
    auto r = read_params(cmd_index_v<NoteAdd>, std::move(params), ParamsForm::Structured);
    ASSERT_TRUE(r.has_value());
    const auto& rec = *r->get_if<NoteAdd>();
    EXPECT_EQ(rec.clip_id.data(), clip_buf);
    EXPECT_EQ(rec.notes[0].note_id.data(), note0_buf);
    EXPECT_EQ(rec.notes[1].note_id.data(), note1_buf);

    // The request stays a JSON tree inside the record, so the nested string checks that whole
    // subtrees are moved, here through the buffered form.
    json song = {{"requestId", "r"},
                 {"trackId", "t"},
                 {"insertAtTicks", 0},
                 {"request", {{"caption", long_id}, {"nested", {{"deep", long_note}}}}}};
    const char* caption_buf = song["request"]["caption"].get_ref<const std::string&>().data();
    const char* deep_buf = song["request"]["nested"]["deep"].get_ref<const std::string&>().data();
    auto g = read_params(cmd_index_v<GenSong>, std::move(song), ParamsForm::Buffered);
    ASSERT_TRUE(g.has_value()) << g.error().text;
    const auto& req = g->get_if<GenSong>()->request;
    EXPECT_EQ(req.at("caption").get_ref<const std::string&>().data(), caption_buf);
    EXPECT_EQ(req.at("nested")["deep"].get_ref<const std::string&>().data(), deep_buf);

    json landed = {{"requestId", "r"},
                   {"sourceCommand", "gen.song"},
                   {"takeId", "k"},
                   {"assetHashes", {{"mix", long_id}}},
                   {"engineIdentity", {{"model", long_note}}}};
    const char* hash_buf = landed["assetHashes"]["mix"].get_ref<const std::string&>().data();
    const char* model_buf = landed["engineIdentity"]["model"].get_ref<const std::string&>().data();
    auto l = read_params(cmd_index_v<GenLanded>, std::move(landed), ParamsForm::Structured);
    ASSERT_TRUE(l.has_value()) << l.error().text;
    // The hashes are held as plain strings and the engine identity as JSON, so the string is
    // checked once after being taken out of its JSON value and once while still inside it.
    EXPECT_EQ(l->get_if<GenLanded>()->asset_hashes.at("mix").data(), hash_buf);
    EXPECT_EQ(l->get_if<GenLanded>()->engine_identity["model"].get_ref<const std::string&>().data(),
              model_buf);
}

}  // namespace
}  // namespace velkor::timeline_core
