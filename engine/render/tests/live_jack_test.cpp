// Plays a project through the platform audio host into a JACK server running
// its dummy driver, records the engine's output ports with a JACK client of
// its own, and compares the recording with the offline render of the same
// project. Skips only when jackd cannot be started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "dummy_jack.hpp"
#include "render_fixture.hpp"
#include "velkor/render/engine.hpp"
#include "velkor/render/input_ring.hpp"

namespace vr = velkor::render;
using vr::Frame2;
using vr::testing::DummyJack;
using vr::testing::wait_until;

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kPeriod = 256;

// A JACK client with two input ports that records into fixed storage.
class Recorder {
  public:
    explicit Recorder(std::size_t frames) : left_(frames), right_(frames) {
        client_ = jack_client_open("velkor-rec", JackNoStartServer, nullptr);
        if (!client_) return;
        in_[0] = jack_port_register(client_, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        in_[1] = jack_port_register(client_, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Recorder::process, this);
        jack_set_xrun_callback(client_, &Recorder::xrun, this);
        jack_activate(client_);
    }
    ~Recorder() {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool ok() const { return client_ && in_[0] && in_[1]; }
    // Connects the output ports of the client `source` (in port order) to ours.
    bool connect_from(const std::string& source) {
        const char** ports = jack_get_ports(client_, (source + ":.*").c_str(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (!ports) return false;
        int n = 0;
        for (; ports[n] && n < 2; ++n)
            if (jack_connect(client_, ports[n], jack_port_name(in_[n])) != 0) break;
        jack_free(ports);
        return n == 2;
    }
    std::size_t recorded() const { return written_.load(std::memory_order_acquire); }
    std::uint64_t xruns() const { return xruns_.load(); }
    Frame2 at(std::size_t i) const { return {left_[i], right_[i]}; }

  private:
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<Recorder*>(arg);
        const auto* l = static_cast<const float*>(jack_port_get_buffer(self->in_[0], n));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(self->in_[1], n));
        std::size_t w = self->written_.load(std::memory_order_relaxed);
        const std::size_t take = std::min<std::size_t>(n, self->left_.size() - w);
        std::copy(l, l + take, self->left_.begin() + w);
        std::copy(r, r + take, self->right_.begin() + w);
        self->written_.store(w + take, std::memory_order_release);
        return 0;
    }
    static int xrun(void* arg) {
        static_cast<Recorder*>(arg)->xruns_.fetch_add(1);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* in_[2] = {nullptr, nullptr};
    std::vector<float> left_, right_;
    std::atomic<std::size_t> written_{0};
    std::atomic<std::uint64_t> xruns_{0};
};

std::shared_ptr<const vr::AudioBuf> noise_buf(std::size_t frames) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<Frame2> f(frames);
    for (auto& x : f)
        x = {d(rng), d(rng)};
    return vr::AudioBuf::from_samples(std::move(f), "noise");
}

}  // namespace

// Tolerance: the JACK path carries the engine's 32-bit floats unchanged, so
// the aligned recording must equal the offline render to within 1e-6.
TEST(LiveJack, PlaybackThroughJackMatchesTheOfflineRender) {
    DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();

    rt_fixture::Proj p;
    auto& t = p.track("t");
    p.assets["noise"] = noise_buf(kRate);
    p.clip(t, "c", "noise", 0, kRate);
    const std::size_t compare = kRate / 2;

    // Same block cuts as the JACK period, so the two renders agree exactly.
    vr::ManualRenderer off(rt_fixture::offline_config(1));
    vr::write_mix_params(p.p, *off.params());
    const auto want =
        vr::render_offline_with(off, rt_fixture::play_schedule(p.session()), kRate, kPeriod);
    // The first sound marks the alignment in both renders.
    std::size_t want_onset = 0;
    while (want_onset < want.size() && want[want_onset][0] == 0.0f)
        ++want_onset;
    ASSERT_LT(want_onset, 64u);

    for (int attempt = 0;; ++attempt) {
        Recorder rec(4 * kRate);
        ASSERT_TRUE(rec.ok());
        vr::EngineConfig cfg;
        cfg.max_tracks = 64;
        cfg.sample_rate = kRate;
        cfg.audible = true;
        cfg.loudness_capacity = 0;
        vr::Engine engine(cfg);  // the platform host: JACK, since the server runs
        vr::write_mix_params(p.p, *engine.params());
        ASSERT_TRUE(engine.command(vr::cmd::InstallSession{p.session()}));
        auto info = engine.start_output();
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(info->device_sample_rate, kRate);
        EXPECT_TRUE(info->audible);
        ASSERT_TRUE(rec.connect_from("velkor"));
        // Play only once the recorder listens, so the onset is recorded.
        ASSERT_TRUE(engine.command(vr::cmd::Play{}));
        ASSERT_TRUE(
            wait_until([&] { return rec.recorded() >= 2 * kRate; }, std::chrono::seconds(30)))
            << "recorded " << rec.recorded() << " frames";
        engine.stop_output();

        std::size_t onset = 0;
        while (onset < rec.recorded() && rec.at(onset)[0] == 0.0f)
            ++onset;
        ASSERT_LT(onset + compare, rec.recorded()) << "no playback in the recording";
        double max_err = 0.0;
        for (std::size_t i = 0; i < compare; ++i) {
            const Frame2 g = rec.at(onset + i);
            const Frame2 w = want[want_onset + i];
            max_err =
                std::max({max_err, std::fabs(double(g[0]) - w[0]), std::fabs(double(g[1]) - w[1])});
        }
        if (max_err > 1e-6 && rec.xruns() > 0 && attempt < 2) continue;  // a late cycle: again
        EXPECT_LE(max_err, 1e-6) << "onset at " << onset << ", xruns " << rec.xruns();
        EXPECT_GT(engine.stats()->device_frames_audible.load(), compare);
        EXPECT_EQ(engine.stats()->device_buffer_frames.load(), kPeriod);
        break;
    }
}

// The server's capture ports through the platform host into the ring.
TEST(LiveJack, InputStreamFillsTheRing) {
    DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();
    const auto devices = vr::list_input_device_info();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0].sample_rate, kRate);
    auto ring = std::make_shared<vr::MultiChannelRing>(48000, 2);
    auto s = vr::open_input_stream_multi(ring, devices[0].name);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->device_name, devices[0].name);
    EXPECT_EQ(s->sample_rate, kRate);
    EXPECT_EQ(s->channels, devices[0].channels);
    std::vector<float> got;
    std::size_t frames = 0;
    ASSERT_TRUE(wait_until([&] { return (frames += ring->drain_interleaved(got)) >= 4800; },
                           std::chrono::seconds(20)));
    EXPECT_EQ(got.size(), frames * 2);
    EXPECT_EQ(ring->dropped_frames(), 0u);
}

