#pragma once
// A sound server of the test's own: PulseAudio with only a null sink
// ("velkor_null"), on a socket in a folder of the test, so an audible test
// plays into it and records its monitor without a sound card.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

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

}  // namespace velkor::foundation_testing
