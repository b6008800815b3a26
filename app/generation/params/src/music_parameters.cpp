/*
 * Converts the parameter record to JSON and back, maps its enumerations to their stored texts, and
 * decides whether a record may be run. One field table drives both the reader and the writer, so
 * keys and members cannot drift apart. Reading starts from a record full of defaults and
 * overwrites what the JSON supplies, stopping at the first value of a wrong type. It does not
 * apply the run rules: generationValidationError is a separate step that a caller takes on a
 * finished record.
 */
#include "velkor/generation/params/music_parameters.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "json_fields.hpp"
#include "velkor/foundation/system_memory.hpp"

namespace velkor::generation::params {

namespace {

using namespace json_fields;

// Both fromRaw and allCases draw on this list. A mode missing here could still be written through
// rawValue, but reading it back would fail as unknown.
constexpr std::array kModes{StudioGenerationMode::textToMusic,  StudioGenerationMode::cover,
                            StudioGenerationMode::continuation, StudioGenerationMode::repaint,
                            StudioGenerationMode::extract,      StudioGenerationMode::lego,
                            StudioGenerationMode::autoComplete};
constexpr std::array kAceModels{ACEStepModel::turbo,  ACEStepModel::turboRL, ACEStepModel::sft,
                                ACEStepModel::base,   ACEStepModel::xlBase,  ACEStepModel::xlSft,
                                ACEStepModel::xlTurbo};
// Leaving turboRL out affects just the picker; fromRaw searches kAceModels and still recognises
// its id.
constexpr std::array kPickerModels{ACEStepModel::turbo, ACEStepModel::sft,
                                   ACEStepModel::base,  ACEStepModel::xlBase,
                                   ACEStepModel::xlSft, ACEStepModel::xlTurbo};
constexpr std::array kLMModels{LMModel::tiny, LMModel::base, LMModel::large};

// Inverts rawValue by trying each case, so the texts are spelled in one place and the two
// directions agree.
template <class E, std::size_t N>
std::optional<E> find_raw(const std::array<E, N>& cases, std::string_view raw) {
    for (E c : cases)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

// White space and line breaks as Unicode has them (the no-break and ideographic spaces too):
// a style of only those is no style.
bool is_space(char32_t c) {
    // 0x09 to 0x0D takes in tab, line feed and carriage return. The range from 0x2000 stops at
    // 0x200A, so the zero-width space 0x200B counts as text.
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes UTF-8 one character at a time and stops at the first that is not white space. Empty text
// never enters the loop and is blank.
bool blank(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence: 0xE3 shifted right by 4 is 0xE, so three
        // bytes. The check that follows keeps the loop below from reading past the end.
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
        if (i + n > s.size()) return false;  // broken text is not white space
        // Keeps the payload bits of the lead byte, then each further byte adds six. The
        // ideographic space E3 80 80 goes 0x3, 0xC0, 0x3000.
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (!is_space(c)) return false;
        i += n;
    }
    return true;
}

}  // namespace

// These texts are what stored records hold, so changing one makes older records with that mode
// fail to read. Note that continuation is "complete", while "auto_complete" belongs to
// autoComplete.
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
    // Reached just for a value outside the enumerators. With no default label in the switch, a
    // compiler can warn when a new case is left out.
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
    // The arrays have static storage, so the returned spans stay valid for as long as the program
    // runs.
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

// Exactly 24 GiB already selects base; large is never a default. This is the initialiser of
// MusicParameters::lmModel, so a stored record without that key takes the choice of the machine
// that reads it.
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
    // Drops the fraction: 125.7 becomes 125 and prints as "2:05". Minutes are not carried into
    // hours, so 3600 prints as "60:00".
    const auto s = std::int64_t(duration);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
    return buf;
}

// The style rule comes before those of the mode, so a cover with neither style nor reference file
// reports the style first. Extract is exempt from it. Paths are checked just for being non-empty,
// not for a file being there.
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
            // A negative end skips the comparison, so start 10 with end -1 passes, while start 10
            // with end 10 is refused. The negated form also refuses a start that is not a number.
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
            // Tested with blank rather than empty(), so an instruction of spaces alone is refused
            // too.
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

namespace {

// Every member of the record in declared order, with its reader; the stored key is the member's name.
#define VELKOR_MUSIC_PARAMETER_FIELDS(X) \
    X(bpm, as_double) \
    X(key, as_string) \
    X(duration, as_double) \
    X(style, as_string) \
    X(variantCount, as_int) \
    X(model, as_string) \
    X(lmModel, as_string) \
    X(guidanceScale, as_double) \
    X(lyrics, as_string) \
    X(artist, as_string) \
    X(album, as_string) \
    X(genre, as_string) \
    X(mood, as_string) \
    X(contentType, as_string) \
    X(topic, as_string) \
    X(topicTags, as_strings) \
    X(seed, as_int) \
    X(numInferenceSteps, as_int) \
    X(lmTemperature, as_double) \
    X(lmCfgScale, as_double) \
    X(timeSignature, as_string) \
    X(vocalLanguage, as_string) \
    X(generationMode, as_mode) \
    X(referenceAudioPath, as_string) \
    X(coverStrength, as_double) \
    X(sourceAudioPath, as_string) \
    X(repaintStart, as_double) \
    X(repaintEnd, as_double) \
    X(extractStems, as_strings) \
    X(legoInstruction, as_string) \
    X(shift, as_double) \
    X(inferMethod, as_string) \
    X(useAdg, as_bool) \
    X(cfgIntervalStart, as_double) \
    X(cfgIntervalEnd, as_double) \
    X(thinking, as_bool) \
    X(lmTopK, as_int) \
    X(lmTopP, as_double) \
    X(lmRepetitionPenalty, as_double) \
    X(lmNegativePrompt, as_string) \
    X(constrainedDecoding, as_bool)

// Has the same signature as the json_fields readers so that the table can name it. Unlike a model
// id, which is kept as plain text, an unknown mode fails the whole record.
std::expected<StudioGenerationMode, DecodeError> as_mode(const Json& v, const std::string& at) {
    if (!v.is_string()) return fail(at, "expected a string");
    if (auto m = fromRaw<StudioGenerationMode>(v.get_ref<const std::string&>())) return *m;
    return fail(at, "unknown generation mode \"" + v.get<std::string>() + "\"");
}

// Takes the plain members. For the seed and the mode the non-template overloads below match
// equally well and therefore win; they must stay declared ahead of encodeMusicParameters to be
// found.
template <class T>
void put(nlohmann::ordered_json& j, const char* key, const T& value) {
    j[key] = value;
}
// An absent seed is left out.
void put(nlohmann::ordered_json& j, const char* key, const std::optional<std::int64_t>& value) {
    if (value) j[key] = *value;
}
// Without this overload the JSON library would store the enumeration as a number, which as_mode
// refuses.
void put(nlohmann::ordered_json& j, const char* key, StudioGenerationMode value) {
    j[key] = rawValue(value);
}

}  // namespace

std::expected<MusicParameters, DecodeError> decodeMusicParameters(const nlohmann::json& j,
                                                                  std::string_view path) {
    if (!j.is_object()) return fail(std::string(path), "expected an object");
    // Members whose key is missing or null keep the value set here, and the seed stays absent.
    MusicParameters p;
    std::optional<DecodeError> error;
    // Reads `key` into `field` when present and not null; the first wrong type stops the rest.
    auto read = [&](std::string_view key, auto& field, auto convert) {
        // The expanded table still calls read for the remaining fields after a failure; this turns
        // those calls into no-ops and preserves the first error.
        if (error) return;
        const Json* v = member(j, key);
        if (!v) return;
        auto got = convert(*v, join(path, key));
        if (!got)
            error = got.error();
        else
            field = std::move(*got);
    };
// The key is the member's name turned into text, so renaming a member also renames its stored key,
// and older records would then silently fall back to the default.
#define VELKOR_READ(member, reader) read(#member, p.member, reader);
    VELKOR_MUSIC_PARAMETER_FIELDS(VELKOR_READ)
#undef VELKOR_READ
    if (error) return std::unexpected(std::move(*error));
    return p;
}

nlohmann::ordered_json encodeMusicParameters(const MusicParameters& p) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
// The ordered object keeps insertion order, so the output follows the table. The reader argument
// goes unused here; the type of the member picks the put overload.
#define VELKOR_WRITE(member, reader) put(j, #member, p.member);
    VELKOR_MUSIC_PARAMETER_FIELDS(VELKOR_WRITE)
#undef VELKOR_WRITE
    return j;
}

}  // namespace velkor::generation::params
