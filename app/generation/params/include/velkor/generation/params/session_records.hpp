#pragma once
// The records that carry generation results between the queue, the session
// store and the Create tab: a session with its staging tracks (stored, read
// strictly but for the optional fields), and the Create tab's view-state
// records. The store fixes the text form of dates; these records take it as
// a codec so that writing and reading agree.

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::generation::params {

struct DateCodec {
    std::function<std::string(const QDateTime&)> write;
    // nullopt for a text that is not a date of this form.
    std::function<std::optional<QDateTime>(std::string_view)> read;
};

// The dates of the data folder's session files (generation and stem
// sessions): written as ISO 8601 in UTC with whole seconds and "Z"; read only
// as an internet date-time with "Z" or a numeric offset and no fraction.
const DateCodec& sessionDateCodec();

struct StagingTrack {
    QUuid id;
    std::string title;
    std::string variantId;
    std::string audioFileName;  // relative to the staging folder
    std::string note;
    std::int64_t rating;
    std::optional<double> bpm;
    std::optional<std::string> key;
    double duration;
    bool isMarkedForKeep;
    QDateTime createdAt;
    std::optional<std::string> genre;
    std::optional<std::string> mood;
    std::optional<std::string> contentType;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> topic;
    std::optional<std::vector<std::string>> topicTags;
    std::optional<std::map<std::string, std::string>> extendedMetadata;
    std::optional<std::string> generatedBy;

    bool operator==(const StagingTrack&) const = default;
};

struct StudioSession {
    QUuid id;
    std::string name;
    std::vector<StagingTrack> stagingTracks;
    MusicParameters parameters;
    std::optional<QUuid> conversationId;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const StudioSession&) const = default;
    int markedForKeepCount() const;
};

std::expected<StagingTrack, DecodeError> decodeStagingTrack(const nlohmann::json& j,
                                                            const DateCodec& dates,
                                                            std::string_view path = {});
nlohmann::ordered_json encodeStagingTrack(const StagingTrack& t, const DateCodec& dates);
std::expected<StudioSession, DecodeError> decodeStudioSession(const nlohmann::json& j,
                                                              const DateCodec& dates,
                                                              std::string_view path = {});
nlohmann::ordered_json encodeStudioSession(const StudioSession& s, const DateCodec& dates);

// Where a version stands on its card.
struct VariantStatus {
    struct generating {
        double progress;
        bool operator==(const generating&) const = default;
    };
    struct failed {
        std::string message;
        bool operator==(const failed&) const = default;
    };
    struct ready {
        bool operator==(const ready&) const = default;
    };
    struct queued {
        bool operator==(const queued&) const = default;
    };
    std::variant<generating, failed, ready, queued> value;
    bool operator==(const VariantStatus&) const = default;
};

// One version card of the Create tab (not stored).
struct Variant {
    std::string id;
    std::string displayLabel;
    std::string title;
    std::string note;
    std::int64_t rating;
    double bpm;
    std::string key;
    double duration;
    VariantStatus status;
    std::optional<std::string> audioPath;
    std::optional<std::string> generatedBy;
    bool operator==(const Variant&) const = default;
};

// One section of a song's structure (not stored).
struct Section {
    std::string id;
    std::string label;
    double start;
    double end;
    std::string mood;
    bool operator==(const Section&) const = default;
};

// The Create tab's summary of generation activity (not stored).
struct GPUQueueStatus {
    double gpu1Progress;
    double gpu2Progress;
    bool isActive;
    std::string currentStage;
    bool operator==(const GPUQueueStatus&) const = default;
};

// Which audio-path field of the parameters a chosen file fills.
enum class StudioAudioPickTarget { reference, source };

// The one audio file chooser the form's two path fields share: the form sets
// `target`, then presents; its chooser shows while `isPresented` is true.
class StudioAudioPicker final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setIsPresented NOTIFY isPresentedChanged)
  public:
    explicit StudioAudioPicker(QObject* parent = nullptr) : QObject(parent) {}
    bool isPresented() const { return presented_; }
    void setIsPresented(bool v);
    StudioAudioPickTarget target = StudioAudioPickTarget::source;
  signals:
    void isPresentedChanged();

  private:
    bool presented_ = false;
};

}  // namespace velkor::generation::params
