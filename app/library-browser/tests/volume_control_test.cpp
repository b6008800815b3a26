// The Library tab's volume control over the real player: the symbol and
// help text for each volume, the slider writing the player's volume, and
// opening and closing leaving it alone.

#include <gtest/gtest.h>

#include "browser_rig.hpp"
#include "velkor/player/volume_display.hpp"
#include "velkor/library_browser/library_volume_control.hpp"

namespace {

using namespace browser_rig;
using velkor::library_browser::LibraryVolumeControl;

TEST(LibraryVolumeControl, SymbolAndHelpTextForEachVolume) {
    BrowserRig rig;
    LibraryVolumeControl control;
    control.setPlayer(&rig.audio.player);
    EXPECT_EQ(control.helpText(), "Volume: 70%");  // the player's start
    const std::vector<std::tuple<double, const char*, const char*>> cases = {
        {0, "speaker.slash.fill", "Volume: 0%"},
        {0.001, "speaker.wave.1.fill", "Volume: 0%"},
        {0.29, "speaker.wave.1.fill", "Volume: 28%"},
        {0.3299, "speaker.wave.1.fill", "Volume: 32%"},
        {0.33, "speaker.wave.2.fill", "Volume: 33%"},
        {0.6599, "speaker.wave.2.fill", "Volume: 65%"},
        {0.66, "speaker.wave.3.fill", "Volume: 66%"},
        {0.7, "speaker.wave.3.fill", "Volume: 70%"},
        {1, "speaker.wave.3.fill", "Volume: 100%"},
    };
    for (const auto& [volume, icon, help] : cases) {
        control.setVolume(volume);
        EXPECT_EQ(rig.audio.player.volume(), volume);
        EXPECT_EQ(control.volumeIcon(), icon) << volume;
        EXPECT_EQ(control.helpText(), help) << volume;
        EXPECT_EQ(velkor::player::volumeIcon(volume), icon);
    }
}

TEST(LibraryVolumeControl, DraggingToZeroAndBackAndFoldingKeepTheVolume) {
    BrowserRig rig;
    LibraryVolumeControl control;
    control.setPlayer(&rig.audio.player);
    control.toggle();
    ASSERT_TRUE(control.isExpanded());
    for (double v : {0.5, 0.2, 0.0}) control.setVolume(v);
    EXPECT_EQ(control.volumeIcon(), "speaker.slash.fill");
    for (double v : {0.1, 0.4}) control.setVolume(v);
    EXPECT_EQ(control.volumeIcon(), "speaker.wave.2.fill");
    control.toggle();
    control.toggle();
    EXPECT_TRUE(control.isExpanded());
    EXPECT_EQ(rig.audio.player.volume(), 0.4);
    // Another writer of the player's volume shows here at once.
    rig.audio.player.setVolume(0.9);
    EXPECT_EQ(control.volume(), 0.9);
    EXPECT_EQ(control.volumeIcon(), "speaker.wave.3.fill");
}

}  // namespace
