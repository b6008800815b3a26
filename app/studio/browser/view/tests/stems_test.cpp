// The Stems section: the level steps as a table, and on the real engine the
// notes, the listed tracks and what S, M and a step send.
#include <gtest/gtest.h>

#include "studio_fixture.hpp"
#include "velkor/studio/browser/view/stems_section.hpp"

namespace velkor::studio::browser {
namespace {

using studio::testing::StudioFixture;

// Levels stay between -60 and 12. 11.5 + 1 = 12.5 is cut to 12, and -59.5 - 1 = -60.5 to -60. At a
// limit a step outwards gives no target at all, and 12.00005 already counts as being there, though
// it still steps down by a full 1. A level of 15 comes back to 12 in either direction, since 15 -
// 1 = 14 is still too high.
TEST(StemLevelStep, TheStepAsATable) {
    const struct {
        double level, step;
        std::optional<double> target;
    } cases[] = {
        {11.5, 1, 12}, {12, 1, std::nullopt}, {12.00005, 1, std::nullopt}, {12.00005, -1, 11.00005},
        {15, 1, 12},   {15, -1, 12},          {-60, -1, std::nullopt},     {-59.5, -1, -60},
        {0, -1, -1},   {-6.5, 1, -5.5},
    };
    for (const auto& c : cases) {
        const auto got = stem_level_step(c.level, c.step);
        // Whether there is a target is settled first, because the next line reads both values. A
        // mismatch ends the test at that row of the table.
        ASSERT_EQ(got.has_value(), c.target.has_value()) << c.level << " by " << c.step;
        if (got) EXPECT_NEAR(*got, *c.target, 1e-9) << c.level << " by " << c.step;
    }
}

class StemsTest : public StudioFixture {};

TEST_F(StemsTest, TheNotesAndTheListedTracks) {
    StudioStemsModel stems;
    stems.setViewModel(vm.get());
    EXPECT_EQ(stems.emptyReason().toStdString(),
              "The project is still loading. Its layers will appear here as soon as it does.");
    // Until the first poll there is no snapshot, and the note says the project is loading and not
    // that it is empty.
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    EXPECT_EQ(stems.emptyReason().toStdString(),
              "This project has nothing in it yet. Drag a song from Songs onto the timeline, or "
              "press Import, and its parts show up here.");
    midiTrack("Keys", 0, 3840);
    poll();
    // Only the start of the sentence is compared, up to where the count decides between "track"
    // and "tracks".
    EXPECT_TRUE(stems.emptyReason().startsWith("None of this project's 1 track holds a recording"))
        << stems.emptyReason().toStdString();
    midiTrack("Bass", 0, 3840);
    poll();
    EXPECT_TRUE(stems.emptyReason().startsWith("None of this project's 2 tracks holds a recording"))
        << stems.emptyReason().toStdString();
    EXPECT_EQ(stems.rowCount(), 0);
    audioTrack("Vocals", 1.0);
    poll();
    EXPECT_TRUE(stems.emptyReason().isEmpty());
    // The audio track is the third in the project but row 0 here: rows count the tracks that hold
    // a recording, not all of them.
    ASSERT_EQ(stems.rowCount(), 1);
    EXPECT_EQ(stems.data(stems.index(0), StudioStemsModel::NameRole).toString(), "Vocals");
    EXPECT_EQ(stems.data(stems.index(0), StudioStemsModel::LevelTextRole).toString(), "0.0 dB");
}

TEST_F(StemsTest, SoloMuteAndAStepAreSentForTheTrack) {
    StudioStemsModel stems;
    stems.setViewModel(vm.get());
    audioTrack("Drums", 1.0);
    startPolling();
    poll();
    ASSERT_EQ(stems.rowCount(), 1);
    // The switches take a row, which is also track 0 because the project has just this one. Each
    // change is followed by settle and poll, since the state that is checked comes back from the
    // engine and is not set by the click.
    stems.toggleSolo(0);
    settle();
    poll();
    EXPECT_TRUE(current().tracks[0].soloed);
    EXPECT_FALSE(current().tracks[0].muted);
    stems.toggleMute(0);
    settle();
    poll();
    EXPECT_TRUE(current().tracks[0].muted);
    EXPECT_TRUE(current().tracks[0].soloed) << "mute is independent of solo";
    stems.toggleSolo(0);
    settle();
    poll();
    EXPECT_FALSE(current().tracks[0].soloed);
    // The level is read and not assumed, so the step is checked as a difference of 1 dB and the
    // row's text against the same number.
    const double before = current().tracks[0].volumeDB;
    stems.step(0, -1);
    settle();
    poll();
    EXPECT_NEAR(current().tracks[0].volumeDB, before - 1, 1e-6);
    EXPECT_EQ(stems.data(stems.index(0), StudioStemsModel::LevelTextRole).toString(),
              QString::asprintf("%.1f dB", before - 1));
}

}  // namespace
}  // namespace velkor::studio::browser
