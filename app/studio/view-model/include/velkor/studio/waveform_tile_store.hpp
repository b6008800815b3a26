#pragma once
// The arrangement's cache of waveform drawings: each tile the engine hands
// over becomes one filled outline, fetched once, kept least-recently-used
// up to the capacity. A stored tile bumps `tileEpoch`, which redraws the
// canvas. GUI thread only.

#include <QObject>
#include <QPainterPath>

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "velkor/engine_client/records.hpp"

namespace velkor::engine_client {
class StudioEngineProtocol;
}

namespace velkor::studio {

// One tile's outline in bin units: x 0 … binCount − 1, y −1 … +1.
struct StudioTilePath {
    QPainterPath path;
    std::vector<float> heights;  // the outline's half-heights, one per bin
    int binCount = 0;
    int64_t ticksPerBin = 0;
};

class StudioWaveformTileStore final : public QObject {
    Q_OBJECT
  public:
    explicit StudioWaveformTileStore(int capacity = 768) : capacity_(capacity) {}
    int capacity() const { return capacity_; }
    uint64_t tileEpoch() const { return tileEpoch_; }
    size_t cachedCount() const { return cache_.size(); }
    size_t inFlightCount() const { return inFlight_.size(); }
    bool isInFlight(const engine_client::StudioTileKey& key) const {
        return inFlight_.contains(key);
    }
    // Whether the key is cached, without counting as a use.
    bool holds(const engine_client::StudioTileKey& key) const { return cache_.contains(key); }

    // The cached outline, stamped as just used; a miss changes nothing.
    const StudioTilePath* cachedPath(const engine_client::StudioTileKey& key);
    // Starts the key's one fetch unless it is cached or already on its way.
    // A fetch answered after the store is gone is dropped.
    void request(const engine_client::StudioTileKey& key,
                 engine_client::StudioEngineProtocol& engine);

    // Peaks clamped to 0…1 (not-a-number as 0), square-rooted, then outlined.
    static QPainterPath buildPath(std::span<const float> peaks);
    // The closed outline: upper edge (i, −h) left to right, lower edge (i, +h) back.
    static QPainterPath buildPathFromHeights(std::span<const float> heights);
    // The same outline over bins first … last only (clamped to the bins there
    // are): inside that span it covers exactly what the whole outline covers.
    static QPainterPath buildPathFromHeights(std::span<const float> heights, int first, int last);

  signals:
    void tileEpochChanged();

  private:
    void store(const engine_client::StudioWaveformTile& tile);

    int capacity_;
    uint64_t tileEpoch_ = 0;
    std::map<engine_client::StudioTileKey, StudioTilePath> cache_;
    std::map<engine_client::StudioTileKey, uint64_t> accessStamps_;
    uint64_t nextAccessStamp_ = 0;
    std::set<engine_client::StudioTileKey> inFlight_;
};

}  // namespace velkor::studio
