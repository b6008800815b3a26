/*
 * Checks the path of recorded audio from a device callback to the reader. Raw samples are
 * converted to float, written frame by frame into a fixed-size ring that also meters them, and
 * drained as one interleaved vector. The ring tests write and drain on one thread, so the counts
 * they expect are exact. The device tests script a fake host through two_inputs, open a stream on
 * it, then push buffers and errors through that host by hand.
 */
#include "velkor/render/input_ring.hpp"

#include <gtest/gtest.h>

#include "velkor/render/alloc_guard.hpp"
#include "velkor/render/scripted_host.hpp"

namespace vr = velkor::render;
using vr::Frame2;

// A request of 0 frames or 0 channels still gives a ring of one. An exact power of two is kept,
// while one frame more doubles it: 65536 stays 65536, but 65537 becomes 131072.
TEST(MultiChannelRing, CapacityIsThePowerOfTwoAtOrAboveTheRequest) {
    const std::tuple<std::size_t, std::size_t, std::size_t, std::size_t> cases[] = {
        {48000, 2, 65536, 2},
        {0, 0, 1, 1},
        {1, 3, 1, 3},
        {65536, 1, 65536, 1},
        {65537, 8, 131072, 8}};
    for (auto [frames, ch, cap, want_ch] : cases) {
        vr::MultiChannelRing r(frames, ch);
        EXPECT_EQ(r.capacity(), cap) << frames;
        EXPECT_EQ(r.channels(), want_ch) << ch;
    }
}

TEST(MultiChannelRing, StalledConsumerKeepsCapacityFramesAndCountsTheRest) {
    vr::MultiChannelRing ring(4, 2);
    for (int i = 0; i < 7; ++i) {
        const float f[2] = {float(i), -float(i)};
        ring.write_frame(f, 2);
    }
    // A full ring refuses new frames and does not overwrite old ones: of frames 0 to 6, the first
    // four stay and 4, 5 and 6 are counted as dropped.
    EXPECT_EQ(ring.dropped_frames(), 3u);
    std::vector<float> out;
    EXPECT_EQ(ring.drain_interleaved(out), 4u);
    EXPECT_EQ(out, (std::vector<float>{0, -0.0f, 1, -1, 2, -2, 3, -3}));
    // Draining resumed: the ring takes frames again, wrapping around.
    for (int i = 10; i < 13; ++i) {
        const float f[2] = {float(i), 0.0f};
        ring.write_frame(f, 2);
    }
    // Draining appends to the vector, so the four frames read earlier must be cleared before
    // comparing.
    out.clear();
    EXPECT_EQ(ring.drain_interleaved(out), 3u);
    EXPECT_EQ(out, (std::vector<float>{10, 0, 11, 0, 12, 0}));
    // The dropped count is a running total; neither draining nor later successful writes reset it.
    EXPECT_EQ(ring.dropped_frames(), 3u);
    EXPECT_EQ(ring.drain_interleaved(out), 0u);
}

TEST(MultiChannelRing, DeviceChannelsAreFittedToTheRing) {
    vr::MultiChannelRing ring(8, 3);
    const float two[2] = {0.5f, 0.25f};
    ring.write_frame(two, 2);  // fewer device channels: the third reads 0
    const float four[4] = {1, 2, 3, 4};
    ring.write_frame(four, 4);  // more: the extra one is not kept
    std::vector<float> out;
    ring.drain_interleaved(out);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.25f, 0, 1, 2, 3}));
}

TEST(MultiChannelRing, DemuxOneChannelAsStereo) {
    const std::vector<float> s = {1, 2, 3, 4, 5, 6, 7};
    using V = std::vector<Frame2>;
    // Channel 7 of 3 is clamped to the last one, index 2, which picks samples 3 and 6. Seven
    // samples make two whole frames and a partial third, whose missing sample reads 0 instead of
    // the frame being cut.
    EXPECT_EQ(vr::MultiChannelRing::demux_channel_stereo(s, 3, 7), (V{{3, 3}, {6, 6}, {0, 0}}));
    EXPECT_EQ(vr::MultiChannelRing::demux_channel_stereo(s, 3, 0), (V{{1, 1}, {4, 4}, {7, 7}}));
    EXPECT_EQ(vr::MultiChannelRing::demux_channel_stereo(s, 1, 0).size(), 7u);
    // Zero channels gives an empty result, with no division by the channel count.
    EXPECT_TRUE(vr::MultiChannelRing::demux_channel_stereo(s, 0, 0).empty());
}

