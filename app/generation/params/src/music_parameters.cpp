#include "velkor/generation/music_parameters.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "json_fields.hpp"
#include "velkor/foundation/system_memory.hpp"

namespace velkor::generation {

namespace {

using namespace json_fields;

constexpr std::array kModes{StudioGenerationMode::textToMusic,  StudioGenerationMode::cover,
                            StudioGenerationMode::continuation, StudioGenerationMode::repaint,
                            StudioGenerationMode::extract,      StudioGenerationMode::lego,
                            StudioGenerationMode::autoComplete};
constexpr std::array kAceModels{ACEStepModel::turbo,  ACEStepModel::turboRL, ACEStepModel::sft,
                                ACEStepModel::base,   ACEStepModel::xlBase,  ACEStepModel::xlSft,
                                ACEStepModel::xlTurbo};
constexpr std::array kPickerModels{ACEStepModel::turbo, ACEStepModel::sft,
                                   ACEStepModel::base,  ACEStepModel::xlBase,
                                   ACEStepModel::xlSft, ACEStepModel::xlTurbo};
constexpr std::array kLMModels{LMModel::tiny, LMModel::base, LMModel::large};

template <class E, std::size_t N>
std::optional<E> find_raw(const std::array<E, N>& cases, std::string_view raw) {
    for (E c : cases)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

// White space and line breaks as Unicode has them (the no-break and ideographic spaces too):
// a style of only those is no style.
bool is_space(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool blank(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
        if (i + n > s.size()) return false;  // broken text is not white space
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (!is_space(c)) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string_view rawValue(StudioGenerationMode m) {
    switch (m) {
        case StudioGenerationMode::textToMusic:
            return "text2music";
        case StudioGenerationMode::cover:
            return "cover";
        case StudioGenerationMode::continuation:
            return "complete";
        case StudioGenerationMode::repaint:
            return "repaint";
        case StudioGenerationMode::extract:
            return "extract";
        case StudioGenerationMode::lego:
            return "lego";
        case StudioGenerationMode::autoComplete:
            return "auto_complete";
    }
    return {};
}

std::string_view rawValue(ACEStepModel m) {
    switch (m) {
        case ACEStepModel::turbo:
            return "acestep-v15-turbo";
        case ACEStepModel::turboRL:
            return "acestep-v15-turbo-rl";
        case ACEStepModel::sft:
            return "acestep-v15-sft";
        case ACEStepModel::base:
            return "acestep-v15-base";
        case ACEStepModel::xlBase:
            return "acestep-v15-xl-base";
        case ACEStepModel::xlSft:
            return "acestep-v15-xl-sft";
        case ACEStepModel::xlTurbo:
            return "acestep-v15-xl-turbo";
    }
    return {};
}

std::string_view rawValue(LMModel m) {
    switch (m) {
        case LMModel::tiny:
            return "acestep-5Hz-lm-0.6B";
        case LMModel::base:
            return "acestep-5Hz-lm-1.7B";
        case LMModel::large:
            return "acestep-5Hz-lm-4B";
    }
    return {};
}

template <>
std::optional<StudioGenerationMode> fromRaw<StudioGenerationMode>(std::string_view raw) {
    return find_raw(kModes, raw);
}
template <>
std::optional<ACEStepModel> fromRaw<ACEStepModel>(std::string_view raw) {
    return find_raw(kAceModels, raw);
}
template <>
std::optional<LMModel> fromRaw<LMModel>(std::string_view raw) {
    return find_raw(kLMModels, raw);
}

template <>
std::span<const StudioGenerationMode> allCases<StudioGenerationMode>() {
    return kModes;
}
template <>
std::span<const ACEStepModel> allCases<ACEStepModel>() {
    return kAceModels;
}
template <>
std::span<const LMModel> allCases<LMModel>() {
    return kLMModels;
}

std::span<const ACEStepModel> availableModels() {
    return kPickerModels;
}

std::string defaultLMModel() {
    const LMModel m =
        foundation::physicalMemoryBytes() >= kLargeLMMemoryBytes ? LMModel::base : LMModel::tiny;
    return std::string(rawValue(m));
}

std::string MusicParameters::durationFormatted() const {
    // Whole seconds toward zero; past ±2^63 the conversion would be undefined.
    if (!std::isfinite(duration) || duration >= 9223372036854775808.0 ||
        duration < -9223372036854775808.0)
        return "--:--";
    const auto s = std::int64_t(duration);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
    return buf;
}

std::optional<std::string> MusicParameters::generationValidationError() const {
    using M = StudioGenerationMode;
    if (generationMode != M::extract && blank(style))
        return "Please enter a style description before generating.";
    switch (generationMode) {
        case M::textToMusic:
            break;
        case M::cover:
            if (referenceAudioPath.empty())
                return "Please select a reference audio file for cover/style transfer mode.";
            break;
        case M::continuation:
            if (sourceAudioPath.empty())
                return "Please select a source audio file for continuation mode.";
            break;
        case M::repaint:
            if (sourceAudioPath.empty())
                return "Please select a source audio file for repaint mode.";
            if (repaintEnd >= 0 && !(repaintEnd > repaintStart))
                return "Repaint end must be after the start time, or set to the end of the track.";
            break;
        case M::extract:
            if (sourceAudioPath.empty())
                return "Please select a source audio file for extract mode.";
            if (extractStems.empty()) return "Please choose at least one stem to extract.";
            break;
        case M::lego:
            if (sourceAudioPath.empty())
                return "Please select a source audio file for Lego mode. Lego generates a new stem "
                       "that fits this track.";
            if (blank(legoInstruction))
                return "Please say what stem to generate (for example: bass, guitar, sax lead).";
            break;
        case M::autoComplete:
            if (sourceAudioPath.empty())
                return "Please select a source audio file for auto-complete mode.";
            break;
    }
    return std::nullopt;
}

std::expected<MusicParameters, DecodeError> decodeMusicParameters(const nlohmann::json& j,
                                                                  std::string_view path) {
    if (!j.is_object()) return fail(std::string(path), "expected an object");
    MusicParameters p;
    std::optional<DecodeError> error;
    // Reads `key` into `field` when present and not null; the first wrong type stops the rest.
    auto read = [&](std::string_view key, auto& field, auto convert) {
        if (error) return;
        const Json* v = member(j, key);
        if (!v) return;
        auto got = convert(*v, join(path, key));
        if (!got)
            error = got.error();
        else
            field = std::move(*got);
    };
    read("bpm", p.bpm, as_double);
    read("key", p.key, as_string);
    read("duration", p.duration, as_double);
    read("style", p.style, as_string);
    read("variantCount", p.variantCount, as_int);
    read("model", p.model, as_string);
    read("lmModel", p.lmModel, as_string);
    read("guidanceScale", p.guidanceScale, as_double);
    read("lyrics", p.lyrics, as_string);
    read("artist", p.artist, as_string);
    read("album", p.album, as_string);
    read("genre", p.genre, as_string);
    read("mood", p.mood, as_string);
    read("contentType", p.contentType, as_string);
    read("topic", p.topic, as_string);
    read("topicTags", p.topicTags, as_strings);
    read("seed", p.seed, as_int);
    read("numInferenceSteps", p.numInferenceSteps, as_int);
    read("lmTemperature", p.lmTemperature, as_double);
    read("lmCfgScale", p.lmCfgScale, as_double);
    read("timeSignature", p.timeSignature, as_string);
    read("vocalLanguage", p.vocalLanguage, as_string);
    read("generationMode", p.generationMode,
         [](const Json& v,
            const std::string& at) -> std::expected<StudioGenerationMode, DecodeError> {
             if (!v.is_string()) return fail(at, "expected a string");
             if (auto m = fromRaw<StudioGenerationMode>(v.get_ref<const std::string&>())) return *m;
             return fail(at, "unknown generation mode \"" + v.get<std::string>() + "\"");
         });
    read("referenceAudioPath", p.referenceAudioPath, as_string);
    read("coverStrength", p.coverStrength, as_double);
    read("sourceAudioPath", p.sourceAudioPath, as_string);
    read("repaintStart", p.repaintStart, as_double);
    read("repaintEnd", p.repaintEnd, as_double);
    read("extractStems", p.extractStems, as_strings);
    read("legoInstruction", p.legoInstruction, as_string);
    read("shift", p.shift, as_double);
    read("inferMethod", p.inferMethod, as_string);
    read("useAdg", p.useAdg, as_bool);
    read("cfgIntervalStart", p.cfgIntervalStart, as_double);
    read("cfgIntervalEnd", p.cfgIntervalEnd, as_double);
    read("thinking", p.thinking, as_bool);
    read("lmTopK", p.lmTopK, as_int);
    read("lmTopP", p.lmTopP, as_double);
    read("lmRepetitionPenalty", p.lmRepetitionPenalty, as_double);
    read("lmNegativePrompt", p.lmNegativePrompt, as_string);
    read("constrainedDecoding", p.constrainedDecoding, as_bool);
    if (error) return std::unexpected(std::move(*error));
    return p;
}

nlohmann::ordered_json encodeMusicParameters(const MusicParameters& p) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["bpm"] = p.bpm;
    j["key"] = p.key;
    j["duration"] = p.duration;
    j["style"] = p.style;
    j["variantCount"] = p.variantCount;
    j["model"] = p.model;
    j["lmModel"] = p.lmModel;
    j["guidanceScale"] = p.guidanceScale;
    j["lyrics"] = p.lyrics;
    j["artist"] = p.artist;
    j["album"] = p.album;
    j["genre"] = p.genre;
    j["mood"] = p.mood;
    j["contentType"] = p.contentType;
    j["topic"] = p.topic;
    j["topicTags"] = p.topicTags;
    if (p.seed) j["seed"] = *p.seed;
    j["numInferenceSteps"] = p.numInferenceSteps;
    j["lmTemperature"] = p.lmTemperature;
    j["lmCfgScale"] = p.lmCfgScale;
    j["timeSignature"] = p.timeSignature;
    j["vocalLanguage"] = p.vocalLanguage;
    j["generationMode"] = rawValue(p.generationMode);
    j["referenceAudioPath"] = p.referenceAudioPath;
    j["coverStrength"] = p.coverStrength;
    j["sourceAudioPath"] = p.sourceAudioPath;
    j["repaintStart"] = p.repaintStart;
    j["repaintEnd"] = p.repaintEnd;
    j["extractStems"] = p.extractStems;
    j["legoInstruction"] = p.legoInstruction;
    j["shift"] = p.shift;
    j["inferMethod"] = p.inferMethod;
    j["useAdg"] = p.useAdg;
    j["cfgIntervalStart"] = p.cfgIntervalStart;
    j["cfgIntervalEnd"] = p.cfgIntervalEnd;
    j["thinking"] = p.thinking;
    j["lmTopK"] = p.lmTopK;
    j["lmTopP"] = p.lmTopP;
    j["lmRepetitionPenalty"] = p.lmRepetitionPenalty;
    j["lmNegativePrompt"] = p.lmNegativePrompt;
    j["constrainedDecoding"] = p.constrainedDecoding;
    return j;
}

}  // namespace velkor::generation
