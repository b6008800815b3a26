#pragma once
// The ids of tracks, clips, toasts and every other record the interface
// mints, and the seam that mints them (plain C++, so the engine client
// below the interface's Qt modules shares them).

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velkor::foundation {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    auto operator<=>(const Uuid&) const = default;
    // Canonical upper-case text with hyphens (8-4-4-4-12).
    std::string text() const;
    // Accepts the 8-4-4-4-12 form in either case; anything else is none.
    static std::optional<Uuid> parse(std::string_view text);
};

struct UuidHash {
    std::size_t operator()(const Uuid& u) const noexcept;
};

// Mints a new random (version 4) id per call.
using UuidSource = std::function<Uuid()>;
UuidSource random_uuid_source();

}  // namespace velkor::foundation
