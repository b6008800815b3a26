#include "velkor/studio/timeline/timeline_frame.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/theme/studio_shimmer.hpp"

namespace velkor::studio {

using engine_client::StudioClipSnapshot;
using engine_client::StudioStemKind;
using engine_client::StudioTileKey;
using engine_client::StudioTrackSnapshot;
using engine_client::Uuid;

uint32_t stem_hex(StudioStemKind kind) {
    switch (kind) {
        case StudioStemKind::vocals:
            return 0xFF5FA2;
        case StudioStemKind::drums:
            return 0xFFB020;
        case StudioStemKind::bass:
            return 0x8B5CF6;
        case StudioStemKind::other:
            return 0x2BD9C7;
        case StudioStemKind::imported:
            return 0x8A93A6;
    }
    return 0x8A93A6;
}

int64_t ruler_stride(double barPx) {
    if (barPx >= 44) return 1;
    int64_t s = 2;
    while (s * barPx < 44 && s < (int64_t{1} << 40))
        s *= 2;
    return s;
}

int64_t grid_stride(double barPx) {
    return std::max<int64_t>(1, ruler_stride(barPx) / 4);
}

int velocity_shade(int velocity) {
    return std::clamp(velocity * 6 / 128, 0, 5);
}

QString revise_label(int64_t firstBar, int64_t lastBar) {
    return QStringLiteral("Revise bars %1-%2  R").arg(firstBar).arg(lastBar);
}

double timeline_shimmer_phase(double wallSeconds) {
    return theme::shimmer_phase(wallSeconds);
}

std::vector<StudioRowLayout> timelineRows(const StudioViewModel& model) {
    const auto& s = model.snapshot();
    return StudioRowLayoutBuilder::rows(s ? &*s : nullptr, model.expandedTakeLanes(),
                                        model.visibleAutomationLanes());
}

double timelineContentHeight(const std::vector<StudioRowLayout>& rows) {
    if (rows.empty()) return kTimelineBottomSlack;
    return rows.back().y + rows.back().height + kTimelineBottomSlack;
}

TimelineDrawnScroll timelineDrawnScroll(const StudioViewModel& model, double uptime, double width,
                                        double devicePixelRatio) {
    const int64_t followed = model.effectiveScrollTicks(uptime, width);
    const int64_t from = model.scrollTicks();
    const double pxPerTick = model.pxPerTick();
    // Device pixels per tick.
    const double scale = pxPerTick * devicePixelRatio;
    if (followed <= from || !(scale > 0)) return {followed, followed, 0};
    // Whole device pixels from where the view stood, so that two frames'
    // edges lie whole pixels apart.
    const double pixels = std::floor(static_cast<double>(followed - from) * scale);
    const double ticks = std::min(std::floor(pixels / scale), static_cast<double>(followed - from));
    return {from + static_cast<int64_t>(ticks), from, pixels / devicePixelRatio};
}

std::vector<std::pair<Uuid, QRectF>> visibleClipFrames(const StudioViewModel& model,
                                                       QSizeF viewport, double uptime) {
    std::vector<std::pair<Uuid, QRectF>> out;
    const auto& s = model.snapshot();
    if (!s) return out;
    const int64_t scroll = model.effectiveScrollTicks(uptime, viewport.width());
    const double scale = model.pxPerTick();
    for (const auto& row : timelineRows(model)) {
        const auto* kind = std::get_if<StudioTrackRowKind>(&row.kind);
        if (!kind) continue;
        auto track = std::find_if(s->tracks.begin(), s->tracks.end(),
                                  [&](const auto& t) { return t.id == kind->trackID; });
        if (track == s->tracks.end()) continue;
        for (const auto& original : track->clips) {
            auto o = model.overrides.find(original.id);
            const StudioClipSnapshot& c = o != model.overrides.end() ? o->second : original;
            out.emplace_back(c.id, QRectF(scale * static_cast<double>(c.startTicks - scroll),
                                          row.y + kTimelineHeaderBand - model.scrollY() + 5,
                                          std::max(scale * static_cast<double>(c.lengthTicks), 2.0),
                                          row.height - 10));
        }
    }
    return out;
}

namespace {

// A tile's outline cut to the bins over screen span lo … hi (the tile's
// other bins only ever fall under the clip's mask). False when none show.
// A cut once made is taken again while the tile store holds the same tile
// (other tiles landing meanwhile leave it standing).
bool shown_outline(const StudioTilePath& tile, const StudioTileKey& key,
                   TimelineBuildCache* cache, TimelineTileDraw& t, double lo, double hi) {
    const int n = static_cast<int>(tile.heights.size());
    if (n == 0 || !(t.binWidth > 0) || !(hi > lo)) {
        t.path = tile.path;
        return !tile.path.isEmpty();
    }
    const double from = std::floor((lo - t.x) / t.binWidth);
    const double to = std::ceil((hi - t.x) / t.binWidth);
    if (to < 0 || from > n - 1) return false;
    const int shownFirst = from <= 0 ? 0 : static_cast<int>(from);
    const int shownLast = to >= n - 1 ? n - 1 : static_cast<int>(to);
    if (shownFirst >= shownLast && !(shownFirst == 0 && shownLast == n - 1)) return false;
    // Cut on whole runs of bins: a clip at the view's end keeps its cut
    // while a zoom or a scroll moves the end by a bin or so a frame, rather
    // than making the outline afresh every frame. The bins past the span
    // lie beyond the view or under the clip's mask all the same.
    constexpr int kRun = 16;
    const int first = shownFirst / kRun * kRun;
    const int last = shownLast == n - 1 ? n - 1 : std::min(n - 1, (shownLast / kRun + 1) * kRun - 1);
    if (first == 0 && last == n - 1) {
        t.path = tile.path;  // all of it shows: the store's own outline
        return true;
    }
    if (!cache) {
        t.path = StudioWaveformTileStore::buildPathFromHeights(tile.heights, first, last);
        return true;
    }
    const TimelineBuildCache::OutlineKey k{key.seed, key.bucket, key.tileIndex,
                                           first,    last,       tile.storedAt};
    if (auto it = cache->outlines.find(k); it != cache->outlines.end()) {
        t.path = it->second;
    } else if (auto old = cache->oldOutlines.find(k); old != cache->oldOutlines.end()) {
        t.path = old->second;
        // The entry itself moves over: no node made and freed for every clip of every frame.
        cache->outlines.insert(cache->oldOutlines.extract(old));
    } else {
        t.path = StudioWaveformTileStore::buildPathFromHeights(tile.heights, first, last);
        cache->outlines.emplace(k, t.path);
    }
    return true;
}

struct FrameBuilder {
    StudioViewModel& model;
    const TimelineFrameInputs& in;
    TimelineFrame& f;
    int tilesLookedUp = 0;  // every tile the frame's clips ask for

