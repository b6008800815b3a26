/*
 * Formats, parses, hashes and generates 16-byte UUIDs. text() writes uppercase hex, while parse()
 * takes either case and insists on the 36-character dashed form, so each reads what the other
 * produces.
 */
#include "velkor/foundation/ids.hpp"

#include <memory>
#include <mutex>
#include <random>

namespace velkor::foundation {

std::string Uuid::text() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xf];
    }
    return out;
}

std::optional<Uuid> Uuid::parse(std::string_view s) {
    if (s.size() != 36) return std::nullopt;
    Uuid u;
    std::size_t b = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = nibble(s[i]);
        // Reading i + 1 stays in range: the length is 36, and between dashes the digits come in
        // even runs.
        const int lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes[b++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return u;
}

std::size_t UuidHash::operator()(const Uuid& u) const noexcept {
    std::size_t h = 1469598103934665603ull;
    for (auto b : u.bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

UuidSource random_uuid_source() {
    struct State {
        std::mutex m;
        std::mt19937_64 rng{std::random_device{}()};
    };
    // Copies of the returned closure share this generator, and the mutex keeps concurrent calls
    // from drawing on it together.
    auto state = std::make_shared<State>();
    return [state] {
        std::lock_guard lock(state->m);
        Uuid u;
        for (std::size_t i = 0; i < 16; i += 8) {
            const uint64_t v = state->rng();
            for (std::size_t k = 0; k < 8; ++k)
                u.bytes[i + k] = static_cast<uint8_t>(v >> (8 * k));
        }
        // Marks version 4 and the standard variant: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte
        // 8 becomes 0xBF. The other 122 bits stay random.
        u.bytes[6] = static_cast<uint8_t>((u.bytes[6] & 0x0f) | 0x40);
        u.bytes[8] = static_cast<uint8_t>((u.bytes[8] & 0x3f) | 0x80);
        return u;
    };
}

}  // namespace velkor::foundation
