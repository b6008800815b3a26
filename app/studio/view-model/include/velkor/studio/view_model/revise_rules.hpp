#pragma once
// Small rules of the generative requests the studio sends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {

// The seed typed for a revise: an unsigned decimal that fits 64 bits, an
// optional leading "+", spaces and tabs around it ignored; anything else is
// no seed.
std::optional<uint64_t> parse_revise_seed(std::string_view text);

// Variants a revise may ask for: the engine client's bound, which the engine keeps.
using engine_client::kReviseMaxVariants;

// Variants a layer may ask for; the engine's layer generator takes up to 8.
inline constexpr int kLayerMaxVariants = 8;

// What a purge that removed `count` takes says: the size only when some
// bytes came back.
std::string purge_summary(int count, int64_t bytesReclaimed);

}  // namespace velkor::studio
