#pragma once
// A self-hosted generation server on an ephemeral 127.0.0.1 port, over the
// loopback endpoint double: each route answers from its own script, and every
// request is recorded as received (path bytes included).

#include <QCoreApplication>
#include <QFuture>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace velkor::generation::testing {

using velkor::testing::EndpointDouble;
using velkor::testing::json_reply;
using velkor::testing::Recorded;
using velkor::testing::Reply;
using velkor::testing::status_reply;

inline std::string jobs_path(const std::string& id) {
    return "/api/v1/studio/jobs/" + id;
}

struct GenerationServerDouble {
    EndpointDouble http;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(http.port()); }
    void submitReplies(std::vector<Reply> r) {
        http.script("/api/v1/studio/generate", std::move(r));
    }
    void pollReplies(const std::string& id, std::vector<Reply> r) {
        http.script(jobs_path(id), std::move(r));
    }
    // Status texts in order, then a completion with the given result.
    void statuses(const std::string& id, const std::vector<std::string>& s, nlohmann::json done) {
        std::vector<Reply> r;
        for (const auto& status : s)
            r.push_back(json_reply(nlohmann::json{{"status", status}}.dump()));
        r.push_back(json_reply(done.dump()));
        pollReplies(id, std::move(r));
    }
    void audio(const std::string& id, const std::string& bytes) {
        http.script(jobs_path(id) + "/audio", {status_reply(200, "OK", bytes, "audio/wav")});
    }
    void save(const std::string& id, int status) {
        http.script(jobs_path(id) + "/save", {status_reply(status, status == 200 ? "OK" : "Error",
                                                           "{}", "application/json")});
    }
    std::vector<Recorded> requests() const { return http.requests(); }
    std::vector<Recorded> requestsTo(const std::string& prefix) const {
        std::vector<Recorded> out;
        for (auto& r : http.requests())
            if (r.target.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }
};

// A short WAV made by sox, read once.
inline const std::string& test_wav() {
    static const std::string bytes = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath("tone.wav");
        QProcess::execute("sox", {"-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth", "0.25",
                                  "sine", "440"});
        std::ifstream in(path.toStdString(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return bytes;
}

// Turns the event loop until the future is done (state, never time).
template <class T>
void settle(const QFuture<T>& f) {
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// As settle, and moves virtual time on by `step` whenever a timer falls due
// within the poll wait (the only short timer while no request is in flight).
template <class T>
void drive(const QFuture<T>& f, foundation::VirtualScheduler& s, double step = 2.0) {
    while (!f.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!f.isFinished() && s.hasTimerWithin(2.0)) s.advance(step);
    }
}

}  // namespace velkor::generation::testing
