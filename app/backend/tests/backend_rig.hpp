#pragma once
// What the bridge's tests share: a temporary folder with the back-end double
// linked in as the interpreter (its scenario and records beside it), the
// captured log, and bounded waits on state.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "velkor/backend/python_resolution.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::backend::testing {

// Runs the event loop until `done` holds; false when `limit_ms` pass first (a
// hang, never a slow machine).
inline bool wait_until(const std::function<bool()>& done, qint64 limit_ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    return true;
}

template <class T>
T wait_for(QFuture<T> f, qint64 limit_ms = 60000) {
    EXPECT_TRUE(wait_until([&] { return f.isFinished(); }, limit_ms));
    return f.result();
}

inline std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

inline bool process_gone(int64_t pid) {
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

// The log lines written while it lives (from any thread).
class LogCapture {
  public:
    LogCapture() {
        foundation::install_log_sink([this](const std::string& l) {
            std::lock_guard lock(m_);
            lines_.push_back(l);
        });
    }
    ~LogCapture() { foundation::install_log_sink({}); }
    std::vector<std::string> lines() const {
        std::lock_guard lock(m_);
        return lines_;
    }
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& l : lines())
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }

  private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
};

// The double as `<dir>/<name>`, with its scenario.
class DoubleRig {
  public:
    explicit DoubleRig(const std::string& scenario = {}, const std::string& name = "python3") {
        python_ = (std::filesystem::path(dir_.path().toStdString()) / name).string();
        std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python_);
        setScenario(scenario);
    }
    void setScenario(const std::string& scenario) const {
        std::ofstream(python_ + ".scenario", std::ios::trunc) << scenario;
    }
    const std::string& python() const { return python_; }
    std::string dir() const { return dir_.path().toStdString(); }
    std::vector<std::string> input() const { return lines_of(python_ + ".input"); }
    std::vector<std::string> argv() const { return lines_of(python_ + ".argv"); }
    std::vector<std::string> runs() const { return lines_of(python_ + ".runs"); }
    std::vector<std::string> state() const { return lines_of(python_ + ".state"); }
    int rpcRuns() const {
        int n = 0;
        for (const auto& r : runs())
            if (r == "rpc") ++n;
        return n;
    }
    // The value of `name` in the environment of the last back-end run.
    std::optional<std::string> env(const std::string& name) const {
        for (const auto& l : lines_of(python_ + ".env"))
            if (l.rfind(name + "=", 0) == 0) return l.substr(name.size() + 1);
        return std::nullopt;
    }

  private:
    QTemporaryDir dir_;
    std::string python_;
};

// The process's library moved under a call the double holds once its "wav"
// rule has written `file` into the audio folder the call named; `late`, when
// given, written again at that place afterwards, as an engine answering after
// the move would. The library goes back where it was at the end, for the tests
// after this one.
struct LibraryMovedUnderCall {
    library::FileStore& files = library::FileStore::shared();
    QString home = files.baseDirectory();
    QString file;
    QString told;  // where the call was told to write it
    QString movedTo;
    QByteArray written;  // what the double wrote, read before the move

    LibraryMovedUnderCall(QString written_file, QString destination)
        : file(std::move(written_file)), movedTo(std::move(destination)) {
        told = files.audioDirectory() + "/" + file;
    }
    ~LibraryMovedUnderCall() {
        try {
            files.relocateLibrary(home);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "moving the library back: " << e.what();
        }
        files.resetToDefaultLocation();
        EXPECT_EQ(files.baseDirectory(), home);
        QFile::remove(files.audioDirectory() + "/" + file);
    }
    // False when the double never wrote.
    bool move(const DoubleRig& fake, const char* late) {
        const std::string wrote = "wrote " + told.toStdString();
        if (!wait_until([&] {
                const auto state = fake.state();
                return std::find(state.begin(), state.end(), wrote) != state.end();
            }))
            return false;
        written = bytes(told);
        files.relocateLibrary(movedTo);
        if (!late) return true;
        QDir().mkpath(QFileInfo(told).path());
        QFile f(told);
        return f.open(QIODevice::WriteOnly) && f.write(late) == qint64(std::strlen(late));
    }
    // Where the file is to be found after the move.
    QString filed() const { return movedTo + "/Audio/" + file; }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

inline std::string fixture_package() {
    return std::string(VELKOR_BACKEND_FIXTURES) + "/python";
}

// The system's host with the double as the interpreter, the stand-in package
// and `home` as the home folder.
inline BackendHost double_host(const DoubleRig& fake, const std::string& home) {
    BackendHost host = BackendHost::system();
    const std::string python = fake.python();
    host.env = [python](std::string_view n) -> std::optional<std::string> {
        if (n == "VELKOR_PYTHON") return python;
        if (n == "VELKOR_PYTHON_PROJECT_DIR") return fixture_package();
        return std::nullopt;
    };
    host.home = home;
    return host;
}

}  // namespace velkor::backend::testing
