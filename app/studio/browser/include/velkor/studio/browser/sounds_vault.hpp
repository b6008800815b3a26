#pragma once
// The local sounds folder: where it is, its scan into labelled sounds (the
// index file first, the file name otherwise), the search with its kind,
// tempo and key filters, and the texts the sounds panel shows.

#include <QString>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/studio/browser/sounds_catalog.hpp"

namespace velkor::foundation {
class UserDefaults;
}

namespace velkor::studio::browser {

enum class StudioSoundMetadataSource { index, filename, absent };

struct StudioSoundAsset {
    std::string id;  // relative path, "/" between components, extension kept
    std::string name;
    std::string path;  // absolute
    std::string pack;
    StudioSoundKind kind = StudioSoundKind::unknown;
    std::optional<double> bpm;
    std::optional<std::string> key;
    StudioSoundMetadataSource metadata = StudioSoundMetadataSource::absent;
    std::string haystack;

    // "loop · 92.5 BPM · A min · Keys".
    std::string metaLine() const;
    bool operator==(const StudioSoundAsset&) const = default;
};

struct StudioVaultScanResult {
    std::filesystem::path root;
    std::vector<StudioSoundAsset> assets;
    long long indexed = 0;
    bool rootMissing = false;
    std::optional<long long> truncatedAt;
    bool ranOnMainThread = false;
    double duration = 0;
};

struct StudioSoundFilter {
    std::string query;
    std::optional<StudioSoundKind> kind;
    bool inTempo = false;
    bool inKey = false;
    bool operator==(const StudioSoundFilter&) const = default;
};

namespace StudioSoundsVaultLocation {
inline constexpr const char* settingsKey = "VelkorStudioSoundsVaultRoot";
std::filesystem::path resolved(const foundation::UserDefaults& defaults);
std::filesystem::path fallback();
void set(const std::optional<std::filesystem::path>& root, foundation::UserDefaults& defaults);
}  // namespace StudioSoundsVaultLocation

namespace StudioVaultScanner {
const std::set<std::string>& audioExtensions();
// Never fails; follows no symlink and skips names beginning with ".".
StudioVaultScanResult scan(const std::filesystem::path& root, long long limit);
}  // namespace StudioVaultScanner

namespace StudioSoundsSearch {
std::string normalize(const std::string& text);
std::vector<std::string> tokens(const std::string& text);
// "#" counts: C# min and C min differ.
bool keysAgree(const std::string& a, const std::string& b);
std::vector<StudioSoundAsset> filter(const std::vector<StudioSoundAsset>& sounds,
                                     const StudioSoundFilter& filter, double projectBPM,
                                     const std::optional<std::string>& projectKey);
// The same choice as `filter`, as pointers into `sounds` (valid while it is
// unchanged): the panel keeps these, so a filter change copies no sound.
std::vector<const StudioSoundAsset*> select(const std::vector<StudioSoundAsset>& sounds,
                                            const StudioSoundFilter& filter, double projectBPM,
                                            const std::optional<std::string>& projectKey);
long long hiddenForUnknownTempo(const std::vector<StudioSoundAsset>& sounds,
                                const StudioSoundFilter& filter);
}  // namespace StudioSoundsSearch

// What the model shows, as plain functions of its state.
enum class StudioSoundsVaultPhase { idle, scanning, missingRoot, ready };
std::string vault_summary(StudioSoundsVaultPhase phase, long long all, long long visible,
                          std::optional<long long> truncatedAt, long long indexedCount);
std::optional<std::string> vault_empty_message(StudioSoundsVaultPhase phase, long long all,
                                               long long visible, const StudioSoundFilter& filter,
                                               const std::optional<std::string>& projectKey,
                                               long long hiddenForUnknownTempo,
                                               const std::filesystem::path& root);

}  // namespace velkor::studio::browser
