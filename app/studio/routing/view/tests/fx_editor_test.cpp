// The effect editor's presenter on the real engine: header, notes, knobs and
// switches, the key menu, and actions that run against the focus of the moment.
#include <QSignalSpy>

#include "routing_fixture.hpp"
#include "routing_pane_presenter.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::routing_testing {
namespace {

namespace R = StudioNodeRefs;
using namespace route_cmd;

// Each test gets a pane on the fixture's controller and works with the editor that the pane hands
// out.
class FxEditorTest : public RoutingFixture {
  protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        // A failed base SetUp does not stop this one, so the pane is not built on a fixture that
        // is not ready.
        if (HasFatalFailure()) return;
        pane = std::make_unique<StudioRoutingPanePresenter>();
        pane->setController(controller.get());
    }
    void TearDown() override {
        // The pane holds the controller's raw pointer, so it goes before the base teardown. A
        // reference taken from ed() must not be used after this.
        pane.reset();
        RoutingFixture::TearDown();
    }
    StudioFxEditorPresenter& ed() { return *pane->editor(); }
    // Focus a host and select one of its effects.
    void pick(const StudioNodeRef& host, const std::string& fx) {
        c().setFocus(host);
        c().setSelectedFxID(fx);
    }
    // Finds the row by its key, so the tests do not depend on the order of the parameters.
    QVariant param(const QString& key, const QByteArray& role) {
        return ed().params()->value(ed().params()->indexOf(key), role);
    }
    // Fetches a fresh graph and returns a pointer into it, or null if there is no graph or no such
    // effect. The graph is kept in a member to keep the pointer valid, but the next call replaces
    // it, so an earlier result must not be used after that.
    const StudioFx* engineFx(const StudioNodeRef& host, const std::string& id) {
        graph = engineGraph();
        return graph ? graph->fx(host, id) : nullptr;
    }
    std::optional<StudioRoutingState> graph;
    std::unique_ptr<StudioRoutingPanePresenter> pane;
};

TEST_F(FxEditorTest, ACompressorShowsItsHeaderKeyAndDefaults) {
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    directRoute(FxAdd{R::bus("b1"), "cmp", StudioFxKind::compressor});
    reloadNow();
    pick(R::bus("b1"), "cmp");
    ASSERT_TRUE(ed().shown());
    EXPECT_EQ(ed().title(), "COMPRESSOR");
    EXPECT_EQ(ed().bypassText(), "ACTIVE");
    EXPECT_EQ(ed().bypassHelpID(), "routing.fxBypass.active");
    EXPECT_EQ(ed().bypassAccessibleLabel(), "Bypass Compressor");
    EXPECT_TRUE(ed().keyShown());
    EXPECT_EQ(ed().keyText(), "KEY: INTERNAL");
    EXPECT_EQ(ed().deleteAccessibleLabel(), "Delete Compressor");
    EXPECT_TRUE(ed().latencyNote().isEmpty());
    EXPECT_EQ(ed().automationAccessibleLabel(), "Automation on Compressor parameters");
    // Fatal on a wrong count, because the loop below reads rows by index.
    ASSERT_EQ(ed().params()->count(), 8);
    for (int i = 0; i < 8; ++i) {
        // The effect was added without parameters, so no row counts as stored and the values shown
        // are the defaults, such as −12 for the threshold.
        EXPECT_FALSE(ed().params()->value(i, "stored").toBool());
        EXPECT_EQ(ed().params()->value(i, "accent").value<QColor>(),
                  theme::studio_token("faderCap"));
    }
    EXPECT_DOUBLE_EQ(param("threshold", "value").toDouble(), -12);
    EXPECT_EQ(param("detector", "isSwitch").toBool(), true);
    EXPECT_EQ(param("detector", "valueText").toString(), "PEAK");
    EXPECT_EQ(param("threshold", "helpID").toString(), "fx.param.threshold");
    EXPECT_EQ(param("threshold", "unit").toString(), "decibels");
    EXPECT_EQ(param("ratio", "unit").toString(), "ratio");
    EXPECT_EQ(param("attack", "unit").toString(), "milliseconds");
    EXPECT_EQ(param("mix", "unit").toString(), "plain");
    EXPECT_EQ(ed().formatParam("ratio", 4), "4.0 :1");
    EXPECT_EQ(param("ratio", "clearLabel").toString(), "Clear RATIO, returning it to the default");

    // A set value turns its knob cyan and gives it "clear"; clear drops it again.
    ed().commitParam("threshold", -20);
    settle();
    // The engine is checked first and the editor's row after it, so a value that changed just on
    // screen would not pass.
    EXPECT_DOUBLE_EQ(engineFx(R::bus("b1"), "cmp")->params.at("threshold"), -20);
    EXPECT_TRUE(param("threshold", "stored").toBool());
    EXPECT_EQ(param("threshold", "accent").value<QColor>(), theme::studio_token("cyan"));
    EXPECT_DOUBLE_EQ(param("threshold", "value").toDouble(), -20);
    ed().clearParam("threshold");
    settle();
    // Clearing takes the entry out of the engine's parameters. Writing the default value instead
    // would leave the row marked as stored.
    EXPECT_FALSE(engineFx(R::bus("b1"), "cmp")->params.contains("threshold"));
    EXPECT_FALSE(param("threshold", "stored").toBool());
}

