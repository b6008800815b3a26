// The header column's cost per poll: one track of a 64-track project changes
// (one dataChanged, every row's texts rebuilt and compared), and the
// presenter texts of 64 tracks on their own.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/studio/instruments/instrument_tone.hpp"
#include "velkor/studio/timeline/track_header/track_header.hpp"
#include "velkor/studio/timeline/track_header/track_header_column_model.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace {

using namespace velkor;
using namespace velkor::engine_client;

// Builds the same project on each call, with a spread of header cases. Track 0 carries a synth,
// track 2 a drum rack with 2 zones and track 1 no device, so both the chip and the paths without a
// device are measured. Synths get zones too, but their sound summary does not read them.
StudioProjectSnapshot bench_project() {
    StudioProjectSnapshot s;
    s.revision = 1;
    for (int i = 0; i < 64; ++i) {
        StudioTrackSnapshot t;
        // The id text takes 36 characters, 24 fixed and 12 digits; the last byte holds the
        // terminating zero.
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i + 1);
        t.id = *Uuid::parse(id);
        t.name = "Track " + std::to_string(i);
        t.kind = static_cast<StudioStemKind>(i % 5);
        t.color = "#4C8DFF";
        t.volumeDB = -0.5 * i;
        for (int c = 0; c < 8; ++c) {
            StudioClipSnapshot clip;
            clip.isMidi = i % 2 == 0;
            t.clips.push_back(clip);
        }
        if (i % 2 == 0) {
            StudioDeviceSnapshot d;
            d.id = "inst_" + std::to_string(i);
            d.kind = i % 4 == 0 ? "synth" : "drum";
            if (d.kind == "synth") d.params = studio::StudioInstrumentTone::presets()[1].params;
            d.zones.resize(static_cast<size_t>(i % 16));
            t.devices.push_back(d);
        }
        // Tracks 0, 3, 6 and so on carry one volume point, which makes their volume lane count as
        // shown even when no lane was chosen.
        if (i % 3 == 0) t.volumeAutomation = {{"p", 0, 0.5}};
        s.tracks.push_back(std::move(t));
    }
    return s;
}

// Members are destroyed in reverse order: the rows first, then the view model, the saver, and last
// the scheduler that the saver and the seams point to. Keep the declarations in this order.
struct Column {
    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    studio::StudioProjectSaver saver{&scheduler};
    std::unique_ptr<studio::StudioViewModel> vm;
    studio::StudioTrackHeaderColumnModel rows;
    Column() {
        studio::StudioViewModelSeams seams;
        seams.scheduler = &scheduler;
        seams.saver = &saver;
        vm = std::make_unique<studio::StudioViewModel>(
            std::make_shared<AsyncStudioEngine>(std::make_unique<StudioStandInEngine>()), seams);
        rows.setViewModel(vm.get());
    }
};

void BM_OneTrackChangesIn64(benchmark::State& state) {
    Column column;
    auto project = bench_project();
    column.vm->setSnapshot(project);
    int changed = 0;
    QObject::connect(&column.rows, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    bool muted = false;
    for (auto _ : state) {
        // Flipping the flag makes row 31 differ from the stored row on each poll; an equal row
        // would emit nothing.
        muted = !muted;
        project.tracks[31].muted = muted;
        ++project.revision;
        column.vm->setSnapshot(project);
    }
    // The timing means something only if each poll emitted exactly one dataChanged. The first
    // snapshot is set before the connection is made, so it stays out of the count.
    if (changed != static_cast<int>(state.iterations()))
        state.SkipWithError("not one change a poll");
}
BENCHMARK(BM_OneTrackChangesIn64)->Unit(benchmark::kMicrosecond);

void BM_PresenterTextsFor64Tracks(benchmark::State& state) {
    const auto project = bench_project();
    const std::set<StudioAutoLaneKey> lanes;
    namespace H = studio::StudioTrackHeader;
    for (auto _ : state) {
        for (const auto& t : project.tracks) {
            benchmark::DoNotOptimize(H::instrumentSlot(t, &project));
            benchmark::DoNotOptimize(H::accessibilitySummary(t));
            benchmark::DoNotOptimize(H::rowMenu(t, &project));
            benchmark::DoNotOptimize(H::automationMenu(t, lanes));
            benchmark::DoNotOptimize(H::armButton(t));
            benchmark::DoNotOptimize(H::trackColorSwatch(t.color));
        }
    }
}
BENCHMARK(BM_PresenterTextsFor64Tracks)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt removes the arguments it knows from argc and argv first, and the benchmark library then
    // reads the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
