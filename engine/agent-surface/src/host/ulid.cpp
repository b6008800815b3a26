#include "velkor/agent_surface/host/ulid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;

UlidBytes ulid_bytes(std::uint64_t ms, const UlidRandom& random) noexcept {
    UlidBytes out{};
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
    for (std::size_t i = 0; i < random.size(); ++i)
        out[6 + i] = random[i];
    return out;
}

std::string encode_ulid(const UlidBytes& bytes) {
    // 130 bit positions for 128 bits: the first character takes the top 3.
    std::string out(26, '0');
    for (int c = 0; c < 26; ++c) {
        const int first_bit = c == 0 ? 0 : 3 + (c - 1) * 5;  // position of the character's top bit
        const int width = c == 0 ? 3 : 5;
        unsigned value = 0;
        for (int b = 0; b < width; ++b) {
            const int bit = first_bit + b;
            const unsigned set = (bytes[bit / 8] >> (7 - bit % 8)) & 1U;
            value = (value << 1) | set;
        }
        out[c] = kCrockfordAlphabet[value];
    }
    return out;
}

std::string format_rfc3339(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::int64_t days = seconds / 86400;
    const std::int64_t secs = seconds % 86400;
    // Civil date from days since 1970-01-01 (400-year eras, March-based years).
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, secs / 3600,
                       secs / 60 % 60, secs % 60);
}

std::int64_t system_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void os_random_fill(UlidRandom& out) {
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // Without random bits ids could repeat across processes and the
            // session would take new commands for duplicates.
            std::fputs("[host] getrandom failed; cannot mint unique ids\n", stderr);
            std::abort();
        }
    }
}

UlidGenerator::UlidGenerator(WallClockMs clock, RandomFill random)
    : clock_(std::move(clock)), random_(std::move(random)) {}

std::string UlidGenerator::next() {
    const std::int64_t read = clock_();
    // 48 bits of time; earlier than the epoch counts as 0.
    const std::uint64_t ms =
        read < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(read), (1ULL << 48) - 1);
    std::lock_guard guard(mu_);
    UlidBytes bytes;
    if (last_ && ms == last_ms_) {
        // Same millisecond: the previous value plus one keeps the ids ordered.
        // A carry out of the random bits moves into the time bits, so the
        // sequence never repeats.
        bytes = *last_;
        for (int i = 15; i >= 0; --i) {
            if (++bytes[i] != 0) break;
        }
    } else {
        UlidRandom random{};
        random_(random);
        bytes = ulid_bytes(ms, random);
        last_ms_ = ms;
    }
    last_ = bytes;
    return encode_ulid(bytes);
}

namespace {
UlidGenerator& process_generator() {
    static UlidGenerator generator;
    return generator;
}
}  // namespace

std::string new_ulid() {
    return process_generator().next();
}

std::string now_rfc3339() {
    using namespace std::chrono;
    return format_rfc3339(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

tc::EntryMeta entry_meta(tc::Actor actor) {
    std::string id = new_ulid();
    std::string ts = now_rfc3339();
    return tc::EntryMeta{std::move(id), std::move(ts), std::move(actor)};
}

tc::EntryMeta UlidMeta::next_meta(const tc::Cmd&) {
    return next_meta();
}

tc::EntryMeta UlidMeta::next_meta() {
    return entry_meta(actor_);
}

}  // namespace velkor::agent_surface
