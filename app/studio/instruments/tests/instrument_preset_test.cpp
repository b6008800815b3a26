// A tone becomes one parameter command per key, in key order, naming the
// track by its text and the device as given.

#include <gtest/gtest.h>

#include "velkor/studio/instruments/instrument_preset.hpp"

namespace velkor::studio {
namespace {

namespace cmd = engine_client::cmd;

// The parameters are listed as release, attack, cutoff, yet the commands must come out as attack,
// cutoff, release, because the map sorts its keys.
TEST(InstrumentPresetTest, CommandsRunInAscendingKeyOrder) {
    const auto track = engine_client::Uuid::parse("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
    // Stops here if the text does not parse, since the id is dereferenced below.
    ASSERT_TRUE(track);
    const StudioInstrumentPreset preset{
        "warm", "Warm Pad", "Soft and slow", {{"release", 1.5}, {"attack", 0.4}, {"cutoff", 900}}};
    const auto got = preset.commands(*track, "inst_0123456789abcdef");
    const std::vector<std::pair<std::string, double>> want = {
        {"attack", 0.4}, {"cutoff", 900}, {"release", 1.5}};
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // get_if gives null when the command is of another kind, which the assert reports instead
        // of a crash.
        const auto* c = std::get_if<cmd::Catalog>(&got[i]);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, "device.param.set");
        EXPECT_EQ(c->params, (nlohmann::json{{"trackId", track->text()},
                                             {"deviceId", "inst_0123456789abcdef"},
                                             {"key", want[i].first},
                                             {"value", want[i].second}}));
    }
}

// No parameters means no commands at all, even with a default track id.
TEST(InstrumentPresetTest, AToneWithoutParametersSendsNothing) {
    const StudioInstrumentPreset empty{"none", "Nothing", "", {}};
    EXPECT_TRUE(empty.commands(engine_client::Uuid{}, "inst_x").empty());
}

}  // namespace
}  // namespace velkor::studio
