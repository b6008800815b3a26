#pragma once
// The render library's file writers for the stem engine's bounces: 32-bit
// float WAV, or AAC in an M4A at the settings' bit rate. Apart from the
// engine because the render archive brings its operator new replacement
// along (see scripts/layer_check.py): whoever links this decides.

#include "velkor/stem_sessions/stem_engine.hpp"

namespace velkor::stem_sessions {

StemBounceWriter render_bounce_writer();

}  // namespace velkor::stem_sessions
