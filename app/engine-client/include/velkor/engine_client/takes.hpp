#pragma once
// Reading the engine's replies about generated takes: the drafts a revise,
// extend or layer made, and the takes browser's listing.

#include <vector>

#include "velkor/engine_client/engine_json.hpp"
#include "velkor/engine_client/records.hpp"

namespace velkor::engine_client {

// A seed as its 64 bits: the engine writes seeds at or above 2^63 either
// unsigned or as the signed integer of the same bits.
std::optional<uint64_t> seed_bits(const Json& value);

// The objects of an array member, in order; other elements are skipped.
std::vector<EngineJSON> object_elements(const EngineJSON& obj, std::string_view key);

// The "takes" of an extend or layer reply, in reply order; objects without a
// "takeId" are skipped.
std::vector<StudioGenTake> parse_gen_takes(const EngineJSON& reply);

// One object of the takes listing; every member is optional.
StudioTakeBrowserItem parse_take_item(const EngineJSON& take);

}  // namespace velkor::engine_client
