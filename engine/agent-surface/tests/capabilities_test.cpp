/*
 * Pins down the capabilities report that agents read to learn what the studio offers. Fixed
 * vocabularies and counts are compared with literal values, while the tool count is compared with
 * the registry's manifest. Other tests set the report against the command schemas through
 * schema_enum, and check the instrument presets both as JSON values and as reply text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/json_text.hpp"

namespace velkor::agent_surface {
namespace {

using nlohmann::json;

TEST(Capabilities, MembersAndVocabularies) {
    const json doc = capabilities();
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys.push_back(it.key());
    // The default json object iterates in sorted key order, so this list must stay alphabetical. A
    // member added to or dropped from the report fails here.
    const std::vector<std::string> want = {
        "catalogVersion",  "commandCount",     "defaultSeparator",  "deviceKinds",
        "deviceParamKeys", "deviceParamNotes", "exportFormats",     "fxKinds",
        "fxParamKeys",     "fxParamNotes",     "instrumentPresets", "instrumentPresetsNote",
        "loudnessTargets", "nodeRefGrammar",   "paramRefFamilies",  "separators",
        "toolCount"};
    EXPECT_EQ(keys, want);

    EXPECT_EQ(doc["catalogVersion"], "2.0");
    EXPECT_EQ(doc["commandCount"], 119);
    EXPECT_EQ(doc["toolCount"], registry::tools_manifest()["toolCount"]);
    EXPECT_EQ(doc["deviceKinds"], json({"synth", "sampler", "drum"}));
    EXPECT_EQ(doc["fxKinds"], json({"eq", "compressor", "gate", "delay", "reverb", "saturator",
                                    "chorus", "utility", "limiter"}));
    EXPECT_EQ(doc["loudnessTargets"], json({"streaming", "club", "broadcast", "none"}));
    EXPECT_EQ(doc["separators"], json({"htdemucs", "provided"}));
    EXPECT_EQ(doc["defaultSeparator"], "htdemucs");
    EXPECT_EQ(doc["deviceParamKeys"].size(), 10u);
    EXPECT_EQ(doc["fxParamKeys"].size(), 38u);
    // The size with the first and last key guards the extent and the ends of the list without
    // spelling out all 38 names.
    EXPECT_EQ(doc["fxParamKeys"].front(), "bypass");
    EXPECT_EQ(doc["fxParamKeys"].back(), "ceiling");
    EXPECT_EQ(doc["paramRefFamilies"].size(), 6u);
    EXPECT_EQ(doc["paramRefFamilies"][2]["form"], "track.device.<deviceId>.<paramKey>");
    EXPECT_EQ(doc["nodeRefGrammar"]["form"], "master | track.<trackId> | bus.<nodeId>");
    EXPECT_TRUE(doc["instrumentPresetsNote"].get<std::string>().starts_with(
        "None of these is a sampled acoustic instrument."));
}

// The catalogue lists "flac", but every exporter refuses it: the report
// offers only what an export actually writes.
TEST(Capabilities, ExportFormatsAreTheOnesTheExportersWrite) {
    const json doc = capabilities();
    EXPECT_EQ(schema_enum("export.master", "format"), json({"wav", "flac", "aac"}));
    EXPECT_EQ(doc["exportFormats"], json({"wav", "aac"}));
}

TEST(Capabilities, InstrumentPresets) {
    const json presets = capabilities()["instrumentPresets"];
    // A fatal check, because the lines below index up to presets[4].
    ASSERT_EQ(presets.size(), 5u);
    const std::set<std::string> param_keys = {"attack",  "cutoff",    "decay",   "gain",
                                              "release", "resonance", "sustain", "waveform"};
    for (const json& p : presets) {
        std::set<std::string> keys;
        for (auto it = p["params"].begin(); it != p["params"].end(); ++it)
            keys.insert(it.key());
        // Each preset has to spell out all eight parameters; one that left a value to a default
        // would fail.
        EXPECT_EQ(keys, param_keys) << p["id"];
        EXPECT_EQ(p.size(), 4u);
    }
    EXPECT_EQ(presets[0]["id"], "electricPiano");
    EXPECT_EQ(presets[4]["id"], "organ");
    // Whole numbers keep their form in the text.
    const std::string text = reply_text(presets);
    // Comparing json values would not do here, since 3200 and 3200.0 compare equal. The text shows
    // whether a whole number was written without a fraction.
    EXPECT_NE(
        text.find(
            R"("id":"pluck","name":"Pluck","params":{"attack":0.001,"cutoff":3200,"decay":0.2,"gain":-6,"release":0.16,"resonance":0.22,"sustain":0,"waveform":1})"),
        std::string::npos)
        << text;
    EXPECT_EQ(presets[4]["params"]["sustain"], 1);
    // The equality above would also hold for 1.0, so the stored type is checked separately.
    EXPECT_TRUE(presets[4]["params"]["sustain"].is_number_integer());
}

// A parameter that is not there, an unknown command and a parameter with free text, such as a
// track's name, all give an empty array, which is not equal to null.
TEST(Capabilities, SchemaEnumOfMissingPartsIsEmpty) {
    EXPECT_EQ(schema_enum("device.add", "pitch"), json::array());
    EXPECT_EQ(schema_enum("no.such", "kind"), json::array());
    EXPECT_EQ(schema_enum("track.add", "name"), json::array());
}

}  // namespace
}  // namespace velkor::agent_surface