    // Tiles over the clip's source span, looked up in order; the missing
    // ones are asked for.
    TimelineWaveformDraw waveform(const StudioClipSnapshot& clip, const QRectF& rect) {
        TimelineWaveformDraw w;
        const int bucket = engine_client::StudioTileScheme::bucket(f.pxPerTick);
        const int64_t ticksPerBin = int64_t{120} << bucket;
        const int64_t ticksPerTile = 256 * ticksPerBin;
        const auto range = engine_client::StudioTileScheme::tileRange(
            bucket, clip.sourceOffsetTicks, clip.sourceOffsetTicks + clip.lengthTicks);
        auto& tiles = model.tiles();
        // What of the tiles can show: the clip's own span on screen, a point
        // of margin either side so the cut ends of an outline stay hidden.
        const double lo = std::max(rect.left(), 0.0) - 1;
        const double hi = std::min(rect.right(), std::max(f.size.width(), 0.0)) + 1;
        for (int i = range.first; i <= range.last; ++i) {
            const StudioTileKey key{clip.waveformSeed, bucket, i};
            ++tilesLookedUp;
            if (const StudioTilePath* path = tiles.cachedPath(key)) {
                TimelineTileDraw t{
                    {},
                    rect.left() + static_cast<double>(i * ticksPerTile - clip.sourceOffsetTicks) *
                                      f.pxPerTick,
                    static_cast<double>(path->ticksPerBin) * f.pxPerTick};
                if (shown_outline(*path, key, in.cache, t, lo, hi))
                    w.tiles.push_back(std::move(t));
            } else {
                tiles.request(key, model.engine());
                ++w.missing;
            }
        }
        return w;
    }

