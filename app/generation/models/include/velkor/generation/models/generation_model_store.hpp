#pragma once
// The local files of the generation models: where an installed model lives
// inside the ACE-Step installation, downloading one with the installation's
// Hugging Face downloader, measuring, and removing a model folder only when the
// removal provably stays inside the installation; and the stem-separation
// weights the back end caches under the home folder. No state of its own: the
// download state is the back end's `DownloadManager`.
//
// Paths are built from the configured text without resolving links; only the
// confinement test resolves them. Sizes never follow a link.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_settings_view.hpp"

namespace velkor::backend {
class DownloadManager;
}

namespace velkor::generation::models {

// The error of the removal operations; `what()` is its user-facing description.
class ModelStoreError : public std::runtime_error {
  public:
    enum class Kind { pathUnsafe, notInstalled, aceStepNotConfigured, nothingToRemove };

    static ModelStoreError pathUnsafe(const std::string& path);
    static ModelStoreError notInstalled(const std::string& id);
    static ModelStoreError aceStepNotConfigured();
    static ModelStoreError nothingToRemove();

    Kind kind() const { return kind_; }
    // The refused path or the model id; empty for the other two.
    const std::string& payload() const { return payload_; }

  private:
    ModelStoreError(Kind k, std::string payload, const std::string& description)
        : std::runtime_error(description), kind_(k), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

// What the operations read of the world; an unset member is the system's own.
struct ModelStoreSeam {
    // The user's home folder (the weight cache lives under it; it is never removable).
    std::optional<std::filesystem::path> home;
    // The one volume nothing is removed on or under; the build setting
    // VELKOR_PROTECTED_VOLUME when unset (empty: none).
    std::optional<std::filesystem::path> protectedVolume;
    // The application package folder ("….app"). Linux has none, so unset
    // means no package and no bundled interpreter.
    std::optional<std::filesystem::path> applicationPackage;
    // Where downloads report; DownloadManager::shared() when null.
    backend::DownloadManager* downloads = nullptr;
};

struct DownloadCommand {
    std::string executable;
    std::vector<std::string> argPrefix;
    bool operator==(const DownloadCommand&) const = default;
};

struct StemWeightFile {
    std::filesystem::path url;
    int64_t size = 0;
    bool operator==(const StemWeightFile&) const = default;
};

namespace GenerationModelStore {

// The interpreter's place inside an application package.
inline constexpr const char* kBundledInterpreterPath =
    "Contents/Frameworks/Python.framework/Versions/3.12/bin/python3.12";
// The download failure when no command can be found (the platform's text, unchanged).
extern const char* const kNoInterpreterMessage;

// "checkpoints" inside the installation when something exists there, else the
// installation itself; none for an empty path.
std::optional<std::filesystem::path> modelsBaseDir(const std::string& aceStepPath);
// The first that exists of <root>/checkpoints/<id> and <root>/<id>.
std::optional<std::filesystem::path> installedModelDir(const std::string& id,
                                                       const std::string& aceStepPath);

// Starts the download and returns at once (GUI thread). The downloader runs on
// a pool thread; every change of the download state and `onComplete` (after
// the outcome is reported, whatever it is) happen on the GUI thread.
void download(const ai_settings::LLMSettingsView::DiTModelInfo& model,
              const std::string& aceStepPath, std::function<void()> onComplete = {},
              const ModelStoreSeam& seam = {});

std::optional<std::string> bundledInterpreter(const ModelStoreSeam& seam = {});
// The package's interpreter, then the installation's "huggingface-cli", then its "python".
std::optional<DownloadCommand> huggingFaceDownloadCommand(const std::string& aceStepPath,
                                                          const ModelStoreSeam& seam = {});

// Removes the installed model's folder and returns the bytes it held. Throws
// ModelStoreError, or std::filesystem::filesystem_error when the removal fails.
int64_t removeGenerationModel(const std::string& id, const std::string& aceStepPath,
                              const ModelStoreSeam& seam = {});
// Whether `target`, standardised and with its links resolved, lies strictly
// under `root` (treated alike) and is neither the home folder, "/", nor on or
// under the protected volume.
bool isDeletionSafe(const std::filesystem::path& target, const std::filesystem::path& root,
                    const ModelStoreSeam& seam = {});
// The bytes of a file, or of every non-folder entry at any depth of a folder
// (hidden ones included, links counted as links); 0 for a missing path.
int64_t directorySize(const std::filesystem::path& path);

// The weight folder: <home>/.cache/torch/hub/checkpoints.
std::filesystem::path stemWeightDirectory(const ModelStoreSeam& seam = {});
// Its visible direct entries with the extension "th" (any case), by file name.
std::vector<StemWeightFile> stemWeightFiles(const ModelStoreSeam& seam = {});
// Removes them and returns the bytes freed; files removed before a failure stay removed.
int64_t removeStemWeights(const ModelStoreSeam& seam = {});

// The message a failed downloader leaves: its error output's last non-empty
// line, the whole text when there is none, "Unknown error" when it is not UTF-8.
std::string downloaderFailureMessage(const std::string& standardError);

}  // namespace GenerationModelStore

}  // namespace velkor::generation::models
