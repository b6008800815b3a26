// The routing pane's presenters over the routing controller on the real
// engine: host rows, the focus header, fader, sends, the connect menu and the
// effect editor; every edit reaches the engine and shows after a reload.
#include <QSignalSpy>

#include "routing_fixture.hpp"
#include "routing_pane_presenter.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::routing_testing {
namespace {

namespace R = StudioNodeRefs;
using namespace route_cmd;
using theme::studio_token;

// Tests here change the graph in two ways: through the pane's own actions, followed by settle, or
// through directRoute, followed by reloadNow. They then compare what the pane shows in its
// properties and list models with the controller's state and, for edits, with engineGraph, so a
// change that only reached the view would be noticed.
class RoutingPaneTest : public RoutingFixture {
  protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would use a controller that may not have been made.
        if (HasFatalFailure()) return;
        pane = std::make_unique<StudioRoutingPanePresenter>();
        pane->setController(controller.get());
    }
    void TearDown() override {
        // The presenter was handed a raw controller pointer, so it goes before the base fixture
        // takes down what that pointer refers to.
        pane.reset();
        RoutingFixture::TearDown();
    }
    QStringList hostNames() const {
        QStringList names;
        for (int i = 0; i < pane->hosts()->count(); ++i)
            names << pane->hosts()->value(i, "name").toString();
        return names;
    }
    // Rows are looked up by the host's text ref, "master", "bus.<id>" or "track.<id>", so a check
    // does not depend on the row order.
    QVariant host(const QString& ref, const QByteArray& role) const {
        return pane->hosts()->value(pane->hosts()->indexOf(ref), role);
    }
    std::vector<std::string> nodeNames() const {
        std::vector<std::string> names;
        for (const auto& n : c().state().nodes)
            names.push_back(n.name);
        return names;
    }
    // Const helpers such as nodeNames need a const way to the controller. Declaring c here hides
    // the base's c, so the using line below brings that one back for tests that call setters.
    const StudioRoutingController& c() const { return *controller; }
    using RoutingFixture::c;
    std::unique_ptr<StudioRoutingPanePresenter> pane;
};

TEST_F(RoutingPaneTest, OnlyMasterInAProjectWithoutNodesOrAddressableTracks) {
    EXPECT_TRUE(pane->headerWarning());  // nothing read yet
    reloadNow();
    EXPECT_FALSE(pane->headerWarning());
    EXPECT_EQ(hostNames(), QStringList{"Master"});
    EXPECT_EQ(host("master", "tint").value<QColor>(), studio_token("purple"));
    EXPECT_EQ(host("master", "fxCount").toInt(), 0);
    EXPECT_FALSE(host("master", "meterShown").toBool());
    EXPECT_EQ(host("master", "accessibleLabel").toString(), "Master chain, 0 effects");
    EXPECT_TRUE(host("master", "focused").toBool());
    EXPECT_EQ(pane->focusName(), "Master");
    EXPECT_EQ(pane->focusSummary(), "The mix bus. Everything ends up here.");
    EXPECT_TRUE(pane->focusIsMaster());
    EXPECT_FALSE(pane->focusIsBus());  // no REMOVE, no fader row
    EXPECT_EQ(pane->outputsEmptyText(), "Master is the end of the chain.");
    EXPECT_TRUE(pane->emptyChain());
    // The select prompt belongs to a chain that has effects but none selected; an empty chain gets
    // the pick-one prompt instead.
    EXPECT_FALSE(pane->selectPrompt());
    EXPECT_EQ(pane->emptyPrompt(), "No effects on Master yet. Pick one:");
    EXPECT_EQ(pane->catalogText(),
              "EQ \u00b7 Compressor \u00b7 Gate \u00b7 Delay \u00b7 Reverb "
              "\u00b7 Saturator \u00b7 Chorus \u00b7 Utility \u00b7 Limiter");
    EXPECT_FALSE(pane->tracksNote());  // no tracks at all
    EXPECT_FALSE(pane->editor()->shown());
}