TEST(InputCapture, SampleConversionsAndClipLatch) {
    EXPECT_EQ(vr::input_sample_u16(0), -1.0f);
    EXPECT_EQ(vr::input_sample_u16(32768), 0.0f);
    // Unsigned samples are centred on 32768 and divided by 32768, so the top value stops one step
    // short of 1.0. Dividing by a power of two is exact in float, hence the plain equality checks.
    EXPECT_EQ(vr::input_sample_u16(65535), 32767.0f / 32768.0f);
    EXPECT_EQ(vr::input_sample_i16(-32768), -1.0f);
    EXPECT_EQ(vr::input_sample_i16(16384), 0.5f);

    vr::MultiChannelRing ring(16, 2);
    // Two stereo frames: 49152 is 16384 above the centre, so it becomes 0.5, and 32768 is silence.
    const std::uint16_t u[4] = {0, 32768, 49152, 32768};
    vr::capture_input(ring, u, 2, 2, vr::SampleFormat::U16);
    const std::int16_t i[2] = {-32768, 16384};
    vr::capture_input(ring, i, 1, 2, vr::SampleFormat::I16);
    std::vector<float> out;
    ring.drain_interleaved(out);
    EXPECT_EQ(out, (std::vector<float>{-1.0f, 0.0f, 0.5f, 0.0f, -1.0f, 0.5f}));
    EXPECT_TRUE(ring.channel_meter(0).clip);  // -1.0 reached full scale
    EXPECT_FALSE(ring.channel_meter(1).clip);

    vr::MultiChannelRing f(4, 2);
    const float just_under[2] = {0.999f, -0.999f};
    vr::capture_input(f, just_under, 1, 2, vr::SampleFormat::F32);
    EXPECT_FALSE(f.channel_meter(0).clip);
    EXPECT_FALSE(f.channel_meter(1).clip);
    const float full[2] = {0.0f, 1.0f};
    vr::capture_input(f, full, 1, 2, vr::SampleFormat::F32);
    EXPECT_FALSE(f.channel_meter(0).clip);
    EXPECT_TRUE(f.channel_meter(1).clip);
    // Nothing is captured between the two checks, so only this call can lower the flag.
    f.clear_all_clips();
    EXPECT_FALSE(f.channel_meter(1).clip);
}

TEST(InputCapture, MetersFollowEveryFrameEvenWhenTheRingIsFull) {
    vr::MultiChannelRing ring(1, 1);
    const float a[1] = {0.5f};
    ring.write_frame(a, 1);
    const float b[1] = {-0.8f};
    ring.write_frame(b, 1);  // dropped, but metered
    EXPECT_EQ(ring.dropped_frames(), 1u);
    auto m = ring.channel_meter(0);
    EXPECT_FLOAT_EQ(m.peak, 0.8f);
    // The mean square is a running average that starts at 0 and keeps 0.995 of itself per frame.
    // The first frame leaves 0.005 * 0.25 = 0.00125; the second makes it 0.00124375 + 0.0032 =
    // 0.00444375.
    EXPECT_FLOAT_EQ(m.mean_square, 0.995f * 0.005f * 0.25f + 0.005f * 0.64f);
    ring.decay_all_peaks(0.85f);
    EXPECT_FLOAT_EQ(ring.channel_meter(0).peak, 0.8f * 0.85f);
    std::vector<float> out;
    ring.drain_interleaved(out);
    EXPECT_EQ(out, std::vector<float>{0.5f});
}

TEST(InputCapture, ChannelsBeyondSixtyFourReadAsZero) {
    vr::MultiChannelRing ring(2, 66);
    std::vector<float> frame(66, 0.25f);
    vr::capture_input(ring, frame.data(), 1, 66, vr::SampleFormat::F32);
    std::vector<float> out;
    ring.drain_interleaved(out);
    // The frame keeps its full width of 66 even though the last two channels carry no signal.
    // Stopping here on a wrong size also guards the indexing below.
    ASSERT_EQ(out.size(), 66u);
    EXPECT_EQ(out[63], 0.25f);
    EXPECT_EQ(out[64], 0.0f);
    EXPECT_EQ(out[65], 0.0f);
}

