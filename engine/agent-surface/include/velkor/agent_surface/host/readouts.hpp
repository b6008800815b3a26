#pragma once
// What the read queries need beyond the host's own seams: the input meter
// reading of an open capture, and what a live link that can report its output
// implements as well (the queries ask for it with a dynamic_cast and answer
// with the quiet form when it is missing).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velkor::agent_surface {

struct InputChannelLevel {
    std::uint16_t channel = 0;
    float peak = 0.0f;  // linear
    float rms = 0.0f;   // linear
    bool clip = false;
};

// One meter reading of an open input capture.
struct InputMeterReading {
    std::vector<InputChannelLevel> channels;
    std::uint64_t captured_frames = 0;
    std::uint64_t dropped_frames = 0;
    float highest_peak = 0.0f;
    float highest_rms = 0.0f;
    bool any_clip = false;
    std::uint32_t sample_rate = 0;
    std::uint16_t stream_channels = 0;
    std::uint16_t ring_channels = 0;
    std::string device_name;
};

class LiveOutputReadout {
  public:
    virtual ~LiveOutputReadout() = default;
    // The output device recorded when the live engine's output started.
    virtual std::string output_device_name() const = 0;
    virtual bool output_audible() const = 0;
};

}  // namespace velkor::agent_surface
