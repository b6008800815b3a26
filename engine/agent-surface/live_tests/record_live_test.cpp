// Records through the platform audio host from a private JACK server running
// its dummy driver: a JACK client of the test plays a 997 Hz sine into the
// engine's input ports, two armed tracks record it through a loop rotation
// and a stop, and every landed asset measures as that sine with sox. Skips
// only when jackd cannot be started.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>

#include "../../render/tests/dummy_jack.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/record/record_state.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using render::testing::DummyJack;
using render::testing::wait_until;

// At 48000 Hz one period of this tone lasts about 48.14 frames, not a whole number, so the
// rendered sample values shift from one period to the next.
constexpr double kFreq = 997.0;
constexpr float kAmp = 0.5f;

// A JACK client with two output ports playing the sine.
class SinePlayer {
  public:
    // The constructor reports failure only through ok(): when no client opens it returns with both
    // ports null. The ports, the rate and both callbacks are set before jack_activate, because
    // process() may run on JACK's thread as soon as the client is active, and JACK takes no new
    // callbacks from then on.
    SinePlayer() {
        client_ = jack_client_open("velkor-sine", JackNoStartServer, nullptr);
        if (!client_) return;
        out_[0] =
            jack_port_register(client_, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        out_[1] =
            jack_port_register(client_, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        rate_ = jack_get_sample_rate(client_);
        jack_set_process_callback(client_, &SinePlayer::process, this);
        jack_set_xrun_callback(client_, &SinePlayer::xrun, this);
        jack_activate(client_);
    }
    // Deactivating first stops the callbacks, which hold a raw pointer to this object, before the
    // client and its ports go away.
    ~SinePlayer() {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool ok() const { return client_ && out_[0] && out_[1]; }
    std::uint64_t xruns() const { return xruns_.load(); }
    // Connects our outputs to the first two input ports of another client.
    bool connect_to_engine_input() {
        // The filter asks for audio inputs of every client. JACK returns a null-terminated array
        // that the caller frees with jack_free, or null when nothing matches.
        const char** ports =
            jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        if (!ports) return false;
        int n = 0;
        for (int i = 0; ports[i] && n < 2; ++i) {
            const std::string name = ports[i];
            if (name.starts_with("system:") || name.starts_with("velkor-sine:")) continue;
            // The count moves on only after a successful connection, so an input that refuses
            // leaves the same output to be tried on the next candidate.
            if (jack_connect(client_, jack_port_name(out_[n]), ports[i]) == 0) ++n;
        }
        jack_free(ports);
        return n == 2;
    }

  private:
    // Runs on JACK's real-time thread, so it does no allocation, locking or I/O. The frame counter
    // carries on from one cycle to the next, which keeps the sine continuous across buffer
    // borders; starting again at zero in each cycle would put a step there and spoil the measured
    // frequency. Both ports get the same samples, so either input channel yields the same tone.
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<SinePlayer*>(arg);
        auto* l = static_cast<float*>(jack_port_get_buffer(self->out_[0], n));
        auto* r = static_cast<float*>(jack_port_get_buffer(self->out_[1], n));
        for (jack_nframes_t i = 0; i < n; ++i) {
            const float v =
                kAmp * float(std::sin(2.0 * M_PI * kFreq * double(self->t_++) / self->rate_));
            l[i] = v;
            r[i] = v;
        }
        return 0;
    }
    static int xrun(void* arg) {
        static_cast<SinePlayer*>(arg)->xruns_.fetch_add(1);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* out_[2] = {nullptr, nullptr};
    double rate_ = 48000.0;
    std::uint64_t t_ = 0;
    // Atomic because JACK's thread raises it while the test thread reads it.
    std::atomic<std::uint64_t> xruns_{0};
};

// The zeros stand for "not measured": if sox does not run or prints nothing that matches, they
// stay and fall outside the test's tolerances.
struct SoxStat {
    double rms = 0, freq = 0, seconds = 0;
};

SoxStat sox_stat(const fs::path& file) {
    // sox prints its statistics on standard error, hence the redirection into the pipe; "-n"
    // discards the audio and "remix 1" measures the first channel alone.
    const std::string cmd = "sox '" + file.string() + "' -n remix 1 stat 2>&1";
    std::FILE* f = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (f && std::fgets(buf, sizeof buf, f))
        out += buf;
    if (f) ::pclose(f);
    SoxStat s;
    std::smatch m;
    if (std::regex_search(out, m, std::regex(R"(RMS\s+amplitude:\s+([0-9.]+))")))
        s.rms = std::stod(m[1]);
    if (std::regex_search(out, m, std::regex(R"(Rough\s+frequency:\s+([0-9.]+))")))
        s.freq = std::stod(m[1]);
    if (std::regex_search(out, m, std::regex(R"(Length \(seconds\):\s+([0-9.]+))")))
        s.seconds = std::stod(m[1]);
    return s;
}

// Zero while there is no input meter, so a wait on this count simply goes on until the meter
// appears or the time runs out.
std::uint64_t captured(const StudioHost& host) {
    const auto m = host.record->input_meter();
    return m ? m->captured_frames : 0;
}

TEST(RecordLive, TwoTracksRecordASineThroughARotationAndAStop) {
    DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("velkor-record-live-" + std::to_string(rd()));
    fs::create_directories(dir);

    // A loaded machine can miss a cycle; a take with an xrun is recorded again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const fs::path pkg = dir / ("Live" + std::to_string(attempt) + ".vstudio");
        auto made = StudioHost::create_at(pkg, "Live");
        ASSERT_TRUE(made.has_value()) << made.error().text();
        StudioHost host = std::move(*made);
        host.record = std::make_unique<RecordState>(RecordDevices{});
        // Track a1 listens to input channel 0 and b1 to channel 1, so the two outputs of the
        // player reach one track each.
        for (const auto& [id, ch] : {std::pair{"a1", 0}, std::pair{"b1", 1}}) {
            ASSERT_TRUE(host.submit(app_actor(), "track.add", {{"trackId", id}, {"name", id}}));
            ASSERT_TRUE(host.submit(app_actor(), "track.arm", {{"trackId", id}, {"armed", true}}));
            ASSERT_TRUE(host.submit(app_actor(), "track.setInputChannel",
                                    {{"trackId", id}, {"channel", ch}}));
        }
        // Declared after the host, so at the end of each attempt the player leaves the JACK server
        // before the host is destroyed.
        SinePlayer sine;
        ASSERT_TRUE(sine.ok());
        // Listening first, so the sine is connected before the take begins.
        auto listen = host.submit(app_actor(), "record.inputListen", {{"enabled", true}});
        ASSERT_TRUE(listen.has_value());
        ASSERT_EQ((*listen)["listening"], true) << listen->dump();
        ASSERT_TRUE(sine.connect_to_engine_input());
        auto start = host.submit(app_actor(), "record.start", {{"trackId", "a1"}});
        ASSERT_TRUE(start.has_value()) << start.error().text();
        ASSERT_EQ((*start)["sampleRate"], 48000);
        // The device runs in real time: wait for the frames, bounded.
        ASSERT_TRUE(wait_until([&] { return captured(host) >= 48000; }, std::chrono::seconds(30)));
        auto rotated = host.submit(app_actor(), "record.rotate", json::object());
        ASSERT_TRUE(rotated.has_value());
        ASSERT_EQ((*rotated)["rotated"], true);
        // Read after the rotation, so the further 24000 frames, half a second at 48 kHz, all
        // belong to the second pass. The 0.45 s lower bound below leaves 2400 frames of slack on
        // that.
        const std::uint64_t after_rotate = captured(host);
        ASSERT_TRUE(wait_until([&] { return captured(host) >= after_rotate + 24000; },
                               std::chrono::seconds(30)));
        auto stopped = host.submit(app_actor(), "record.stop", json::object());
        ASSERT_TRUE(stopped.has_value()) << stopped.error().text();
        ASSERT_EQ((*stopped)["landed"], true) << stopped->dump();
        const auto& takes = host.session.project().takes;
        // Two armed tracks times two passes, one landed by the rotation and one by the stop,
        // although the start named only a1.
        ASSERT_EQ(takes.size(), 4u);
        const bool late = sine.xruns() > 0;
        bool all_sine = true;
        for (const auto& take : takes) {
            const fs::path asset = pkg / "audio" / (take.asset_hashes.at("mix") + ".wav");
            ASSERT_TRUE(fs::exists(asset));
            const auto st = sox_stat(asset);
            // A pure sine: RMS = amplitude / sqrt 2, zero crossings at 997 Hz.
            const bool ok = std::abs(st.rms - kAmp / std::sqrt(2.0)) <= 0.01 &&
                            std::abs(st.freq - kFreq) <= 10.0 && st.seconds >= 0.45;
            // A bad measurement asks for another attempt only when JACK reported an xrun and an
            // attempt is left. Without an xrun, or on the third attempt, the expectations below
            // decide, so a wrong recording on an undisturbed run fails at once instead of being
            // retried.
            if (!ok && late && attempt < 2) all_sine = false;
            if (!late || attempt == 2) {
                EXPECT_NEAR(st.rms, kAmp / std::sqrt(2.0), 0.01) << asset;
                EXPECT_NEAR(st.freq, kFreq, 10.0) << asset;
                EXPECT_GE(st.seconds, 0.45) << asset;
            }
        }
        if (all_sine || attempt == 2) break;
    }
    // With an error code the removal reports trouble instead of throwing, so cleanup cannot fail
    // the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velkor::agent_surface
