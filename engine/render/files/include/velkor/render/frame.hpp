#pragma once
// One stereo sample frame, shared by the effects, instruments and audio buffers.

#include <array>

namespace velkor::render {

using Frame2 = std::array<float, 2>;  // (left, right)

}  // namespace velkor::render
