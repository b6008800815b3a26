/*
 * Follows the transport hook that a shown studio presenter installs in its coordinator. The hook
 * returns false on another tab and true on the Studio tab, where two calls start and then stop
 * playback. Searching the commands from the Chat tab then leads to the Studio tab with an open
 * palette, and destroying the presenter clears both the hook and the bridge's model.
 */
#include <gtest/gtest.h>

#include "shell_test_support.hpp"
#include "velkor/shell/app/shell_commands.hpp"
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/window/root_presenter.hpp"

using namespace velkor;

TEST(StudioTabHooks, TheTransportHookAnswersOnlyOnTheStudioTabAndThePaletteOpens) {
    handoff::StudioCoordinator coordinator({});
    auto presenter = std::make_unique<studio::StudioRootPresenter>();
    presenter->setCoordinator(&coordinator);
    EXPECT_FALSE(coordinator.dawTransportToggle);  // installed only once shown
    presenter->setShown(true);
    ASSERT_TRUE(coordinator.dawTransportToggle);
    coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    EXPECT_FALSE(coordinator.dawTransportToggle());
    coordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
    EXPECT_TRUE(coordinator.dawTransportToggle());
    // The hook's return value says only that the call was taken; playback itself shows up later in
    // the snapshot, so both changes are awaited.
    auto playing = [&] {
        const auto& snap = presenter->model().snapshot();
        return snap && snap->transport.isPlaying;
    };
    ASSERT_TRUE(shell_test::spin_until(playing));
    EXPECT_TRUE(coordinator.dawTransportToggle());
    ASSERT_TRUE(shell_test::spin_until([&] { return !playing(); }));

    coordinator.setSelectedTab(velkor::foundation::AppTab::Chat);
    presenter->model().setPaletteSeed(std::string("old query"));
    EXPECT_TRUE(shell::app::searchAllStudioCommands(coordinator));
    EXPECT_EQ(coordinator.selectedTab(), int(velkor::foundation::AppTab::Studio));
    EXPECT_TRUE(presenter->model().paletteShown());
    EXPECT_FALSE(presenter->model().paletteSeed().has_value());

    // Once the tab's view is gone its hook goes with it.
    presenter.reset();
    EXPECT_FALSE(coordinator.dawTransportToggle);
    EXPECT_EQ(studio::StudioMenuBridge::shared().model(), nullptr);
}