namespace {

vr::DeviceConfig input_cfg(std::uint16_t ch, std::uint32_t rate,
                           vr::SampleFormat f = vr::SampleFormat::F32) {
    vr::DeviceConfig c;
    c.channels = ch;
    c.sample_rate = rate;
    c.format = f;
    return c;
}

// Only the second and third devices can be listed: the first has no input config and the last has
// no name.
void two_inputs(vr::ScriptedHost& h) {
    h.devices_script = {
        {"Speakers", vr::DeviceConfig{}, std::nullopt},
        {"Interface", std::nullopt, input_cfg(4, 96000, vr::SampleFormat::I16)},
        {"Mic", std::nullopt, input_cfg(1, 44100)},
        {std::nullopt, std::nullopt, input_cfg(2, 48000)},  // no name
    };
    // An index into devices_script, so the default is "Mic". The failure cases below break entry 2
    // for that reason.
    h.default_input = 2;
}

}  // namespace

TEST(InputDevices, ListsReadableInputDevices) {
    vr::ScriptedHost h;
    two_inputs(h);
    EXPECT_EQ(vr::list_input_device_info(h),
              (std::vector<vr::InputDeviceInfo>{{"Interface", 96000, 4}, {"Mic", 44100, 1}}));
    // A failed enumeration gives an empty list here, whereas opening a named device reports it as
    // an error.
    h.fail_enumerate = "gone";
    EXPECT_TRUE(vr::list_input_device_info(h).empty());
}

TEST(InputDevices, OpensTheNamedDeviceOrTheDefaultAndFillsTheRing) {
    vr::ScriptedHost h;
    two_inputs(h);
    auto ring = std::make_shared<vr::MultiChannelRing>(48000, 4);
    auto s = vr::open_input_stream_multi(ring, std::string("Interface"), h);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->device_name, "Interface");
    EXPECT_EQ(s->sample_rate, 96000u);
    EXPECT_EQ(s->channels, 4u);
    ASSERT_TRUE(h.last_input());
    EXPECT_TRUE(h.last_input()->started);
    EXPECT_EQ(h.last_input()->format, vr::SampleFormat::I16);

    const std::int16_t frames[8] = {16384, -16384, 0, 8192, 1, 2, 3, 4};
    // Read just before the callback, so that allocations made while opening the stream do not
    // count against it.
    const auto before = vr::thread_alloc_violations();
    h.run_input(frames, 2);
    EXPECT_EQ(vr::thread_alloc_violations(), before);
    std::vector<float> out;
    EXPECT_EQ(ring->drain_interleaved(out), 2u);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[3], 0.25f);

    testing::internal::CaptureStderr();
    h.input_error("device unplugged");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "record input stream error: device unplugged\n");

    // An unknown name falls back to the default device. The ring's four channels need not match
    // the single channel of "Mic".
    auto fallback = vr::open_input_stream_multi(ring, std::string("No such device"), h);
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(fallback->device_name, "Mic");
    auto dflt = vr::open_input_stream_multi(ring, std::nullopt, h);
    ASSERT_TRUE(dflt);
    EXPECT_EQ(dflt->device_name, "Mic");
}

TEST(InputDevices, OpeningFailuresNameTheStep) {
    auto ring = std::make_shared<vr::MultiChannelRing>(16, 2);
    struct Case {
        const char* name;
        std::function<void(vr::ScriptedHost&)> setup;
        std::optional<std::string> device;
        std::string expected;
    };
    // Each case breaks one step and expects that step's own message. Only the enumeration case
    // names a device: there the failure is returned, with no fallback to the default.
    const Case cases[] = {
        {"no default", [](auto& h) { h.default_input.reset(); }, std::nullopt,
         "no input device available"},
        {"enumeration", [](auto& h) { h.fail_enumerate = "bus error"; }, "Mic",
         "enumerate input devices: bus error"},
        {"format", [](auto& h) { h.devices_script[2].input->format = vr::SampleFormat::I24; },
         std::nullopt, "unsupported input sample format: i24"},
        {"config", [](auto& h) { h.devices_script[2].input.reset(); }, std::nullopt,
         "input config: device config unavailable"},
        {"build", [](auto& h) { h.fail_build = "busy"; }, std::nullopt, "build input stream: busy"},
        {"start", [](auto& h) { h.fail_start = "denied"; }, std::nullopt,
         "start input stream: denied"},
    };
    for (const auto& c : cases) {
        // A fresh host for each case keeps one case's damage out of the next; the ring can be
        // shared.
        vr::ScriptedHost h;
        two_inputs(h);
        c.setup(h);
        auto r = vr::open_input_stream_multi(ring, c.device, h);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.expected) << c.name;
    }
}
