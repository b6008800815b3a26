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

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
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

// A JACK client with two input ports that records into fixed storage, and
// notes where in the recording each xrun the server reports fell.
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
    // The recorded frame of the first cycle in which both ports were connected.
    std::size_t connected_at() const { return connected_at_.load(std::memory_order_acquire); }
    // Whether `cycles` cycles have been recorded since then. The server answers
    // jack_connect before its process graph carries the connection; a loaded
    // machine can take cycles more, and sound played meanwhile is lost.
    bool listening_for(std::size_t cycles) const {
        const std::size_t at = connected_at_.load(std::memory_order_acquire);
        return at != kNever && recorded() >= at + cycles * kPeriod;
    }
    std::size_t capacity() const { return left_.size(); }
    std::uint64_t xruns() const { return xruns_.load(); }
    // Whether an xrun was reported while the recording stood within
    // [from - before, from + after) frames. Every xrun past the noted ones
    // counts as near everything.
    bool xrun_near(std::size_t from, std::size_t before, std::size_t after) const {
        const std::uint64_t n = xruns_.load();
        if (n > kNoted) return true;
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::size_t at = xrun_at_[i].load();
            if (at + before >= from && at < from + after) return true;
        }
        return false;
    }
    Frame2 at(std::size_t i) const { return {left_[i], right_[i]}; }

  private:
    static constexpr std::size_t kNoted = 4096;
    static constexpr std::size_t kNever = ~std::size_t{0};
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<Recorder*>(arg);
        const auto* l = static_cast<const float*>(jack_port_get_buffer(self->in_[0], n));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(self->in_[1], n));
        std::size_t w = self->written_.load(std::memory_order_relaxed);
        if (self->connected_at_.load(std::memory_order_relaxed) == kNever &&
            jack_port_connected(self->in_[0]) > 0 && jack_port_connected(self->in_[1]) > 0)
            self->connected_at_.store(w, std::memory_order_release);
        const std::size_t take = std::min<std::size_t>(n, self->left_.size() - w);
        std::copy(l, l + take, self->left_.begin() + w);
        std::copy(r, r + take, self->right_.begin() + w);
        self->written_.store(w + take, std::memory_order_release);
        return 0;
    }
    static int xrun(void* arg) {
        auto* self = static_cast<Recorder*>(arg);
        const std::uint64_t i = self->xruns_.load();
        if (i < kNoted) self->xrun_at_[i].store(self->written_.load());
        self->xruns_.store(i + 1);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* in_[2] = {nullptr, nullptr};
    std::vector<float> left_, right_;
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> connected_at_{kNever};
    std::atomic<std::uint64_t> xruns_{0};
    std::array<std::atomic<std::size_t>, kNoted> xrun_at_{};
};

constexpr double kTolerance = 1e-6;
constexpr std::size_t kSearch = 8;  // periods either side of the expected one
// Around an xrun's noted position, the periods the late cycle may have lost,
// garbled or shifted: the note is taken on the server's notification
// thread, which can run some cycles after the late one.
constexpr std::size_t kXrunBefore = 4 * kPeriod;
constexpr std::size_t kXrunAfter = 32 * kPeriod;

template <class Rec>
double period_error(const Rec& rec, std::size_t at, const std::vector<Frame2>& want,
                    std::size_t period) {
    double err = 0.0;
    for (std::size_t i = 0; i < kPeriod; ++i) {
        const Frame2 g = rec.at(at + i);
        const Frame2 w = want[period * kPeriod + i];
        err = std::max({err, std::fabs(double(g[0]) - w[0]), std::fabs(double(g[1]) - w[1])});
    }
    return err;
}

// How a recording lines up with the offline render, one JACK period at a
// time. Both are cut at the same period boundaries, so every period the
// engine delivered equals one offline period to within kTolerance, in order.
// Only an xrun may lose, garble or shift a period: there the walk finds the
// offline period the recording went on with nearby. Anything else out of
// order, or any period equal to no offline period, away from every xrun, is
// a fault.
struct Alignment {
    std::size_t periods = 0;  // recorded periods walked
    std::size_t matched = 0;  // equal to the offline period they stand for
    std::size_t excused = 0;  // out of order or damaged next to an xrun
    std::size_t faults = 0;   // out of order or damaged away from every xrun
    std::size_t covered = 0;  // offline periods walked past
    std::string first_fault;  // where and how the first fault showed
};

Alignment align(const Recorder& rec, std::size_t base, const std::vector<Frame2>& want) {
    Alignment a;
    const std::size_t offline_periods = want.size() / kPeriod;
    std::size_t k = 0;
    for (std::size_t at = base; k < offline_periods && at + kPeriod <= rec.recorded();
         at += kPeriod) {
        ++a.periods;
        const double err = period_error(rec, at, want, k);
        if (err <= kTolerance) {
            ++a.matched;
            ++k;
            continue;
        }
        std::optional<std::size_t> found;
        for (std::size_t c = k > kSearch ? k - kSearch : 0;
             c < std::min(k + kSearch + 1, offline_periods) && !found; ++c)
            if (c != k && period_error(rec, at, want, c) <= kTolerance) found = c;
        if (rec.xrun_near(at, kXrunBefore, kXrunAfter + kPeriod)) {
            ++a.excused;
        } else {
            if (a.faults == 0)
                a.first_fault = "recorded frame " + std::to_string(at) + " (offline period " +
                                std::to_string(k) + "): error " + std::to_string(err) +
                                (found ? ", goes on from offline period " + std::to_string(*found)
                                       : ", equal to no offline period nearby");
            ++a.faults;
        }
        if (found) {
            ++a.matched;
            k = *found + 1;
        } else {
            ++k;
        }
    }
    a.covered = k;
    return a;
}

