// Cost of checking one note.add command's params against its catalogue schema.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "velkor/timeline_core/catalog.hpp"
#include "velkor/timeline_core/schema.hpp"

namespace {

using Json = nlohmann::json;
namespace schema = velkor::timeline_core::schema;

// The note.add params schema exactly as the shipped catalogue gives it.
const Json& note_add_schema() {
    return velkor::timeline_core::Catalog::get().spec("note.add")->params_schema;
}

Json note_add_params(int count, bool broken) {
    Json notes = Json::array();
    for (int i = 0; i < count; ++i) {
        notes.push_back({{"noteId", "n" + std::to_string(i)},
                         {"startTicks", static_cast<std::uint64_t>(i) * 240},
                         {"lengthTicks", 240},
                         {"pitch", broken ? 128 : 36 + i % 60},
                         {"velocity", 100}});
    }
    return {{"clipId", "clip-1"}, {"notes", std::move(notes)}};
}

void BM_NoteAdd10kValid(benchmark::State& state) {
    const Json& s = note_add_schema();
    const Json params = note_add_params(10000, false);
    for (auto _ : state) {
        auto errors = schema::validate(s, params);
        if (!errors.empty()) state.SkipWithError("unexpected violation");
        benchmark::DoNotOptimize(errors);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_NoteAdd10kValid)->Unit(benchmark::kMicrosecond);

// Every note out of range: the cost when each of the 10,000 checks builds a message.
void BM_NoteAdd10kEveryNoteFails(benchmark::State& state) {
    const Json& s = note_add_schema();
    const Json params = note_add_params(10000, true);
    for (auto _ : state) {
        auto errors = schema::validate(s, params);
        if (errors.size() != 10000) state.SkipWithError("expected one violation per note");
        benchmark::DoNotOptimize(errors);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_NoteAdd10kEveryNoteFails)->Unit(benchmark::kMicrosecond);

// The session's path: look-up by name, the same walk, and the joined message on failure.
void BM_NoteAdd10kValidateParams(benchmark::State& state) {
    const auto& catalog = velkor::timeline_core::Catalog::get();
    const Json params = note_add_params(10000, false);
    for (auto _ : state) {
        auto r = catalog.validate_params("note.add", params);
        if (!r) state.SkipWithError("unexpected violation");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_NoteAdd10kValidateParams)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
