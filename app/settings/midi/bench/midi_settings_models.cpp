// The MIDI pane's three keyed lists under a large controller setup: 16 ports,
// 40 maps and 512 active bindings, applied through the presenter's `store`
// as each poll does.
//   BM_MidiSnapshotIntoEmptyPane: the first read after the pane opens (every
//     row inserted); the goal is the 8 ms frame.
//   BM_MidiSnapshotEveryBindingChanged: a read where every binding's switch
//     and the learn age moved (one dataChanged a row); the frame again.
//   BM_MidiSnapshotUnchanged: the read of the same state, twice a second
//     while shown; the goal is the 1 ms poll budget.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>

#include "velkor/settings/midi/midi_settings_presenter.hpp"

using namespace velkor;
using namespace velkor::settings_midi;

namespace {

engine_client::StudioProjectSnapshot bigSnapshot(bool enabled, double age) {
    engine_client::StudioMidiSnapshot midi;
    for (int i = 0; i < 16; ++i) {
        engine_client::StudioMidiPort p;
        p.name = "Controller " + std::to_string(i) + ":in";
        p.connected = true;
        p.source = "JACK";
        p.map = "Map " + std::to_string(i);
        p.mapKey = "map-" + std::to_string(i);
        p.role = i % 2 ? "control" : "instrument";
        midi.ports.push_back(std::move(p));
    }
    for (int i = 0; i < 40; ++i) {
        engine_client::StudioMidiMap m;
        m.key = "map-" + std::to_string(i);
        m.name = "Map " + std::to_string(i);
        m.source = i < 2 ? "builtin" : "user";
        m.bindingCount = 13;
        midi.maps.push_back(std::move(m));
    }
    for (int i = 0; i < 512; ++i) {
        engine_client::StudioMidiBinding b;
        b.id = "binding-" + std::to_string(i);
        b.label = "Binding " + std::to_string(i);
        b.match = {i % 3 ? "controlChange" : "noteOn", i % 16, i % 128};
        b.target.name = "track.gain.set";
        b.target.params = nlohmann::json{{"track", i % 8}, {"gainDb", -6.0}};
        if (i % 16 == 0) {
            b.target.kind = engine_client::StudioMidiTargetKind::vantorel;
            b.target.instruction = "Tighten the timing of the selected region.";
        }
        b.targetSummary = "Track " + std::to_string(i % 8) + " gain";
        b.enabled = enabled;
        b.port = "Controller " + std::to_string(i % 16) + ":in";
        midi.activeBindings.push_back(std::move(b));
    }
    midi.learn.active = true;
    midi.learn.ageSeconds = age;
    midi.lastEvent = engine_client::StudioMidiLastEvent{12, "Controller 0:in", "noteOn", 0, 60, 100};
    engine_client::StudioProjectSnapshot s;
    s.midi = std::move(midi);
    return s;
}

struct Pane {
    engine_client::StudioEngineHub hub;
    foundation::VirtualScheduler clock;
    MidiSettingsPresenter presenter{MidiSettingsSeams{
        &hub, &clock, [] { return std::shared_ptr<engine_client::StudioEngineProtocol>(); }}};
};

void BM_MidiSnapshotIntoEmptyPane(benchmark::State& state) {
    Pane pane;
    const auto full = bigSnapshot(true, 1.0);
    for (auto _ : state) {
        state.PauseTiming();
        pane.presenter.store(std::nullopt);
        state.ResumeTiming();
        pane.presenter.store(full);
    }
    if (pane.presenter.bindings()->rowCount() != 512) state.SkipWithError("rows missing");
}
BENCHMARK(BM_MidiSnapshotIntoEmptyPane)->Unit(benchmark::kMillisecond);

void BM_MidiSnapshotEveryBindingChanged(benchmark::State& state) {
    Pane pane;
    const auto on = bigSnapshot(true, 1.0);
    const auto off = bigSnapshot(false, 1.5);
    bool flip = false;
    for (auto _ : state) {
        pane.presenter.store(flip ? on : off);
        flip = !flip;
    }
}
BENCHMARK(BM_MidiSnapshotEveryBindingChanged)->Unit(benchmark::kMillisecond);

void BM_MidiSnapshotUnchanged(benchmark::State& state) {
    Pane pane;
    const auto full = bigSnapshot(true, 1.0);
    pane.presenter.store(full);
    for (auto _ : state)
        pane.presenter.store(full);
}
BENCHMARK(BM_MidiSnapshotUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