    TimelineNotesDraw notes(const StudioClipSnapshot& clip) {
        TimelineNotesDraw n;
        auto& store = model.midiNotes();
        const auto content = store.contentRef(clip.id);
        const auto& s = model.snapshot();
        store.request(clip.id, s ? s->revision : 0, in.noteEngine, in.uptime);
        if (std::holds_alternative<StudioMidiClipEmpty>(content)) {
            n.kind = TimelineNotesDraw::Kind::empty;
            return n;
        }
        const auto* held = std::get_if<const StudioClipNotes*>(&content);
        if (!held) return n;
        const StudioClipNotes* cn = *held;
        n.kind = TimelineNotesDraw::Kind::notes;
        // The same notes (the store has not changed the clip's since) make
        // the same bars at any zoom, height or place.
        const TimelineBuildCache::NotesKey key{clip.id, store.changedAt(clip.id)};
        if (in.cache) {
            if (auto it = in.cache->notes.find(key); it != in.cache->notes.end()) {
                n.bars = it->second;
                return n;
            }
            if (auto old = in.cache->oldNotes.find(key); old != in.cache->oldNotes.end()) {
                n.bars = old->second;
                in.cache->notes.insert(in.cache->oldNotes.extract(old));
                return n;
            }
        }
        const auto window = StudioMidiClipGeometry::pitchWindow(cn->lowPitch, cn->highPitch, 12);
        auto bars = std::make_shared<TimelineNoteBars>();
        bars->rows = window.high - window.low + 1;
        for (const auto& note : cn->notes)
            bars->shades[velocity_shade(note.velocity)].push_back(
                {note.startTicks, note.lengthTicks, window.high - note.pitch});
        // By their start, so that a paint stops at the first past its view. A
        // clip's notes mostly come in that order, and a shade of them with it:
        // the sort (a buffer and a merge pass a shade) is left to those that do not.
        const auto byStart = [](const auto& a, const auto& b) { return a.startTicks < b.startTicks; };
        for (auto& shade : bars->shades)
            if (!std::is_sorted(shade.begin(), shade.end(), byStart))
                std::stable_sort(shade.begin(), shade.end(), byStart);
        n.bars = std::move(bars);
        if (in.cache) in.cache->notes.emplace(key, n.bars);
        return n;
    }

    // Made where it stays, at the end of its row's list.
    void clip(std::vector<TimelineClipDraw>& clips, const StudioClipSnapshot& c, double rowY,
              double rowHeight, uint32_t hex, bool provisional) {
        TimelineClipDraw& d = clips.emplace_back();
        d.clip = c;
        d.stemHex = hex;
        d.provisional = provisional;
        d.frame =
            QRectF(f.tickX(c.startTicks), rowY + 5,
                   std::max(static_cast<double>(c.lengthTicks) * f.pxPerTick, 2.0), rowHeight - 10);
        d.selected = !provisional && model.selection().clipIDs.contains(c.id);
        if (c.isMidi)
            d.notes = notes(c);
        else
            d.waveform = waveform(c, d.frame);
    }

