/*
 * Checks how per-edge delays are worked out so that parallel paths reach a node at the same time.
 * Nodes are visited in the given order; a node's arrival is the latest arrival among its inputs
 * plus its own latency, and each audio edge is delayed by the gap between its source and the
 * latest input. Sidechain links take part in the arrival times but get no delay entry. The tests
 * also fix the two refusals, for a node's own latency and for an edge's delay, down to the exact
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velkor/render/delay_comp.hpp"

namespace pdc = velkor::render::pdc;

namespace {
// Turns a node index into the name used in error texts, so node 0 appears as "n0" in the expected
// messages.
std::string namer(std::size_t n) {
    return "n" + std::to_string(n);
}
}  // namespace

TEST(DelayCompensation, LimiterOnOnePathDelaysTheOther) {
    // 0 = track A (limiter), 1 = track B, 2 = master (its own 96 frames).
    const std::vector<std::size_t> order{0, 1, 2};
    const std::vector<pdc::Pair> edges{{0, 2}, {1, 2}};
    const std::vector<std::uint32_t> lat{96, 0, 96};
    // Node 2 hears its inputs at 96 and 0, so it waits until 96 and adds its own 96 to reach 192.
    // The edge from node 1 has to make up the 96 frames.
    auto r = pdc::compute(order, edges, {}, lat, 3, namer);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->arrival, (std::vector<std::uint32_t>{96, 0, 192}));
    EXPECT_EQ(r->compensation, (std::vector<std::uint32_t>{0, 96}));

    auto none = pdc::compute(order, {}, {}, lat, 3, namer);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->compensation.empty());
}

TEST(DelayCompensation, CapsOnOwnLatencyAndOnEdgeDelay) {
    struct Case {
        std::uint32_t a_latency;
        bool ok;
        std::string message;
    };
    // The cap lies between two whole multiples of 96: 42 * 96 is 4032 and passes, 43 * 96 is 4128
    // and is refused.
    const std::vector<Case> cases = {
        {42 * 96, true, ""},
        {43 * 96, false,
         "node n0 reports 4128 frames of latency, above the MAX_COMP_FRAMES cap of 4096; refusing "
         "rather than silently truncating the compensation (DESIGN-E5-routing.md §19.3)"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint32_t> lat{c.a_latency, 0, 0};
        auto r = pdc::compute(std::vector<std::size_t>{0, 1, 2},
                              std::vector<pdc::Pair>{{0, 2}, {1, 2}}, {}, lat, 3, namer);
        EXPECT_EQ(r.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.error(), c.message);
        }
    }
    // Parallel paths differing by exactly 4096 pass; by 4097 they fail. Path A
    // is two nodes, 0 (4096) -> 3 (extra), joining B (1) at the master (2).
    for (std::uint32_t extra : {0u, 1u}) {
        // Each node stays within the cap for its own latency, so only the sum along path A, 4096 +
        // extra, can trigger the edge refusal.
        const std::vector<std::uint32_t> lat{4096, 0, 0, extra};
        auto r = pdc::compute(std::vector<std::size_t>{0, 3, 1, 2},
                              std::vector<pdc::Pair>{{0, 3}, {3, 2}, {1, 2}}, {}, lat, 4, namer);
        if (extra == 0) {
            ASSERT_TRUE(r.has_value()) << r.error();
            EXPECT_EQ(r->compensation, (std::vector<std::uint32_t>{0, 0, 4096}));
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(
                r.error(),
                "edge into n2 needs 4097 frames of delay compensation, above the MAX_COMP_FRAMES "
                "cap of 4096; refusing rather than silently phasing the parallel paths "
                "(DESIGN-E5-routing.md §19.3)");
        }
    }
}

TEST(DelayCompensation, SidechainLinkWaitsWithoutCompensationAndOutOfRangeIsIgnored) {
    // Node 1 is keyed by node 0 (96 frames) and has no audio input.
    const std::vector<std::uint32_t> lat{96, 0, 0};
    // Node 9 and the edge from node 7 lie outside the 3 nodes. The ignored edge still keeps its
    // place in the result with a delay of 0, so the entries go on matching the edge list by index.
    auto r =
        pdc::compute(std::vector<std::size_t>{0, 1, 2, 9}, std::vector<pdc::Pair>{{1, 2}, {7, 2}},
                     std::vector<pdc::Pair>{{0, 1}}, lat, 3, namer);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->arrival[1], 96u);
    EXPECT_EQ(r->compensation, (std::vector<std::uint32_t>{0, 0}));
    // A node past the latency list counts as 0 and keeps its input time.
    auto short_list = pdc::compute(std::vector<std::size_t>{0, 1}, std::vector<pdc::Pair>{{0, 1}},
                                   {}, std::vector<std::uint32_t>{10}, 2, namer);
    ASSERT_TRUE(short_list.has_value());
    EXPECT_EQ(short_list->arrival[1], 10u);
}
