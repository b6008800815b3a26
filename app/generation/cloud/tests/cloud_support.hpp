/*
 * Lets a plain test function drive the asynchronous client. The waiting helpers run the calling
 * thread's Qt event loop until a future ends, and drivePolls also moves the virtual clock, so
 * eleven minutes of polling pass in moments. Audio supplies real sound bytes for the scripted
 * replies, while soxi and files inspect what the client wrote to disk. ProgressLog is filled from
 * the client's thread, so it must outlive the generation that reports to it.
 */
#pragma once
// Waiting on the client from a test, audio fixtures made with sox and ffmpeg,
// and converter stand-ins.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "velkor/generation/cloud/cloud_generation_client.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace cloud_test {

using namespace velkor::generation::cloud;
using velkor::testing::EndpointDouble;
using velkor::testing::Reply;

// Runs the event loop until `done` holds (no time limit: ctest's bounds a hang).
template <class P>
void pumpUntil(P done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents returns at once when nothing is pending, so the short sleep keeps the loop
        // from using a whole core.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Moves no virtual time, so a future that depends on a poll wait needs drivePolls instead.
template <class T>
T await(QFuture<T> f) {
    pumpUntil([&] { return f.isFinished(); });
    return f.result();
}

// Advances virtual time through every 2.5 s poll wait until the future ends.
template <class T>
T drivePolls(QFuture<T> f, velkor::foundation::VirtualScheduler& s) {
    // Events run first, so a finished future is noticed before the clock moves. Time advances only
    // while a timer is pending; a request in flight costs none, which keeps query counts exact.
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (f.isFinished()) return f.result();
        if (s.hasTimerWithin(2.5))
            s.advance(2.5);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// A file that cannot be opened reads as an empty string.
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Captures standard output only, so callers add 2>&1 to see errors too. The exit status is
// dropped.
inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// WAV, MP3 and FLAC bodies of a short tone, made once per process.
struct Audio {
    std::string wav, mp3, flac;
    static const Audio& get() {
        // The static is initialised once, on first use. The tone is 0.3 s at 44100 Hz, or 13230
        // samples.
        static Audio a = [] {
            static QTemporaryDir dir;
            const std::string d = dir.path().toStdString();
            run("sox -n -r 44100 -c 1 -b 16 " + d + "/a.wav synth 0.3 sine 440 2>&1");
            run("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=0.3 " +
                d + "/a.mp3 2>&1");
            run("sox -n -r 44100 -c 1 -b 16 " + d + "/a.flac synth 0.3 sine 440 2>&1");
            return Audio{readAll(d + "/a.wav"), readAll(d + "/a.mp3"), readAll(d + "/a.flac")};
        }();
        return a;
    }
};

inline std::string soxi(const std::string& flag, const std::string& path) {
    std::string s = run("soxi " + flag + " '" + path + "' 2>&1");
    // Without the trimming, "16\n" would not equal "16".
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

inline std::string writeScript(const QTemporaryDir& dir, const std::string& name,
                               const std::string& body) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    QFile::setPermissions(QString::fromStdString(path),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

inline std::string origin(const EndpointDouble& d) {
    return "http://127.0.0.1:" + std::to_string(d.port());
}

inline Reply audioReply(const std::string& bytes, const std::string& type = "audio/wav") {
    return velkor::testing::status_reply(200, "OK", bytes, type);
}

struct Progress {
    std::string stage;
    double value;
    std::string message;
    std::string thread;  // the reporting thread's name
};

// Collects progress reports from the client's thread.
struct ProgressLog {
    std::mutex mutex;
    std::vector<Progress> items;
    // The lambda keeps a pointer to this log and reads the thread's name at the moment of the
    // report.
    CloudProgressCallback callback() {
        return [this](const std::string& s, double v, const std::string& m) {
            std::lock_guard lock(mutex);
            items.push_back({s, v, m, QThread::currentThread()->objectName().toStdString()});
        };
    }
};

// Checks for success first, so a test that expected a failure gets a readable mismatch.
inline std::string failure(const CloudOutcome<CloudGenerationResult>& r) {
    return r ? std::string("(succeeded)") : r.error().description();
}

inline std::vector<std::string> files(const std::string& dir) {
    std::vector<std::string> out;
    // Sorted by name and without subfolders, so results compare directly with a list.
    for (const auto& n : QDir(QString::fromStdString(dir)).entryList(QDir::Files, QDir::Name))
        out.push_back(n.toStdString());
    return out;
}

}  // namespace cloud_test