    void trackRow(TimelineRowDraw& row, const StudioTrackSnapshot& track) {
        const int64_t lastVisible =
            f.scroll + static_cast<int64_t>(f.size.width() / std::max(f.pxPerTick, 0.000001)) + 1;
        const auto& drag = model.drag();
        std::optional<Uuid> hidden;
        if (drag.kind == StudioDragKind::clipMove && drag.provisionalClip)
            hidden = drag.provisionalClip->id;
        auto visible = [&](const StudioClipSnapshot& c) {
            return f.scroll < c.startTicks + c.lengthTicks && c.startTicks < lastVisible;
        };
        // Room for the clips in view at once, rather than the row's list
        // grown (and its clips moved) a few times over in every frame.
        const bool moving = drag.kind == StudioDragKind::clipMove && drag.provisionalClip;
        row.clips.reserve(
            static_cast<size_t>(std::count_if(track.clips.begin(), track.clips.end(), visible)) +
            (moving ? 1 : 0));
        for (const auto& original : track.clips) {
            if (hidden && original.id == *hidden) continue;
            auto o = model.overrides.find(original.id);
            const StudioClipSnapshot& c = o != model.overrides.end() ? o->second : original;
            if (!visible(c)) continue;
            clip(row.clips, c, row.top, row.height, row.stemHex, false);
        }
        if (moving && drag.targetTrackID && *drag.targetTrackID == track.id &&
            visible(*drag.provisionalClip))
            clip(row.clips, *drag.provisionalClip, row.top, row.height, row.stemHex, true);
    }

    void takeRow(TimelineRowDraw& row, const StudioTrackSnapshot& track) {
        const auto& lane = *track.takeLane;
        const double x = f.tickX(lane.regionStartTicks);
        const double w = static_cast<double>(lane.regionLengthTicks) * f.pxPerTick;
        if (x >= f.size.width() || x + w <= 0) return;
        row.takesInView = true;
        for (size_t k = 0; k < lane.takes.size(); ++k) {
            const auto& take = lane.takes[k];
            TimelineTakeDraw t;
            t.rect = QRectF(x, row.top + 30.0 * static_cast<double>(k) + 4, w, 24);
            t.name = QString::fromStdString(take.name);
            t.picked = take.picked;
            if (const auto* r = std::get_if<engine_client::StudioTakeRendered>(&take.state)) {
                StudioClipSnapshot c;
                c.id = take.id;
                c.name = take.name;
                c.startTicks = lane.regionStartTicks;
                c.lengthTicks = lane.regionLengthTicks;
                c.generative = true;
                c.waveformSeed = r->seed;
                t.waveform = waveform(c, t.rect);
            } else {
                t.rendering = true;
            }
            row.takes.push_back(std::move(t));
        }
    }

