#pragma once
// A sound server of the test's own: PulseAudio with only a null sink
// ("velkor_null"), on a socket in a folder of the test, so an audible test
// plays into it and records its monitor without a sound card.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace velkor::foundation_testing {

// A sound server of its own with only a null sink, on a socket in `dir`;
// ready once a client can talk to it.
class NullSinkServer {
  public:
    explicit NullSinkServer(const std::filesystem::path& dir)
        : socket_((dir / "run" / "native").string()) {
        std::filesystem::create_directories(dir / "run");
        std::filesystem::create_directories(dir / "home");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString((dir / "home").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir / "run").string()));
        env.insert("PULSE_RUNTIME_PATH", QString::fromStdString((dir / "run").string()));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--load=module-null-sink sink_name=velkor_null",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                           QString::fromStdString(socket_),
                       "-v"});
        if (!server_.waitForStarted(-1)) return;
        while (server_.state() == QProcess::Running) {
            QProcess info;
            info.setProcessEnvironment(env);
            info.start("pactl", {"--server=unix:" + QString::fromStdString(socket_), "info"});
            if (info.waitForFinished(-1) && info.exitCode() == 0) {
                ready_ = true;
                return;
            }
            server_.waitForReadyRead(200);  // a pause that ends early on output
        }
    }
    ~NullSinkServer() {
        server_.kill();
        server_.waitForFinished(-1);
    }
    bool ready() const { return ready_; }
    const std::string& socket() const { return socket_; }
    // Starts `recorder` on the null sink's monitor: raw s16le stereo at `rate`
    // on its standard output. False when parec did not start.
    bool recordMonitor(QProcess& recorder, int rate) const {
        recorder.start("parec", {"--server=unix:" + QString::fromStdString(socket_),
                                 "--device=velkor_null.monitor", "--raw", "--format=s16le",
                                 "--rate=" + QString::number(rate), "--channels=2"});
        return recorder.waitForStarted(-1);
    }
    QString log() {
        log_ += QString::fromUtf8(server_.readAll());
        return log_;
    }

  private:
    std::string socket_;
    QProcess server_;
    bool ready_ = false;
    QString log_;
};

// The longest run of near-silent frames in a recorded s16le stereo stream,
// from its first audible frame to its end (what plays still plays at its end).
inline int64_t longest_gap_frames(const QByteArray& recorded) {
    const auto frames = static_cast<int64_t>(recorded.size() / 4);
    auto loud = [&](int64_t f) {
        int16_t v[2];
        std::memcpy(v, recorded.constData() + f * 4, 4);
        return std::abs(int(v[0])) > 64 || std::abs(int(v[1])) > 64;
    };
    int64_t f = 0;
    while (f < frames && !loud(f))
        ++f;
    int64_t longest = 0;
    int64_t run = 0;
    for (; f < frames; ++f) {
        run = loud(f) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace velkor::foundation_testing
