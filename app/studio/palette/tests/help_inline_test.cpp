// Effect parameter help ids and help given inline, by verbosity.
#include <gtest/gtest.h>

#include "velkor/studio_palette/studio_help_inline.hpp"

namespace velkor::studio_palette {
namespace {

TEST(HelpInline, EffectParameterIDsShareTheBandIDs) {
    struct Case {
        const char* key;
        const char* id;
    };
    const Case cases[] = {
        {"band0Freq", "fx.param.bandFreq"},
        {"band3Gain", "fx.param.bandGain"},
        {"band1Q", "fx.param.bandQ"},
        {"bandwidth", "fx.param.bandwidth"},
        {"threshold", "fx.param.threshold"},
        {"xFreq", "fx.param.xFreq"},
        {"", "fx.param."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudioHelpCatalog::fxParamHelpID(c.key), c.id) << c.key;
}

TEST(HelpInline, GivenTextsResolveAsAnEntryWould) {
    StudioInlineHelp help;
    struct Case {
        const char* verbosity;
        const char* tooltip;
        const char* hint;
    };
    const Case cases[] = {
        {"teaching", "long", ""},
        {"terse", "short", ""},
        {"off", "", "long"},
        {"nonsense", "long", ""},  // an unknown setting reads as teaching
    };
    for (const auto& c : cases) {
        EXPECT_EQ(help.tooltip("short", "long", c.verbosity), c.tooltip) << c.verbosity;
        EXPECT_EQ(help.hint("short", "long", c.verbosity), c.hint) << c.verbosity;
    }
    EXPECT_EQ(resolve_inline("s", "t", StudioHelpVerbosity::off).accessibilityHint, "t");
    EXPECT_EQ(resolve_inline("s", "t", StudioHelpVerbosity::off).tooltip, std::nullopt);
}

}  // namespace
}  // namespace velkor::studio_palette
