// Decode time of one note.add carrying 10,000 notes, from a parsed tree (the
// structured form every submitted command takes) and from its JSON text
// (parse plus decode).

#include <string>

#include <benchmark/benchmark.h>

#include "velkor/timeline_core/decode.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace {

using velkor::timeline_core::cmd_index_v;
using velkor::timeline_core::NoteAdd;
using velkor::timeline_core::ParamsForm;

// Measures how long a large note.add takes to become a typed command. note_add_text() writes the
// JSON, with notes either as objects or as positional arrays, and decode_tree() parses it once and
// then times read_params() alone on a fresh copy of the params. BM_NoteAdd10k_ParseAndDecode
// instead starts from the text on every iteration and goes through decode_envelope().
std::string note_add_text(int notes, bool positional) {
    std::string text = R"({"name":"note.add","params":{"clipId":"clip-0001","notes":[)";
    for (int i = 0; i < notes; ++i) {
        if (i) text += ',';
        const std::string id = "note-" + std::to_string(i);
        const std::string start = std::to_string(i * 240);
        // Pitches cycle through 36 to 95, which keeps them inside the MIDI range for any note
        // count.
        const std::string pitch = std::to_string(36 + i % 60);
        // The array form carries no field names, so its order matters: id, start, length, pitch,
        // velocity, matching the order of the object form below.
        if (positional) {
            text += "[\"" + id + "\"," + start + ",240," + pitch + ",100]";
        } else {
            text += R"({"noteId":")" + id + R"(","startTicks":)" + start +
                    R"(,"lengthTicks":240,"pitch":)" + pitch + R"(,"velocity":100})";
        }
    }
    return text + "]}}";
}

void decode_tree(benchmark::State& state, bool positional, ParamsForm form) {
    const auto parsed = velkor::timeline_core::parse_json(note_add_text(10000, positional));
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    // Only the params are kept, because read_params() is told the command type by index and does
    // not need the envelope's name.
    const nlohmann::json params = (*parsed)["params"];
    for (auto _ : state) {
        state.PauseTiming();
        nlohmann::json copy = params;  // the decoder consumes its input
        state.ResumeTiming();
        auto cmd = velkor::timeline_core::read_params(cmd_index_v<NoteAdd>, std::move(copy), form);
        if (!cmd) state.SkipWithError(cmd.error().text.c_str());
        benchmark::DoNotOptimize(cmd);
        // The timer stops before the result is released and restarts just before the iteration
        // ends, so neither the tree copy nor the teardown is counted.
        state.PauseTiming();
        { auto drop = std::move(cmd); }  // freeing the record is not decoding
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_NoteAdd10k_Objects(benchmark::State& s) {
    decode_tree(s, false, ParamsForm::Structured);
}
void BM_NoteAdd10k_Arrays(benchmark::State& s) {
    decode_tree(s, true, ParamsForm::Structured);
}
// Uses the same object tree as BM_NoteAdd10k_Objects, so a difference between the two comes from
// the ParamsForm alone.
void BM_NoteAdd10k_ObjectsBuffered(benchmark::State& s) {
    decode_tree(s, false, ParamsForm::Buffered);
}

// The parsed tree is moved straight into the decoder, so nothing has to be copied or paused;
// freeing the command at the end of each iteration is therefore part of the time.
void BM_NoteAdd10k_ParseAndDecode(benchmark::State& state) {
    const std::string text = note_add_text(10000, false);
    for (auto _ : state) {
        auto parsed = velkor::timeline_core::parse_json(text);
        auto cmd = velkor::timeline_core::decode_envelope(std::move(*parsed));
        benchmark::DoNotOptimize(cmd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_NoteAdd10k_Objects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteAdd10k_Arrays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteAdd10k_ObjectsBuffered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteAdd10k_ParseAndDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
