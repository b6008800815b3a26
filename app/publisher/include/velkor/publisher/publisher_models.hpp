#pragma once
// The publisher's values: a library track queued for publishing with its
// status and pre-publish findings, the sign-in state, and the records the
// publishing site sends back. Every record the site sends is read from one
// JSON object of a back-end reply by a decoder that never fails: camelCase
// and snake_case keys are both read, the first listed key holding the right
// kind of value wins, and anything missing takes a fixed default.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/json_value.hpp"
#include "velkor/library/track.hpp"

namespace velkor::publisher {

using JSONObject = foundation::JSONValue::Object;

// The UUID text a catalogue track names its library track by: 36 upper-case characters.
inline std::string studioTrackIdText(const QUuid& id) {
    return foundation::idText(id).toStdString();
}
// The library track id a catalogue track names: only the 8-4-4-4-12 form, in either case.
std::optional<QUuid> studioTrackUuid(const std::string& text);
// A newly generated id in the same text form: the default of ids the site left out.
inline std::string freshIdText() {
    return studioTrackIdText(QUuid::createUuid());
}

// One published track whose audio the site's fingerprint lookup found close
// to the audio about to be published.
struct DuplicateMatch {
    std::string id;  // the matching published track's id
    std::string title;
    std::string artist;
    double similarity = 0;
    static DuplicateMatch from(const JSONObject& o);
    bool operator==(const DuplicateMatch&) const = default;
};

// Where one candidate stands in the publish queue.
struct PublishStatus {
    struct Converting {
        double progress = 0;  // 0 to 1
        bool operator==(const Converting&) const = default;
    };
    struct DuplicateWarning {
        std::vector<DuplicateMatch> matches;
        bool operator==(const DuplicateWarning&) const = default;
    };
    struct Uploading {
        double progress = 0;
        bool operator==(const Uploading&) const = default;
    };
    struct Published {
        std::string trackId;  // the site's id
        std::string slug;
        std::optional<QDateTime> scheduledAt;
        bool operator==(const Published&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    // The ready state a new candidate starts in, and that retry resets to.
    struct Unpublished {
        bool operator==(const Unpublished&) const = default;
    };
    struct Fingerprinting {
        bool operator==(const Fingerprinting&) const = default;
    };
    struct CheckingDuplicates {
        bool operator==(const CheckingDuplicates&) const = default;
    };
    struct ReadyToPublish {
        bool operator==(const ReadyToPublish&) const = default;
    };
    using Value = std::variant<Converting, DuplicateWarning, Uploading, Published, Failed,
                               Unpublished, Fingerprinting, CheckingDuplicates, ReadyToPublish>;
    Value value = Unpublished{};

    // What the candidate row shows; a scheduled date in `locale`'s medium date
    // and short time, in the local zone.
    QString statusText(const QLocale& locale = QLocale::system()) const;
    // The published track's page: `site` (scheme and host) + "/track/" + the
    // slug as it stands. None before publishing and for a scheduled release.
    std::optional<QString> trackURL(const QUrl& site) const;
    bool operator==(const PublishStatus&) const = default;
};

enum class PreflightSeverity { error, warning, info };

struct PreflightIssue {
    QUuid id;           // new for every finding
    std::string field;  // "Title", "Artist", "Genre", "Artwork" or "Duration"
    std::string message;
    PreflightSeverity severity = PreflightSeverity::info;
};

struct PreflightResult {
    QUuid id;  // the candidate's
    std::string title;
    std::vector<PreflightIssue> issues;
};

// A library track queued for publishing, with the metadata that will be sent.
// `id` and `sourceTrack` are fixed once made (they stay assignable so the
// queue can hold candidates by value).
struct PublishCandidate {
    QUuid id;  // the library track's: the queue holds one candidate per track
    library::Track sourceTrack;  // the track as it was when queued
    std::string title;
    std::string genre;
    std::string artist;
    std::string album;
    std::string lyrics;
    std::optional<double> bpm;
    std::optional<std::string> musicalKey;
    double duration = 0;  // seconds
    std::optional<std::string> artistProfileId;
    std::optional<std::string> parentTrackId;
    bool skipDuplicateCheck = false;
    PublishStatus status;
    std::string description;
    std::string backstory;
    std::string backstoryVisibility = "public";  // "public", "private" or "paid"
    std::string subgenre;
    std::string mood;
    std::optional<double> energy;
    std::string language = "en";
    bool isExplicit = false;
    std::string tags;  // comma-separated
    std::vector<library::Credit> credits;
    std::optional<QDateTime> scheduledAt;
    std::string isrc;
    bool requestISRC = true;

