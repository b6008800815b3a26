// Stem order, session names and the sentences of a failed split.
#include <stdexcept>

#include <gtest/gtest.h>

#include "velkor/stem_sessions/stem_separation.hpp"

namespace velkor::stem_sessions {
namespace {

// Fixed inputs pin three rules without running a separator: how stem files become ordered and
// capitalised inputs, how a song title becomes a session name, and how an error's text becomes the
// refusal message. The paths are made up and need not exist. This helper keeps just the display
// names, so a row can state an order as a plain list; the pairing of name and file has its own
// test.
std::vector<std::string> names_of(const std::vector<StemSeparation::Input>& inputs) {
    std::vector<std::string> out;
    for (const auto& i : inputs)
        out.push_back(i.displayName);
    return out;
}

// Known stems come first whatever their case, and the rest follow by name: "VOCALS" and "other"
// precede "Fx" and "Keys", although O sorts after F and K.
TEST(StemOrder, FollowsTheSeparatorsOrderThenNames) {
    const struct {
        StemFiles stems;
        std::vector<std::string> names;
    } rows[] = {
        {{{"other", "/o.wav"}, {"bass", "/b.wav"}, {"drums", "/d.wav"}, {"vocals", "/v.wav"}},
         {"Vocals", "Drums", "Bass", "Other"}},
        {{{"Piano", "/p.wav"}, {"guitar", "/g.wav"}}, {"Guitar", "Piano"}},
        {{{"keys", "/k.wav"}, {"fx", "/f.wav"}, {"other", "/o.wav"}, {"VOCALS", "/v.wav"}},
         {"Vocals", "Other", "Fx", "Keys"}},
        {{{"lead vocal", "/l.wav"}}, {"Lead Vocal"}},
        {{}, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(names_of(StemSeparation::orderedInputs(r.stems)), r.names);
}

TEST(StemOrder, KeepsEachStemsFile) {
    const auto got = StemSeparation::orderedInputs({{"bass", "/x/b.wav"}, {"vocals", "/x/v.wav"}});
    // An assert rather than an expect, because the next lines index both elements.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].url, std::filesystem::path("/x/v.wav"));
    EXPECT_EQ(got[1].url, std::filesystem::path("/x/b.wav"));
}

TEST(StemSessionName, TrimsTheTitle) {
    EXPECT_EQ(StemSeparation::sessionName("  Song \n"), "Song \u2014 Stems");
    // A title of spaces trims to nothing and takes the same fallback as an empty one.
    EXPECT_EQ(StemSeparation::sessionName("   "), "Separated Stems");
    EXPECT_EQ(StemSeparation::sessionName(""), "Separated Stems");
}

TEST(StemRefusal, AddsTheInstallHintAfterTheSeparatorsWords) {
    const std::string hint(StemSeparationRefusal::kInstallHint);
    const struct {
        std::string error;
        std::string message;
    } rows[] = {
        {"  No Module Named 'demucs'\n", "No Module Named 'demucs'\n\n" + hint},
        {"back end error -32001: busy", "back end error -32001: busy\n\n" + hint},
        {"ModuleNotFoundError: numpy", "ModuleNotFoundError: numpy\n\n" + hint},
        {"Stem export failed", "Stem export failed\n\n" + hint},
        {"The local back end is not part of this build.",
         "The local back end is not part of this build."},
        {" \t\n", "The separator refused without saying why."},
        {"", "The separator refused without saying why."},
    };
    // Each row goes through both overloads, which must agree. Outer whitespace goes, inner case
    // stays, and the hint follows a blank line except where the build lacks the back end or no
    // words are left.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.error);
        EXPECT_EQ(StemSeparationRefusal::message(std::string_view(r.error)), r.message);
        EXPECT_EQ(StemSeparationRefusal::message(std::runtime_error(r.error)), r.message);
    }
}

}  // namespace
}  // namespace velkor::stem_sessions
