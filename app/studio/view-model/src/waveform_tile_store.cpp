/*
 * Fetches waveform tiles from the engine, turns their peaks into closed outlines and caches these
 * by tile key. cachedPath only looks up, request starts a fetch for a missing key, and store files
 * the reply and emits tileEpochChanged. Both lookups and stores stamp a tile, and the oldest
 * stamps are evicted first when the tile count or the estimated bytes pass their limits. Any
 * change to cache_ must therefore be matched in accessStamps_ and bytes_.
 */
#include "velkor/studio/view_model/waveform_tile_store.hpp"

#include <QPointer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/continue_on.hpp"

namespace velkor::studio {

using engine_client::StudioTileKey;
using engine_client::StudioWaveformTile;

namespace {

// Peaks clamped to 0…1 (not-a-number as 0), square-rooted.
std::vector<float> outline_heights(std::span<const float> peaks) {
    std::vector<float> heights;
    heights.reserve(peaks.size());
    // Not-a-number is tested first because clamp would pass it through. The root lifts quiet
    // parts: a peak of 0.01 is drawn at 0.1, one of 0.25 at 0.5.
    for (float p : peaks)
        heights.push_back(std::isnan(p) ? 0.f : std::sqrt(std::clamp(p, 0.f, 1.f)));
    return heights;
}

}  // namespace

// The pointer leads into the cache, so it must not be kept across a store, which may replace or
// evict the tile.
const StudioTilePath* StudioWaveformTileStore::cachedPath(const StudioTileKey& key) {
    auto it = cache_.find(key);
    if (it == cache_.end()) return nullptr;
    accessStamps_[key] = ++nextAccessStamp_;
    return &it->second;
}

void StudioWaveformTileStore::request(const StudioTileKey& key,
                                      engine_client::StudioEngineProtocol& engine) {
    if (cache_.contains(key) || inFlight_.contains(key)) return;
    // Marked before the fetch starts, so asking again while the reply is pending sends nothing
    // more.
    inFlight_.insert(key);
    QPointer<StudioWaveformTileStore> self(this);
    foundation::continue_on(this, engine.waveformTile(key),
                            [self, key](std::optional<StudioWaveformTile> tile) {
                                if (!self) return;
                                // Cleared even when no tile came, so the key can be requested
                                // again.
                                self->inFlight_.erase(key);
                                if (tile) self->store(*tile);
                            });
}

size_t StudioWaveformTileStore::tileBytes(int bins) {
    const size_t n = static_cast<size_t>(std::max(bins, 0));
    // Two points a bin and the closing one, a height a bin, and the two
    // maps' nodes.
    return (2 * n + 1) * sizeof(QPainterPath::Element) + n * sizeof(float) +
           sizeof(StudioTilePath) + 256;
}

void StudioWaveformTileStore::holdView(int tiles) {
    if (tiles <= 0) return;
    // Half as many tiles again as the view needs: 40 gives 60. The sum is made in 64 bits so that
    // it cannot overflow before the cap, and the capacity never shrinks here.
    const int64_t wanted = int64_t{tiles} + tiles / 2;
    capacity_ = static_cast<int>(std::min<int64_t>(std::max<int64_t>(capacity_, wanted), INT_MAX));
}

void StudioWaveformTileStore::store(const StudioWaveformTile& tile) {
    std::vector<float> heights = outline_heights(tile.peaks);
    QPainterPath path = buildPathFromHeights(heights);
    const int bins = static_cast<int>(tile.peaks.size());
    // A replaced tile's bytes come off first, or the key would be counted twice.
    if (auto old = cache_.find(tile.key); old != cache_.end())
        bytes_ -= tileBytes(old->second.binCount);
    cache_[tile.key] =
        StudioTilePath{std::move(path), std::move(heights), bins, tile.ticksPerBin, ++tileEpoch_};
    bytes_ += tileBytes(bins);
    accessStamps_[tile.key] = ++nextAccessStamp_;
    // The tile just stored stays, whatever it takes.
    while ((cache_.size() > static_cast<size_t>(std::max(capacity_, 0)) ||
            (bytes_ > maxBytes_ && cache_.size() > 1)) &&
           !accessStamps_.empty()) {
        // The new tile carries the highest stamp, so the others go before it.
        auto oldest =
            std::min_element(accessStamps_.begin(), accessStamps_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        if (auto it = cache_.find(oldest->first); it != cache_.end()) {
            bytes_ -= tileBytes(it->second.binCount);
            cache_.erase(it);
        }
        accessStamps_.erase(oldest);
    }
    emit tileEpochChanged();
}

QPainterPath StudioWaveformTileStore::buildPath(std::span<const float> peaks) {
    return buildPathFromHeights(outline_heights(peaks));
}

QPainterPath StudioWaveformTileStore::buildPathFromHeights(std::span<const float> heights) {
    return buildPathFromHeights(heights, 0, static_cast<int>(heights.size()) - 1);
}

// Both first and last are included, after clipping to the heights; an empty range gives an empty
// path.
QPainterPath StudioWaveformTileStore::buildPathFromHeights(std::span<const float> heights,
                                                           int first, int last) {
    QPainterPath path;
    if (heights.empty()) return path;
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(heights.size()) - 1);
    if (first > last) return path;
    path.reserve(2 * (last - first + 1) + 1);
    // Along the negative side first, then back along the positive one. Heights 0.5 and 1 give
    // (0,-0.5), (1,-1), (1,1), (0,0.5) and the closing point: five elements, as reserved.
    path.moveTo(first, -heights[first]);
    for (int i = first + 1; i <= last; ++i)
        path.lineTo(i, -heights[i]);
    for (int i = last; i >= first; --i)
        path.lineTo(i, heights[i]);
    path.closeSubpath();
    return path;
}

}  // namespace velkor::studio
