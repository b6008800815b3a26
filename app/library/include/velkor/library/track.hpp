#pragma once
// The library's record of one song, its credit lines and the settings it was
// generated with. Field order is the order of writing, comparing and hashing.

#include <QDateTime>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::library {

class FileStore;

// A moment as "library.json" holds it: seconds since 2001-01-01T00:00:00Z.
// Kept as the stored double so that a date read and written back is the same
// number; QDateTime keeps milliseconds only and is for display.
struct LibraryDate {
    double secondsSinceReferenceDate = 0;

    static LibraryDate now();
    static LibraryDate fromDateTime(const QDateTime& t);
    QDateTime toDateTime() const;  // UTC
    bool operator==(const LibraryDate&) const = default;
};

struct Credit {
    QUuid id;
    std::string name;
    std::string role;
    std::string displayName;
    bool operator==(const Credit&) const = default;
};

struct GenerationParams {
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<double> duration;
    std::optional<std::int64_t> variantCount;
    std::optional<std::string> model;
    std::optional<std::string> lmModel;
    std::optional<double> guidanceScale;
    std::optional<std::string> lyrics;
    std::optional<std::string> style;
    std::optional<LibraryDate> timestamp;
    std::optional<std::string> genre;
    std::optional<std::string> mood;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::int64_t> seed;
    std::optional<std::int64_t> numInferenceSteps;
    std::optional<double> lmTemperature;
    std::optional<double> lmCfgScale;
    std::optional<std::string> timeSignature;
    std::optional<std::string> vocalLanguage;
    std::optional<double> shift;
    std::optional<std::string> inferMethod;
    std::optional<bool> useAdg;
    std::optional<double> cfgIntervalStart;
    std::optional<double> cfgIntervalEnd;
    std::optional<bool> thinking;
    std::optional<std::int64_t> lmTopK;
    std::optional<double> lmTopP;
    std::optional<double> lmRepetitionPenalty;
    std::optional<std::string> lmNegativePrompt;
    std::optional<bool> constrainedDecoding;

    // The Create form's settings as kept with a song: free texts that are
    // empty stay absent, the seed stays absent when none was fixed.
    static GenerationParams from(const generation::params::MusicParameters& p,
                                 LibraryDate timestamp);

    bool operator==(const GenerationParams&) const = default;

    // Calls f(key, field) for each field in order (const or not).
    template <class Self, class F>
    static void visit(Self& s, F&& f) {
        f("bpm", s.bpm);
        f("key", s.key);
        f("duration", s.duration);
        f("variantCount", s.variantCount);
        f("model", s.model);
        f("lmModel", s.lmModel);
        f("guidanceScale", s.guidanceScale);
        f("lyrics", s.lyrics);
        f("style", s.style);
        f("timestamp", s.timestamp);
        f("genre", s.genre);
        f("mood", s.mood);
        f("artist", s.artist);
        f("album", s.album);
        f("seed", s.seed);
        f("numInferenceSteps", s.numInferenceSteps);
        f("lmTemperature", s.lmTemperature);
        f("lmCfgScale", s.lmCfgScale);
        f("timeSignature", s.timeSignature);
        f("vocalLanguage", s.vocalLanguage);
        f("shift", s.shift);
        f("inferMethod", s.inferMethod);
        f("useAdg", s.useAdg);
        f("cfgIntervalStart", s.cfgIntervalStart);
        f("cfgIntervalEnd", s.cfgIntervalEnd);
        f("thinking", s.thinking);
        f("lmTopK", s.lmTopK);
        f("lmTopP", s.lmTopP);
        f("lmRepetitionPenalty", s.lmRepetitionPenalty);
        f("lmNegativePrompt", s.lmNegativePrompt);
        f("constrainedDecoding", s.constrainedDecoding);
    }
};

using TextMap = std::map<std::string, std::string>;

struct Track {
    QUuid id;
    std::string title;
    std::string caption;
    std::string audioFileName;  // relative to the audio folder, may hold sub-folders
    LibraryDate createdAt;
    double duration = 0;
    std::int64_t rating = 0;
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> genre;
    std::optional<std::string> lyrics;
    std::optional<QUuid> sessionId;
    std::optional<QUuid> conversationId;
    std::optional<std::string> mood;
    std::optional<std::string> contentType;
    std::optional<std::int64_t> trackNumber;
    std::optional<std::string> inspiredBy;
    std::optional<std::vector<std::string>> sourceURLs;
    std::optional<std::string> dateRelevance;
    std::optional<std::string> shelfLife;
    std::optional<std::string> topic;
    std::optional<std::vector<std::string>> topicTags;
    std::optional<TextMap> extendedMetadata;
    std::optional<std::vector<Credit>> credits;
    std::optional<TextMap> internalMetadata;
    std::optional<std::string> customArtworkFileName;
    std::optional<std::string> lrcFileName;
    std::optional<std::string> isrc;
    std::optional<std::string> originalPrompt;
    std::optional<GenerationParams> generationParams;

    bool operator==(const Track&) const = default;

    // Whether the audio file is there now, under the store's current audio
    // folder: asked of the file system on every call.
    bool audioFileExists() const;
    bool audioFileExists(const FileStore& files) const;

    // The seven required fields, then f(key, field) for each optional one in order.
    template <class Self, class F>
    static void visitOptional(Self& s, F&& f) {
        f("bpm", s.bpm);
        f("key", s.key);
        f("artist", s.artist);
        f("album", s.album);
        f("genre", s.genre);
        f("lyrics", s.lyrics);
        f("sessionId", s.sessionId);
        f("conversationId", s.conversationId);
        f("mood", s.mood);
        f("contentType", s.contentType);
        f("trackNumber", s.trackNumber);
        f("inspiredBy", s.inspiredBy);
        f("sourceURLs", s.sourceURLs);
        f("dateRelevance", s.dateRelevance);
        f("shelfLife", s.shelfLife);
        f("topic", s.topic);
        f("topicTags", s.topicTags);
        f("extendedMetadata", s.extendedMetadata);
        f("credits", s.credits);
        f("internalMetadata", s.internalMetadata);
        f("customArtworkFileName", s.customArtworkFileName);
        f("lrcFileName", s.lrcFileName);
        f("isrc", s.isrc);
        f("originalPrompt", s.originalPrompt);
        f("generationParams", s.generationParams);
    }
};

namespace ISRCHelper {
// CC-XXX-YY-NNNNN when `raw` without its hyphens is twelve user-perceived
// characters; otherwise `raw` unchanged. Display only: never stored.
std::string formatISRC(std::string_view raw);
}  // namespace ISRCHelper

std::size_t hashValue(const Credit& c);
std::size_t hashValue(const GenerationParams& p);
std::size_t hashValue(const Track& t);

}  // namespace velkor::library

template <>
struct std::hash<velkor::library::Credit> {
    std::size_t operator()(const velkor::library::Credit& c) const { return hashValue(c); }
};
template <>
struct std::hash<velkor::library::GenerationParams> {
    std::size_t operator()(const velkor::library::GenerationParams& p) const {
        return hashValue(p);
    }
};
template <>
struct std::hash<velkor::library::Track> {
    std::size_t operator()(const velkor::library::Track& t) const { return hashValue(t); }
};
