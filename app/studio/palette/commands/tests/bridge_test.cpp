// The menu bridge over the view model on the real engine: the reasons map,
// running an item, and the refreshes the studio's selection causes.

#include <QSignalSpy>

#include "studio_fixture.hpp"
#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio/routing/routing_controller.hpp"
#include "velkor/studio/palette/commands/menu_plan.hpp"
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"

namespace velkor::studio {
namespace {

using engine_client::Uuid;
using studio::testing::StudioFixture;

// Runs the bridge against the fixture's view model. The bridge is shared by the whole process, so
// each test starts and ends with it detached; otherwise one test's provider would leak into the
// next.
class MenuBridge : public StudioFixture {
  protected:
    void SetUp() override {
        StudioFixture::SetUp();
        bridge().setProvider({});
        // Counts the requests to show the Studio tab. The callback captures the test object, which
        // is why TearDown has to clear it.
        bridge().showStudioTab = [this] { ++studioTabShown; };
    }
    void TearDown() override {
        bridge().setProvider({});
        bridge().showStudioTab = {};
        // The watcher goes first, then the controllers it listens to, and the fixture's own
        // objects last.
        freshness.reset();
        routing.reset();
        roll.reset();
        StudioFixture::TearDown();
    }
    static StudioMenuBridge& bridge() { return StudioMenuBridge::shared(); }
    // The controllers are captured as they are now, so a test that needs the roll or routing must
    // create them before this call. Guarded pointers let the provider outlive them. Setting the
    // provider also refreshes the reasons.
    void attach() {
        QPointer<studio::StudioViewModel> m = vm.get();
        QPointer<studio::StudioPianoRollController> r = roll.get();
        QPointer<studio::StudioRoutingController> x = routing.get();
        bridge().setProvider([m, r, x] { return StudioPaletteContext{m, r, x}; });
    }
    // Collects the reasons in menu order, commands and then view rows, with an empty entry for
    // each item that can run.
    std::vector<QString> footer(StudioMenu menu) {
        std::vector<std::optional<QString>> reasons;
        const auto add = [&](const QString& id) {
            const auto it = bridge().reasons().find(id);
            reasons.push_back(it == bridge().reasons().end() ? std::nullopt
                                                             : std::optional(it->second));
        };
        for (const auto& i : StudioMenuPlan::items(menu))
            add(i.name);
        for (const auto& v : StudioMenuPlan::viewRows(menu))
            add(v.id);
        return StudioMenuLayout::footerLines(reasons);
    }
    // Seeking alone is not enough: the tests read the position through the snapshot, so the engine
    // has to settle and be polled first.
    void playheadAt(int64_t tick) {
        vm->seek(tick);
        settle();
        poll();
    }

