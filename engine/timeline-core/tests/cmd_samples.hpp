#pragma once
// One valid command of every kind, in index order, with every optional member
// set, each value inside its catalogue constraints. Shared by the tests that
// write, validate and round-trip commands.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/cmd.hpp"

namespace velkor::timeline_core::testing {

inline Num sample_u(std::uint64_t v) {
    return Num::from_u64(v);
}
inline Num sample_i(std::int64_t v) {
    return Num::from_i64(v);
}
inline Num sample_f(double v) {
    return *Num::from_f64(v);
}
inline JsonObject sample_obj(const char* text) {
    return nlohmann::json::parse(text).get<JsonObject>();
}
inline ParamRef sample_path(const char* text) {
    return *ParamRef::parse(text);
}

// In index order; see cmd_samples.cpp.
std::vector<Cmd> sample_commands();

}  // namespace velkor::timeline_core::testing
