// The live input over scripted devices: the callbacks run on the test thread,
// the capture thread is real, and every check waits on the thread's own
// answers (a rotation, a drain step), never on time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "record_fixture.hpp"
#include "velkor/agent_surface/record/live_input.hpp"
#include "velkor/render/alloc_guard.hpp"

namespace velkor::agent_surface {
namespace {

using testing::DrainGate;
using testing::ramp;
using testing::scripted_input;

// `gate` may be null, which leaves the capture thread to run freely. Tests that pass one declare
// it before the input, so it is destroyed after the input that uses its hook.
LiveInputOptions options(std::shared_ptr<render::ScriptedHost> host, DrainGate* gate = nullptr) {
    LiveInputOptions o;
    o.audio_host = std::move(host);
    if (gate) o.before_drain = gate->hook();
    return o;
}

TEST(LiveInput, RotationReturnsExactlyWhatCameBeforeItWithoutAGap) {
    auto host = scripted_input(4, 44100);
    auto input = LiveInput::start(std::nullopt, true, 4, options(host));
    ASSERT_TRUE(input.has_value()) << input.error();
    EXPECT_EQ((*input)->device_name(), "Scripted In");
    EXPECT_EQ((*input)->sample_rate(), 44100u);
    EXPECT_EQ((*input)->stream_channels(), 4);

    const auto a = ramp(300, 4, 0);
    // Starts at 300, where `a` ends, so a lost or repeated frame at the rotation would show in the
    // values.
    const auto b = ramp(500, 4, 300);
    host->run_input(a.data(), 300);
    // There is no wait before this call: rotate() itself has to take in what is still in the ring
    // before it answers.
    EXPECT_EQ((*input)->rotate(), a);
    host->run_input(b.data(), 200);
    // Samples are interleaved, so skipping 200 frames of 4 channels means moving the pointer by
    // 800 floats.
    host->run_input(b.data() + 200 * 4, 300);
    EXPECT_EQ((*input)->rotate(), b);  // picks up where the first pass ended
    EXPECT_TRUE((*input)->rotate().empty());
    // 300 + 500 frames: a rotation hands the samples over but does not reset the count.
    EXPECT_EQ((*input)->meter().captured_frames, 800u);
    EXPECT_TRUE((*input)->finish().empty());
    EXPECT_TRUE((*input)->rotate().empty());  // the thread is gone
}

TEST(LiveInput, ListeningKeepsNothingWhileMetersMove) {
    auto host = scripted_input(2, 48000);
    auto input = LiveInput::start(std::nullopt, false, 2, options(host));
    ASSERT_TRUE(input.has_value()) << input.error();
    const auto loud = ramp(1000, 2);
    host->run_input(loud.data(), 1000);
    EXPECT_TRUE((*input)->rotate().empty());
    const auto m = (*input)->meter();
    // Frames heard while capture is off are metered but not counted as captured.
    EXPECT_EQ(m.captured_frames, 0u);
    EXPECT_GT(m.highest_peak, 0.0f);
    EXPECT_GT(m.highest_rms, 0.0f);
    ASSERT_EQ(m.channels.size(), 2u);
    EXPECT_GT(m.channels[1].peak, 0.0f);
    EXPECT_FALSE(m.any_clip);

    // Switched on, only what arrives afterwards is kept.
    EXPECT_TRUE((*input)->send_capture(true));
    const auto kept = ramp(10, 2, 7);
    host->run_input(kept.data(), 10);
    EXPECT_EQ((*input)->finish(), kept);
}

TEST(LiveInput, CaptureTrueDiscardsWhatWasAccumulated) {
    auto host = scripted_input(1, 48000);
    DrainGate gate;
    auto input = LiveInput::start(std::nullopt, true, 1, options(host, &gate));
    ASSERT_TRUE(input.has_value()) << input.error();
    const auto heard = ramp(64, 1);
    host->run_input(heard.data(), 64);
    // Without this wait the frames could still be in the ring, and the test would not show that
    // samples already accumulated are discarded.
    gate.settle();  // drained into the accumulation
    EXPECT_EQ((*input)->meter().captured_frames, 64u);
    // Capture was already on, so sending true again acts as a restart: the samples go and the
    // count returns to 0, unlike after a rotation.
    EXPECT_TRUE((*input)->send_capture(true));
    EXPECT_TRUE((*input)->rotate().empty());
    EXPECT_EQ((*input)->meter().captured_frames, 0u);
}

TEST(LiveInput, ZeroChannelsOpensOneAndExtraRingChannelsStaySilent) {
    auto host = scripted_input(2, 48000);
    auto one = LiveInput::start(std::nullopt, true, 0, options(host));
    ASSERT_TRUE(one.has_value()) << one.error();
    // A request for zero channels is raised to one instead of being refused.
    EXPECT_EQ((*one)->ring_channels(), 1u);
    const std::vector<float> frame = {0.25f, 0.5f};
    host->run_input(frame.data(), 1);
    EXPECT_EQ((*one)->finish(), (std::vector<float>{0.25f}));  // the device's second is ignored

    auto wide = LiveInput::start(std::nullopt, true, 4, options(host));
    ASSERT_TRUE(wide.has_value()) << wide.error();
    host->run_input(frame.data(), 1);
    // The device has two channels and the ring four, so each frame is padded with zeros to keep
    // the ring's layout.
    EXPECT_EQ((*wide)->finish(), (std::vector<float>{0.25f, 0.5f, 0.0f, 0.0f}));
}

TEST(LiveInput, FullScaleLatchesClipUntilReopened) {
    auto host = scripted_input(2, 48000);
    auto input = LiveInput::start(std::nullopt, false, 2, options(host));
    ASSERT_TRUE(input.has_value()) << input.error();
    EXPECT_FALSE((*input)->meter().any_clip);
    const std::vector<float> silent = {0.0f, 0.0f};
    host->run_input(silent.data(), 1);
    auto m = (*input)->meter();
    EXPECT_EQ(m.highest_peak, 0.0f);
    EXPECT_EQ(m.highest_rms, 0.0f);
    EXPECT_FALSE(m.any_clip);
    const std::vector<float> full = {0.0f, 1.0f};
    host->run_input(full.data(), 1);
    // Quiet blocks after the loud one show that the clip flag is latched and does not follow the
    // current level.
    for (int i = 0; i < 8; ++i)
        host->run_input(silent.data(), 1);
    m = (*input)->meter();
    EXPECT_TRUE(m.any_clip);
    EXPECT_FALSE(m.channels[0].clip);
    EXPECT_TRUE(m.channels[1].clip);
    (*input)->finish();
    // `input->` reaches the unique_ptr, while `(*input)->` reaches the LiveInput. This destroys
    // the old input, so the new one starts with fresh meters.
    input->reset();
    auto again = LiveInput::start(std::nullopt, false, 2, options(host));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_FALSE((*again)->meter().any_clip);
}

TEST(LiveInput, AStalledCaptureThreadMakesTheRingDropAndCount) {
    auto host = scripted_input(1, 48000);
    DrainGate gate;
    auto input = LiveInput::start(std::nullopt, true, 1, options(host, &gate));
    ASSERT_TRUE(input.has_value()) << input.error();
    // With the thread held nothing leaves the ring, so the number of dropped frames is exact and
    // not a matter of timing.
    gate.hold();
    const auto burst = ramp(70000, 1);
    // size() can stand for the frame count only because the input is mono.
    host->run_input(burst.data(), burst.size());
    // The ring holds 65536 frames, so 70000 - 65536 = 4464 are dropped, and they are counted by
    // the time the callback returns.
    EXPECT_EQ((*input)->meter().dropped_frames, 70000u - 65536u);
    // Must come before rotate(), which needs an answer from the capture thread.
    gate.release();
    const auto got = (*input)->rotate();
    // The ring never overwrites unread frames: the first 65536 survive.
    ASSERT_EQ(got.size(), 65536u);
    EXPECT_EQ(got.front(), burst.front());
    EXPECT_EQ(got.back(), burst[65535]);
}

TEST(LiveInput, TheCallbackNeverAllocates) {
    auto host = scripted_input(4, 44100);
    auto input = LiveInput::start(std::nullopt, true, 4, options(host));
    ASSERT_TRUE(input.has_value()) << input.error();
    const auto block = ramp(512, 4);
    // The count belongs to the calling thread, and the callback runs on this one. Taking it after
    // the setup leaves earlier allocations out of the comparison.
    const auto before = render::thread_alloc_violations();
    for (int i = 0; i < 16; ++i)
        host->run_input(block.data(), 512);
    EXPECT_EQ(render::thread_alloc_violations(), before);
    // 16 * 512 = 8192 frames fit in the ring even if the thread drains none of them in between, so
    // a full count does not depend on its speed.
    EXPECT_EQ((*input)->finish().size(), 16u * 512u * 4u);
}

TEST(LiveInput, SampleFormatsConvertToFloat) {
    {
        auto host = scripted_input(1, 44100, render::SampleFormat::I16);
        auto input = LiveInput::start(std::nullopt, true, 1, options(host));
        ASSERT_TRUE(input.has_value()) << input.error();
        // Signed samples are divided by 32768: 16384 gives 0.5, and the lowest value gives exactly
        // -1.0.
        const std::vector<std::int16_t> s = {16384, -32768};
        host->run_input(s.data(), 2);
        EXPECT_EQ((*input)->finish(), (std::vector<float>{0.5f, -1.0f}));
    }
    {
        auto host = scripted_input(1, 44100, render::SampleFormat::U16);
        auto input = LiveInput::start(std::nullopt, true, 1, options(host));
        ASSERT_TRUE(input.has_value()) << input.error();
        // Unsigned samples are centred on 32768, which is silence: (49152 - 32768) / 32768 = 0.5.
        const std::vector<std::uint16_t> s = {32768, 49152};
        host->run_input(s.data(), 2);
        EXPECT_EQ((*input)->finish(), (std::vector<float>{0.0f, 0.5f}));
    }
    {
        auto host = scripted_input(1, 44100, render::SampleFormat::I32);
        auto input = LiveInput::start(std::nullopt, true, 1, options(host));
        // An unsupported format is refused on opening, before a callback could deliver samples in
        // it.
        ASSERT_FALSE(input.has_value());
        EXPECT_EQ(input.error(), "open input stream: unsupported input sample format: i32");
    }
}

TEST(LiveInput, OpeningFailuresNameTheStep) {
    auto host = scripted_input(2, 48000);
    host->fail_build = "device busy";
    auto built = LiveInput::start(std::nullopt, true, 2, options(host));
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error(), "open input stream: build input stream: device busy");
    // The build failure has to be cleared first, or the second attempt would stop there and never
    // reach the start step.
    host->fail_build.reset();
    host->fail_start = "no clock";
    auto started = LiveInput::start(std::nullopt, true, 2, options(host));
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "open input stream: start input stream: no clock");
    // A host with no devices set up, unlike the one from scripted_input().
    auto none = std::make_shared<render::ScriptedHost>();
    auto missing = LiveInput::start(std::nullopt, true, 2, options(none));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "open input stream: no input device available");
}