TEST_F(FxEditorTest, NotesByKind) {
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    // One effect of each kind on a single bus, with the kind's number in its id, so the loop below
    // can select them one by one.
    for (auto k : StudioFxKinds::allCases())
        directRoute(FxAdd{R::bus("b1"), "k" + std::to_string(static_cast<int>(k)), k});
    reloadNow();
    c().setFocus(R::bus("b1"));
    for (auto k : StudioFxKinds::allCases()) {
        c().setSelectedFxID("k" + std::to_string(static_cast<int>(k)));
        ASSERT_TRUE(ed().shown());
        // Five kinds carry a note on automation; the others must show an empty one, not a general
        // text.
        const bool noted = k == StudioFxKind::eq || k == StudioFxKind::delay ||
                           k == StudioFxKind::compressor || k == StudioFxKind::gate ||
                           k == StudioFxKind::limiter;
        EXPECT_EQ(!ed().automationNote().isEmpty(), noted) << StudioFxKinds::label(k);
        EXPECT_EQ(ed().keyShown(), k == StudioFxKind::compressor || k == StudioFxKind::gate);
        if (k == StudioFxKind::limiter)
            EXPECT_EQ(ed().latencyNote(),
                      "Adds 96 frames of latency (about 2.0 ms). Parallel "
                      "paths are delay-compensated by the engine.");
        else
            EXPECT_TRUE(ed().latencyNote().isEmpty()) << StudioFxKinds::label(k);
        if (k == StudioFxKind::eq) {
            ASSERT_EQ(ed().params()->count(), 12);
            const QString ids[] = {"fx.param.bandFreq", "fx.param.bandGain", "fx.param.bandQ"};
            for (int i = 0; i < 12; ++i) {
                // Twelve rows are four bands of three. Row 7, for example, is band 7 / 3 = 2 and
                // name 7 % 3 = 1, so "band2Gain".
                EXPECT_EQ(
                    ed().params()->value(i, "key").toString(),
                    QString("band%1%2").arg(i / 3).arg(QStringList{"Freq", "Gain", "Q"}[i % 3]));
                EXPECT_EQ(ed().params()->value(i, "helpID").toString(), ids[i % 3]);
                EXPECT_FALSE(ed().params()->value(i, "isSwitch").toBool());
            }
        }
    }
}

TEST_F(FxEditorTest, BypassAndSwitchesCountOnFromOneHalf) {
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    directRoute(FxAdd{R::bus("b1"), "g", StudioFxKind::gate});
    // 0.5 is the lowest value that counts as on, and neither toggle would ever store it, so it is
    // set directly.
    directRoute(FxParamSet{R::bus("b1"), "g", "bypass", 0.5});
    directRoute(FxParamSet{R::bus("b1"), "g", "detector", 0.5});
    reloadNow();
    pick(R::bus("b1"), "g");
    EXPECT_EQ(ed().bypassText(), "BYPASSED");
    EXPECT_EQ(ed().bypassHelpID(), "routing.fxBypass.bypassed");
    EXPECT_EQ(param("detector", "valueText").toString(), "RMS");
    // Both start as on, so toggling has to write 0. The entry stays in the parameters, unlike
    // after clearParam.
    ed().toggleBypass();
    ed().toggleSwitch("detector");
    settle();
    // This pointer is good until the next engineFx() call, which is why the last check fetches the
    // effect again.
    const auto* fx = engineFx(R::bus("b1"), "g");
    ASSERT_TRUE(fx);
    EXPECT_DOUBLE_EQ(fx->params.at("bypass"), 0);
    EXPECT_DOUBLE_EQ(fx->params.at("detector"), 0);
    EXPECT_EQ(ed().bypassText(), "ACTIVE");
    ed().toggleSwitch("detector");
    settle();
    // From off, the switch writes a full 1 and does not return to the 0.5 it began with.
    EXPECT_DOUBLE_EQ(engineFx(R::bus("b1"), "g")->params.at("detector"), 1);
}

