#pragma once
// The records of the typed back-end calls: what goes in (one request object
// per call with many arguments) and what comes back. Plain values; members
// the back end leaves out take the defaults given here.

#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velkor/foundation/json_value.hpp"

namespace velkor::backend {

using foundation::JSONValue;

// One written audio file and the back end's metadata for it (null when none).
struct GeneratedAudio {
    QUrl url;
    JSONValue metadata;
    bool operator==(const GeneratedAudio&) const = default;
};

// One text-to-music run. Absent optional texts are not sent; `outputDir`
// absent means the library's audio folder.
struct GenerateMusicRequest {
    std::string caption;
    int64_t duration = 0;  // seconds
    int64_t count = 1;
    std::string model;
    std::string lmModel;
    double guidanceScale = 0;
    std::optional<int64_t> bpm;
    std::optional<std::string> key;
    std::optional<std::string> lyrics;
    std::optional<std::string> outputDir;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> genre;
    std::optional<std::string> mood;
    std::optional<int64_t> seed;
    int64_t numInferenceSteps = 0;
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
    int64_t lmTopK = 0;
    double lmTopP = 0;
    double lmRepetitionPenalty = 0;
    std::string lmNegativePrompt;
    bool constrainedDecoding = false;
};

// A new part generated against an existing recording.
struct GenerateLegoRequest {
    std::string sourceAudioPath;
    std::string instruction;
    std::string caption;
    int64_t duration = 0;  // seconds
    std::optional<std::string> lyrics;
    std::optional<int64_t> bpm;
    std::optional<std::string> key;
    std::string model;
    std::string lmModel;
    double guidanceScale = 0;
    std::optional<int64_t> seed;
    int64_t numInferenceSteps = 0;
    double lmTemperature = 0;
    double lmCfgScale = 0;
    std::string timeSignature;  // not sent when empty
    std::string vocalLanguage;  // not sent when empty
    std::optional<std::string> outputDir;
};

struct ExportTrackRequest {
    std::string filePath;
    std::string outputPath;
    std::string format;
    std::optional<std::string> bitrate;  // sent also when empty
    std::optional<std::map<std::string, std::string>> metadata;
};

struct SystemInfo {
    double totalRAM = 0;       // gigabytes
    double availableDisk = 0;  // gigabytes
    std::string architecture = "Unknown";
    std::string osVersion = "Unknown";
    bool operator==(const SystemInfo&) const = default;
};

struct ACEStepInstallResult {
    bool success = false;
    std::optional<std::string> status;
    std::optional<std::string> path;
    std::optional<std::string> error;
    bool operator==(const ACEStepInstallResult&) const = default;
};

struct ACEStepTestResult {
    bool valid = false;
    std::optional<std::string> path;
    std::optional<std::string> message;
    bool operator==(const ACEStepTestResult&) const = default;
};

struct RemoteACEStepTestResult {
    bool success = false;
    std::string message;
    bool operator==(const RemoteACEStepTestResult&) const = default;
};

struct LLMProviderInfo {
    std::vector<std::string> available;
    std::string current;
    std::optional<std::string> fallback;
    std::map<std::string, std::string> models;
    bool operator==(const LLMProviderInfo&) const = default;
};

// A plain value of a download result.
struct PlainValue {
    std::variant<std::string, double, bool> value;
    bool operator==(const PlainValue&) const = default;
};

struct TrackName {
    std::string name;
    std::optional<std::string> genre;
    bool operator==(const TrackName&) const = default;
};

struct TrackNameRequest {
    std::optional<std::string> caption;
    std::optional<std::string> lyrics;
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<std::string> artist;
    std::optional<std::string> genre;
};

struct ArtistProfiles {
    std::vector<JSONValue::Object> profiles;
    int64_t maxArtists = 1;
    bool operator==(const ArtistProfiles&) const = default;
};

struct ArtistProfileUpdate {
    std::string profileId;
    std::string keycloakId;
    std::optional<std::string> artistName;  // sent also when empty
    std::optional<std::string> website;     // sent also when empty
    std::optional<std::map<std::string, std::string>> socialLinks;
    std::optional<std::string> accessToken;
};

struct PublishConversion {
    std::string flacPath;
    std::string m4aPath;
    std::string m4aLowPath;
    double sourceSizeMB = 0;
    double flacSizeMB = 0;
    double m4aSizeMB = 0;
    double m4aLowSizeMB = 0;
    bool operator==(const PublishConversion&) const = default;
};

struct Fingerprint {
    std::optional<std::string> fingerprint;
    bool available = false;
    bool operator==(const Fingerprint&) const = default;
};

struct ProvenanceCertificate {
    std::string trackId;
    std::string title;
    std::string artist;
    std::string publishedAt;
    std::string provenanceHash;
    std::string verificationUrl;
    bool operator==(const ProvenanceCertificate&) const = default;
};

struct Catalogue {
    std::vector<JSONValue::Object> tracks;
    int64_t total = 0;
    bool operator==(const Catalogue&) const = default;
};

// The changes to one published track; every absent field is left alone.
struct PublishedTrackUpdate {
    std::string trackId;
    std::string keycloakId;
    std::optional<std::string> title, genre, artist, album, bpm, musicalKey, lyrics,
        artistProfileId, syncedLyrics, description, backstory, backstoryVisibility, subgenre, mood;
    std::optional<double> energy;
    std::optional<std::string> language;
    std::optional<bool> isExplicit;
    std::optional<std::string> tags, credits;
    std::optional<std::string> isrc;  // not sent when empty
    std::optional<std::string> accessToken;
};

struct LumbrelHealth {
    bool available = false;
    std::optional<std::string> version;
    bool operator==(const LumbrelHealth&) const = default;
};

struct ArtworkRequest {
    std::string trackId;
    std::string title;
    std::string artist;
    std::optional<std::string> album;   // not sent when empty
    std::optional<std::string> genre;   // not sent when empty
    std::optional<std::string> prompt;  // not sent when empty
};

struct Artwork {
    std::string imagePath;
    std::string prompt;
    bool operator==(const Artwork&) const = default;
};

// The request parameters of a chat turn's history: one object of strings per entry.
using ChatHistory = std::vector<std::map<std::string, std::string>>;

// The shortest decimal that reads back as `v`, a whole value with ".0".
std::string energy_text(double v);

// A file the engine answered, written where it was told: inside `toldAudio`,
// the library's audio folder when the call was sent. Brought into the audio
// folder in force when the library moved meanwhile; else as it is.
GeneratedAudio filedInAudioFolder(const std::string& toldAudio, GeneratedAudio audio);

}  // namespace velkor::backend
