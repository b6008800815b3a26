/*
 * Turns the sounds service's JSON into pack and asset values, and holds the service's base
 * address, its keychain item and the texts for its errors. A reply goes through decoded(), which
 * parses it and runs a reader built from small field helpers; a field of the wrong shape throws
 * Shape, and decoded() turns that into a badResponse value. The base address is shared state
 * behind a mutex.
 */
#include "velkor/studio/browser/sounds_catalog.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <mutex>

#include "velkor/foundation/studio_keychain_item.hpp"

#ifndef VELKOR_SOUNDS_BASE_URL
#define VELKOR_SOUNDS_BASE_URL "https://sounds.velkor.studio"
#endif
#ifndef VELKOR_SOUNDS_KEYCHAIN_SERVICE
#define VELKOR_SOUNDS_KEYCHAIN_SERVICE "studio.velkor.sounds"
#endif

namespace velkor::studio::browser {

using nlohmann::json;

// The wire spelling, which kind_from_raw() reads back to the same kind; `unknown` leaves the
// switch, as does a value outside the enum.
const char* raw_text(StudioSoundKind kind) {
    switch (kind) {
        case StudioSoundKind::oneShot:
            return "one_shot";
        case StudioSoundKind::loop:
            return "loop";
        case StudioSoundKind::stem:
            return "stem";
        case StudioSoundKind::unknown:
            break;
    }
    return "unknown";
}

StudioSoundKind kind_from_raw(const std::string& raw) {
    if (raw == "one_shot") return StudioSoundKind::oneShot;
    if (raw == "loop") return StudioSoundKind::loop;
    if (raw == "stem") return StudioSoundKind::stem;
    // A word not listed here is kept as unknown instead of failing the reply.
    return StudioSoundKind::unknown;
}

// For reading, not for the wire: "one-shot" has a hyphen here and an underscore in raw_text().
const char* kind_word(StudioSoundKind kind) {
    switch (kind) {
        case StudioSoundKind::oneShot:
            return "one-shot";
        case StudioSoundKind::loop:
            return "loop";
        case StudioSoundKind::stem:
            return "stem";
        case StudioSoundKind::unknown:
            break;
    }
    return "sound";
}

std::string StudioSoundsError::description() const {
    switch (what) {
        case Case::badResponse:
            return "The sounds service sent something unexpected (" + detail + ").";
        case Case::notEntitled:
            return detail + " is not included with your account.";
        case Case::http:
            return "The sounds service answered " + std::to_string(status) + ".";
        case Case::notSignedIn:
            return "Add your " + StudioSoundsEndpoint::host() + " key before downloading sounds.";
        case Case::cancelled:
            return "Download stopped.";
        case Case::transport:
        case Case::fileSystem:
            return detail;
    }
    return detail;
}

namespace StudioSoundsEndpoint {
namespace {
std::mutex base_lock;
QUrl& base_slot() {
    static QUrl url(QStringLiteral(VELKOR_SOUNDS_BASE_URL));
    return url;
}
}  // namespace
QUrl base() {
    // The copy is made under the lock, so a set_base() on another thread cannot change the URL
    // while it is read.
    std::lock_guard lock(base_lock);
    return base_slot();
}
void set_base(const QUrl& url) {
    std::lock_guard lock(base_lock);
    base_slot() = url;
}
std::string host() {
    // base() does the locking; taking base_lock here as well would deadlock, as std::mutex is not
    // recursive.
    return base().host().toStdString();
}
}  // namespace StudioSoundsEndpoint

namespace {

// Thrown inside the decoder only; the public functions answer with a value.
struct Shape {};

// Null counts as missing. The reference points into the parsed document, so it is good only while
// that document lives.
const json& required(const json& object, const char* key) {
    if (!object.is_object()) throw Shape{};
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) throw Shape{};
    return *it;
}
// An explicit null reads as absent, while a value of the wrong type makes the typed readers below
// throw.
const json* optional_of(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}
std::string string_of(const json& v) {
    if (!v.is_string()) throw Shape{};
    return v.get<std::string>();
}
std::optional<std::string> optional_string(const json& object, const char* key) {
    const json* v = optional_of(object, key);
    if (!v) return std::nullopt;
    return string_of(*v);
}
std::optional<double> optional_number(const json& object, const char* key) {
    const json* v = optional_of(object, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw Shape{};
    return v->get<double>();
}
std::optional<long long> optional_integer(const json& object, const char* key) {
    const json* v = optional_of(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<long long>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // Accepts a whole number written as a float, such as 12.0, and refuses 12.5. Below 9.0e15
        // a double still holds whole numbers exactly, and the cast to long long stays in range.
        if (std::floor(d) == d && std::abs(d) < 9.0e15) return (long long)d;
    }
    throw Shape{};
}
// A present access object must carry "type"; only "free", exactly, is free.
bool free_access(const json& object) {
    const json* access = optional_of(object, "access");
    // A missing or null access object counts as not free.
    if (!access) return false;
    return string_of(required(*access, "type")) == "free";
}

StudioSoundsCatalogPack pack_of(const json& wire) {
    StudioSoundsCatalogPack pack;
    pack.id = string_of(required(wire, "id"));
    pack.slug = string_of(required(wire, "slug"));
    const auto title = optional_string(wire, "title");
    // An empty title is treated like a missing one, so the slug stands in for both.
    pack.title = title && !title->empty() ? *title : pack.slug;
    pack.assetCount = optional_integer(wire, "assetCount").value_or(0);
    pack.isFree = free_access(wire);
    return pack;
}

StudioSoundsCatalogAsset asset_of(const json& wire) {
    StudioSoundsCatalogAsset asset;
    asset.id = string_of(required(wire, "id"));
    asset.sku = string_of(required(wire, "sku"));
    const auto title = optional_string(wire, "title");
    asset.title = title && !title->empty() ? *title : asset.sku;
    const auto kind = optional_string(wire, "kind");
    asset.kind = kind ? kind_from_raw(*kind) : StudioSoundKind::unknown;
    asset.bpm = optional_number(wire, "bpm");
    asset.key = optional_string(wire, "musicalKey");
    asset.durationSeconds = optional_number(wire, "durationSeconds");
    asset.isFree = free_access(wire);
    auto file = optional_string(wire, "fileName");
    if (file && !file->empty()) asset.fileName = std::move(file);
    return asset;
}

template <class F>
auto decoded(const QByteArray& body, F&& read) -> SoundsResult<decltype(read(json()))> {
    // With exceptions off, a body that is not JSON, an empty one included, comes back as a
    // discarded value.
    json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded())
        return std::unexpected(StudioSoundsError::badResponse(kNotTheExpectedReply));
    try {
        return read(doc);
    } catch (const Shape&) {
        // One entry of the wrong shape fails the whole reply; no partial list is returned.
        return std::unexpected(StudioSoundsError::badResponse(kNotTheExpectedReply));
    }
}

}  // namespace

