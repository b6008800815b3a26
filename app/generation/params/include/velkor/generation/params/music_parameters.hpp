#pragma once
// The request of one generation as the Create form edits it, with its closed
// vocabularies. Model choices are kept as id texts, not as enumeration cases,
// so that an id this version does not know survives reading and writing.
// Stored records outlive versions: every key may be missing and then takes
// its default.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor::generation::params {

// Why a stored record did not read: the key (a path such as
// "parameters.seed" or "stagingTracks[1].note") and what was expected.
struct DecodeError {
    std::string path;
    std::string message;  // "expected an integer", "missing", …
    std::string describe() const { return path.empty() ? message : path + ": " + message; }
    bool operator==(const DecodeError&) const = default;
};

enum class StudioGenerationMode {
    textToMusic,
    cover,
    continuation,
    repaint,
    extract,
    lego,
    autoComplete
};
enum class ACEStepModel { turbo, turboRL, sft, base, xlBase, xlSft, xlTurbo };
enum class LMModel { tiny, base, large };

std::string_view rawValue(StudioGenerationMode m);
std::string_view rawValue(ACEStepModel m);
std::string_view rawValue(LMModel m);

// The case whose raw value is exactly `raw` (no trimming, no case folding).
template <class E>
std::optional<E> fromRaw(std::string_view raw);
template <>
std::optional<StudioGenerationMode> fromRaw<StudioGenerationMode>(std::string_view raw);
template <>
std::optional<ACEStepModel> fromRaw<ACEStepModel>(std::string_view raw);
template <>
std::optional<LMModel> fromRaw<LMModel>(std::string_view raw);

// Every case in declaration order.
template <class E>
std::span<const E> allCases();
template <>
std::span<const StudioGenerationMode> allCases<StudioGenerationMode>();
template <>
std::span<const ACEStepModel> allCases<ACEStepModel>();
template <>
std::span<const LMModel> allCases<LMModel>();

// The generation models the pickers offer, in picker order: every case but turboRL.
std::span<const ACEStepModel> availableModels();

// 24 GiB of installed memory or more gets the balanced language model.
inline constexpr std::uint64_t kLargeLMMemoryBytes = 25'769'803'776ULL;
// The language model id a new record starts from on this machine, worked out
// afresh on each call from foundation::physicalMemoryBytes().
std::string defaultLMModel();

struct MusicParameters {
    double bpm = 88.0;
    std::string key = "E\u266D minor";
    double duration = 60.0;
    std::string style = "Aggressive battle rap";
    std::int64_t variantCount = 1;
    std::string model = "acestep-v15-turbo";
    std::string lmModel = defaultLMModel();
    double guidanceScale = 4.5;
    std::string lyrics;
    std::string artist;
    std::string album;
    std::string genre;
    std::string mood;
    std::string contentType;
    std::string topic;
    std::vector<std::string> topicTags;
    std::optional<std::int64_t> seed;
    std::int64_t numInferenceSteps = 8;
    double lmTemperature = 0.9;
    double lmCfgScale = 2.5;
    std::string timeSignature = "4";
    std::string vocalLanguage;
    StudioGenerationMode generationMode = StudioGenerationMode::textToMusic;
    std::string referenceAudioPath;
    double coverStrength = 0.5;
    std::string sourceAudioPath;
    double repaintStart = 0.0;
    double repaintEnd = -1.0;  // negative: through the end of the track
    std::vector<std::string> extractStems;
    std::string legoInstruction;
    double shift = 3.0;
    std::string inferMethod = "ode";
    bool useAdg = false;
    double cfgIntervalStart = 0.0;
    double cfgIntervalEnd = 1.0;
    bool thinking = true;
    std::int64_t lmTopK = 0;
    double lmTopP = 0.9;
    double lmRepetitionPenalty = 1.0;
    std::string lmNegativePrompt = "NO USER INPUT";
    bool constrainedDecoding = true;

    bool operator==(const MusicParameters&) const = default;

    // "m:ss" of the whole seconds; "--:--" for a duration that is not finite
    // or does not fit 64 bits.
    std::string durationFormatted() const;
    // The first rule the record breaks, in the words the Create tab shows; absent when it may run.
    std::optional<std::string> generationValidationError() const;
};

// Lenient reading: a missing or null key takes its default; a present key of
// the wrong type fails the whole record. `path` prefixes the keys in errors.
std::expected<MusicParameters, DecodeError> decodeMusicParameters(const nlohmann::json& j,
                                                                  std::string_view path = {});
// All 41 keys in field order; "seed" only when present.
nlohmann::ordered_json encodeMusicParameters(const MusicParameters& p);

}  // namespace velkor::generation::params

template <>
struct std::hash<velkor::generation::params::StudioGenerationMode> {
    std::size_t operator()(velkor::generation::params::StudioGenerationMode m) const noexcept {
        return std::hash<std::string_view>{}(velkor::generation::params::rawValue(m));
    }
};
template <>
struct std::hash<velkor::generation::params::ACEStepModel> {
    std::size_t operator()(velkor::generation::params::ACEStepModel m) const noexcept {
        return std::hash<std::string_view>{}(velkor::generation::params::rawValue(m));
    }
};
template <>
struct std::hash<velkor::generation::params::LMModel> {
    std::size_t operator()(velkor::generation::params::LMModel m) const noexcept {
        return std::hash<std::string_view>{}(velkor::generation::params::rawValue(m));
    }
};
