#pragma once
// The sounds service's records, its errors with their sentences, the JSON
// wire format of its two catalogue replies, and where the account key lives.
// Plain functions: nothing here touches the network.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace velkor::foundation {
class StudioKeychainItem;
}

namespace velkor::studio::browser {

enum class StudioSoundKind { oneShot, loop, stem, unknown };

// "one_shot", "loop", "stem", "unknown".
const char* raw_text(StudioSoundKind kind);
// Any other text reads as unknown.
StudioSoundKind kind_from_raw(const std::string& raw);
// "one-shot", "loop", "stem", "sound".
const char* kind_word(StudioSoundKind kind);

struct StudioSoundsCatalogAsset {
    std::string id;
    std::string sku;
    std::string title;
    StudioSoundKind kind = StudioSoundKind::unknown;
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<double> durationSeconds;
    bool isFree = false;
    std::optional<std::string> fileName;  // never empty when present
    bool operator==(const StudioSoundsCatalogAsset&) const = default;
};

struct StudioSoundsCatalogPack {
    std::string id;
    std::string slug;
    std::string title;
    long long assetCount = 0;
    bool isFree = false;
    std::vector<StudioSoundsCatalogAsset> assets;  // filled only by the pack detail
    bool operator==(const StudioSoundsCatalogPack&) const = default;
};

// The failures of the sounds service and of pack downloads. `transport` and
// `fileSystem` carry the lower layer's own sentence (never a key or a header).
struct StudioSoundsError {
    enum class Case {
        badResponse,
        notEntitled,
        http,
        notSignedIn,
        cancelled,
        transport,
        fileSystem
    };
    Case what = Case::badResponse;
    std::string detail;  // badResponse's detail, notEntitled's what, the lower layer's sentence
    int status = 0;      // http

    static StudioSoundsError badResponse(std::string detail) {
        return {Case::badResponse, std::move(detail), 0};
    }
    static StudioSoundsError notEntitled(std::string what) {
        return {Case::notEntitled, std::move(what), 0};
    }
    static StudioSoundsError http(int status) { return {Case::http, {}, status}; }
    static StudioSoundsError notSignedIn() { return {Case::notSignedIn, {}, 0}; }
    static StudioSoundsError cancelled() { return {Case::cancelled, {}, 0}; }
    static StudioSoundsError transport(std::string text) {
        return {Case::transport, std::move(text), 0};
    }
    static StudioSoundsError fileSystem(std::string text) {
        return {Case::fileSystem, std::move(text), 0};
    }

    std::string description() const;
    bool operator==(const StudioSoundsError&) const = default;
};

template <class T>
using SoundsResult = std::expected<T, StudioSoundsError>;

// A reply body that is not the expected JSON: what the client reports.
inline constexpr const char* kNotTheExpectedReply =
    "a reply that is not the expected catalogue JSON";

namespace StudioSoundsEndpoint {
// The service's origin (a build setting; tests set their own with `set_base`).
QUrl base();
void set_base(const QUrl& url);
// The base's host, as the user's texts name the service.
std::string host();
}  // namespace StudioSoundsEndpoint

namespace StudioSoundsCatalogDecoder {
SoundsResult<std::vector<StudioSoundsCatalogPack>> packs(const QByteArray& body);
SoundsResult<StudioSoundsCatalogPack> packDetail(const QByteArray& body);
}  // namespace StudioSoundsCatalogDecoder

namespace StudioSoundsAccount {
// The process's one keychain item of the account key (account "api-key").
foundation::StudioKeychainItem& item();
inline constexpr const char* account = "api-key";
}  // namespace StudioSoundsAccount

}  // namespace velkor::studio::browser
