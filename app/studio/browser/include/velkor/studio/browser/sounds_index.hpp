#pragma once
// "velkor-sounds-index.json" in the sounds folder's root: kind, tempo, key,
// pack and title of sound files by their relative path. Written whole
// through an atomic replace; a damaged file or another version reads as no
// index. The tempo refresh matches files already there by their base names.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/studio/browser/sounds_cancel.hpp"
#include "velkor/studio/browser/sounds_catalog.hpp"

namespace velkor::studio::browser {

inline constexpr const char* kIndexFileName = "velkor-sounds-index.json";

struct StudioSoundsIndexEntry {
    std::optional<std::string> kind;
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<std::string> pack;
    std::optional<std::string> title;
    bool operator==(const StudioSoundsIndexEntry&) const = default;
};

using StudioSoundsIndexEntries = std::map<std::string, StudioSoundsIndexEntry>;

struct StudioSoundsIndex {
    int version = 1;
    std::optional<std::string> generated;
    StudioSoundsIndexEntries entries;
    bool operator==(const StudioSoundsIndex&) const = default;
};

// Keys by code point, compact, "/" as "\/", numbers shortest round-trip.
std::string encode_index(const StudioSoundsIndex& index);
// None when the text is not an index of version 1.
std::optional<StudioSoundsIndex> decode_index(const std::string& bytes);
// The folder's index, or none (missing, unreadable, damaged, other version).
std::optional<StudioSoundsIndex> read_index(const std::filesystem::path& vault);
// "2026-12-17T10:00:00Z".
std::string iso_moment(std::chrono::system_clock::time_point at);

struct StudioSoundsIndexReport {
    int matched = 0;
    std::vector<std::string> unmatched;
    std::vector<std::string> refused;
    int packsConsulted = 0;
    std::vector<std::string> foldersNotInCatalogue;
    std::string summary() const;
    bool operator==(const StudioSoundsIndexReport&) const = default;
};

namespace StudioSoundsBasenameMatcher {
struct Lookup {
    std::map<std::string, StudioSoundsCatalogAsset> assetsByBasename;
    std::set<std::string> ambiguousBasenames;
};
Lookup lookup(const StudioSoundsCatalogPack& pack);
// Lower case, the last extension removed.
std::string basename_of(const std::string& name);
}  // namespace StudioSoundsBasenameMatcher

namespace StudioSoundsIndexExporter {

struct RefreshResult {
    int packsConsulted = 0;
    int entriesWritten = 0;
    bool ranOnMainThread = false;
    StudioSoundsIndexReport report;
};

// Reads one pack with its sounds by slug (the catalogue client's `pack`).
using PackReader = std::function<SoundsResult<StudioSoundsCatalogPack>(const std::string& slug)>;

SoundsResult<void> write(const StudioSoundsIndex& index, const std::filesystem::path& vault);
SoundsResult<StudioSoundsIndex> merge(const StudioSoundsIndexEntries& fresh,
                                      const std::filesystem::path& vault,
                                      std::chrono::system_clock::time_point now);
StudioSoundsIndexEntries entries(const StudioSoundsCatalogPack& pack,
                                 const std::optional<std::set<std::string>>& limitedTo);
StudioSoundsIndexEntries entriesByBasename(const StudioSoundsCatalogPack& pack,
                                           const std::vector<std::string>& presentRelativePaths,
                                           StudioSoundsIndexReport& report);
// Cancellation between folders ends it with `cancelled` before anything is written.
SoundsResult<RefreshResult> refresh(const std::filesystem::path& vault,
                                    const std::set<std::string>& present,
                                    const PackReader& readPack,
                                    std::chrono::system_clock::time_point now,
                                    const StudioSoundsCancel* cancel = nullptr);

}  // namespace StudioSoundsIndexExporter

}  // namespace velkor::studio::browser
