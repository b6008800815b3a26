// A JACK client that plays a 997 Hz sine at -6 dBFS on two outputs and
// connects them to the first two audio inputs of another client (the
// engine's capture), on the server JACK_DEFAULT_SERVER names. It prints
// "connected" once both are connected and plays until its standard input
// closes. Exit status 1 when it cannot open, 2 when no input appeared.

#include <jack/jack.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr double kFreq = 997.0;
const float kAmp = float(std::pow(10.0, -6.0 / 20.0));

struct Sine {
    jack_port_t* out[2] = {nullptr, nullptr};
    double rate = 48000;
    std::uint64_t t = 0;
};

int process(jack_nframes_t n, void* arg) {
    auto* s = static_cast<Sine*>(arg);
    auto* l = static_cast<float*>(jack_port_get_buffer(s->out[0], n));
    auto* r = static_cast<float*>(jack_port_get_buffer(s->out[1], n));
    for (jack_nframes_t i = 0; i < n; ++i) {
        const float v = kAmp * float(std::sin(2.0 * M_PI * kFreq * double(s->t++) / s->rate));
        l[i] = v;
        r[i] = v;
    }
    return 0;
}

// Both outputs connected to the first two inputs of another client.
bool connect_outputs(jack_client_t* c, const Sine& s) {
    const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    if (!ports) return false;
    int n = 0;
    const std::string self = std::string(jack_get_client_name(c)) + ":";
    for (int i = 0; ports[i] && n < 2; ++i) {
        const std::string name = ports[i];
        if (name.starts_with("system:") || name.starts_with(self)) continue;
        const int rc = jack_connect(c, jack_port_name(s.out[n]), ports[i]);
        if (rc == 0 || rc == EEXIST) ++n;
    }
    jack_free(ports);
    return n == 2;
}

}  // namespace

int main() {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_client_t* c = jack_client_open("velkor-sine", JackNoStartServer, nullptr);
    if (!c) return 1;
    Sine s;
    s.rate = jack_get_sample_rate(c);
    s.out[0] = jack_port_register(c, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    s.out[1] = jack_port_register(c, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!s.out[0] || !s.out[1]) return 1;
    jack_set_process_callback(c, &process, &s);
    if (jack_activate(c) != 0) return 1;
    // The engine opens its input when asked to listen; wait for it, bounded.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool connected = false;
    while (!(connected = connect_outputs(c, s)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!connected) {
        jack_client_close(c);
        return 2;
    }
    std::printf("connected\n");
    std::fflush(stdout);
    char buf[64];
    while (::read(0, buf, sizeof buf) > 0) {
    }
    jack_deactivate(c);
    jack_client_close(c);
    return 0;
}
