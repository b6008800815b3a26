#pragma once
// The engine's code inside the audio device layer's output callback: the
// device buffer is rendered block by block into a stereo scratch and copied
// to the device's channels (or replaced by silence when the stream is not
// audible), and the statistics of the stream are kept.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "velkor/render/alloc_guard.hpp"
#include "velkor/render/audio_host.hpp"
#include "velkor/render/frame.hpp"
#include "velkor/render/stats.hpp"

namespace velkor::render {

// Fills `frames` interleaved frames of `channels` channels. `render(scratch,
// n)` renders n (at most `block`) stereo frames into the scratch; it is
// always called, audible or not, so time, meters and statistics advance.
template <class Render>
void fill_output_buffer(float* out, std::size_t frames, std::uint16_t channels, Frame2* scratch,
                        std::size_t block, bool audible, EngineStats& stats,
                        Render&& render) noexcept {
    if (frames > 0) stats.note_device_buffer(static_cast<std::uint32_t>(frames));
    const std::size_t ch = channels;
    for (std::size_t at = 0; at < frames;) {
        const std::size_t n = std::min(block, frames - at);
        render(scratch, n);
        float* dst = out + at * ch;
        if (audible) {
            for (std::size_t i = 0; i < n; ++i, dst += ch) {
                if (ch == 1) {
                    dst[0] = scratch[i][0];
                    continue;
                }
                dst[0] = scratch[i][0];
                dst[1] = scratch[i][1];
                for (std::size_t c = 2; c < ch; ++c)
                    dst[c] = 0.0f;
            }
        } else {
            std::fill(dst, dst + n * ch, 0.0f);
        }
        at += n;
    }
    if (audible) stats.device_frames_audible.fetch_add(frames, std::memory_order_relaxed);
}

// The output stream's error callback: counts the error, flags the stream as
// failed and writes one line to the standard error.
void report_output_stream_error(EngineStats& stats, std::atomic<bool>& output_failed,
                                std::string_view text) noexcept;

// The output handler that owns a renderer (the render core) and the scratch
// for the stream's whole life. `Renderer` has render(Frame2*, frames).
template <class Renderer>
class RenderOutput final : public OutputHandler {
  public:
    RenderOutput(std::unique_ptr<Renderer> renderer, std::size_t block, bool audible,
                 std::shared_ptr<EngineStats> stats, std::shared_ptr<std::atomic<bool>> failed)
        : renderer_(std::move(renderer)),
          block_(std::max<std::size_t>(1, block)),
          scratch_(new Frame2[block_]()),
          audible_(audible),
          stats_(std::move(stats)),
          failed_(std::move(failed)) {}

    void on_output(float* out, std::size_t frames, std::uint16_t channels) noexcept override {
        AudioThreadScope scope;  // any allocation from here on is counted
        fill_output_buffer(out, frames, channels, scratch_.get(), block_, audible_, *stats_,
                           [this](Frame2* s, std::size_t n) { renderer_->render(s, n); });
    }
    void on_error(std::string_view text) noexcept override {
        report_output_stream_error(*stats_, *failed_, text);
    }

  private:
    std::unique_ptr<Renderer> renderer_;
    std::size_t block_;
    std::unique_ptr<Frame2[]> scratch_;
    bool audible_;
    std::shared_ptr<EngineStats> stats_;
    std::shared_ptr<std::atomic<bool>> failed_;
};

}  // namespace velkor::render
