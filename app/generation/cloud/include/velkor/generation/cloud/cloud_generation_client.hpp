#pragma once
// The cloud generation client: one set of parameters becomes one WAV file on
// disk, either through a server's task API (submit, poll, download) or
// through the public service's chat-completions dialect (the audio inline).
// The client is an actor: its work runs on its own thread "cloud-client",
// one step at a time, and every operation answers a future. Waits and
// time-outs run on the injected scheduler, so tests drive them in virtual time.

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
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/foundation/scheduler.hpp"

class QThread;

namespace velkor::generation::cloud {

// The request of one cloud generation; the client only maps fields to keys.
struct CloudGenerationParams {
    std::string caption;
    std::string lyrics;
    bool instrumental = false;
    int64_t duration = 30;
    std::optional<int64_t> bpm;
    std::optional<std::string> key;
    std::optional<int64_t> seed;
    int inferenceSteps = 8;
    double guidanceScale = 4.5;
    std::optional<double> shift;
    std::optional<std::string> inferMethod;
    bool thinking = false;
    bool useFormat = true;
    bool constrainedDecoding = false;
    double lmTemperature = 0.9;
    double lmCfgScale = 2.5;
    std::optional<double> lmTopP;
    std::string audioFormat = "wav";
    int batchSize = 1;
    std::string vocalLanguage;
    std::string timeSignature;
    std::string model;
    std::string lmModel;
    std::string taskType = "text2music";
    std::string referenceAudioPath;
    std::string sourceAudioPath;
    std::optional<double> repaintStart;
    std::optional<double> repaintEnd;
    std::optional<double> coverStrength;

    // The submit body of the task API; "ai_token" only with a key.
    nlohmann::json toNativeRequestBody(const std::string& apiKey) const;
    // The chat-completions body; keys at their service default are left out.
    nlohmann::json toCompletionsRequestBody() const;
};

struct CloudGenerationError {
    enum class Kind {
        invalidResponse,
        httpError,
        authenticationFailed,
        generationFailed,
        conversionFailed,
        timeout,
        emptyResponse
    };
    Kind kind = Kind::invalidResponse;
    std::string text;  // the detail, or the body of an httpError
    int statusCode = 0;

    static CloudGenerationError invalidResponse(std::string t) {
        return {Kind::invalidResponse, std::move(t)};
    }
    static CloudGenerationError httpError(int status, std::string body) {
        return {Kind::httpError, std::move(body), status};
    }
    static CloudGenerationError authenticationFailed(std::string t) {
        return {Kind::authenticationFailed, std::move(t)};
    }
    static CloudGenerationError generationFailed(std::string t) {
        return {Kind::generationFailed, std::move(t)};
    }
    static CloudGenerationError conversionFailed(std::string t) {
        return {Kind::conversionFailed, std::move(t)};
    }
    static CloudGenerationError timeout() { return {Kind::timeout, {}}; }
    static CloudGenerationError emptyResponse() { return {Kind::emptyResponse, {}}; }

    std::string errorDescription() const;
    bool operator==(const CloudGenerationError&) const = default;
};

// A failure the platform reported (transport, time-out, JSON, files, the converter's start).
struct CloudPlatformFailure {
    std::string domain;  // "QNetworkReply", "QJson", "QFile", "QProcess"
    int code = 0;
    std::string description;
    bool operator==(const CloudPlatformFailure&) const = default;
};

struct CloudCancelled {
    bool operator==(const CloudCancelled&) const = default;
};

struct CloudFailure {
    std::variant<CloudGenerationError, CloudPlatformFailure, CloudCancelled> value;

    const CloudGenerationError* error() const { return std::get_if<CloudGenerationError>(&value); }
    const CloudPlatformFailure* platform() const {
        return std::get_if<CloudPlatformFailure>(&value);
    }
    bool cancelled() const { return std::holds_alternative<CloudCancelled>(value); }
    // The user-facing text: the job's failure message.
    std::string description() const;
};

template <class T>
using CloudOutcome = std::expected<T, CloudFailure>;

enum class CloudTaskStatus : int { queued = 0, success = 1, processing = 2, failed = -1 };
// No status for an integer outside -1 to 2.
std::optional<CloudTaskStatus> cloudTaskStatus(int64_t rawValue);

struct TaskResult {
    CloudTaskStatus status = CloudTaskStatus::queued;
    std::vector<std::string> audioPaths;
    std::optional<double> duration;
    std::optional<int64_t> bpm;
    std::optional<std::string> keyScale;
    std::optional<std::string> error;  // only when failed
};

struct CloudGenerationResult {
    std::string filePath;  // of "variant-1.wav"
    std::map<std::string, std::string> metadata;
};

// Stage word, percent (0 to 100), message; called on the client's thread.
using CloudProgressCallback = std::function<void(const std::string&, double, const std::string&)>;

// Set by the caller (the queue's worker) to end a generation at its next poll
// cycle or during its wait; safe from any thread.
class CloudCancelToken {
  public:
    void cancel();
    bool isCancelled() const;
    // `f` runs once on cancel (at once when already cancelled) on the cancelling thread.
    uint64_t onCancel(std::function<void()> f);
    void removeOnCancel(uint64_t id);

