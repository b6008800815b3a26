/*
 * Renders an FfiError as bracketed text or as a flat byte buffer, laid out as a big-endian 32-bit
 * tag, then the code for the Command kind only, then the message, with each string behind its own
 * byte length.
 */
#include "velkor/agent_surface/facade/ffi_error.hpp"

#include <limits>
#include <stdexcept>

#include <fmt/format.h>

namespace velkor::agent_surface {

namespace {

void put_i32(std::vector<std::uint8_t>& out, std::int32_t v) {
    // Shifts on the unsigned form are well defined for negatives too: -1 gives FF FF FF FF and 258
    // gives 00 00 01 02.
    const auto u = static_cast<std::uint32_t>(v);
    out.push_back(static_cast<std::uint8_t>(u >> 24));
    out.push_back(static_cast<std::uint8_t>(u >> 16));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u));
}

void put_string(std::vector<std::uint8_t>& out, std::string_view s) {
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error(fmt::format("error text of {} bytes cannot be lowered", s.size()));
    put_i32(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

std::string FfiError::text() const {
    return fmt::format("[{}] {}", code(), message_);
}

std::vector<std::uint8_t> lower_ffi_error(const FfiError& error) {
    std::vector<std::uint8_t> out;
    // Twelve covers the tag and two length prefixes; kinds other than Command write only eight of
    // those.
    out.reserve(12 + error.code().size() + error.message().size());
    put_i32(out, error.tag());
    if (error.kind() == FfiError::Kind::Command) put_string(out, error.code());
    put_string(out, error.message());
    return out;
}

}  // namespace velkor::agent_surface
