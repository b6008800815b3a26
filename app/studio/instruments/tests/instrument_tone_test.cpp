// Which named tone a synth device plays: the same keys, each value within a
// millionth, or none at all.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "velkor/engine_client/engine_json.hpp"
// The Qt headers a test program takes first make `emit` a keyword; the renderer's note
// baker has a member of that name.
#undef emit
#include "velkor/render/instruments.hpp"
#include "velkor/studio/instruments/instrument_tone.hpp"

namespace velkor::studio {
namespace {

// Scans the presets by id and returns a copy, so a case can alter the map without touching the
// shared table.
std::map<std::string, double> tone_params(const std::string& id) {
    for (const auto& p : StudioInstrumentTone::presets())
        if (p.id == id) return p.params;
    // Non-fatal, because gtest's fatal assertions only work in functions returning void. The empty
    // map handed back lets the caller run on with the failure already recorded.
    ADD_FAILURE() << "no tone " << id;
    return {};
}

TEST(InstrumentToneTest, FiveTonesInEditorOrderEachWithTheEightKeys) {
    const auto& all = StudioInstrumentTone::presets();
    std::vector<std::string> names;
    for (const auto& p : all) {
        names.push_back(p.name);
        // A std::map iterates in key order, so the expected list is alphabetical and one
        // comparison catches a missing, extra or misspelt key.
        std::vector<std::string> keys;
        for (const auto& [k, v] : p.params)
            keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"attack", "cutoff", "decay", "gain", "release",
                                                  "resonance", "sustain", "waveform"}))
            << p.id;
        EXPECT_FALSE(p.blurb.empty()) << p.id;
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Electric Piano", "Soft Pad", "Pluck", "Bass", "Organ"}));
    // Indexes follow the name order checked above: 1 is Soft Pad, 3 is Bass, 4 is Organ. The
    // comparison is exact, without the tolerance that current() allows.
    EXPECT_EQ(all[1].params.at("release"), 1.1);
    EXPECT_EQ(all[3].params.at("cutoff"), 700);
    EXPECT_EQ(all[4].params.at("gain"), -9);
}

struct ToneCase {
    const char* what;
    std::map<std::string, double> params;
    std::optional<std::string> want;  // the matching tone's id
};

// Takes the map by value and returns the edited copy. A value overwrites the key or adds it, and
// nullopt erases it, so calls nest: the last table row erases "gain" and then adds "level", which
// keeps the count at eight.
std::map<std::string, double> with(std::map<std::string, double> m, const std::string& key,
                                   std::optional<double> value) {
    if (value)
        m[key] = *value;
    else
        m.erase(key);
    return m;
}