    int studioTabShown = 0;
    std::unique_ptr<studio::StudioPianoRollController> roll;
    std::unique_ptr<studio::StudioRoutingController> routing;
    std::unique_ptr<StudioMenuFreshness> freshness;
};

TEST_F(MenuBridge, WithoutAStudioEveryItemSaysSoAndNothingRuns) {
    bridge().refresh();
    // Commands and view rows share one map, so this count covers both and changes whenever the
    // menu plan gains or loses an item.
    EXPECT_EQ(bridge().reasons().size(), 64u);
    for (const auto& [id, r] : bridge().reasons())
        EXPECT_EQ(r, StudioMenuBridge::noStudio);
    for (StudioMenu menu : kAllStudioMenus)
        EXPECT_EQ(footer(menu).size(), 3u);
    EXPECT_EQ(footer(StudioMenu::clip).front(), "Open the Studio tab first — these");
    bridge().run("project.setTempo");
    EXPECT_FALSE(vm->paletteShown());
    // With no provider, run returns before it reaches the tab callback or the palette.
    EXPECT_EQ(studioTabShown, 0);
}

TEST_F(MenuBridge, ALoadingStudioBlocksCommandsNotViewItems) {
    // Polling has not been started, so the model exists but has no snapshot yet. That is the
    // loading state, as opposed to having no studio at all.
    attach();
    for (const auto& i : StudioMenuPlan::items())
        EXPECT_EQ(bridge().reason(i.name), "The project is still loading.") << i.name.toStdString();
    // View rows skip the loading reason and use their own block: export has nothing against it
    // here, while revise does.
    EXPECT_TRUE(bridge().reason("studio.export").isEmpty());
    EXPECT_FALSE(bridge().reason("studio.revise").isEmpty());
    // Many items with one identical reason collapse into a single footer line.
    EXPECT_EQ(footer(StudioMenu::transport), std::vector<QString>{"The project is still loading."});
}

TEST_F(MenuBridge, AskingItemsSeedThePaletteOnTheStudioTab) {
    startPolling();
    attach();
    bridge().run("project.setTempo");
    EXPECT_EQ(studioTabShown, 1);
    EXPECT_EQ(vm->paletteSeed(), std::optional<std::string>("project.setTempo"));
    EXPECT_TRUE(vm->paletteShown());
    // Reset by hand, or the check after the unknown id would still see the palette open from the
    // first run.
    vm->setPaletteShown(false);
    vm->setPaletteSeed(std::nullopt);
    // An unknown id runs nothing.
    bridge().run("no.such");
    EXPECT_FALSE(vm->paletteShown());
    // A view item runs its action at once.
    bridge().run("studio.export");
    EXPECT_TRUE(vm->exportSheetShown());
}

TEST_F(MenuBridge, AStaleSplitRunsNothingAndThenShowsItsReason) {
    // The clip starts at tick 3840 and is 3840 long, so it ends at 7680 and the play head at 5760
    // falls in its middle.
    const auto [t, c] = midiTrack("One", 3840, 3840);
    startPolling();
    attach();
    vm->setSelection({{c}, std::nullopt});
    playheadAt(5760);
    // No freshness object exists in this test, so the map changes only through explicit refreshes
    // and through run itself.
    bridge().refresh();
    EXPECT_TRUE(bridge().reason("clip.split").isEmpty());
    bridge().run("clip.split");
    settle();
    poll();
    // The cut at 5760 leaves two clips, the first starting at 3840. Tick 0, used next, lies before
    // both.
    ASSERT_EQ(vm->snapshot()->tracks.front().clips.size(), 2u);
    // The play head leaves every clip; nothing refreshed the map since.
    playheadAt(0);
    // The map still says the split can run, although the play head has left the clips; this is the
    // stale state the test needs.
    EXPECT_TRUE(bridge().reason("clip.split").isEmpty());
    const auto revision = vm->snapshot()->revision;
    bridge().run("clip.split");
    settle();
    poll();
    // An unchanged revision shows that the blocked split did not edit the project. The reason then
    // appears because run refreshed the map.
    EXPECT_EQ(vm->snapshot()->revision, revision);
    EXPECT_EQ(bridge().reason("clip.split"),
              "Put the play head inside a clip first — the cut happens where the line is.");
    (void)t;
}

TEST_F(MenuBridge, FreshnessRefreshesOnEachValueAndAnUnchangedMapIsQuiet) {
    const auto [t, c] = midiTrack("One", 0, 3840);
    startPolling();
    // The pointer handed over shares ownership of the engine but points at its inner object, so
    // the engine stays alive as long as the roll holds it.
    roll = std::make_unique<studio::StudioPianoRollController>(
        std::shared_ptr<engine_client::StudioNoteEngineProtocol>(engine, &engine->inner()));
    routing = std::make_unique<studio::StudioRoutingController>(engine);
    attach();
    freshness = std::make_unique<StudioMenuFreshness>(vm.get(), roll.get(), routing.get());
    QSignalSpy changed(&bridge(), &StudioMenuBridge::reasonsChanged);
    bridge().refresh();
    // Attaching has already filled the map, so refreshing again yields the same one and no signal.
    EXPECT_EQ(changed.count(), 0);

    EXPECT_EQ(bridge().reason("clip.duplicate"), "Select a clip on the timeline first.");
    vm->setSelection({{c}, std::nullopt});
    // One selection change gives exactly one announcement, even though several reasons may change
    // with it.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(bridge().reason("clip.duplicate").isEmpty());

    // Edits a copy of the snapshot and puts it back, so the recording flag flips without a real
    // recording and nothing else differs.
    auto snap = *vm->snapshot();
    snap.transport.recording = true;
    vm->setSnapshot(snap);
    EXPECT_EQ(bridge().reason("record.start"), "Already recording.");
    snap.transport.recording = false;
    vm->setSnapshot(snap);
    EXPECT_NE(bridge().reason("record.start"), "Already recording.");

    EXPECT_EQ(bridge().reason("fx.remove"), "Click an effect in the Effects panel first.");
    // Selecting an effect id is enough to lift the reason; the routing signal triggers the
    // refresh.
    routing->setSelectedFxID("fx_1");
    EXPECT_TRUE(bridge().reason("fx.remove").isEmpty());

    // Notes: the roll has no session, so the reason stays; the refresh that
    // the selection change causes announces nothing new.
    const int before = changed.count();
    roll->setSelection({"n1"});
    EXPECT_EQ(changed.count(), before);
    (void)t;
}

}  // namespace
}  // namespace velkor::studio
