#pragma once
// The warp cache: every stretched rendering of a clip's source range, keyed by
// exactly what produced it, kept until no clip needs it. Runs on the control
// side; the lock is held only to look up and store, never while stretching.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "velkor/render/audio_buf.hpp"
#include "velkor/render/stretch.hpp"

namespace velkor::render {

struct WarpKey {
    std::string asset_hash;
    std::uint64_t source_offset = 0;
    std::uint64_t length = 0;
    double ratio = 1.0;  // already clamped to 0.25..4

    static WarpKey make(std::string_view hash, std::uint64_t offset, std::uint64_t length,
                        double ratio);
    // Equal when all four fields are; the ratio bit for bit.
    friend bool operator==(const WarpKey& a, const WarpKey& b) noexcept;
};

struct WarpKeyHash {
    std::size_t operator()(const WarpKey& k) const noexcept;
};

using WarpKeySet = std::unordered_set<WarpKey, WarpKeyHash>;

class WarpCache {
  public:
    using StretcherFactory =
        std::function<std::unique_ptr<Stretcher>(double ratio, std::uint32_t sr)>;

    WarpCache();
    // The factory is a seam for tests; the default is make_stretcher.
    explicit WarpCache(StretcherFactory factory);

    // The cached rendering for the key, stretched and kept on a miss.
    std::shared_ptr<const AudioBuf> resolve(const WarpKey& key, std::span<const Frame2> source,
                                            std::uint32_t sample_rate, double ratio);

    // Drops every rendering whose key is not in the live set.
    void retain_keys(const WarpKeySet& live);

    [[nodiscard]] std::size_t size() const;

  private:
    StretcherFactory factory_;
    mutable std::mutex mu_;
    std::unordered_map<WarpKey, std::shared_ptr<const AudioBuf>, WarpKeyHash> map_;
};

}  // namespace velkor::render