TEST(InstrumentToneTest, CurrentToneTable) {
    // The rows come in opposing pairs around each rule. For the tolerance, 0.0500005 is 5e-7 from
    // the organ's 0.05 and matches, while 0.051 is 1e-3 away and does not. For the keys, one too
    // many, one too few and eight with a wrong name must each fail, so comparing sizes alone is
    // not enough. NaN compares false with every number, so a match has to be proved by a
    // difference within the limit, not by the absence of a large one.
    const std::vector<ToneCase> cases{
        {"empty map", {}, std::nullopt},
        {"the synth's defaults", StudioInstrumentTone::dspDefaults(), std::nullopt},
        {"bass exactly", tone_params("bass"), "bass"},
        {"bass plus a ninth key", with(tone_params("bass"), "transpose", 0.0), std::nullopt},
        {"bass missing a key", with(tone_params("bass"), "gain", std::nullopt), std::nullopt},
        {"organ release within 1e-6", with(tone_params("organ"), "release", 0.0500005), "organ"},
        {"organ release off by 1e-3", with(tone_params("organ"), "release", 0.051), std::nullopt},
        {"waveform a hair above 3", with(tone_params("electricPiano"), "waveform", 3.0000000001),
         "electricPiano"},
        {"soft pad exactly", tone_params("softPad"), "softPad"},
        {"a NaN never matches", with(tone_params("pluck"), "decay", std::nan("")), std::nullopt},
        {"bass keys with one renamed",
         with(with(tone_params("bass"), "gain", std::nullopt), "level", -5.0), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = StudioInstrumentTone::current(c.params);
        // Only the id is compared, since a match within the tolerance may hold slightly different
        // values from the tone it returns.
        EXPECT_EQ(got ? std::optional(got->id) : std::nullopt, c.want) << c.what;
    }
}

// The engine publishes the same tones; a change to one table alone fails here.
TEST(InstrumentToneTest, TonesEqualTheEnginesCapabilitiesReportEntryForEntry) {
    // mkdtemp replaces the six X characters in place, so the path has to be a writable string.
    // Afterwards dir holds the real directory name, which the client and the cleanup both use.
    std::string dir = (std::filesystem::temp_directory_path() / "tones-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    auto client = engine_client::EngineClient::create(dir);
    ASSERT_TRUE(client) << client.error().description();
    const auto reply = (*client)->tool("studio_capabilities", nlohmann::json::object());
    ASSERT_TRUE(reply) << reply.error().description();
    const auto* published = reply->member("instrumentPresets");
    ASSERT_NE(published, nullptr);
    const auto& ours = StudioInstrumentTone::presets();
    // Fatal, because the loop below indexes both lists with one counter.
    ASSERT_EQ(published->size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        const auto& theirs = (*published)[i];
        SCOPED_TRACE(ours[i].id);
        EXPECT_EQ(theirs.at("id"), ours[i].id);
        EXPECT_EQ(theirs.at("name"), ours[i].name);
        EXPECT_EQ(theirs.at("blurb"), ours[i].blurb);
        // Rebuilt as doubles so that a JSON integer such as -9 equals the table's -9.0. Map
        // equality is exact here: a drift that current() would tolerate still fails.
        std::map<std::string, double> params;
        for (const auto& [k, v] : theirs.at("params").items())
            params[k] = v.get<double>();
        EXPECT_EQ(params, ours[i].params);
    }
    // Destroys the client before the directory it was created on is removed.
    client->reset();
    std::filesystem::remove_all(dir);
}

// What an absent key shows is what the render synth plays for it, and it is
// no named tone.
TEST(InstrumentToneTest, DefaultsAreTheRenderSynthsAndNoTone) {
    const render::InstrumentParams synth;
    const auto keys = render::instrument_param_keys();
    const auto& defaults = StudioInstrumentTone::dspDefaults();
    EXPECT_EQ(defaults.size(), 8u);
    for (const auto& [key, value] : defaults) {
        const auto index = render::instrument_param_index(key);
        ASSERT_TRUE(index) << key;
        // Narrowed to float before comparing, since a decimal such as 0.1 has different values as
        // a double and as a float.
        EXPECT_EQ(static_cast<float>(value), synth[*index]) << key;
    }
    // The reverse direction: a synth key without a default here must be "transpose" or "fine", so
    // a newly added synth parameter fails until it gets a default or joins these two.
    for (size_t i = 0; i < keys.size(); ++i)
        if (!defaults.contains(std::string(keys[i])))
            EXPECT_TRUE(keys[i] == "transpose" || keys[i] == "fine") << keys[i];
    for (const auto& p : StudioInstrumentTone::presets())
        EXPECT_NE(p.params, defaults) << p.id;
    // Stricter than the loop above, which only rules out exact equality: no tone may lie within
    // the tolerance of the defaults either.
    EXPECT_EQ(StudioInstrumentTone::current(defaults), std::nullopt);
}

TEST(InstrumentToneTest, WaveformsAndEnvelopeStagesAsTheEditorShowsThem) {
    std::vector<std::pair<double, std::string>> chips;
    for (const auto& w : StudioInstrumentTone::waveforms()) {
        chips.emplace_back(w.value, w.name);
        EXPECT_FALSE(w.blurb.empty()) << w.name;
    }
    EXPECT_EQ(chips, (std::vector<std::pair<double, std::string>>{
                         {0, "Soft"}, {1, "Bright"}, {2, "Hollow"}, {3, "Round"}}));
    EXPECT_EQ(StudioInstrumentTone::waveforms()[3].blurb,
              "Soft like the first but with a little more body. A good default.");
    using Stage = StudioInstrumentTone::EnvelopeStage;
    // Three stages are times in seconds; sustain is a level from 0 to 1, so its range is not a
    // duration.
    EXPECT_EQ(StudioInstrumentTone::envelope(),
              (std::vector<Stage>{{"attack", "Fade in", {0, 2}, "s"},
                                  {"decay", "Fall to", {0, 4}, "s"},
                                  {"sustain", "Hold at", {0, 1}, ""},
                                  {"release", "Fade out", {0, 4}, "s"}}));
}

TEST(InstrumentToneTest, DrumRackKeysAreSixteenUpFromTheBase) {
    // Base 120 runs up to 135, past the highest MIDI pitch of 127, so keys() must neither clamp
    // nor wrap.
    for (int base : {36, 0, 120}) {
        const auto keys = StudioDrumRack::keys(base);
        ASSERT_EQ(keys.size(), 16u) << base;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(keys[static_cast<size_t>(i)], base + i) << base;
    }
}

}  // namespace
}  // namespace velkor::studio
