// The dock's costs against a 60 Hz frame (16.7 ms): on a 2,000-entry
// transcript, a text delta growing the last bubble and a new tool row, each
// through the dock model, the controller's sync and the list models (the
// model update; the list's relayout is of the rows in view only); and the
// parse and sort of a 1,000-model page. Prints each figure beside the budget.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/studio/copilot/dock_items.hpp"

using namespace velkor;
using namespace velkor::studio_copilot;
using nlohmann::json;

namespace {

constexpr double kFrameMs = 16.7;

// A back end whose one turn's poll document the benchmark writes.
class PageBackend final : public studio_assistant::StudioCopilotBackend {
  public:
    std::string document;
    bool isAvailable() const override { return true; }
    studio_assistant::CopilotResult<uint64_t> send(
        const studio_assistant::StudioCopilotSendRequest&) override {
        return 1;
    }
    studio_assistant::CopilotResult<std::string> poll(uint64_t) override { return document; }
    studio_assistant::CopilotResult<void> cancel(uint64_t) override { return {}; }
    studio_assistant::CopilotResult<void> clearHistory() override { return {}; }
    studio_assistant::CopilotResult<bool> undo() override { return false; }
};

struct Rig {
    foundation::VirtualScheduler clock;
    chat::AgentStore store{foundation::app_defaults()};
    PageBackend* backend = nullptr;
    StudioCopilotDockController controller;
    json events = json::array();
    int seq = 0;

    Rig() {
        auto b = std::make_unique<PageBackend>();
        backend = b.get();
        StudioCopilotDockSeams seams;
        seams.model.scheduler = &clock;
        seams.model.arguments = QStringList{};
        controller.adopt(std::make_unique<StudioCopilotDockPresenter>(
            std::move(b), nullptr, store, [] { return 5; }, seams));
        auto& m = controller.presenter()->copilot();
        m.setDraft("go");
        m.send();
        // 2,000 entries: tool rows and replies in turn.
        for (int i = 0; i < 1000; ++i) {
            events.push_back({{"seq", seq++},
                              {"type", "tool_call_started"},
                              {"call_id", "c" + std::to_string(i)},
                              {"tool", "studio_x"},
                              {"tier", "perform"},
                              {"args_summary", R"({"a":1})"}});
            events.push_back({{"seq", seq++}, {"type", "text_delta"}, {"text", "reply "}});
        }
        poll();
    }
    void poll() {
        backend->document = json{{"turn_id", 1}, {"state", "running"}, {"events", events}}.dump();
        controller.presenter()->copilot().pollOnce(1);
    }
};

void report(benchmark::State& state, const char* what) {
    state.counters["budget_ms"] = kFrameMs;
    (void)what;
}

void BM_TextDeltaToTheLastBubble(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        rig.events = json::array({{{"seq", rig.seq++}, {"type", "text_delta"}, {"text", "x"}}});
        rig.poll();
    }
    report(state, "delta");
}
BENCHMARK(BM_TextDeltaToTheLastBubble)->Unit(benchmark::kMillisecond);

void BM_NewToolRow(benchmark::State& state) {
    Rig rig;
    int n = 0;
    for (auto _ : state) {
        rig.events = json::array({{{"seq", rig.seq++},
                                   {"type", "tool_call_started"},
                                   {"call_id", "n" + std::to_string(n++)},
                                   {"tool", "studio_y"},
                                   {"tier", "read"},
                                   {"args_summary", "{}"}}});
        rig.poll();
    }
    report(state, "row");
}
BENCHMARK(BM_NewToolRow)->Unit(benchmark::kMillisecond);

void BM_ParseAndSortAThousandModelPage(benchmark::State& state) {
    json rows = json::array();
    for (int i = 0; i < 1000; ++i)
        rows.push_back(
            {{"id", "vendor" + std::to_string(i % 17) + "/model-" + std::to_string(i)},
             {"name", "Model " + std::to_string((i * 7919) % 1000)},
             {"pricing", {{"prompt", i % 5 == 0 ? "0" : "0.5"}, {"completion", "1.25"}}}});
    const QByteArray body = QByteArray::fromStdString(json{{"data", rows}}.dump());
    for (auto _ : state)
        benchmark::DoNotOptimize(VantorelModelCatalog::page(body));
    report(state, "page");
}
BENCHMARK(BM_ParseAndSortAThousandModelPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
