// Which named tone a synth device plays: the same keys, each value within a
// millionth, or none at all.

#include <gtest/gtest.h>

#include "velkor/studio/instruments/instrument_tone.hpp"

namespace velkor::studio {
namespace {

std::map<std::string, double> tone_params(const std::string& id) {
    for (const auto& p : StudioInstrumentTone::presets())
        if (p.id == id) return p.params;
    ADD_FAILURE() << "no tone " << id;
    return {};
}

TEST(InstrumentToneTest, FiveTonesInEditorOrderEachWithTheEightKeys) {
    const auto& all = StudioInstrumentTone::presets();
    std::vector<std::string> names;
    for (const auto& p : all) {
        names.push_back(p.name);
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
    EXPECT_EQ(all[1].params.at("release"), 1.1);
    EXPECT_EQ(all[3].params.at("cutoff"), 700);
    EXPECT_EQ(all[4].params.at("gain"), -9);
}

struct ToneCase {
    const char* what;
    std::map<std::string, double> params;
    std::optional<std::string> want;  // the matching tone's id
};

std::map<std::string, double> with(std::map<std::string, double> m, const std::string& key,
                                   std::optional<double> value) {
    if (value)
        m[key] = *value;
    else
        m.erase(key);
    return m;
}

TEST(InstrumentToneTest, CurrentToneTable) {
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
        EXPECT_EQ(got ? std::optional(got->id) : std::nullopt, c.want) << c.what;
    }
}

}  // namespace
}  // namespace velkor::studio
