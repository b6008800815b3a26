#pragma once
// Fetches the free sounds of one pack into the sounds folder, file by file:
// a file already in place and sound is skipped, a ".part" file resumes with
// a ranged request, every finished file is verified as the ".wav" it
// becomes, failures are set aside in the quarantine folder, and the good
// files' entries are merged into the index. Runs on the caller's thread (a
// job on the pool); a bad file ends only that sound.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/studio/browser/sounds_cancel.hpp"
#include "velkor/studio/browser/sounds_catalog.hpp"
#include "velkor/studio/browser/sounds_client.hpp"
#include "velkor/studio/browser/sounds_verifier.hpp"

namespace velkor::studio::browser {

struct StudioSoundsProgress {
    std::string packTitle;
    long long assetIndex = 0;
    long long assetCount = 0;
    std::int64_t bytesSoFar = 0;
    std::optional<std::int64_t> bytesExpected;
    bool operator==(const StudioSoundsProgress&) const = default;
};

struct StudioSoundsAssetOutcome {
    std::string assetID;
    std::string relativePath;
    std::int64_t bytes = 0;
    std::int64_t resumedFrom = 0;
    StudioSoundsVerification verification;
    std::optional<std::string> quarantinedAt;
    bool succeeded() const { return verification.isOk() && !quarantinedAt; }
    bool operator==(const StudioSoundsAssetOutcome&) const = default;
};

struct StudioSoundsPackOutcome {
    std::string packSlug;
    std::string packTitle;
    std::vector<StudioSoundsAssetOutcome> outcomes;
    long long indexedCount = 0;
    bool ranOnMainThread = false;

    std::vector<StudioSoundsAssetOutcome> succeeded() const;
    std::vector<StudioSoundsAssetOutcome> failed() const;
    std::string summary() const;
};

class StudioSoundsDownloader {
  public:
    StudioSoundsDownloader(std::shared_ptr<StudioSoundsTransport> transport,
                           StudioSoundsCatalogClient client);

    const StudioSoundsCatalogClient& client() const { return client_; }

    // Fails on the pack record's errors, no key (`notSignedIn`), no free sound
    // (`notEntitled`), a pack name that is not a plain folder name, a pack
    // folder or index that cannot be written, and `cancel`.
    SoundsResult<StudioSoundsPackOutcome> download(
        const std::string& packSlug, const std::filesystem::path& vault,
        const std::optional<std::string>& token,
        const std::function<void(const StudioSoundsProgress&)>& onProgress,
        const CancelHandle& cancel = nullptr) const;
    StudioSoundsAssetOutcome downloadOne(const StudioSoundsCatalogAsset& asset,
                                         const std::string& packSlug,
                                         const std::filesystem::path& vault,
                                         const std::string& token,
                                         StudioSoundsCancel* cancel = nullptr) const;

  private:
    std::shared_ptr<StudioSoundsTransport> transport_;
    StudioSoundsCatalogClient client_;
};

// "+12", "-3", "42": the whole text as a decimal integer, else none.
std::optional<std::int64_t> declared_length(const std::string& contentLength);

}  // namespace velkor::studio::browser