    void build() {
        const auto& s = model.snapshot();
        f.reduceMotion = in.reduceMotion;
        if (!s) return;
        f.loading = false;
        const TimelineDrawnScroll drawn =
            timelineDrawnScroll(model, in.uptime, f.size.width(), in.devicePixelRatio);
        f.scroll = drawn.ticks;
        f.followFrom = drawn.from;
        f.followShift = drawn.shift;
        f.pxPerTick = model.pxPerTick();
        f.shimmerPhase = timeline_shimmer_phase(in.wallSeconds);
        f.timeSignature = s->timeSignature;
        f.phaseAnchorTicks = std::max<int64_t>(s->phaseAnchorTicks, 0);
        f.lengthBars = s->lengthBars;
        f.sections = s->sections;

        // The tracks by id, in one list (a frame's own, not a node each);
        // of two with one id, the first.
        std::vector<std::pair<Uuid, const StudioTrackSnapshot*>> tracks;
        tracks.reserve(s->tracks.size());
        for (const auto& t : s->tracks)
            tracks.emplace_back(t.id, &t);
        const auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(tracks.begin(), tracks.end(), byId);
        const double scrollY = model.scrollY();
        f.scrollY = scrollY;
        const auto& drag = model.drag();
        const auto layouts = timelineRows(model);
        auto shown = [&](const StudioRowLayout& layout) {
            return layout.y + layout.height > scrollY &&
                   layout.y < scrollY + f.size.height() - kTimelineHeaderBand;
        };
        f.rows.reserve(static_cast<size_t>(std::count_if(layouts.begin(), layouts.end(), shown)));
        for (const auto& layout : layouts) {
            if (!shown(layout)) continue;
            const Uuid id = row_track_id(layout.kind);
            auto it = std::lower_bound(tracks.begin(), tracks.end(),
                                       std::pair<Uuid, const StudioTrackSnapshot*>{id, nullptr}, byId);
            if (it == tracks.end() || id < it->first) continue;
            const StudioTrackSnapshot& track = *it->second;
            TimelineRowDraw row;
            row.top = layout.y + kTimelineHeaderBand - scrollY;
            row.height = layout.height;
            row.stemHex = stem_hex(track.kind);
            if (std::holds_alternative<StudioTrackRowKind>(layout.kind)) {
                row.kind = TimelineRowDraw::Kind::track;
                trackRow(row, track);
            } else if (std::holds_alternative<StudioTakeLaneRowKind>(layout.kind)) {
                if (!track.takeLane) continue;
                row.kind = TimelineRowDraw::Kind::takeLane;
                takeRow(row, track);
            } else {
                const auto& a = std::get<StudioAutomationRowKind>(layout.kind);
                row.kind = TimelineRowDraw::Kind::automation;
                row.target = a.target;
                row.points = a.target == engine_client::StudioAutoTarget::volume
                                 ? track.volumeAutomation
                                 : track.panAutomation;
                if (drag.kind == StudioDragKind::automationPoint && drag.autoTrackID &&
                    *drag.autoTrackID == track.id && drag.autoTarget &&
                    *drag.autoTarget == a.target)
                    row.dragProvisional = drag.autoProvisional;
            }
            f.rows.push_back(std::move(row));
        }

        if (const auto& region = model.selection().region) {
            f.revise = {region->startTicks, region->endTicks};
            const auto grid = model.barGrid();
            const int64_t first = bar_number(grid, region->startTicks);
            const int64_t last = std::max(
                first, bar_number(grid, std::max(region->startTicks, region->endTicks - 1)));
            f.reviseLabel = revise_label(first, last);
        }
        if (drag.kind == StudioDragKind::rubberBand) {
            f.rubberBand = QRectF(QPointF(std::min(drag.startPoint.x, drag.currentPoint.x),
                                          std::min(drag.startPoint.y, drag.currentPoint.y)),
                                  QSizeF(std::abs(drag.currentPoint.x - drag.startPoint.x),
                                         std::abs(drag.currentPoint.y - drag.startPoint.y)));
        }
        f.loop = model.effectiveLoopRegion();
        f.playheadTick =
            model.playheadDraft() ? *model.playheadDraft() : model.playheadTicks(in.uptime);
        f.scrubbing = drag.kind == StudioDragKind::playheadScrub;
    }
};

}  // namespace

TimelineFrame buildTimelineFrame(StudioViewModel& model, QSizeF size,
                                 const TimelineFrameInputs& in) {
    TimelineFrame f;
    f.size = size;
    f.tileEpoch = model.tiles().tileEpoch();
    f.noteEpoch = model.midiNotes().epoch();
    FrameBuilder builder{model, in, f};
    builder.build();
    // The store keeps what this view shows: zoomed out over many rows a
    // view shows more tiles than it held to begin with, and the tiles it
    // asked for would evict each other as they land.
    model.tiles().holdView(builder.tilesLookedUp);
    // A store that took something in while the build read it: the frame's
    // clips may show two states of it.
    f.storesMoved =
        f.tileEpoch != model.tiles().tileEpoch() || f.noteEpoch != model.midiNotes().epoch();
    if (in.cache) in.cache->endBuild();
    return f;
}

void TimelineBuildCache::endBuild() {
    oldNotes = std::move(notes);
    notes.clear();
    oldOutlines = std::move(outlines);
    outlines.clear();
}

}  // namespace velkor::studio
