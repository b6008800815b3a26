/*
 * Turns a job's music parameters into the request records that the self-hosted and the cloud
 * client take, and a client's result metadata into JSON. Both builders first run the same
 * whole-number check on duration and tempo, and its error comes back as plain text before any
 * record exists. The rest is copied field by field, with some empty strings turned into unset
 * options. Nothing here keeps state between calls.
 */
#include "velkor/generation/service_requests.hpp"

#include "velkor/generation/local/local_requests.hpp"
#include "velkor/generation/params/sampler_fields.hpp"

namespace velkor::generation {

namespace {

std::optional<std::string> unlessEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return s;
}

struct Whole {
    std::int64_t duration = 0;
    std::int64_t bpm = 0;
};

// Duration is checked first, so when both values are bad only the duration's error is returned.
std::expected<Whole, std::string> wholeNumbers(const params::MusicParameters& p) {
    auto duration = local::wholeDuration(p);
    if (!duration) return std::unexpected(duration.error().description());
    auto bpm = local::wholeBpm(p);
    if (!bpm) return std::unexpected(bpm.error().description());
    return Whole{*duration, *bpm};
}

}  // namespace

std::expected<remote::RemoteGenerationParams, std::string> remoteRequestRecord(
    const params::MusicParameters& p) {
    auto whole = wholeNumbers(p);
    if (!whole) return std::unexpected(whole.error());
    remote::RemoteGenerationParams r;
    r.tags = local::jobCaption(p);
    r.lyrics = p.lyrics;
    // Only a truly empty string counts as instrumental; lyrics of a single space give false.
    r.instrumental = p.lyrics.empty();
    r.duration = whole->duration;
    r.tempo = whole->bpm;
    r.key = p.key;
    r.seed = p.seed;
    r.numInferenceSteps = p.numInferenceSteps;
    r.guidanceScale = p.guidanceScale;
    r.genre = unlessEmpty(p.genre);
    r.mood = unlessEmpty(p.mood);
    r.artist = unlessEmpty(p.artist);
    r.album = unlessEmpty(p.album);
    r.modelId = p.model;
    r.lmModel = p.lmModel;
    copySamplerFields(r, p);
    return r;
}

std::expected<cloud::CloudGenerationParams, std::string> cloudRequestRecord(
    const params::MusicParameters& p) {
    auto whole = wholeNumbers(p);
    if (!whole) return std::unexpected(whole.error());
    cloud::CloudGenerationParams c;
    c.caption = local::jobCaption(p);
    c.lyrics = p.lyrics;
    c.instrumental = p.lyrics.empty();
    c.duration = whole->duration;
    c.bpm = whole->bpm;
    c.key = p.key;
    c.seed = p.seed;
    c.inferenceSteps = p.numInferenceSteps;
    c.guidanceScale = p.guidanceScale;
    c.shift = p.shift;
    c.inferMethod = unlessEmpty(p.inferMethod);
    c.thinking = p.thinking;
    c.useFormat = true;
    c.constrainedDecoding = p.constrainedDecoding;
    c.lmTemperature = p.lmTemperature;
    c.lmCfgScale = p.lmCfgScale;
    // A value of 0 or below leaves the record's own default in place, while 0.9 is copied.
    if (p.lmTopP > 0) c.lmTopP = p.lmTopP;
    c.audioFormat = "flac";
    // The worker files away a single filePath per result, so a job asks for one take.
    c.batchSize = 1;
    c.vocalLanguage = p.vocalLanguage;
    c.timeSignature = p.timeSignature;
    c.model = p.model;
    c.lmModel = p.lmModel;
    c.taskType = "text2music";
    c.referenceAudioPath = "";
    c.sourceAudioPath = "";
    c.repaintStart.reset();
    c.repaintEnd.reset();
    c.coverStrength.reset();
    return c;
}

foundation::JSONValue serviceResultDetails(const std::map<std::string, std::string>& details,
                                           const std::string& generatedBy) {
    foundation::JSONValue::Object o;
    for (const auto& [k, v] : details)
        o.insert_or_assign(k, foundation::JSONValue(v));
    // Written after the loop so that it wins: a detail already keyed generated_by is replaced by
    // this argument.
    o.insert_or_assign("generated_by", foundation::JSONValue(generatedBy));
    return foundation::JSONValue(std::move(o));
}

}  // namespace velkor::generation
