#pragma once
// The client of one self-hosted generation server: submit a job, poll it every
// two seconds, download its first variant, optionally keep it in the server's
// library, and list the server's models. Every request runs on the shared
// worker thread "remote-clients" with its own network access; results come
// back as futures, progress is reported from that thread, and the audio is
// written there. Waits and time-outs run on the injected scheduler so tests
// drive them in virtual time.

#include <QFuture>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor::foundation {
class Scheduler;
}

namespace velkor::generation::remote {

struct RemoteGenerationParams {
    std::string tags;
    std::string lyrics;
    bool instrumental = false;
    int64_t duration = 60;
    std::optional<int64_t> tempo;
    std::optional<std::string> key;
    std::optional<int64_t> seed;
    int64_t numInferenceSteps = 8;
    double guidanceScale = 7.0;
    std::optional<std::string> genre;
    std::optional<std::string> mood;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> modelId;
    std::optional<std::string> lmModel;
    double lmTemperature = 0.85;
    double lmCfgScale = 2.0;
    std::string timeSignature = "4";
    std::string vocalLanguage = "en";
    double shift = 3.0;
    std::string inferMethod = "ode";
    bool useAdg = false;
    double cfgIntervalStart = 0.0;
    double cfgIntervalEnd = 1.0;
    bool thinking = true;
    int64_t lmTopK = 0;
    double lmTopP = 0.9;
    double lmRepetitionPenalty = 1.0;
    std::string lmNegativePrompt;
    bool constrainedDecoding = true;

    // The submission's "params" object: 21 members always, optional ones only when present.
    nlohmann::json toDictionary() const;
};

struct RemoteGenerationError {
    enum class Kind {
        invalidResponse,
        httpError,
        generationFailed,
        timeout,
        invalidURL,
        emptyResponse
    };
    Kind kind = Kind::invalidResponse;
    std::string message;  // the payload text (the body for httpError)
    int statusCode = 0;   // httpError only
    std::string errorDescription() const;

    static RemoteGenerationError invalidResponse(std::string m) {
        return {Kind::invalidResponse, std::move(m)};
    }
    static RemoteGenerationError httpError(int code, std::string body) {
        return {Kind::httpError, std::move(body), code};
    }
    static RemoteGenerationError generationFailed(std::string m) {
        return {Kind::generationFailed, std::move(m)};
    }
    static RemoteGenerationError timeout(std::string m) { return {Kind::timeout, std::move(m)}; }
    static RemoteGenerationError invalidURL(std::string m) {
        return {Kind::invalidURL, std::move(m)};
    }
    static RemoteGenerationError emptyResponse() { return {Kind::emptyResponse, {}}; }
};

// A failure of the network, a file or a JSON reply, as the platform words it.
struct PlatformFailure {
    std::string domain;  // "Network", "JSON", "File"
    int code = 0;
    std::string description;
};

struct RemoteCancelled {};

struct RemoteFailure {
    std::variant<RemoteGenerationError, PlatformFailure, RemoteCancelled> what;
    std::string description() const;
    const RemoteGenerationError* error() const { return std::get_if<RemoteGenerationError>(&what); }
    bool cancelled() const { return std::holds_alternative<RemoteCancelled>(what); }
};

template <class T>
using RemoteResult = std::expected<T, RemoteFailure>;

struct RemoteJobStatus {
    enum class Kind { inProgress, finished, jobFailed };
    Kind kind = Kind::inProgress;
    std::string status;                           // inProgress: lower-cased
    std::map<std::string, std::string> metadata;  // finished
    std::string message;                          // jobFailed
};

// The caller's token: seen before each request and at each poll wait, and
// a request in flight is aborted when it is cancelled. Safe from any thread.
class RemoteCancelToken {
  public:
    void cancel();
    bool isCancelled() const { return cancelled_; }
    // `f` runs once on cancel, on the cancelling thread (at once when already cancelled).
    uint64_t onCancel(std::function<void()> f);
    void removeOnCancel(uint64_t id);

  private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    uint64_t next_ = 1;
    std::map<uint64_t, std::function<void()>> handlers_;
};

struct RemoteServiceSeam {
    foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
    QList<QSslCertificate> trusted;              // authorities added to the system's
};

struct RemoteGenerationOutcome {
    QString filePath;
    std::map<std::string, std::string> metadata;
};

// Stage, percentage (0 to 100), message; called on the worker thread.
using RemoteProgress = std::function<void(const std::string&, double, const std::string&)>;

class RemoteGenerationService {
  public:
    RemoteGenerationService(std::string serverURL, std::string apiKey, RemoteServiceSeam seam = {});

    const std::string& serverURL() const { return serverURL_; }
    const std::string& apiKey() const { return apiKey_; }

    using Token = std::shared_ptr<RemoteCancelToken>;

    QFuture<RemoteResult<std::string>> submitJob(const RemoteGenerationParams& p,
                                                 Token t = {}) const;
    QFuture<RemoteResult<RemoteJobStatus>> pollJob(const std::string& jobId, Token t = {}) const;
    QFuture<RemoteResult<QByteArray>> downloadAudio(const std::string& jobId, int64_t variant,
                                                    Token t = {}) const;
    QFuture<RemoteResult<bool>> saveToServerLibrary(const std::string& jobId,
                                                    std::optional<nlohmann::json> metadata,
                                                    Token t = {}) const;
    // Never fails: anything wrong gives an empty list.
    QFuture<std::vector<std::string>> listModels() const;
    QFuture<RemoteResult<RemoteGenerationOutcome>> generate(const RemoteGenerationParams& p,
                                                            const QString& outputDir,
                                                            bool saveToServer,
                                                            RemoteProgress progress = {},
                                                            Token t = {}) const;

    // Calls, requests and timer hand-overs of every client not yet wound up:
    // an aborted request finishes on the worker after its caller has moved on
    // and still cancels its time-out on the scheduler. The scheduler a client
    // was given must outlive them (a poll wait standing in the scheduler is
    // not counted: it goes with the scheduler).
    static int requestsUnderWay();

    struct Shared;

  private:
    std::string serverURL_;
    std::string apiKey_;
    std::shared_ptr<Shared> shared_;
};

// The job id as one path segment: every byte outside the unreserved set is percent-encoded.
std::string encoded_job_id(const std::string& id);
// Whether the id can name a job: not empty and not "." or "..".
bool usable_job_id(const std::string& id);

}  // namespace velkor::generation::remote
