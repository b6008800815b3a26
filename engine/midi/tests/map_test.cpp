/*
 * Checks how map text becomes a MidiMap and back, with JSON assembled as strings so that malformed
 * input can be fed in too. Reading and validation are separate stages: read_map refuses text of
 * the wrong shape, and validate_map takes a map that was read and returns its first objection, or
 * nothing. Further tests cover placeholder probing, device name matching and value curves. The
 * tests share no state apart from the golden files on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "builtin_maps.hpp"
#include "midi_fixtures.hpp"
#include "velkor/midi/map.hpp"

namespace velkor::midi {
namespace {

using nlohmann::json;

// Both arguments are pasted in unquoted, so a test can pass a version such as "1.5", and several
// bindings only need commas between them.
std::string minimal(const std::string& version = "1", const std::string& extra = "") {
    return R"({"version": )" + version +
           R"(, "name": "M", "device": {"namePatterns": ["x"]}, "bindings": [)" + extra + "]}";
}

std::string binding(const std::string& id, const std::string& match, const std::string& target) {
    return R"({"id": ")" + id + R"(", "label": "L", "match": )" + match + R"(, "target": )" +
           target + "}";
}

const std::string kNote = R"({"type": "noteOn", "channel": 0, "number": 60})";
const std::string kUndo = R"({"kind": "builtin", "name": "undo"})";

// Read then written, each built-in text matches its golden file byte for
// byte. VELKOR_REGENERATE_GOLDEN=1 rewrites the goldens on purpose.
TEST(MapFormat, BuiltinTextsRoundTripToTheirGoldens) {
    for (auto [name, text] : {std::pair{"sx-kc211", kSxKc211Text},
                              std::pair{"generic-controller", kGenericControllerText}}) {
        auto map = read_map(text);
        ASSERT_TRUE(map) << map.error();
        auto written = write_map(*map);
        ASSERT_TRUE(written) << written.error();
        const auto golden =
            std::filesystem::path(VELKOR_TEST_DATA_DIR) / (std::string(name) + ".golden.json");
        // Any value of the variable, even an empty one, rewrites the file before the comparison.
        // The comparison then reads back what was just written, so a changed format shows only on
        // a run without it.
        if (std::getenv("VELKOR_REGENERATE_GOLDEN")) test::write_file(golden, *written);
        EXPECT_EQ(*written, test::read_file(golden)) << name;
        // The written form reads back to the same map.
        auto again = read_map(*written);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *map);
    }
}

TEST(MapFormat, BuiltinMapsHoldTheirTables) {
    auto sx = read_map(kSxKc211Text);
    ASSERT_TRUE(sx);
    EXPECT_EQ(sx->name, "SX-KC211 (Studio)");
    ASSERT_EQ(sx->bindings.size(), 16u);
    EXPECT_FALSE(validate_map(*sx));
    auto generic = read_map(kGenericControllerText);
    ASSERT_TRUE(generic);
    ASSERT_EQ(generic->bindings.size(), 5u);
    EXPECT_TRUE(generic->device.name_patterns.empty());
    EXPECT_FALSE(validate_map(*generic));
    const auto& master = generic->bindings[3];
    ASSERT_TRUE(master.value_map);
    EXPECT_EQ(master.value_map->output_min, -60.0);
    // Reading leaves "$value" as text; replace() in resolve.cpp fills it in when an event fires
    // the binding.
    EXPECT_EQ(std::get<CommandTarget>(master.target).params, json({{"gainDb", "$value"}}));
}

TEST(MapFormat, DefaultsOfAbsentFields) {
    auto m = read_map(
        minimal("1", binding("a", kNote, R"({"kind": "command", "name": "transport.stop"})")));
    ASSERT_TRUE(m) << m.error();
    EXPECT_FALSE(m->tested);
    EXPECT_TRUE(m->bindings[0].enabled);
    EXPECT_EQ(std::get<CommandTarget>(m->bindings[0].target).params, json::object());
    auto text = write_map(*m);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"params\": {}"), std::string::npos);
    EXPECT_NE(text->find("\"author\": null"), std::string::npos);
    EXPECT_NE(text->find("\"valueMap\": null"), std::string::npos);
    EXPECT_EQ(text->back(), '}');
}

// Repeating a key of the format is refused at each level tried: top, device, binding, match and
// target, even when both values agree. A key the format does not know, such as comment, may
// repeat.
TEST(MapFormat, AFormatKeyTwiceIsRefusedOtherKeysMayRepeat) {
    struct Case {
        std::string text;
        bool reads;
    } cases[] = {
        {R"({"version": 1, "version": 1, "name": "M", "device": {}, "bindings": []})", false},
        {R"({"version": 1, "name": "M", "device": {"namePatterns": [], "namePatterns": []}, "bindings": []})",
         false},
        {minimal("1", R"({"id": "a", "id": "b", "label": "L", "match": )" + kNote +
                          R"(, "target": )" + kUndo + "}"),
         false},
        {minimal("1", binding("a", R"({"type": "noteOn", "channel": 0, "channel": 1, "number": 1})",
                              kUndo)),
         false},
        {minimal("1",
                 binding("a", kNote, R"({"kind": "builtin", "kind": "builtin", "name": "undo"})")),
         false},
        {R"({"comment": 1, "comment": 2, "version": 1, "name": "M", "device": {}, "bindings": []})",
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_map(c.text).has_value(), c.reads) << c.text;

    // Inside a template the last value wins, and nothing of the note is kept.
    auto m = read_map(minimal(
        "1",
        binding(
            "a", kNote,
            R"({"kind": "command", "name": "mix.master.gain", "params": {"gainDb": 1, "gainDb": 2}})")));
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(std::get<CommandTarget>(m->bindings[0].target).params, json({{"gainDb", 2}}));
}

// These fail in read_map itself. Version 2 and number 200 do get through the read in ChecksInOrder
// below, whereas versions 256, -1 and 1.5 and number 300 do not. A missing device is an error,
// although an empty one reads.
TEST(MapFormat, ReadErrors) {
    for (const std::string text :
         {minimal("256"), minimal("-1"), minimal("1.5"), std::string("{"), std::string("[]"),
          std::string(R"({"version": 1, "name": "M", "bindings": []})"),
          minimal("1", binding("a", R"({"type": "poke", "channel": 0})", kUndo)),
          minimal("1", binding("a", kNote, R"({"kind": "shell", "name": "x"})")),
          minimal("1", binding("a", R"({"type": "noteOn", "channel": 0, "number": 300})", kUndo)),
          minimal("1", R"({"id": "a", "label": "L", "match": )" + kNote + R"(, "target": )" +
                           kUndo + R"(, "valueMap": {"curve": "cubic"}})")})
        EXPECT_FALSE(read_map(text)) << text;
    // A map nested past the engine's limit is refused while it is read.
    const auto deep = read_map(
        minimal("1", binding("a", kNote,
                             R"({"kind": "command", "name": "x", "params": )" +
                                 std::string(100'000, '[') + std::string(100'000, ']') + "}")));
    // The brackets balance, so only the depth can be at fault. A recursive walk such as replace()
    // would otherwise have to descend 100,000 levels.
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "JSON nesting is deeper than 128 levels");
    auto bad = read_map("{\n  \"version\": 1,\n  oops\n}");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("line 3"), std::string::npos) << bad.error();
}

// The 9 given as number must not survive, since pitch bend is matched without one. An empty
// valueMap counts as present and is written with its defaults filled in, unlike an absent one,
// which is written as null.
TEST(MapFormat, PitchBendDropsItsNumberAndEmptyValueMapIsWrittenWhole) {
    auto m = read_map(minimal(
        "1",
        R"({"id": "pb", "label": "L", "match": {"type": "pitchBend", "channel": 2, "number": 9}, "target": )" +
            kUndo + R"(, "valueMap": {}, "comment": null})"));
    ASSERT_TRUE(m) << m.error();
    auto text = write_map(*m);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("\"number\""), std::string::npos);
    EXPECT_NE(text->find("\"inputMax\": 127.0"), std::string::npos) << *text;
    EXPECT_NE(text->find("\"curve\": \"linear\""), std::string::npos);
}

TEST(MapValidation, ChecksInOrder) {
    auto check = [](const std::string& version, const std::string& bindings) {
        auto m = read_map(minimal(version, bindings));
        EXPECT_TRUE(m) << m.error();
        auto e = validate_map(*m);
        return e ? *e : std::string();
    };
    // Wrong version and duplicate id at once: only the version is reported, which pins the order
    // of these two checks.
    EXPECT_EQ(check("2", binding("a", kNote, kUndo) + "," + binding("a", kNote, kUndo)),
              "version must be 1");
    EXPECT_EQ(check("1", binding("a", kNote, kUndo) + "," + binding("a", kNote, kUndo)),
              "duplicate binding id a");
    EXPECT_EQ(check("1", binding("a", kNote, kUndo) + "," + binding("A", kNote, kUndo)), "");
    // Channels count from 0, so 15 is the last of MIDI's sixteen. The read accepts 16 and
    // validation refuses it.
    EXPECT_EQ(check("1", binding("c", R"({"type": "noteOn", "channel": 16, "number": 1})", kUndo)),
              "binding c channel out of range");
    EXPECT_EQ(check("1", binding("n", R"({"type": "noteOn", "channel": 0, "number": 200})", kUndo)),
              "");
    EXPECT_EQ(check("1", binding("b", kNote, R"({"kind": "builtin", "name": "explode"})")),
              "unknown builtin explode");
    // The parameters of a builtin are not checked here. At dispatch, builtin() in resolve.cpp
    // gives no command for mix.gain.nudge unless they are an object.
    EXPECT_EQ(
        check("1", binding("b", kNote,
                           R"({"kind": "builtin", "name": "mix.gain.nudge", "params": [1]})")),
        "");
    for (auto name :
         {"gen.song", "txn.begin", "project.open", "project.new", "studio.importStemSession"})
        EXPECT_EQ(
            check("1", binding("g", kNote,
                               std::string(R"({"kind": "command", "name": ")") + name + "\"}")),
            std::string("lifecycle/protocol target ") + name + " is not allowed");
    // Without a dot "gen" is not refused as a lifecycle target and gets the unknown command
    // message instead.
    const auto bare = check("1", binding("g", kNote, R"({"kind": "command", "name": "gen"})"));
    EXPECT_TRUE(bare.starts_with("binding g target: ")) << bare;
    EXPECT_NE(bare.find("unknown command"), std::string::npos) << bare;
    const auto schema =
        check("1", binding("s", kNote,
                           R"({"kind": "command", "name": "mix.gain", "params": {"trackId": 3}})"));
    EXPECT_TRUE(schema.starts_with("binding s target: ")) << schema;
    // "$value" is a string where a gain belongs, yet the template has to pass; the number 3 as
    // trackId above does not.
    EXPECT_EQ(
        check(
            "1",
            binding(
                "m", kNote,
                R"({"kind": "command", "name": "mix.gain", "params": {"trackId": "$track:0", "gainDb": "$value"}})")),
        "");
    EXPECT_EQ(check("1", binding("v", kNote, R"({"kind": "vantorel", "instruction": "go"})")), "");
    EXPECT_EQ(check("1", ""), "");
}

TEST(MapValidation, ProbeParamsSwapsPlaceholdersAtAnyDepth) {
    const json t = {{"a", "$value"}, {"b", {{"c", json::array({"$track:3", "x", 1})}}}};
    // The position in "$track:3" is not looked up, as no track list is passed in; ordinary text
    // and numbers stay unchanged.
    const json p = probe_params(t);
    EXPECT_TRUE(p["a"].is_number_float());
    EXPECT_EQ(p["b"]["c"], json::array({"probe-track", "x", 1}));
}

TEST(MapMatch, Specificity) {
    const std::vector<std::string> sx = {"kc211", "usb midi interface"};
    // The score is the length of the pattern found within the port name, ignoring case: "usb midi
    // interface" has 18 characters, "kc211" has 5, and 0 means no match.
    EXPECT_EQ(match_specificity("USB MIDI Interface", sx), 18u);
    EXPECT_EQ(match_specificity("SX KC211 Keys", sx), 5u);
    EXPECT_EQ(match_specificity("IAC Bus 1", sx), 0u);
    // An empty pattern is contained in every name, but its length of 0 keeps it from matching.
    EXPECT_EQ(match_specificity("anything", {""}), 0u);
    EXPECT_EQ(match_specificity("kc2", sx), 0u);
    EXPECT_EQ(match_specificity("kc211", {"KC211"}), 5u);
}

TEST(MapValues, Curves) {
    struct Case {
        Curve curve;
        double expect;
    } cases[] = {{Curve::Linear, 0.504}, {Curve::Exponential, 0.254}, {Curve::Logarithmic, 0.743}};
    // Input 64 on the default range is 64 / 127 = 0.504. The exponential result is its square,
    // 0.254, and the logarithmic one equals log10(1 + 9 x 0.504) = 0.743.
    for (auto c : cases) {
        ValueMap m;
        m.curve = c.curve;
        EXPECT_NEAR(apply_value_map(m, 64), c.expect, 0.0005);
    }
    ValueMap m;
    EXPECT_EQ(apply_value_map(m, -8192), 0.0);
    EXPECT_EQ(apply_value_map(m, 500), 1.0);
    // This leaves an input range of zero width. The result is NaN, which replace() in resolve.cpp
    // turns into null.
    m.input_max = 0;
    EXPECT_TRUE(std::isnan(apply_value_map(m, 0)));
}

}  // namespace
}  // namespace velkor::midi