TEST(LiveInput, AnUnknownDeviceOpensTheDefault) {
    auto host = scripted_input(2, 48000);
    auto input = LiveInput::start(std::string("No Such Device"), false, 2, options(host));
    ASSERT_TRUE(input.has_value()) << input.error();
    // The name is that of the device really opened, which is how a caller can tell that its choice
    // was not found.
    EXPECT_EQ((*input)->device_name(), "Scripted In");
}

TEST(LiveInput, AStreamErrorMidCaptureKeepsWhatWasCaptured) {
    auto host = scripted_input(1, 48000);
    auto input = LiveInput::start(std::nullopt, true, 1, options(host));
    ASSERT_TRUE(input.has_value()) << input.error();
    const auto first = ramp(100, 1);
    host->run_input(first.data(), 100);
    ::testing::internal::CaptureStderr();
    // The error is reported on stderr and does not end the input, so capturing has to begin before
    // this call.
    host->input_error("device unplugged");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("record input stream error: device unplugged"), std::string::npos);
    EXPECT_EQ((*input)->rotate(), first);  // the capture thread still answers
    // rotate() has already handed over the 100 frames, so nothing is left for finish().
    EXPECT_TRUE((*input)->finish().empty());
}

}  // namespace
}  // namespace velkor::agent_surface
