#include "velkor/studio/waveform_tile_store.hpp"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "velkor/engine_client_qt/async_studio_engine.hpp"

namespace velkor::studio {

using engine_client::StudioTileKey;
using engine_client::StudioWaveformTile;

const StudioTilePath* StudioWaveformTileStore::cachedPath(const StudioTileKey& key) {
    auto it = cache_.find(key);
    if (it == cache_.end()) return nullptr;
    accessStamps_[key] = ++nextAccessStamp_;
    return &it->second;
}

void StudioWaveformTileStore::request(const StudioTileKey& key,
                                      engine_client::StudioEngineProtocol& engine) {
    if (cache_.contains(key) || inFlight_.contains(key)) return;
    inFlight_.insert(key);
    QPointer<StudioWaveformTileStore> self(this);
    engine.waveformTile(key).then(this, [self, key](std::optional<StudioWaveformTile> tile) {
        if (!self) return;
        self->inFlight_.erase(key);
        if (tile) self->store(*tile);
    });
}

void StudioWaveformTileStore::store(const StudioWaveformTile& tile) {
    cache_[tile.key] = StudioTilePath{buildPath(tile.peaks), static_cast<int>(tile.peaks.size()),
                                      tile.ticksPerBin};
    accessStamps_[tile.key] = ++nextAccessStamp_;
    while (cache_.size() > static_cast<size_t>(std::max(capacity_, 0)) && !accessStamps_.empty()) {
        auto oldest =
            std::min_element(accessStamps_.begin(), accessStamps_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        cache_.erase(oldest->first);
        accessStamps_.erase(oldest);
    }
    ++tileEpoch_;
    emit tileEpochChanged();
}

QPainterPath StudioWaveformTileStore::buildPath(std::span<const float> peaks) {
    std::vector<float> heights;
    heights.reserve(peaks.size());
    for (float p : peaks)
        heights.push_back(std::isnan(p) ? 0.f : std::sqrt(std::clamp(p, 0.f, 1.f)));
    return buildPathFromHeights(heights);
}

QPainterPath StudioWaveformTileStore::buildPathFromHeights(std::span<const float> heights) {
    QPainterPath path;
    if (heights.empty()) return path;
    const auto n = static_cast<int>(heights.size());
    path.moveTo(0, -heights[0]);
    for (int i = 1; i < n; ++i)
        path.lineTo(i, -heights[i]);
    for (int i = n - 1; i >= 0; --i)
        path.lineTo(i, heights[i]);
    path.closeSubpath();
    return path;
}

}  // namespace velkor::studio