namespace StudioSoundsCatalogDecoder {

SoundsResult<std::vector<StudioSoundsCatalogPack>> packs(const QByteArray& body) {
    return decoded(body, [](const json& doc) {
        const json& data = required(doc, "data");
        const json& list = required(data, "packs");
        if (!list.is_array()) throw Shape{};
        // The values are not used; the calls make a page or limit that is not a whole number fail
        // the reply, while a missing one passes.
        optional_integer(data, "page");
        optional_integer(data, "limit");
        std::vector<StudioSoundsCatalogPack> out;
        out.reserve(list.size());
        for (const json& p : list)
            out.push_back(pack_of(p));
        return out;
    });
}

SoundsResult<StudioSoundsCatalogPack> packDetail(const QByteArray& body) {
    return decoded(body, [](const json& doc) {
        const json& data = required(doc, "data");
        StudioSoundsCatalogPack pack = pack_of(required(data, "pack"));
        const json& list = required(data, "assets");
        if (!list.is_array()) throw Shape{};
        for (const json& a : list)
            pack.assets.push_back(asset_of(a));
        // pack_of() has set a missing count to 0; the assets listed here give the number instead.
        // A count sent as 0 is kept.
        if (!optional_of(required(data, "pack"), "assetCount"))
            pack.assetCount = (long long)pack.assets.size();
        return pack;
    });
}

}  // namespace StudioSoundsCatalogDecoder

namespace StudioSoundsAccount {
foundation::StudioKeychainItem& item() {
    // Built on the first call, once even if threads race for it, and the same item is returned
    // from then on.
    static foundation::StudioKeychainItem item(VELKOR_SOUNDS_KEYCHAIN_SERVICE, account);
    return item;
}
}  // namespace StudioSoundsAccount

}  // namespace velkor::studio::browser
