// Pointer steps of the arrangement over a large project: 64 tracks of 50
// clips each, against a 16.7 ms display frame.

#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "velkor/studio/timeline/timeline_pointer.hpp"
#include "velkor/studio/view_model/musical_time.hpp"

using namespace velkor::studio;
using velkor::engine_client::StudioClipSnapshot;
using velkor::engine_client::StudioProjectSnapshot;
using velkor::engine_client::StudioTrackSnapshot;
using velkor::engine_client::Uuid;

namespace {

// Builds the project and the pointer context the benchmarks share. The context points at this
// object's own snapshot and overrides, so a copy would still point into the original; each
// benchmark therefore keeps one as a local.
struct BenchProject {
    StudioProjectSnapshot snapshot;
    std::map<Uuid, StudioClipSnapshot> overrides;
    TimelinePointerContext ctx;
    BenchProject() {
        snapshot.revision = 1;
        snapshot.lengthBars = 400;
        for (int t = 0; t < 64; ++t) {
            StudioTrackSnapshot track;
            // Ids start at 1 and fit in a byte. A clip's second byte is never 0 while a track's
            // is, so no clip shares an id with its track.
            track.id.bytes[0] = static_cast<uint8_t>(t + 1);
            for (int c = 0; c < 50; ++c) {
                StudioClipSnapshot clip;
                clip.id.bytes[0] = static_cast<uint8_t>(t + 1);
                clip.id.bytes[1] = static_cast<uint8_t>(c + 1);
                // At 0.025 px per tick, clips start 192 px apart and are 96 px wide, with an equal
                // gap after each.
                clip.startTicks = c * 7680;
                clip.lengthTicks = 3840;
                track.clips.push_back(clip);
            }
            snapshot.tracks.push_back(track);
        }
        ctx.snapshot = &snapshot;
        ctx.overrides = &overrides;
        // The rows are built from the snapshot, so all tracks must be in it by now.
        ctx.rows = StudioRowLayoutBuilder::rows(&snapshot, {}, {});
        ctx.barGrid = make_bar_grid({4, 4}, 0);
        ctx.projectLengthTicks = 400 * 3840;
        ctx.pxPerTick = 0.025;
        ctx.scrollY = 63 * 90.0;  // the last track in view: the row walk is longest
    }
};

}  // namespace

static void BM_HitClipLastTrackLastClip(benchmark::State& state) {
    BenchProject p;
    // The last clip starts at 49 * 192 = 9408 px, so 40 more lands inside its 96 px.
    const StudioPoint at{49 * 192.0 + 40, 100};
    for (auto _ : state)
        benchmark::DoNotOptimize(StudioTimelinePointer::hitClip(p.ctx, at));
}
BENCHMARK(BM_HitClipLastTrackLastClip);

static void BM_BeginDragOnAClip(benchmark::State& state) {
    BenchProject p;
    const StudioPoint at{40, 100};  // the first clip: every later clip is walked first
    for (auto _ : state)
        benchmark::DoNotOptimize(StudioTimelinePointer::beginDrag(p.ctx, at));
}
BENCHMARK(BM_BeginDragOnAClip);

static void BM_RubberBandOver3200Frames(benchmark::State& state) {
    BenchProject p;
    for (const auto& t : p.snapshot.tracks)
        for (const auto& c : t.clips)
            p.ctx.clipFrames.emplace_back(
                c.id, StudioRect{c.startTicks * 0.025, 57.0 + (t.id.bytes[0] - 1) * 10.0, 96, 80});
    p.ctx.drag.kind = StudioDragKind::rubberBand;
    // With the end point below, the band overlaps 27 clips on each of 55 tracks, 1485 of the 3200
    // frames, so both hits and misses are timed.
    p.ctx.drag.startPoint = {0, 60};
    p.ctx.drag.shift = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(StudioTimelinePointer::updateDrag(p.ctx, {5000, 600}));
}
BENCHMARK(BM_RubberBandOver3200Frames)->Unit(benchmark::kMicrosecond);
