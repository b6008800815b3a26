#pragma once
// The one back-end request a local generation job sends, by its task mode:
// the arguments taken from the job's parameters, the method with its
// parameter object and time-out, and the reading of the generated file from
// the reply. Text-to-music and stem-with-context go through the bridge's own
// calls; the other five modes are sent here through `BackendViewModel::call`.
// GUI thread; each request answers the bridge's own future type, and
// cancelling it is the bridge's cancellation.

#include <QFuture>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::generation::local {

using backend::BackendError;
using backend::BackendViewModel;
using backend::GeneratedAudio;
using foundation::JSONValue;

template <class T>
using BackendCall = QFuture<std::expected<T, BackendError>>;

// The settings the base model runs with in repaint, extract, stem-with-context
// and auto-complete, whatever sampling settings the user chose.
inline constexpr const char* kBaseModel = "acestep-v15-base";
inline constexpr double kBaseGuidanceScale = 4.5;
inline constexpr double kBaseLMTemperature = 0.9;
inline constexpr double kBaseLMCfgScale = 2.5;
inline constexpr std::int64_t kBaseMinInferenceSteps = 50;
inline constexpr const char* kBaseTimeSignature = "4";

// "<style>, <bpm> BPM, <key>", the bpm always with a fraction.
std::string jobCaption(const params::MusicParameters& parameters);
// The language model sized to this machine's installed memory, read now.
std::string memorySizedLMModel();
// The duration and bpm cut toward zero; a value that is not finite or does
// not fit 64 bits fails with "Invalid parameters: …" before anything is sent.
std::expected<std::int64_t, BackendError> wholeDuration(const params::MusicParameters& parameters);
std::expected<std::int64_t, BackendError> wholeBpm(const params::MusicParameters& parameters);

// What one request puts on the wire.
struct LocalRequest {
    std::string method;
    JSONValue params;  // an object
    double timeoutSeconds = 0;
    bool operator==(const LocalRequest&) const = default;
};

// The user's sampling settings, as cover and continuation send them.
struct SamplingSettings {
    std::string model;
    std::string lmModel;
    double guidanceScale = 0;
    std::optional<std::int64_t> seed;
    std::int64_t numInferenceSteps = 0;
    double lmTemperature = 0;
    double lmCfgScale = 0;
    std::string timeSignature;  // not sent when empty
    std::string vocalLanguage;  // not sent when empty
    double shift = 0;
    std::string inferMethod;
    bool useAdg = false;
    double cfgIntervalStart = 0;
    double cfgIntervalEnd = 0;
    bool thinking = false;
    std::int64_t lmTopK = 0;
    double lmTopP = 0;
    double lmRepetitionPenalty = 0;
    std::string lmNegativePrompt;
    bool constrainedDecoding = false;
    bool operator==(const SamplingSettings&) const = default;
};

// The base-model settings as extract and auto-complete take them.
struct BaseModelSettings {
    std::string model = kBaseModel;
    std::string lmModel;
    double guidanceScale = kBaseGuidanceScale;
    std::optional<std::int64_t> seed;
    std::int64_t numInferenceSteps = kBaseMinInferenceSteps;
    double lmTemperature = kBaseLMTemperature;
    double lmCfgScale = kBaseLMCfgScale;
    std::string timeSignature = kBaseTimeSignature;
    bool operator==(const BaseModelSettings&) const = default;
};

struct CoverArguments {
    std::string referenceAudioPath;
    double coverStrength = 0;
    std::string caption;
    std::int64_t duration = 0;  // whole seconds
    std::optional<std::string> lyrics;
    std::optional<std::int64_t> bpm;
    std::optional<std::string> key;  // sent also when empty
    SamplingSettings settings;
    std::string outputDir;
    bool operator==(const CoverArguments&) const = default;
};

struct ContinuationArguments {
    std::string sourceAudioPath;
    std::string caption;
    std::int64_t duration = 0;
    std::optional<std::string> lyrics;
    std::optional<std::int64_t> bpm;
    std::optional<std::string> key;
    SamplingSettings settings;
    std::string outputDir;
    bool operator==(const ContinuationArguments&) const = default;
};