  private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    uint64_t next_ = 1;
    std::map<uint64_t, std::function<void()>> handlers_;
};

struct CloudClientOptions {
    // The public service's host name: a base URL naming it speaks chat completions.
    // Empty matches nothing.
    std::string publicHost;
    // The converter to WAV (FFmpeg's command-line tool or a stand-in).
    std::string converterPath;
    // Certificates trusted beside the system's (a test's own authority).
    QList<QSslCertificate> extraCaCertificates;
    // Null: the process-wide scheduler. Must outlive the client.
    foundation::Scheduler* scheduler = nullptr;
};

// The public service's configured base address and host (empty when not configured).
std::string cloudGenerationDefaultURL();
std::string cloudGenerationPublicHost();
std::string cloudConverterDefaultPath();

// The address the empty state names for a free cloud key: `pageSetting` when
// set, else the scheme and host of `cloudURL` and "/playground/api-key"; empty
// when neither names a host.
QString cloudApiKeyPageAddress(const QString& pageSetting, const QString& cloudURL);
// The same from this build's settings.
QString cloudApiKeyPageAddress();

class VIRIdiziDovevIzuveza {
  public:
    VIRIdiziDovevIzuveza(std::string apiKey, std::string baseURL, CloudClientOptions options = {});
    ~VIRIdiziDovevIzuveza();
    VIRIdiziDovevIzuveza(const VIRIdiziDovevIzuveza&) = delete;
    VIRIdiziDovevIzuveza& operator=(const VIRIdiziDovevIzuveza&) = delete;

    const std::string& apiKey() const { return apiKey_; }
    const std::string& baseURL() const { return baseURL_; }
    bool useNativeAPI() const { return useNativeAPI_; }

    QFuture<CloudOutcome<std::string>> submitTask(const CloudGenerationParams& params);
    QFuture<CloudOutcome<TaskResult>> queryResult(const std::string& taskId);
    QFuture<CloudOutcome<std::string>> downloadAudio(const std::string& remotePath,
                                                     const std::string& localDir);
    QFuture<CloudOutcome<std::vector<nlohmann::json>>> listModels();
    // Never fails: empty on any failure.
    QFuture<std::vector<std::string>> listModelIds();
    QFuture<CloudOutcome<CloudGenerationResult>> generate(
        const CloudGenerationParams& parameters, const std::string& outputDir,
        CloudProgressCallback progressCallback = {}, std::shared_ptr<CloudCancelToken> cancel = {});

    // Status check of a reply: a 2xx passes; 401 and 403 are the key's fault.
    static std::expected<void, CloudGenerationError> validateHTTPResponse(int statusCode,
                                                                          std::string_view body);
    static bool isWAVData(std::string_view bytes);
    // Runs the converter; blocks until it exits.
    CloudOutcome<void> convertToWAV(const std::string& inputPath,
                                    const std::string& outputPath) const;

    struct Actor;

  private:
    std::string apiKey_;
    std::string baseURL_;
    bool useNativeAPI_ = true;
    CloudClientOptions options_;
    QThread* thread_ = nullptr;
    Actor* actor_ = nullptr;
};

// Helpers of the dialects, visible for their tests.
namespace cloud_detail {
// Base64 as the platform decodes it: characters outside the alphabet dropped,
// then a length that is a multiple of 4 with "=" only in the last two places.
std::optional<std::string> decodeBase64(std::string_view text);
// A key of more than five characters replaced by "•••" in `text`.
std::string maskKey(std::string text, const std::string& apiKey);
// The first 200 characters (code points) of a text.
std::string firstCharacters(std::string_view text, std::size_t n);
}  // namespace cloud_detail

}  // namespace velkor::generation::cloud
