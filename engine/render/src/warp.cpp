/*
 * Keeps stretched audio in a map so that the same piece of source is stretched again only if its
 * key is not stored. A lookup and a store each take the mutex for a short time, while the
 * stretching between them runs without it. Entries stay until a caller passes the set of keys
 * still in use. Results are handed out as shared pointers, so dropping an entry does not pull a
 * buffer from under a holder.
 */
#include "velkor/render/warp.hpp"

#include <bit>
#include <cstdio>

namespace velkor::render {

WarpKey WarpKey::make(std::string_view hash, std::uint64_t offset, std::uint64_t length,
                      double ratio) {
    return WarpKey{std::string(hash), offset, length, ratio};
}

// Ratios are compared by bits because the hash mixes the same bits, so equal keys must hash alike.
// A NaN ratio therefore finds its own entry, while 0.0 and -0.0 are different keys.
bool operator==(const WarpKey& a, const WarpKey& b) noexcept {
    return a.asset_hash == b.asset_hash && a.source_offset == b.source_offset &&
           a.length == b.length &&
           std::bit_cast<std::uint64_t>(a.ratio) == std::bit_cast<std::uint64_t>(b.ratio);
}

std::size_t WarpKeyHash::operator()(const WarpKey& k) const noexcept {
    std::size_t h = std::hash<std::string>{}(k.asset_hash);
    // Each step folds in the hash so far, so the order of the fields matters.
    auto mix = [&h](std::uint64_t v) {
        h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    };
    mix(k.source_offset);
    mix(k.length);
    mix(std::bit_cast<std::uint64_t>(k.ratio));
    return h;
}

WarpCache::WarpCache() : factory_(&make_stretcher) {}
// An empty factory falls back to make_stretcher, so resolve has one to call.
WarpCache::WarpCache(StretcherFactory factory)
    : factory_(factory ? std::move(factory) : StretcherFactory(&make_stretcher)) {}

// The key alone decides a hit; source, sample_rate and ratio are used just on a miss.
std::shared_ptr<const AudioBuf> WarpCache::resolve(const WarpKey& key,
                                                   std::span<const Frame2> source,
                                                   std::uint32_t sample_rate, double ratio) {
    {
        std::lock_guard lock(mu_);
        if (auto it = map_.find(key); it != map_.end()) return it->second;
    }
    // Stretch outside the lock: two callers may do the same key at once, and
    // the first to store it wins.
    std::unique_ptr<Stretcher> stretcher = factory_(ratio, sample_rate);
    char label[64];
    std::snprintf(label, sizeof label, "warp@%.6f", ratio);
    auto buf = AudioBuf::from_samples(stretcher->stretch(source, ratio), label, sample_rate);
    std::shared_ptr<const AudioBuf> result;
    {
        std::lock_guard lock(mu_);
        // If another caller stored this key meanwhile, try_emplace leaves that entry alone and
        // both callers return the same buffer.
        auto [it, inserted] = map_.try_emplace(key, buf);
        result = it->second;
    }
    return result;  // the stretcher (and a losing buffer) go after the lock
}

void WarpCache::retain_keys(const WarpKeySet& live) {
    // Declared before the lock, so the dropped buffers are released after the mutex is free.
    std::unordered_map<WarpKey, std::shared_ptr<const AudioBuf>, WarpKeyHash> dropped;
    {
        std::lock_guard lock(mu_);
        for (auto it = map_.begin(); it != map_.end();) {
            if (live.contains(it->first)) {
                ++it;
            } else {
                // The iterator steps on before its node leaves the map, since extracting would
                // invalidate it.
                dropped.insert(map_.extract(it++));
            }
        }
    }
}

std::size_t WarpCache::size() const {
    std::lock_guard lock(mu_);
    return map_.size();
}

}  // namespace velkor::render