    static PublishCandidate from(const library::Track& track);
    // The findings shown before publishing, in a fixed order.
    PreflightResult preflightCheck() const;
    bool operator==(const PublishCandidate&) const = default;
};

// The publishing-site session as the screens see it.
struct AuthState {
    struct Authenticated {
        std::string keycloakId;  // the subject of the identity token
        bool operator==(const Authenticated&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct NotAuthenticated {
        bool operator==(const NotAuthenticated&) const = default;
    };
    std::variant<NotAuthenticated, Authenticated, Failed> value;
    static AuthState authenticated(std::string keycloakId) {
        return {Authenticated{std::move(keycloakId)}};
    }
    static AuthState failed(std::string message) { return {Failed{std::move(message)}}; }
    static AuthState notAuthenticated() { return {NotAuthenticated{}}; }
    bool isAuthenticated() const { return std::holds_alternative<Authenticated>(value); }
    bool operator==(const AuthState&) const = default;
};

// The signed-in account and its access token.
struct AuthContext {
    std::string keycloakId;
    std::string accessToken;
    bool operator==(const AuthContext&) const = default;
};

enum class PublishError { notAuthenticated, tokenExpired };
// "Not authenticated. Please log in." and "Session expired. Please log in again."
QString describe(PublishError error);

// Why a token refresh failed: one of the two session errors, or the
// transport's or the reply's own description (never a token).
struct RefreshFailure {
    std::optional<PublishError> error;
    std::string description;
    static RefreshFailure of(PublishError e) { return {e, describe(e).toStdString()}; }
    bool operator==(const RefreshFailure&) const = default;
};

struct CatalogueLoadState {
    enum class Kind { idle, loading, loaded, failed };
    Kind kind = Kind::idle;
    std::int64_t totalCount = 0;  // loaded
    std::string message;          // failed
    bool operator==(const CatalogueLoadState&) const = default;
};

struct CatalogueImportState {
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct AlreadyExists {
        QUuid localTrackId;
        bool metadataDiffers = false;
        bool operator==(const AlreadyExists&) const = default;
    };
    enum class Step { idle, downloading, converting, importing, completed };
    std::variant<Step, Failed, AlreadyExists> value = Step::idle;
    bool operator==(const CatalogueImportState&) const = default;
};

enum class SyncDirection { pushToServer, pullToLocal };

struct MetadataDiff {
    QUuid id;
    std::string fieldName;
    std::string localValue;
    std::string serverValue;
    bool operator==(const MetadataDiff&) const = default;
};

// One published track as the site reports it.
struct CatalogueTrack {
    std::string trackId;  // the site's id
    std::string trackSlug;
    std::string title;
    std::string genre;
    std::string artist;
    std::string album;
    std::string bpm;  // text: a number's integer part, or the site's own text
    std::string musicalKey;
    double duration = 0;
    std::string lyrics;
    std::string studioTrackId;  // the library track's upper-case UUID text
    std::int64_t playCount = 0;
    double rating = 0;
    std::optional<QDateTime> publishedAt;
    std::optional<std::string> artistProfileId;
    std::optional<std::string> parentTrackId;
    std::string audioUrl;
    std::string pageUrl;  // may be empty
    std::string artworkUrl;
    std::string artworkThumbUrl;
    bool hasLossless = false;
    std::string description;
    std::string backstory;
    std::string backstoryVisibility = "public";
    std::string subgenre;
    std::string mood;
    double energy = 0;
    std::string language = "en";
    bool isExplicit = false;
    std::string tags;
    std::vector<library::Credit> credits;
    std::string isrc;

    static CatalogueTrack from(const JSONObject& o);
    bool operator==(const CatalogueTrack&) const = default;
};

struct ArtistProfile {
    std::string id;
    std::string artistName;
    std::string website;
    std::map<std::string, std::string> socialLinks;  // platform name to URL text
    static ArtistProfile from(const JSONObject& o);
    bool operator==(const ArtistProfile&) const = default;
};

struct SaleTransaction {
    std::string id;
    std::string date;  // as the site sends it
    std::string trackTitle;
    double amount = 0;
    std::string buyer;
    static SaleTransaction from(const JSONObject& o);
    bool operator==(const SaleTransaction&) const = default;
};

struct PayoutRecord {
    std::string id;
    std::string date;
    double amount = 0;
    std::string status;
    static PayoutRecord from(const JSONObject& o);
    bool operator==(const PayoutRecord&) const = default;
};

struct SalesSummary {
    struct TopTrack {
        std::string id;
        std::string title;
        std::int64_t sales = 0;
        double revenue = 0;
        bool operator==(const TopTrack&) const = default;
    };
    double totalRevenue = 0;
    std::int64_t totalSales = 0;
    std::vector<TopTrack> topTracks;
    static SalesSummary from(const JSONObject& o);
    bool operator==(const SalesSummary&) const = default;
};

struct EarningsSummary {
    struct MonthlyEarning {
        std::string id;
        std::string month;
        double amount = 0;
        bool operator==(const MonthlyEarning&) const = default;
    };
    double totalEarned = 0;
    double thisMonth = 0;
    double lastMonth = 0;
    double balance = 0;
    double pendingPayouts = 0;
    std::vector<MonthlyEarning> chartData;
    static EarningsSummary from(const JSONObject& o);
    bool operator==(const EarningsSummary&) const = default;
};

struct CatalogSummary {
    std::int64_t trackCount = 0;
    std::int64_t albumCount = 0;
    std::int64_t profileCount = 0;
    std::string fingerprintStatus;
    std::string provenanceStatus;
    static CatalogSummary from(const JSONObject& o);
    bool operator==(const CatalogSummary&) const = default;
};

}  // namespace velkor::publisher