TEST_F(FxEditorTest, TheKeyMenuDisablesMasterTheHostAndLoops) {
    addTrack("t1", "Vox");
    addTrack("t2", "Kick");
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    // Vox feeds the bus, so keying Vox's compressor from the bus would close a loop: t1 to b1 and
    // back to t1.
    directRoute(Connect{"e1", R::track("t1"), R::bus("b1"), 1, StudioTap::post});
    directRoute(FxAdd{R::track("t1"), "cmp", StudioFxKind::compressor});
    reloadNow();
    pick(R::track("t1"), "cmp");
    // A snapshot of the menu, in the order master, bus, tracks. Sources that cannot be used stay
    // in the list, disabled, with the reason after the name.
    const auto items = ed().keyItems();
    ASSERT_EQ(items.size(), 4);  // master, bus, both tracks
    auto text = [&](int i) { return items[i].toMap()["text"].toString(); };
    auto enabled = [&](int i) { return items[i].toMap()["enabled"].toBool(); };
    EXPECT_EQ(text(0), "Master \u2014 Master is the mix bus and can never be a key source.");
    EXPECT_FALSE(enabled(0));
    // The reason is taken from the controller's own check, so the menu must show the same words as
    // a refused command would give.
    const auto loop = c().sidechainRefusal(R::bus("b1"), R::track("t1"));
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->starts_with("That key would make a loop: "));
    EXPECT_EQ(text(1), QString::fromStdString("Bus 1 \u2014 " + *loop));
    EXPECT_FALSE(enabled(1));
    // The host itself is the third entry and cannot be its own key.
    EXPECT_TRUE(text(2).startsWith("Vox \u2014 "));
    EXPECT_FALSE(enabled(2));
    EXPECT_EQ(text(3), "Kick");
    EXPECT_TRUE(enabled(3));

    // Internal on an effect without a key sends nothing and refuses nothing.
    clear_routing_crossed();
    ed().clearKey();
    settle();
    // rfind with position 0 can match at the start alone, so this tests for the prefix. Other
    // entries in the log are allowed.
    for (const auto& crossed : routing_crossed())
        EXPECT_NE(crossed.rfind("command:", 0), 0u) << crossed;
    EXPECT_EQ(c().lastRefusal(), std::nullopt);

    // The item's "source" text is handed back unchanged, the way a click on the menu entry would
    // do it.
    ed().chooseKey(items[3].toMap()["source"].toString());
    settle();
    EXPECT_EQ(engineFx(R::track("t1"), "cmp")->sidechain, std::optional(R::track("t2")));
    EXPECT_EQ(ed().keyText(), "KEY: Kick");
    ed().clearKey();
    settle();
    EXPECT_EQ(engineFx(R::track("t1"), "cmp")->sidechain, std::nullopt);
    EXPECT_EQ(ed().keyText(), "KEY: INTERNAL");
}

TEST_F(FxEditorTest, ActionsUseTheFocusWhenTheyRun) {
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    directRoute(FxAdd{R::bus("b1"), "cmp", StudioFxKind::compressor});
    reloadNow();
    pick(R::bus("b1"), "cmp");
    ASSERT_TRUE(ed().shown());
    // The effect stays selected while the focus moves to a host that lacks it, so the four actions
    // below have nothing to act on.
    c().setFocus(R::master());  // master has no "cmp"
    // Cleared after the focus change, so whatever is found later was sent by the actions
    // themselves.
    clear_routing_crossed();
    ed().commitParam("threshold", -30);
    ed().clearParam("threshold");
    ed().toggleBypass();
    ed().toggleSwitch("detector");
    settle();
    for (const auto& crossed : routing_crossed())
        EXPECT_NE(crossed.rfind("command:", 0), 0u) << crossed;
    // The engine's own copy is checked as well: the effect on the bus must not have received the
    // values meant for another focus.
    EXPECT_TRUE(engineFx(R::bus("b1"), "cmp")->params.empty());
    // Back on the bus the same actions go out, and delete clears the selection.
    c().setFocus(R::bus("b1"));
    // No new pick is needed: the selection was kept while master had the focus, and the delete
    // uses it.
    ed().deleteFx();
    settle();
    EXPECT_EQ(engineFx(R::bus("b1"), "cmp"), nullptr);
    EXPECT_EQ(c().selectedFxID(), std::nullopt);
    EXPECT_FALSE(ed().shown());
}

}  // namespace
}  // namespace velkor::studio::routing_testing