// The recorded frame that stands for the offline render's first: the first
// recorded period near the onset that equals an offline period exactly (a
// late first cycle can garble the onset itself).
std::optional<std::size_t> find_base(const Recorder& rec, std::size_t onset,
                                     const std::vector<Frame2>& want) {
    const std::size_t from = onset > kPeriod ? onset - kPeriod : 0;
    for (std::size_t at = from; at < onset + kSearch * kPeriod && at + kPeriod <= rec.recorded();
         ++at)
        for (std::size_t k = 0; k <= kSearch && k * kPeriod <= at; ++k)
            if (period_error(rec, at, want, k) <= kTolerance) return at - k * kPeriod;
    return std::nullopt;
}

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
//
// Every recorded period away from the xruns the server reports must equal
// its offline period, in order; next to an xrun a period may be lost,
// garbled or shifted. At least two seconds of the recording must match. A
// capture whose xruns left less than that matching is taken again, a
// bounded number of times.
TEST(LiveJack, PlaybackThroughJackMatchesTheOfflineRender) {
    DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();

    constexpr std::size_t kClip = 6 * kRate;
    constexpr std::size_t kMatchAtLeast = 2 * kRate;
    rt_fixture::Proj p;
    auto& t = p.track("t");
    p.assets["noise"] = noise_buf(kClip);
    p.clip(t, "c", "noise", 0, kClip);

    // Same block cuts as the JACK period, so the two renders agree exactly.
    vr::ManualRenderer off(rt_fixture::offline_config(1));
    vr::write_mix_params(p.p, *off.params());
    auto want =
        vr::render_offline_with(off, rt_fixture::play_schedule(p.session()), kClip, kPeriod);
    // The first sound marks the alignment in both renders.
    std::size_t want_onset = 0;
    while (want_onset < want.size() && want[want_onset][0] == 0.0f)
        ++want_onset;
    ASSERT_LT(want_onset, 64u);
    want.resize(want.size() / kPeriod * kPeriod);

    constexpr int kTries = 4;
    for (int attempt = 0;; ++attempt) {
        // Room for the whole clip, a late start and periods the xruns shift.
        Recorder rec(kClip + 2 * kRate);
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
        ASSERT_TRUE(wait_until([&] { return rec.listening_for(2); }, std::chrono::minutes(3)))
            << "the connection never reached the server's cycle";
        const std::size_t play_at = rec.recorded();
        ASSERT_TRUE(engine.command(vr::cmd::Play{}));
        // The limit only ends a stalled server; the recording fills at the
        // server's pace, however loaded the machine is.
        ASSERT_TRUE(
            wait_until([&] { return rec.recorded() >= rec.capacity(); }, std::chrono::minutes(3)))
            << "recorded " << rec.recorded() << " frames";
        engine.stop_output();

        std::size_t onset = 0;
        while (onset < rec.recorded() && rec.at(onset)[0] == 0.0f)
            ++onset;
        ASSERT_LT(onset + kMatchAtLeast, rec.recorded()) << "no playback in the recording";
        ASSERT_GE(onset, want_onset);
        const std::size_t expected_base = onset - want_onset;
        // Without an xrun at the onset the onset itself lines the two up.
        const bool onset_xrun = rec.xrun_near(onset, kXrunBefore, kXrunAfter);
        const std::size_t base =
            onset_xrun ? find_base(rec, onset, want).value_or(expected_base) : expected_base;
        const Alignment a = align(rec, base, want);
        const std::uint64_t xruns = rec.xruns();
        const std::string seen =
            "connected at " + std::to_string(rec.connected_at()) + ", play asked at " +
            std::to_string(play_at) + ", onset at " + std::to_string(onset) + ", base " +
            std::to_string(base) + ", xruns " + std::to_string(xruns) + ", periods " +
            std::to_string(a.periods) + ", matched " + std::to_string(a.matched) + ", excused " +
            std::to_string(a.excused) + ", faults " + std::to_string(a.faults) +
            (a.faults ? ", first: " + a.first_fault : "");
        // What the capture met, for the test report (--gtest_output=xml).
        RecordProperty("tries", attempt + 1);
        RecordProperty("xruns", static_cast<int>(xruns));
        RecordProperty("excused", static_cast<int>(a.excused));
        const bool enough = a.matched * kPeriod >= kMatchAtLeast;
        if (!enough && xruns > 0 && a.faults == 0 && attempt + 1 < kTries) continue;
        EXPECT_EQ(a.faults, 0u) << seen;
        EXPECT_TRUE(onset_xrun || base == expected_base) << seen;
        EXPECT_GE(a.matched * kPeriod, kMatchAtLeast) << seen;
        if (xruns == 0) {
            // Nothing late: the whole clip, period for period, in order.
            EXPECT_EQ(a.excused, 0u) << seen;
            EXPECT_EQ(a.matched, want.size() / kPeriod) << seen;
        }
        EXPECT_GT(engine.stats()->device_frames_audible.load(), kMatchAtLeast);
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
