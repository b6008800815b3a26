#pragma once
// A private JACK server with the dummy driver for the live tests, one at a
// time across processes (a file lock), and a bounded wait for a condition.
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velkor::render::testing {

constexpr std::uint32_t kJackRate = 48000;
constexpr std::size_t kJackPeriod = 256;

// Waits for `done` to hold, checking every few milliseconds, up to `limit`.
template <class F>
bool wait_until(F done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A private JACK server (its own name, so parallel runs never meet) with the
// dummy driver; the process's JACK clients find it through JACK_DEFAULT_SERVER.
class DummyJack {
  public:
    DummyJack() : name_("velkor-test-" + std::to_string(::getpid())) {
        // The client library reports every refused connection while we wait.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        // Only one private server at a time: parallel servers starve each
        // other's clients under a loaded test run, and RtAudio then sees no
        // device. A generous client time-out serves the same end. A run
        // script that holds the lock for its own server says so
        // (VELKOR_LIVE_JACK_HELD): taken again here, it would wait on itself.
        if (std::getenv("VELKOR_LIVE_JACK_HELD") == nullptr) {
            lock_fd_ = ::open("/tmp/velkor-live-jack.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX);
        }
        std::vector<std::string> args = {
            "jackd", "-n",    name_, "--no-realtime",           "-t", "5000",
            "-d",    "dummy", "-r",  std::to_string(kJackRate), "-p", std::to_string(kJackPeriod)};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "jackd", &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            why_ = std::string("cannot run jackd: ") + std::strerror(rc);
            pid_ = -1;
            return;
        }
        if (const char* v = std::getenv("JACK_DEFAULT_SERVER")) saved_env_ = v;
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        const bool up = wait_until(
            [&] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    exited_ = true;
                    return true;
                }
                jack_client_t* c = jack_client_open("velkor-probe", JackNoStartServer, nullptr);
                if (!c) return false;
                // The server answers before its driver has registered the
                // system ports; a device scan in between finds no device.
                const char** out = jack_get_ports(c, "system:playback_", nullptr, 0);
                const char** in = jack_get_ports(c, "system:capture_", nullptr, 0);
                const bool ports = out && out[0] && out[1] && in && in[0];
                if (out) jack_free(out);
                if (in) jack_free(in);
                jack_client_close(c);
                return ports;
            },
            std::chrono::seconds(30));
        if (exited_)
            why_ = "jackd exited at start";
        else if (!up)
            why_ = "jackd did not answer within 30 s";
        else
            ready_ = true;
    }
    ~DummyJack() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (saved_env_)
            ::setenv("JACK_DEFAULT_SERVER", saved_env_->c_str(), 1);
        else
            ::unsetenv("JACK_DEFAULT_SERVER");
        if (lock_fd_ >= 0) ::close(lock_fd_);
    }
    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }

  private:
    std::string name_;
    pid_t pid_ = -1;
    int lock_fd_ = -1;
    bool ready_ = false, exited_ = false;
    std::string why_;
    std::optional<std::string> saved_env_;
};

}  // namespace velkor::render::testing
