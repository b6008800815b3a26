// Effect parameter help ids and help given inline, by verbosity.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "velkor/studio/palette/studio_help_inline.hpp"

namespace velkor::studio {
namespace {

// The digit after "band" drops out, so "band0Freq" and "band2Freq" both give "fx.param.bandFreq"
// and the bands share one help row for each part. A key without that digit passes through whole
// behind the prefix: "bandwidth" keeps its letters, and case is left alone.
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
        {"band2Freq", "fx.param.bandFreq"},
        {"band0Gain", "fx.param.bandGain"},
        {"band3Q", "fx.param.bandQ"},
        {"bypass", "fx.param.bypass"},
        {"BandFreq", "fx.param.BandFreq"},
        {"bandfreq", "fx.param.bandfreq"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudioHelpCatalog::fxParamHelpID(c.key), c.id) << c.key;
}

// Every key of the effects' one flat parameter set has help; the bypass switch has none.
TEST(HelpInline, EveryEffectParameterKeyHasHelp) {
    std::vector<QString> keys{"threshold", "ratio",    "knee", "attack", "release",  "makeup",
                              "mix",       "detector", "hold", "range",  "time",     "feedback",
                              "tone",      "damping",  "size", "drive",  "gain",     "rate",
                              "depth",     "spread",   "pan",  "width",  "polarity", "ceiling"};
    // The twelve band keys from "band0Freq" to "band3Q" fall onto three ids. Together with the 24
    // plain keys above, that makes 36 lookups for 27 ids, which is why the ids are gathered in a
    // set.
    for (int band = 0; band < 4; ++band)
        for (const char* part : {"Freq", "Gain", "Q"})
            keys.push_back(QStringLiteral("band%1%2").arg(band).arg(QLatin1String(part)));
    std::set<QString> reached;
    for (const QString& key : keys) {
        const QString id = StudioHelpCatalog::fxParamHelpID(key);
        EXPECT_NE(StudioHelpCatalog::entry(id), nullptr) << key.toStdString();
        reached.insert(id);
    }
    // Between them the keys reach every row of the group.
    std::set<QString> group;
    for (const auto& e : StudioHelpCatalog::fxParams())
        group.insert(e.id);
    // Equality checks both directions: a catalog row that no key above leads to fails here too, so
    // a new row needs its key in the list.
    EXPECT_EQ(reached, group);
    // An id is built for these keys as well, but no row stands behind it, so entry() returns null
    // and a caller has to test for that.
    for (const char* key : {"bypass", "bandwidth", "BandFreq"})
        EXPECT_EQ(StudioHelpCatalog::entry(StudioHelpCatalog::fxParamHelpID(key)), nullptr) << key;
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
    // The free function reports a missing tooltip as nullopt, where the StudioInlineHelp methods
    // above give an empty string for the same case.
    EXPECT_EQ(resolve_inline("s", "t", StudioHelpVerbosity::off).accessibilityHint, "t");
    EXPECT_EQ(resolve_inline("s", "t", StudioHelpVerbosity::off).tooltip, std::nullopt);
}

}  // namespace
}  // namespace velkor::studio
