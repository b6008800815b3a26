#pragma once
// Small helpers for the effect tests: a parameter block holding one effect's
// values, and running a unit over a signal.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velkor/render/effects.hpp"

namespace fxtest {

namespace vr = velkor::render;
using vr::Frame2;

inline constexpr std::uint32_t kSr = 48000;
inline constexpr std::uint32_t kDeclick = 240;

// A block whose effect slot 0 has every cell unset (NaN) except the given keys.
inline std::unique_ptr<vr::EngineParams> params_for(
    vr::FxKindId kind, std::initializer_list<std::pair<std::string_view, float>> values,
    std::size_t slot = 0) {
    auto p = std::make_unique<vr::EngineParams>(1);
    for (std::size_t c = 0; c < vr::kFxCellsPerSlot; ++c)
        p->set_fx_param(slot * vr::kFxCellsPerSlot + c, std::numeric_limits<float>::quiet_NaN());
    for (const auto& [k, v] : values)
        vr::set_fx_param_by_key(*p, kind, slot, k, v);
    return p;
}

// A unit with the given values applied and every smoothed value at its target.
inline vr::FxUnit settled_unit(vr::FxKindId kind,
                               std::initializer_list<std::pair<std::string_view, float>> values,
                               std::uint32_t sr = kSr) {
    vr::FxUnit u(kind, sr, kDeclick);
    auto p = params_for(kind, values);
    u.load_block_targets(*p, 0, 0.0f);
    u.reset();
    return u;
}

inline std::vector<Frame2> run(vr::FxUnit& u, const std::vector<Frame2>& in) {
    std::vector<Frame2> out;
    out.reserve(in.size());
    for (const auto& f : in)
        out.push_back(u.process_frame(f, f));
    return out;
}

inline std::vector<Frame2> impulse(std::size_t n, Frame2 first = {1.0f, 1.0f}) {
    std::vector<Frame2> v(n, Frame2{0.0f, 0.0f});
    v[0] = first;
    return v;
}

inline std::vector<Frame2> noise(std::size_t n, float amp = 0.5f, unsigned seed = 1) {
    std::vector<Frame2> v(n);
    unsigned s = seed;
    const auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return (static_cast<float>(s >> 8) / 16777216.0f * 2.0f - 1.0f) * amp;
    };
    for (auto& f : v)
        f = {next(), next()};
    return v;
}

inline std::vector<Frame2> constant(std::size_t n, float l, float r) {
    return std::vector<Frame2>(n, Frame2{l, r});
}

// Fails at the first sample whose bits differ, naming the frame and the channel.
inline void expect_same_bits(const std::vector<Frame2>& want, const std::vector<Frame2>& got,
                             const std::string& what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i)
        for (std::size_t c = 0; c < 2; ++c)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(want[i][c]),
                      std::bit_cast<std::uint32_t>(got[i][c]))
                << what << ": frame " << i << " channel " << c << " want " << want[i][c] << " got "
                << got[i][c];
}

inline float to_db(float g) {
    return 20.0f * std::log10(g);
}

}  // namespace fxtest
