#pragma once
// The arrangement's cache of waveform drawings: each tile the engine hands
// over becomes one filled outline, fetched once, kept least-recently-used
// up to the capacity (which grows to hold what the widest view shows, within
// a bound of bytes). A stored tile bumps `tileEpoch`, which redraws the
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
    // The store's `tileEpoch` once this tile was stored: the same key stored
    // again (its audio changed) bears another, while other tiles landing
    // leave it as it is.
    uint64_t storedAt = 0;
};

class StudioWaveformTileStore final : public QObject {
    Q_OBJECT
  public:
    // What the kept tiles may take at most, their outlines and heights.
    static constexpr size_t kMaxBytes = size_t{48} << 20;

    explicit StudioWaveformTileStore(int capacity = 768, size_t maxBytes = kMaxBytes)
        : capacity_(capacity), maxBytes_(maxBytes) {}
    int capacity() const { return capacity_; }
    // The bytes the kept tiles take, as `tileBytes` counts them.
    size_t storedBytes() const { return bytes_; }
    // A view showing `tiles` tiles at once: the capacity grows to hold them
    // and half as many again (what a scroll or a zoom step brings in), so
    // that its own tiles never evict each other; it never shrinks. The
    // bytes bound still holds: past it the oldest used go first.
    void holdView(int tiles);
    // What a tile of `bins` bins takes kept: its outline's points, its
    // heights and the bookkeeping beside them.
    static size_t tileBytes(int bins);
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
    size_t maxBytes_;
    size_t bytes_ = 0;
    uint64_t tileEpoch_ = 0;
    std::map<engine_client::StudioTileKey, StudioTilePath> cache_;
    std::map<engine_client::StudioTileKey, uint64_t> accessStamps_;
    uint64_t nextAccessStamp_ = 0;
    std::set<engine_client::StudioTileKey> inFlight_;
};

}  // namespace velkor::studio
