// The earnings dashboard over the real bridge and a back-end double that
// answers at once: one refresh (three summaries, their requests out together)
// and a 1,000-sale list fetched and decoded. The CPU time is the GUI thread's,
// so the application's part of the calls, without the double's or the wait.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "publisher_bench_rig.hpp"
#include "velkor/publisher/publisher_store.hpp"

using namespace velkor::publisher;

namespace {

constexpr int kSales = 1000;

bool spin(const std::function<bool()>& done) {
    return publisher_bench_rig::spin(done, 60000);
}

std::string saleList() {
    std::ostringstream out;
    out << R"({"data":[)";
    for (int i = 0; i < kSales; ++i)
        out << (i ? "," : "") << R"({"id":"sale-)" << i
            << R"(","date":"2026-11-02T10:15:00Z","track_title":"Night Drive )" << i
            << R"(","amount":)" << (1.25 + i % 7) << R"(,"buyer":"listener )" << i % 31 << "\"}";
    out << "]}";
    return out.str();
}

struct DashboardBench : publisher_bench_rig::BridgeRig {
    // `sales`: what every "fetch_creator_sales" gets.
    explicit DashboardBench(const std::string& sales)
        : BridgeRig(
              "on fetch_creator_sales result " + sales + "\n" +
              R"(on fetch_creator_earnings result {"totalEarned":900,"thisMonth":80,"lastMonth":70,"balance":120,"pendingPayouts":40,"chartData":[{"month":"2026-10","amount":70},{"month":"2026-11","amount":80}]})"
              "\n"
              R"(on fetch_creator_catalog result {"trackCount":42,"albumCount":5,"profileCount":2,"fingerprintStatus":"ok","provenanceStatus":"ok"})"
              "\n") {
        openSignedInStore();
    }
};

void BM_DashboardRefresh(benchmark::State& state) {
    DashboardBench rig(
        R"({"totalRevenue":1250.5,"totalSales":420,"topTracks":[{"id":"t1","title":"Night Drive","sales":120,"revenue":300}]})");
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    for (auto _ : state) {
        QFuture<void> run = rig.store->fetchDashboardData(rig.vm.get());
        if (!spin([&] { return run.isFinished(); })) state.SkipWithError("the refresh did not end");
    }
    if (!rig.store->salesSummary() || !rig.store->earningsSummary() || !rig.store->catalogSummary())
        state.SkipWithError("the figures did not land");
}
BENCHMARK(BM_DashboardRefresh)->Unit(benchmark::kMillisecond);

void BM_SalesListOfAThousand(benchmark::State& state) {
    DashboardBench rig(saleList());
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    for (auto _ : state) {
        QFuture<void> run = rig.store->fetchSalesHistory(rig.vm.get(), "month");
        if (!spin([&] { return run.isFinished(); })) state.SkipWithError("the fetch did not end");
    }
    if (rig.store->salesTransactions().size() != std::size_t(kSales))
        state.SkipWithError("the list did not land whole");
    // Seconds of the GUI thread per sale (shown with an SI prefix: "u" is µs).
    state.counters["per_record"] = benchmark::Counter(
        kSales, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SalesListOfAThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
