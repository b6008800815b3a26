// Bus meters while a sine plays through a send, under a JACK server
// (tests/run_live.sh starts one); skipped when none was started for this run.
#include <QElapsedTimer>

#include <cstdlib>

#include "routing_fixture.hpp"

namespace velkor::studio::routing_testing {
namespace {

namespace R = StudioNodeRefs;
using namespace route_cmd;

class LiveRoutingMeters : public RoutingFixture {};

TEST_F(LiveRoutingMeters, ABusFedBySineShowsItsLevelUnderItsBusReference) {
    if (std::getenv("VELKOR_LIVE_JACK") == nullptr) GTEST_SKIP() << "no JACK server for this run";
    const std::string wav = (dir.path() / "sine.wav").string();
    const std::string sox =
        "sox -n -r 48000 -c 1 -b 16 '" + wav + "' synth 30 sine 440 vol 0.5 2>/dev/null";
    ASSERT_EQ(std::system(sox.c_str()), 0) << "sox could not make " << wav;
    addTrack("t1", "Sine");
    auto imported = direct(cmd::Catalog{
        "import.audio",
        {{"sourcePath", wav}, {"targetTrackId", "t1"}, {"startTicks", 0}, {"clipId", "c1"}}});
    ASSERT_TRUE(imported.ok) << imported.message.value_or("");
    directRoute(NodeAdd{"verb", StudioRouteNodeKind::bus, "Verb"});
    directRoute(Connect{"e", R::track("t1"), R::bus("verb"), 1, StudioTap::post});
    ASSERT_TRUE(direct(cmd::TransportPlay{}).ok);

    // Bounded by time: the audio thread meters at its own pace.
    QElapsedTimer bound;
    bound.start();
    bool loud = false;
    while (!loud && bound.elapsed() < 120000) {
        reloadNow();
        auto it = c().nodeMeters().find(R::bus("verb"));
        loud = it != c().nodeMeters().end() && it->second.peakDB > -60;
    }
    direct(cmd::TransportStop{});
    ASSERT_TRUE(loud) << "the bus never metered the sine";
    EXPECT_GT(c().nodeMeters().at(R::bus("verb")).rmsDB, -60);
    for (const auto& [ref, meter] : c().nodeMeters())
        EXPECT_TRUE(std::holds_alternative<StudioNodeRefBus>(ref)) << R::text(ref);
    EXPECT_FALSE(c().nodeMeters().contains(R::track("t1")));
    EXPECT_FALSE(c().nodeMeters().contains(R::master()));
}

}  // namespace
}  // namespace velkor::studio::routing_testing