// A rate the server does not run at is refused when the stream is built; the
// engine keeps a fresh core and starts at the right rate afterwards.
TEST(LiveJack, StreamAtAnotherRateThanTheServerIsRefused) {
    DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();
    vr::EngineConfig cfg;
    cfg.sample_rate = 44100;
    cfg.loudness_capacity = 0;
    vr::Engine engine(cfg);
    auto r = engine.start_output();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("build output stream: ")) << r.error();
    EXPECT_NE(r.error().find("44100"), std::string::npos) << r.error();
    EXPECT_TRUE(engine.has_core());
    EXPECT_EQ(engine.stats()->stream_errors.load(), 0u);  // a refusal, not a stream error
}

// Without any device the engine still builds, takes commands and leaves the
// offline path alone; starting live output fails with its message.
TEST(LiveJack, WithoutADeviceStartingOutputFails) {
    const std::optional<std::string> saved =
        std::getenv("JACK_DEFAULT_SERVER")
            ? std::optional<std::string>(std::getenv("JACK_DEFAULT_SERVER"))
            : std::nullopt;
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    ::setenv("JACK_DEFAULT_SERVER", ("velkor-none-" + std::to_string(::getpid())).c_str(), 1);
    struct Restore {
        const std::optional<std::string>& v;
        ~Restore() {
            if (v)
                ::setenv("JACK_DEFAULT_SERVER", v->c_str(), 1);
            else
                ::unsetenv("JACK_DEFAULT_SERVER");
        }
    } restore{saved};
    if (vr::default_audio_host()->default_output_device())
        GTEST_SKIP() << "this machine has an output device outside JACK";
    vr::EngineConfig cfg;
    cfg.loudness_capacity = 0;
    vr::Engine engine(cfg);
    EXPECT_TRUE(engine.command(vr::cmd::Play{}));
    auto r = engine.start_output();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no default output device");
    EXPECT_TRUE(engine.has_core());
}