TEST_F(RoutingPaneTest, AddButtonsProposeNamesByCountOfTheirKind) {
    reloadNow();
    // Settling after each add lets the next proposal count the node just made.
    pane->addNode("bus");
    settle();
    pane->addNode("bus");
    settle();
    pane->addNode("group");
    settle();
    EXPECT_EQ(nodeNames(), (std::vector<std::string>{"Bus 1", "Bus 2", "Group 1"}));
    // Master comes first, then the nodes in graph order.
    EXPECT_EQ(hostNames(), (QStringList{"Master", "Bus 1", "Bus 2", "Group 1"}));
    // Removing Bus 1 makes the next proposal Bus 2 again.
    pane->clickHost(QString::fromStdString(R::text(R::bus(c().state().nodes[0].id))));
    EXPECT_TRUE(pane->focusIsBus());
    EXPECT_EQ(pane->removeAccessibleLabel(), "Remove Bus 1");
    pane->removeFocused();
    settle();
    pane->addNode("bus");
    settle();
    // The number is the count of that kind plus one: one bus is left, so the new one is also "Bus
    // 2". Names may repeat because a node is known by its id, and the new node goes to the end.
    EXPECT_EQ(nodeNames(), (std::vector<std::string>{"Bus 2", "Group 1", "Bus 2"}));
    EXPECT_EQ(engineGraph()->nodes.size(), 3u);
}

TEST_F(RoutingPaneTest, HostRowsCountEffectsAndAClickSelectsTheFirst) {
    addTrack("t1", "Vox");
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    for (int i = 0; i < 12; ++i)
        directRoute(FxAdd{R::bus("b1"), "fx" + std::to_string(i), StudioFxKind::eq});
    reloadNow();
    EXPECT_EQ(host("bus.b1", "fxCount").toInt(), 12);
    EXPECT_EQ(host("bus.b1", "tint").value<QColor>(), studio_token("cyan"));
    EXPECT_EQ(host("track.t1", "tint").value<QColor>(), studio_token("stemVocals"));
    EXPECT_EQ(host("bus.b1", "accessibleLabel").toString(), "Bus 1 chain, 12 effects");
    pane->clickHost("bus.b1");
    EXPECT_EQ(c().focus(), R::bus("b1"));
    EXPECT_EQ(c().selectedFxID(), std::optional<std::string>("fx0"));
    EXPECT_TRUE(host("bus.b1", "focused").toBool());
    EXPECT_FALSE(host("master", "focused").toBool());
    EXPECT_TRUE(pane->editor()->shown());
    pane->clickHost("track.t1");
    // Clicking a host with an empty chain clears the selection, so the bus's fx0 does not stay
    // selected behind the track.
    EXPECT_EQ(c().selectedFxID(), std::nullopt);
    EXPECT_EQ(pane->emptyPrompt(), "No effects on Vox yet. Pick one:");
    EXPECT_EQ(pane->outputsEmptyText(),
              "No explicit connections, so this feeds master directly at unity.");
    EXPECT_FALSE(pane->focusIsBus());
    // A selection outside the focused chain counts as none.
    c().setSelectedFxID("fx3");
    EXPECT_FALSE(pane->editor()->shown());
    c().setFocus(R::bus("b1"));
    // The selected effect is in the focused chain again, so the editor returns without a click or
    // a reload.
    EXPECT_TRUE(pane->editor()->shown());
    c().setSelectedFxID(std::nullopt);
    EXPECT_TRUE(pane->selectPrompt());
}

TEST_F(RoutingPaneTest, TheConnectMenuOffersEveryOtherHostThenMasterAgain) {
    addTrack("t1", "Vox");
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    directRoute(NodeAdd{"b2", StudioRouteNodeKind::bus, "Bus 2"});
    // This edge already runs from Bus 2 to Bus 1, so the opposite connection would close a loop
    // and the menu has a refused entry to show.
    directRoute(Connect{"e1", R::bus("b2"), R::bus("b1"), 1, StudioTap::post});
    reloadNow();
    pane->clickHost("bus.b1");
    EXPECT_EQ(pane->connectAccessibleLabel(), "Connect Bus 1 to");
    const auto menu = pane->connectMenu();
    const auto items = menu["items"].toList();
    // There are four hosts, Master, two buses and a track, and the focused bus is left out of its
    // own menu. The closing Master entry is not in this list; masterEnabled carries its state.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].toMap()["text"].toString(), "Master");
    EXPECT_TRUE(items[0].toMap()["enabled"].toBool());
    // The reason is taken from the controller, so the test checks that the menu passes it on and
    // not how it is worded.
    const auto loop = c().connectionRefusal(R::bus("b1"), R::bus("b2"));
    ASSERT_TRUE(loop);
    EXPECT_EQ(items[1].toMap()["text"].toString(), QString::fromStdString("Bus 2 \u2014 " + *loop));
    EXPECT_FALSE(items[1].toMap()["enabled"].toBool());
    EXPECT_EQ(items[2].toMap()["text"].toString(), "Vox");
    EXPECT_TRUE(menu["masterEnabled"].toBool());
    // Choosing a target connects it at unity, post.
    pane->connectTo("track.t1");
    settle();
    // Only edges leaving the focused host are sends: e1 comes into Bus 1, so the list has one row
    // while the engine graph below has two edges.
    ASSERT_EQ(pane->sends()->count(), 1);
    EXPECT_EQ(pane->sends()->value(0, "target").toString(), "Vox");
    EXPECT_EQ(pane->sends()->value(0, "levelText").toString(), "0.0 dB");
    EXPECT_EQ(pane->sends()->value(0, "tapText").toString(), "POST");
    EXPECT_EQ(pane->sends()->value(0, "disconnectLabel").toString(), "Disconnect from Vox");
    const auto g = engineGraph();
    ASSERT_EQ(g->edges.size(), 2u);
    EXPECT_EQ(g->edges[1].to, R::track("t1"));
}

