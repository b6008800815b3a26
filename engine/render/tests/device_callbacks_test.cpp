/*
 * Drives the output callback through a scripted host, with no sound device needed. The rig puts a
 * counting renderer into a RenderOutput and starts a stream on it. Each run_output call then asks
 * for a number of device frames and returns the interleaved samples. The tests compare those
 * samples, the block sizes the renderer noted, and the stats and failure flag that the rig shares
 * with the callback.
 */
#include "velkor/render/device_callbacks.hpp"

#include <gtest/gtest.h>

#include "velkor/render/scripted_host.hpp"

namespace vr = velkor::render;
using vr::Frame2;

namespace {

// Writes (k, -k) for the k-th frame it renders and notes its block sizes in
// a fixed table (it runs where nothing may allocate).
struct CountingRenderer {
    // Starts at 1 so that no rendered frame is (0, 0), which could be mistaken for silence.
    std::size_t next = 1;
    std::array<std::size_t, 16> blocks{};
    std::size_t block_count = 0;
    void render(Frame2* out, std::size_t n) {
        // After 16 calls the sizes are no longer noted, but rendering and counting go on.
        if (block_count < blocks.size()) blocks[block_count++] = n;
        for (std::size_t i = 0; i < n; ++i, ++next)
            out[i] = {float(next), -float(next)};
    }
    std::vector<std::size_t> block_list() const {
        return {blocks.begin(), blocks.begin() + block_count};
    }
};

struct Rig {
    vr::ScriptedHost host;
    std::shared_ptr<vr::EngineStats> stats = std::make_shared<vr::EngineStats>();
    std::shared_ptr<std::atomic<bool>> failed = std::make_shared<std::atomic<bool>>(false);
    // Not owned: the renderer belongs to the handler, so this may be used only while the handler
    // lives.
    CountingRenderer* renderer = nullptr;

    Rig(std::uint16_t channels, std::size_t block, bool audible) {
        vr::DeviceConfig out;
        out.channels = channels;
        host.devices_script = {{"Out", out, std::nullopt}};
        host.default_output = 0;
        auto r = std::make_unique<CountingRenderer>();
        // Taken before the unique_ptr is moved into the handler.
        renderer = r.get();
        auto handler = std::make_unique<vr::RenderOutput<CountingRenderer>>(std::move(r), block,
                                                                            audible, stats, failed);
        auto s = host.build_output_stream(*host.default_output_device(), {channels, 48000, 0},
                                          std::move(handler));
        stream = std::move(*s);
        EXPECT_TRUE(stream->start());
    }
    std::unique_ptr<vr::AudioStream> stream;
};

}  // namespace

TEST(OutputCallback, DeviceBuffersAreRenderedInBlocks) {
    // Full blocks come first and the rest last: 20000 frames at 8192 give two blocks, 16384
    // frames, and then 3616.
    const std::tuple<std::size_t, std::size_t, std::vector<std::size_t>> cases[] = {
        {1100, 512, {512, 512, 76}},
        {20000, 8192, {8192, 8192, 3616}},
        {128, 8192, {128}},
        {3, 0, {1, 1, 1}},  // block 0 is taken as 1
    };
    for (const auto& [frames, block, want] : cases) {
        // A fresh rig per case restarts the count, so frame i must hold i + 1 and its negative.
        Rig rig(2, block, true);
        const auto buf = rig.host.run_output(frames);
        EXPECT_EQ(rig.renderer->block_list(), want) << frames;
        for (std::size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(buf[2 * i], float(i + 1)) << i;
            ASSERT_EQ(buf[2 * i + 1], -float(i + 1)) << i;
        }
        EXPECT_EQ(rig.stats->device_frames_audible.load(), frames);
    }
}

TEST(OutputCallback, ChannelLayouts) {
    Rig four(4, 512, true);
    // Left and right go to the first two channels and the others are zero.
    EXPECT_EQ(four.host.run_output(2), (std::vector<float>{1, -1, 0, 0, 2, -2, 0, 0}));
    Rig six(6, 512, true);
    EXPECT_EQ(six.host.run_output(1), (std::vector<float>{1, -1, 0, 0, 0, 0}));
    // Mono carries the left sample; a mix of k and -k would give 0 throughout.
    Rig mono(1, 512, true);
    EXPECT_EQ(mono.host.run_output(3), (std::vector<float>{1, 2, 3}));
}

TEST(OutputCallback, SilentStreamStillRendersAndCountsNoAudibleFrames) {
    Rig rig(2, 512, false);
    const auto buf = rig.host.run_output(1100);
    EXPECT_EQ(buf, std::vector<float>(2200, 0.0f));
    // The count began at 1, so 1100 rendered frames leave it at 1101 although the output was
    // silent.
    EXPECT_EQ(rig.renderer->next, 1101u);  // the renderer advanced over every frame
    EXPECT_EQ(rig.stats->device_frames_audible.load(), 0u);
}

TEST(OutputCallback, FirstBufferSizeStaysAndNothingAllocates) {
    Rig rig(2, 512, true);
    // Read after the rig is built, since building it allocates.
    const auto before = vr::thread_alloc_violations();
    rig.host.run_output(256);
    rig.host.run_output(64);
    // Longer than one block, so the split into 512, 512 and 76 is checked for allocations too.
    rig.host.run_output(1100);
    EXPECT_EQ(vr::thread_alloc_violations(), before);
    // The later buffers of 64 and 1100 frames leave the size of the first one in place.
    EXPECT_EQ(rig.stats->device_buffer_frames.load(), 256u);
}

TEST(OutputCallback, StreamErrorIsCountedFlaggedAndPrinted) {
    Rig rig(2, 512, true);
    testing::internal::CaptureStderr();
    rig.host.output_error("device not available");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "audio output stream error: device not available\n");
    EXPECT_EQ(rig.stats->stream_errors.load(), 1u);
    EXPECT_TRUE(rig.failed->load());
}
