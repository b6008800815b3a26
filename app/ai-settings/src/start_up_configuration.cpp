// The start-up configuration of a fresh installation and the detection of a
// model shipped with the application and of a local ACE-Step installation.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "velkor/foundation/resource_folder.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::ai_settings {

namespace {

// The answer for a shipped model whose MODEL_INFO.txt is absent, unreadable or names neither known
// model.
constexpr const char* kGptOss = "mlx-community/gpt-oss-20b-MXFP4-Q8";
constexpr const char* kGraniteMicro = "mlx-community/granite-4.0-h-micro-4bit";
// What an ACE-Step installation holds: one of these makes a folder one.
constexpr const char* kMarkers[] = {"vae", "acestep-v15-turbo", "checkpoints", ".venv/bin/python"};

// Why a folder cannot be listed, or none when it can.
std::optional<std::string> listing_error(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // Opening the folder is the whole test. QDir::entryList gives an empty list for a folder it
    // cannot read, which would otherwise be reported as a folder without model files.
    DIR* dir = ::opendir(path.constData());
    if (!dir) return "cannot list " + folder.toStdString() + ": " + std::strerror(errno);
    ::closedir(dir);
    return std::nullopt;
}

// The text of a file that reads as UTF-8, else none.
std::optional<QString> text_of(const QString& path) {
    QFile f(path);
    // The isFile test turns away a directory of that name before it is opened.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    // readAll returns whatever it got before a failure, so the error state has to be asked for
    // separately.
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

// A function set in world_ replaces the real source, here and in the two methods below. It is
// called afresh each time, so no answer is cached between calls.
QProcessEnvironment LLMProviderSettings::environment() const {
    return world_.environment ? world_.environment() : QProcessEnvironment::systemEnvironment();
}

std::optional<QString> LLMProviderSettings::resourceFolder() const {
    if (world_.resourceFolder) return world_.resourceFolder();
    return foundation::installedResourceFolder();
}

QString LLMProviderSettings::homeFolder() const {
    return world_.homeFolder ? world_.homeFolder() : QDir::homePath();
}

// Tries the shipped model first and the ACE-Step folders second; the first hit ends the search.
// The cloud default is set only when both fail and no provider is stored. With a stored provider
// and no hit, nothing is changed or saved here.
void LLMProviderSettings::runStartUpConfiguration() {
    // Whatever its value, a provider named by the environment is in charge.
    if (environment().contains("LLM_PROVIDER")) return;
    // A provider the user chose and saved stays the provider: what a detection
    // finds is recorded, but it no longer takes the choice over at each start.
    const bool storedChoice = defaults().stringValue("velkor_primary_provider").has_value();
    if (detectBundledMLXModel(storedChoice)) {
        log("[LLMSettings] Auto-configured for bundled MLX model (zero setup!)");
    } else if (detectACEStep(storedChoice)) {
        log("[LLMSettings] Auto-configured for local MLX models");
    } else if (!storedChoice) {
        setPrimaryProvider(LLMProvider::openrouter);
        setPrimaryModel(QStringLiteral("anthropic/claude-3.5-haiku"));
        save();
        log("[LLMSettings] No local models found, defaulting to OpenRouter");
        return;
    }
    if (storedChoice) log("[LLMSettings] Using stored provider settings");
}

// Passes false for keepChoice, so a hit makes the local provider primary even when another one is
// stored. The same holds for autoDetectACEStep().
bool LLMProviderSettings::autoDetectBundledMLXModel() {
    return detectBundledMLXModel(false);
}

bool LLMProviderSettings::autoDetectACEStep() {
    return detectACEStep(false);
}

// Returns false, changing no setting, until a model file has been seen. After that it always saves
// and returns true; keepChoice only decides whether provider and models are switched.
bool LLMProviderSettings::detectBundledMLXModel(bool keepChoice) {
    const std::optional<QString> resources = resourceFolder();
    if (!resources) {
        log("[LLMSettings] Could not find app bundle resource path");
        return false;
    }
    const QString models = *resources + "/mlx_models";
    if (!QFileInfo::exists(models)) {
        log("[LLMSettings] No bundled MLX models found");
        return false;
    }
    if (auto error = listing_error(models)) {
        log("[LLMSettings] Error checking bundled MLX models: " + *error);
        return false;
    }
    // Only the top level is listed. Hidden and System bring in dot files and, on Unix, dangling
    // links, so an entry counts by its name alone.
    const QStringList entries = QDir(models).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    const bool hasModel = std::any_of(entries.begin(), entries.end(), [](const QString& e) {
        return e.endsWith(".safetensors") || e.endsWith(".npz") || e == "config.json";
    });
    if (!hasModel) {
        log("[LLMSettings] MLX models directory exists but contains no model files");
        return false;
    }
    log("[LLMSettings] \u2705 Found bundled MLX model at: " + models.toStdString());

    QString chosen = QLatin1String(kGptOss);
    if (auto info = text_of(models + "/MODEL_INFO.txt")) {
        // The micro model is tested first, so a text naming both models selects it. The second
        // branch only logs, since chosen already holds kGptOss.
        if (info->contains("Granite 4.0 H-Micro") || info->contains("granite-4.0-h-micro")) {
            chosen = QLatin1String(kGraniteMicro);
            log("[LLMSettings] Detected bundled model: Granite 4.0 H-Micro (fast!)");
        } else if (info->contains("GPT-OSS-20B") || info->contains("gpt-oss-20b")) {
            log("[LLMSettings] Detected bundled model: GPT-OSS-20B (best quality)");
        }
    }
    if (!keepChoice) {
        setPrimaryProvider(LLMProvider::mlxLocal);
        // A model the user picked earlier stays.
        if (environment().value("MLX_MODEL").isEmpty() && !defaults().contains("velkor_mlx_model"))
            setMlxModel(chosen);
        // Has to follow setMlxModel, because it copies the field. When MLX_MODEL is set or a model
        // is stored, the field still holds its earlier value and that becomes the primary model.
        setPrimaryModel(mlxModel_);
    }
    // The back end is started with this process's environment and finds the
    // shipped model through it.
    qputenv("MLX_MODELS_PATH", QFile::encodeName(models));
    save();
    log("[LLMSettings] \U0001F916 Configured for bundled " + chosen.toStdString() +
        " - Zero setup required!");
    return true;
}

// A folder inside the application wins over one in the home folder. The path is recorded and saved
// on every hit, while keepChoice guards only the provider and the models.
bool LLMProviderSettings::detectACEStep(bool keepChoice) {
    std::optional<QString> found;
    if (const std::optional<QString> resources = resourceFolder()) {
        const QString bundled = *resources + "/ACE-Step";
        // Stricter than the search below: a shipped folder needs checkpoints, whereas a home
        // folder qualifies with one of the four markers.
        if (QFileInfo(bundled).isDir() && QFileInfo::exists(bundled + "/checkpoints")) {
            found = bundled;
            log("[LLMSettings] \u2705 Found BUNDLED ACE-Step at: " + bundled.toStdString());
        }
    }
    if (!found) {
        const QString home = homeFolder();
        // The order is the priority. With both ACE-Step-1.5 and ACE-Step present and qualifying,
        // the first is taken and the second never looked at.
        for (const char* folder :
             {"ACE-Step-1.5", "ACE-Step", "Projects/ACE-Step-1.5", "Developer/ACE-Step-1.5"}) {
            const QString candidate = home + "/" + folder;
            const bool qualifies = std::any_of(
                std::begin(kMarkers), std::end(kMarkers),
                [&](const char* marker) { return QFileInfo::exists(candidate + "/" + marker); });
            if (qualifies) {
                found = candidate;
                log("[LLMSettings] Found external ACE-Step at: " + candidate.toStdString());
                break;
            }
        }
    }
    if (!found) {
        log("[LLMSettings] ACE-Step not found in bundle or common locations");
        return false;
    }
    setAceStepPath(*found);
    if (!keepChoice) {
        setPrimaryProvider(LLMProvider::mlxLocal);
        // The same guard as for a shipped model, but the fallback comes from ramDefaultModel()
        // rather than from a text file.
        if (environment().value("MLX_MODEL").isEmpty() && !defaults().contains("velkor_mlx_model"))
            setMlxModel(ramDefaultModel());
        setPrimaryModel(mlxModel_);
    }
    save();
    return true;
}

}  // namespace velkor::ai_settings
