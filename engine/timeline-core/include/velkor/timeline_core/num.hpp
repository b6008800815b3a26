#pragma once
// An exact JSON number: it keeps the shape it was read in (non-negative
// integer, negative integer or finite float), so 120 and 120.0 stay apart
// through the journal, inverses and the snapshot.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {

class Num {
  public:
    enum class Shape : std::uint8_t { Unsigned, Negative, Float };

    // The integer 0.
    constexpr Num() noexcept = default;

    static constexpr Num from_u64(std::uint64_t v) noexcept {
        return Num(Shape::Unsigned, v, 0, 0.0);
    }
    // A non-negative value takes the unsigned shape.
    static constexpr Num from_i64(std::int64_t v) noexcept {
        return v < 0 ? Num(Shape::Negative, 0, v, 0.0)
                     : Num(Shape::Unsigned, static_cast<std::uint64_t>(v), 0, 0.0);
    }
    // A fraction; none for NaN or an infinity.
    static std::optional<Num> from_f64(double v) noexcept;

    // Any JSON number in its shape; anything else is the decoder's wrong-type
    // error ("... expected a JSON number"); a non-finite float built in memory
    // is refused with "not a JSON number".
    static std::expected<Num, ReadError> from_json(const nlohmann::json& value);
    nlohmann::json to_json() const;

    Shape shape() const noexcept { return shape_; }
    bool is_integer() const noexcept { return shape_ != Shape::Float; }
    bool is_float() const noexcept { return shape_ == Shape::Float; }

    // The stored integer when it fits the asked type; none for a fraction.
    std::optional<std::uint64_t> as_u64() const noexcept;
    std::optional<std::int64_t> as_i64() const noexcept;
    // The numeric value as the commands read it.
    double as_f64() const noexcept;
    // Rounded down to a signed 64-bit integer, saturating at both ends.
    std::int64_t floor_i64_saturating() const noexcept;
    // True for an integer of value zero in either integer shape (not for 0.0).
    bool is_integer_zero() const noexcept;

    // The JSON text of the number ("120", "-5", "120.0").
    std::string to_string() const;

    // Integers equal by value, fractions by float (0.0 == -0.0); an integer
    // never equals a fraction (2 != 2.0).
    friend bool operator==(const Num& a, const Num& b) noexcept;

  private:
    constexpr Num(Shape s, std::uint64_t u, std::int64_t i, double f) noexcept
        : shape_(s), u_(u), i_(i), f_(f) {}

    Shape shape_ = Shape::Unsigned;
    std::uint64_t u_ = 0;
    std::int64_t i_ = 0;
    double f_ = 0.0;
};

// nlohmann conversion (writing only; reading goes through Num::from_json).
inline void to_json(nlohmann::json& j, const Num& n) {
    j = n.to_json();
}

}  // namespace velkor::timeline_core