struct RepaintArguments {
    std::string sourceAudioPath;
    double repaintStart = 0;  // seconds
    double repaintEnd = 0;    // seconds
    std::string caption;
    std::int64_t duration = 0;
    std::optional<std::string> lyrics;
    std::optional<std::int64_t> bpm;
    std::optional<std::string> key;
    std::string model;
    std::optional<std::string> lmModel;  // the memory-sized model when absent
    double guidanceScale = 0;
    std::optional<std::int64_t> seed;
    std::int64_t numInferenceSteps = 0;
    double lmTemperature = 0;
    double lmCfgScale = 0;
    std::string timeSignature;
    std::string vocalLanguage;
    std::optional<std::string> outputDir;  // the library's audio folder when absent
    bool operator==(const RepaintArguments&) const = default;
};

struct ExtractArguments {
    std::string sourceAudioPath;
    std::string instruction;
    std::string caption;
    std::int64_t duration = 0;
    BaseModelSettings settings;
    std::string outputDir;
    bool operator==(const ExtractArguments&) const = default;
};

struct AutoCompleteArguments {
    std::string sourceAudioPath;
    std::string caption;
    std::int64_t duration = 0;
    BaseModelSettings settings;
    std::string outputDir;
    bool operator==(const AutoCompleteArguments&) const = default;
};

// The wire form of each of the five requests declared here.
LocalRequest coverRequest(const CoverArguments& a);
LocalRequest continuationRequest(const ContinuationArguments& a);
LocalRequest repaintRequest(const RepaintArguments& a);
LocalRequest extractRequest(const ExtractArguments& a);
LocalRequest autoCompleteRequest(const AutoCompleteArguments& a);

// A job's parameters and output folder to the arguments of its mode's request.
template <class T>
using Arguments = std::expected<T, BackendError>;
Arguments<backend::GenerateMusicRequest> textToMusicArguments(const params::MusicParameters& p,
                                                              const std::string& outputDir);
Arguments<CoverArguments> coverArguments(const params::MusicParameters& p,
                                         const std::string& outputDir);
Arguments<ContinuationArguments> continuationArguments(const params::MusicParameters& p,
                                                       const std::string& outputDir);
Arguments<RepaintArguments> repaintArguments(const params::MusicParameters& p,
                                             const std::string& outputDir);
Arguments<ExtractArguments> extractArguments(const params::MusicParameters& p,
                                             const std::string& outputDir);
Arguments<backend::GenerateLegoRequest> legoArguments(const params::MusicParameters& p,
                                                      const std::string& outputDir);
Arguments<AutoCompleteArguments> autoCompleteArguments(const params::MusicParameters& p,
                                                       const std::string& outputDir);

// The five requests: `processNotRunning` at once without a client; the
// transport's errors unchanged; `invalidResponse` unless the result is an
// object with a text "audio_path" ("metadata" of any kind, null when absent).
BackendCall<GeneratedAudio> generateCover(BackendViewModel& backend, const CoverArguments& a);
BackendCall<GeneratedAudio> generateContinuation(BackendViewModel& backend,
                                                 const ContinuationArguments& a);
BackendCall<GeneratedAudio> generateRepaint(BackendViewModel& backend, const RepaintArguments& a);
BackendCall<GeneratedAudio> generateExtract(BackendViewModel& backend, const ExtractArguments& a);
BackendCall<GeneratedAudio> generateAutoComplete(BackendViewModel& backend,
                                                 const AutoCompleteArguments& a);

// The one request of a job by its task mode; text-to-music answers the first
// file of the bridge's list (`invalidResponse` when the list is empty).
BackendCall<GeneratedAudio> generateForMode(BackendViewModel& backend,
                                            const params::MusicParameters& p,
                                            const std::string& outputDir);

}  // namespace velkor::generation::local