TEST_F(RoutingPaneTest, TheBusFaderAndSendsReachTheEngine) {
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    directRoute(NodeAdd{"b2", StudioRouteNodeKind::bus, "Bus 2"});
    directRoute(Connect{"e1", R::bus("b1"), R::bus("b2"), 0.5, StudioTap::pre});
    reloadNow();
    pane->clickHost("bus.b1");
    EXPECT_EQ(pane->faderAccessibleLabel(), "Bus 1 fader, +0.0 decibels");
    // The engine keeps a send's level as a linear factor and the pane shows decibels: 20 *
    // log10(0.5) is about -6.02, shown as -6.0.
    EXPECT_EQ(pane->sends()->value(0, "levelText").toString(), "-6.0 dB");
    EXPECT_EQ(pane->sends()->value(0, "tapText").toString(), "PRE");
    // The catalogue's row for the tap, with the send's live state after it.
    EXPECT_EQ(pane->sends()->value(0, "tapTerse").toString(), "Where the send is taken from");
    const QString tapTeaching = pane->sends()->value(0, "tapTeaching").toString();
    EXPECT_TRUE(tapTeaching.startsWith("POST takes the copy AFTER this channel's fader"))
        << tapTeaching.toStdString();
    EXPECT_TRUE(tapTeaching.contains("\n\nRight now: Pre-fader")) << tapTeaching.toStdString();
    // A pre-fader send does not replace the direct way to master, so the summary names both.
    EXPECT_EQ(pane->focusSummary(), "Straight to master, plus 1 pre-fader send.");

    pane->commitFaderGain(-6.5);
    settle();
    // The fader's gain stays in decibels all the way to the engine, so it can be compared without
    // the tolerance the converted send level needs.
    EXPECT_DOUBLE_EQ(engineGraph()->node("b1")->gainDB, -6.5);
    EXPECT_DOUBLE_EQ(pane->faderGain(), -6.5);
    EXPECT_EQ(pane->faderAccessibleLabel(), "Bus 1 fader, -6.5 decibels");

    pane->commitSendLevel("e1", 12);
    settle();
    // 12 dB becomes 10^(12/20), about 3.981, so a send can go above unity.
    EXPECT_NEAR(engineGraph()->edges[0].level, 3.981, 0.001);
    // PRE sends post and POST sends pre; the level stays.
    pane->toggleTap("e1");
    settle();
    EXPECT_EQ(engineGraph()->edges[0].tap, StudioTap::post);
    EXPECT_NEAR(engineGraph()->edges[0].level, 3.981, 0.001);
    EXPECT_EQ(pane->sends()->value(0, "tapText").toString(), "POST");
    pane->toggleTap("e1");
    settle();
    EXPECT_EQ(engineGraph()->edges[0].tap, StudioTap::pre);
    pane->commitSendLevel("e1", -60);
    settle();
    // -60 is the knob's bottom and means silence: the plain conversion would give 0.001, but the
    // level must be exactly 0, which then reads "-inf".
    EXPECT_DOUBLE_EQ(engineGraph()->edges[0].level, 0);
    EXPECT_EQ(pane->sends()->value(0, "levelText").toString(), "-inf");
    pane->commitSendLevel("e1", 0);  // the knob's reset
    settle();
    EXPECT_DOUBLE_EQ(engineGraph()->edges[0].level, 1);
    pane->disconnectEdge("e1");
    settle();
    EXPECT_TRUE(engineGraph()->edges.empty());
    EXPECT_EQ(pane->sends()->count(), 0);
}

