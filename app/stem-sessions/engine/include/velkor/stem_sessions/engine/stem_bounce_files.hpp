#pragma once
// The render side's file writers for the stem engine's bounces: 32-bit float
// WAV, or AAC in an M4A at the settings' bit rate. The engine's writer unless
// one is set; from `velkor_render_files`, which (unlike the render archive)
// brings no replacement of operator new into the application.

#include "velkor/stem_sessions/engine/stem_engine.hpp"

namespace velkor::stem_sessions::engine {

StemBounceWriter render_bounce_writer();

}  // namespace velkor::stem_sessions::engine
