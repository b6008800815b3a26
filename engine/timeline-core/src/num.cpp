/*
 * Holds one JSON number as an unsigned integer, a negative integer or a float, and converts it
 * between JSON, 64-bit integers and double. The shape is fixed when the value is built and tells
 * the later calls which stored field to read. Integers therefore stay exact until a caller asks
 * for a double. Equality compares the shape before the value, so integer 1 and float 1.0 are
 * different numbers.
 */
#include "velkor/timeline_core/num.hpp"

#include <cmath>
#include <limits>

namespace velkor::timeline_core {

std::optional<Num> Num::from_f64(double v) noexcept {
    // JSON has no spelling for NaN or infinity, and nlohmann would write them as null. Refusing
    // them also keeps the cast in floor_i64_saturating defined.
    if (!std::isfinite(v)) return std::nullopt;
    return Num(Shape::Float, 0, 0, v);
}

std::expected<Num, ReadError> Num::from_json(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::number_unsigned:
            return from_u64(value.get<std::uint64_t>());
        // A value built in memory may hold a non-negative number as signed.
        case T::number_integer:
            return from_i64(value.get<std::int64_t>());
        case T::number_float: {
            auto n = from_f64(value.get<double>());
            if (!n) return std::unexpected(ReadError{"not a JSON number"});
            return *n;
        }
        default:
            return std::unexpected(invalid_type(value, "a JSON number"));
    }
}

nlohmann::json Num::to_json() const {
    switch (shape_) {
        case Shape::Unsigned:
            return nlohmann::json(u_);
        case Shape::Negative:
            return nlohmann::json(i_);
        case Shape::Float:
            return nlohmann::json(f_);
    }
    return nlohmann::json(u_);
}

std::optional<std::uint64_t> Num::as_u64() const noexcept {
    if (shape_ == Shape::Unsigned) return u_;
    return std::nullopt;
}

std::optional<std::int64_t> Num::as_i64() const noexcept {
    if (shape_ == Shape::Negative) return i_;
    // The bound is checked in unsigned arithmetic: 2^63 - 1 converts, 2^63 gives nullopt.
    if (shape_ == Shape::Unsigned &&
        u_ <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(u_);
    }
    return std::nullopt;
}

double Num::as_f64() const noexcept {
    switch (shape_) {
        case Shape::Unsigned:
            // Integers above 2^53 may round here: 9007199254740993 becomes 9007199254740992.
            return static_cast<double>(u_);
        case Shape::Negative:
            return static_cast<double>(i_);
        case Shape::Float:
            return f_;
    }
    return 0.0;
}

std::int64_t Num::floor_i64_saturating() const noexcept {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    switch (shape_) {
        case Shape::Unsigned:
            return u_ > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u_);
        case Shape::Negative:
            return i_;
        case Shape::Float: {
            // Floor goes towards negative infinity, so -1.5 gives -2 where a plain cast would give
            // -1.
            double f = std::floor(f_);
            // 2^63 is exactly representable; anything at or above it saturates.
            if (f >= 9223372036854775808.0) return kMax;
            // -2^63 itself fits in the result, hence the strict comparison. Casting a double
            // outside the range would be undefined behaviour.
            if (f < -9223372036854775808.0) return kMin;
            return static_cast<std::int64_t>(f);
        }
    }
    return 0;
}

// A float 0.0 does not count, whatever its sign.
bool Num::is_integer_zero() const noexcept {
    return (shape_ == Shape::Unsigned && u_ == 0) || (shape_ == Shape::Negative && i_ == 0);
}

std::string Num::to_string() const {
    return to_json().dump();
}

bool operator==(const Num& a, const Num& b) noexcept {
    if (a.shape_ != b.shape_) return false;
    switch (a.shape_) {
        case Num::Shape::Unsigned:
            return a.u_ == b.u_;
        case Num::Shape::Negative:
            return a.i_ == b.i_;
        case Num::Shape::Float:
            return a.f_ == b.f_;
    }
    return false;
}

}  // namespace velkor::timeline_core