TEST_F(RoutingPaneTest, AFaderOfANodeNotInTheGraphReadsZero) {
    reloadNow();
    c().setFocus(R::bus("ghost"));
    // The ref's kind alone makes it a bus; the graph is not asked. With no node to give a name,
    // the label falls back to the id.
    EXPECT_TRUE(pane->focusIsBus());
    EXPECT_DOUBLE_EQ(pane->faderGain(), 0);
    EXPECT_EQ(pane->faderAccessibleLabel(), "ghost fader, +0.0 decibels");
}

TEST_F(RoutingPaneTest, ARefusalShowsInTheHeaderAndAnUnreadGraphWarns) {
    reloadNow();
    c().connect(R::master(), R::bus("x"));
    // The refusal is there at once, with no settle or reload in between.
    EXPECT_EQ(pane->refusal(), "Master is the mix bus. Nothing routes out of it.");
    answer_snapshots_without_project(true);
    reloadNow();
    EXPECT_TRUE(pane->headerWarning());
    // The switch is a free function, not part of the fixture, so its setting could outlast this
    // test. The check above is an EXPECT so that this line still runs when it fails.
    answer_snapshots_without_project(false);
}

TEST_F(RoutingPaneTest, AReloadOfAnUnchangedGraphChangesNoRow) {
    addTrack("t1", "Vox");
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    directRoute(FxAdd{R::bus("b1"), "cmp", StudioFxKind::compressor});
    directRoute(Connect{"e1", R::bus("b1"), R::track("t1"), 1, StudioTap::post});
    reloadNow();
    // The click also selects cmp, so the editor is showing an effect while its signals are
    // watched.
    pane->clickHost("bus.b1");
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Each model adds four spies in a fixed order, so the host rows own indexes 0 to 3: data
    // changed, inserted, removed, reset. The checks by index below rely on this order.
    for (auto* m : {pane->hosts(), pane->sends(), pane->editor()->params()}) {
        spies.push_back(std::make_unique<QSignalSpy>(m, &QAbstractItemModel::dataChanged));
        spies.push_back(std::make_unique<QSignalSpy>(m, &QAbstractItemModel::rowsInserted));
        spies.push_back(std::make_unique<QSignalSpy>(m, &QAbstractItemModel::rowsRemoved));
        spies.push_back(std::make_unique<QSignalSpy>(m, &QAbstractItemModel::modelReset));
    }
    QSignalSpy paneChanged(pane.get(), &StudioRoutingPanePresenter::changed);
    QSignalSpy editorChanged(pane->editor(), &StudioFxEditorPresenter::changed);
    reloadNow();
    reloadNow();
    for (const auto& s : spies)
        EXPECT_EQ(s->count(), 0);
    EXPECT_EQ(paneChanged.count(), 0);
    EXPECT_EQ(editorChanged.count(), 0);
    // One change touches one row.
    directRoute(NodeSet{"b1", -3});
    reloadNow();
    EXPECT_EQ(spies[0]->count(), 0);  // host rows: the gain is not shown there
    directRoute(FxAdd{R::track("t1"), "eq", StudioFxKind::eq});
    reloadNow();
    // The spies count from their creation and this one was still at 0, so the single signal comes
    // from the new effect, which raises the track's fxCount from 0 to 1.
    ASSERT_EQ(spies[0]->count(), 1);
    // The first argument of dataChanged is the top left index, which names the row that changed.
    EXPECT_EQ(spies[0]->at(0).at(0).value<QModelIndex>().row(), pane->hosts()->indexOf("track.t1"));
    EXPECT_EQ(spies[1]->count(), 0);
    EXPECT_EQ(spies[3]->count(), 0);
}

TEST_F(RoutingPaneTest, RowsComeAndGoWithoutAReset) {
    // Master's row must exist before the spies do, or its insertion would be counted too.
    reloadNow();
    QSignalSpy inserted(pane->hosts(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(pane->hosts(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(pane->hosts(), &QAbstractItemModel::modelReset);
    directRoute(NodeAdd{"b1", StudioRouteNodeKind::bus, "Bus 1"});
    directRoute(NodeAdd{"b2", StudioRouteNodeKind::bus, "Bus 2"});
    reloadNow();
    directRoute(NodeRemove{"b1"});
    reloadNow();
    EXPECT_EQ(hostNames(), (QStringList{"Master", "Bus 2"}));
    // Both buses arrive in one reload, yet each row is announced by its own signal.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
}

}  // namespace
}  // namespace velkor::studio::routing_testing
