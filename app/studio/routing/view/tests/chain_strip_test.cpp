// The chain row's item on the real engine: scrolling by the chevrons within
// the current limit, presses that select before the drag, drags that land in
// the marked gap, and the "+ Effect" menu's place.
#include "routing_fixture.hpp"
#include "routing_items.hpp"

namespace velkor::studio::routing_testing {
namespace {

namespace R = StudioNodeRefs;
using namespace route_cmd;

// Each test gets a real strip 300 wide, wired to the fixture's controller. In the numbers below a
// slot is 86 wide and slots start 92 apart, which leaves a gap of 6.
class ChainStripTest : public RoutingFixture {
  protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the strip would be built on a fixture that is not ready.
        if (HasFatalFailure()) return;
        strip = std::make_unique<StudioFxChainCanvas>();
        strip->setWidth(300);
        strip->setController(controller.get());
    }
    void TearDown() override {
        // The strip was given a raw controller pointer, so it is destroyed before the base
        // teardown runs.
        strip.reset();
        RoutingFixture::TearDown();
    }
    void fiveOnBus() {
        directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
        for (const char* id : {"a", "b", "c", "d", "e"})
            directRoute(FxAdd{R::bus("b1"), id, StudioFxKind::eq});
        reloadNow();
        c().setFocus(R::bus("b1"));
    }
    // Reads the order from the engine's graph, not from the strip, so a test sees what was really
    // applied. The local graph stays alive while the loop walks its chain.
    std::vector<std::string> engineOrder() {
        std::vector<std::string> ids;
        const auto graph = engineGraph();
        for (const auto& fx : graph->chain(R::bus("b1")))
            ids.push_back(fx.id);
        return ids;
    }
    // Looks through the log kept since the last clear_routing_crossed(), so a test has to clear it
    // after its own setup.
    bool moved() {
        for (const auto& s : routing_crossed())
            if (s == "command:fx.move") return true;
        return false;
    }
    std::unique_ptr<StudioFxChainCanvas> strip;
};

TEST_F(ChainStripTest, AnEmptyChainShowsTheAddSlotAlone) {
    reloadNow();
    EXPECT_EQ(strip->count(), 0);
    EXPECT_EQ(strip->accessibleLabel(), "Effect chain on Master, 0 effects");
    EXPECT_EQ(strip->addMenuLabel(), "Add an effect to Master");
    EXPECT_DOUBLE_EQ(strip->addSlotX(), 0);
    EXPECT_TRUE(strip->addMenuActive());
    // 86 is the exact width of the add slot, the narrowest view in which an empty chain has
    // nothing to scroll.
    for (double w : {86.0, 300.0}) {
        strip->setWidth(w);
        EXPECT_FALSE(strip->canScrollLeft()) << w;
        EXPECT_FALSE(strip->canScrollRight()) << w;
    }
    strip->setWidth(40);  // narrower than a slot: still scrolls
    EXPECT_TRUE(strip->canScrollRight());
    // One step asks for 92, but the limit is 86 − 40 = 46, so the scroll stops there.
    strip->nudge(+1);
    EXPECT_DOUBLE_EQ(strip->scrollX(), 46);
    EXPECT_FALSE(strip->addMenuActive());  // its left edge is left of the area
    // Scrolled by 46 the slot's edge would be at −46. The reported place is held at 0, and
    // addMenuActive() is what tells that the slot is partly out of view.
    EXPECT_DOUBLE_EQ(strip->addSlotX(), 0);
}

TEST_F(ChainStripTest, ChevronsScrollByOnePitchAndFollowAShrinkingChain) {
    fiveOnBus();
    EXPECT_EQ(strip->accessibleLabel(), "Effect chain on Bus 1, 5 effects");
    // Five slots and the add slot take 5 × 92 + 86 = 546, and 546 − 300 = 246.
    EXPECT_DOUBLE_EQ(strip->maxScroll(), 246);
    EXPECT_FALSE(strip->canScrollLeft());
    std::vector<double> seen;
    for (int i = 0; i < 3; ++i) {
        strip->nudge(+1);
        seen.push_back(strip->scrollX());
    }
    EXPECT_FALSE(strip->canScrollRight());
    for (int i = 0; i < 3; ++i) {
        strip->nudge(-1);
        seen.push_back(strip->scrollX());
    }
    // The third step right would reach 276 and is cut to 246. Going back starts from 246, not from
    // a multiple of 92, hence 154 and 62, and the last step would be −30 and stops at 0.
    EXPECT_EQ(seen, (std::vector<double>{92, 184, 246, 154, 62, 0}));
    EXPECT_FALSE(strip->canScrollLeft());
    for (int i = 0; i < 3; ++i)
        strip->nudge(+1);
    c().removeFx(R::bus("b1"), "d");
    c().removeFx(R::bus("b1"), "e");
    settle();
    EXPECT_EQ(strip->count(), 3);
    EXPECT_DOUBLE_EQ(strip->scrollX(), 62);  // the new maximum
    // Shrinking the chain limits the scroll that is shown and leaves the stored value alone. The
    // next step must start from the shown 62: starting from 246 would give 154, still past the new
    // limit, and the row would not move.
    EXPECT_DOUBLE_EQ(strip->storedLayout().scrollX, 246);
    strip->nudge(-1);
    EXPECT_DOUBLE_EQ(strip->scrollX(), 0);
}

TEST_F(ChainStripTest, PressesOnGapsOrTheAddSlotChangeNothing) {
    fiveOnBus();
    c().setSelectedFxID("b");
    // 88 is in the gap after slot 0, 181 in the gap before slot 2, and −20 lies left of the row.
    for (double x : {88.0, 2 * 92.0 - 3, -20.0}) {
        strip->press(x, 20);
        EXPECT_EQ(c().selectedFxID(), std::optional<std::string>("b")) << x;
        EXPECT_EQ(c().chainDrag(), std::nullopt) << x;
        strip->release();
    }
    // Scrolled to the end the add slot sits at 5 × 92 − 246.
    for (int i = 0; i < 3; ++i)
        strip->nudge(+1);
    EXPECT_DOUBLE_EQ(strip->addSlotX(), 5 * 92 - 246);
    // 224 in the view is 470 along the row, past the end of the last effect at 4 × 92 + 86 = 454
    // and inside the add slot, which starts at 460.
    strip->press(5 * 92 - 246 + 10, 20);
    EXPECT_EQ(c().chainDrag(), std::nullopt);
    strip->release();
}

TEST_F(ChainStripTest, APressSelectsBeforeTheDragAndAClickMovesNothing) {
    fiveOnBus();
    // Drops the commands that built the chain, so the later check sees just what the click sent.
    clear_routing_crossed();
    // 244 is past slot 2's middle at 227. If a click were treated as a drop, this half is where it
    // could be taken for the gap after the slot.
    strip->press(2 * 92 + 60, 20);  // right half of slot 2
    EXPECT_EQ(c().selectedFxID(), std::optional<std::string>("c"));
    ASSERT_TRUE(c().chainDrag());
    EXPECT_EQ(c().chainDrag()->fxID, "c");
    const auto frame = strip->frame();
    EXPECT_TRUE(frame.cells[2].selected);
    EXPECT_TRUE(frame.cells[2].dragged);
    strip->release();
    settle();
    EXPECT_EQ(c().chainDrag(), std::nullopt);
    EXPECT_EQ(c().selectedFxID(), std::optional<std::string>("c"));
    // The order alone would not show a move of the effect onto its own place, so the command log
    // is checked too.
    EXPECT_FALSE(moved());
    EXPECT_EQ(engineOrder(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(ChainStripTest, DragsLandInTheMarkedGap) {
    fiveOnBus();
    struct Case {
        double fromX;
        int gap;  // where the pointer is let go
        std::vector<std::string> order;
    };
    // The cases share one chain and run in this order. A gap is counted before the effect is taken
    // out: moving "a" from slot 0 to gap 3 puts it at index 2, between "c" and "d".
    const Case cases[] = {
        {10, 3, {"b", "c", "a", "d", "e"}},
        {10, 5, {"b", "c", "a", "d", "e"}},  // from the order the first case left
        {4 * 92 + 10, 0, {"e", "b", "c", "a", "d"}},
    };
    for (const auto& cs : cases) {
        strip->press(cs.fromX, 20);
        // The middle of the 6-wide gap in front of slot cs.gap: gap 3 gives 273, and gap 0 gives
        // −3, left of the row.
        const double gapX = cs.gap * 92 - 3;
        // The pointer first goes 17 into the slot after the gap and then back to the gap, so the
        // drop index has to follow the last move.
        strip->move(gapX + 20);
        strip->move(gapX);
        ASSERT_TRUE(c().chainDrag());
        EXPECT_EQ(c().chainDrag()->dropIndex, cs.gap);
        EXPECT_EQ(strip->frame().dropIndex, std::optional<int>(cs.gap));
        strip->release();
        settle();
        // The loop variable is a reference, so its address tells which case is running. Here "b"
        // goes to the end, is checked against a literal order, and is then put back in front so
        // that the last case again starts from b, c, a, d, e.
        if (&cs == &cases[1]) {
            EXPECT_EQ(engineOrder(), (std::vector<std::string>{"c", "a", "d", "e", "b"}));
            c().moveFx(R::bus("b1"), "b", 0);
            settle();
            continue;
        }
        EXPECT_EQ(engineOrder(), cs.order);
    }
}

TEST_F(ChainStripTest, TheAddMenuAddsToTheFocusOfTheMoment) {
    fiveOnBus();
    // The focus moves to master after the strip has already shown the bus, so the new effect must
    // land on master.
    c().setFocus(R::master());
    // The argument is an index into kindLabels(), where 8 is the last entry, "Limiter".
    strip->addEffect(8);
    settle();
    // Copies the chain out, since the graph returned by engineGraph() is gone at the end of this
    // statement.
    const auto chain = engineGraph()->masterFx;
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].kind, StudioFxKind::limiter);
    EXPECT_EQ(c().selectedFxID(), std::optional(chain[0].id));
    EXPECT_EQ(strip->kindLabels(), (QStringList{"EQ", "Compressor", "Gate", "Delay", "Reverb",
                                                "Saturator", "Chorus", "Utility", "Limiter"}));
}

}  // namespace
}  // namespace velkor::studio::routing_testing
