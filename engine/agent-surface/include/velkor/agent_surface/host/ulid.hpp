#pragma once
// Entry identity: ULIDs for every id the engine mints and RFC 3339 UTC time
// stamps for every wall-clock stamp it writes.
//
// A ULID is 26 Crockford base-32 characters over 128 bits: 48 bits of
// milliseconds since the Unix epoch, then 80 random bits from the operating
// system's CSPRNG. Within one millisecond a generator increments the previous
// value instead of drawing again, so its ids stay ordered and unique; across
// processes the random bits keep them apart, also when every clock reads 0.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface {

inline constexpr std::string_view kCrockfordAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

using UlidBytes = std::array<std::uint8_t, 16>;
using UlidRandom = std::array<std::uint8_t, 10>;

// The 128 bits: `ms` as 48 bits big-endian (bytes 0 to 5), then `random`
// (bytes 6 to 15) as given.
UlidBytes ulid_bytes(std::uint64_t ms, const UlidRandom& random) noexcept;
// 26 characters, most significant bits first; the first carries 3 bits.
std::string encode_ulid(const UlidBytes& bytes);

// "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z" of whole seconds since the epoch;
// negative values are taken as 0.
std::string format_rfc3339(std::int64_t seconds_since_epoch);

// Milliseconds since the epoch; negative before 1970.
using WallClockMs = std::function<std::int64_t()>;
// Fills the 80 random bits.
using RandomFill = std::function<void(UlidRandom&)>;

std::int64_t system_clock_ms();
// getrandom(2); retries on interruption, never returns fewer bytes.
void os_random_fill(UlidRandom& out);

class UlidGenerator {
  public:
    explicit UlidGenerator(WallClockMs clock = system_clock_ms, RandomFill random = os_random_fill);

    // A new ULID; time before the epoch counts as 0. Thread-safe.
    std::string next();

  private:
    WallClockMs clock_;
    RandomFill random_;
    std::mutex mu_;
    std::optional<UlidBytes> last_;
    std::uint64_t last_ms_ = 0;
};

// From the process-wide generator (system clock, OS random bits).
std::string new_ulid();
// The current UTC second.
std::string now_rfc3339();

// A new ULID, then the time stamp, then the actor.
timeline_core::EntryMeta entry_meta(timeline_core::Actor actor);

// The host's metadata source for entries the session journals on its own.
class UlidMeta final : public timeline_core::MetaSource {
  public:
    explicit UlidMeta(timeline_core::Actor actor) : actor_(std::move(actor)) {}
    timeline_core::EntryMeta next_meta(const timeline_core::Cmd& cmd) override;
    // The same without a command at hand.
    timeline_core::EntryMeta next_meta();

    const timeline_core::Actor& actor() const noexcept { return actor_; }

  private:
    timeline_core::Actor actor_;
};

}  // namespace velkor::agent_surface
