#pragma once
// A settings store over a real INI file reopened between starts, the
// in-memory keyring, an environment map, a home folder whose model cache the
// real local-model inventory looks into, and a captured log.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/system_memory.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/assistant/vantorel_routing.hpp"

namespace ai_settings_test {

using velkor::ai_settings::LLMProvider;
using velkor::ai_settings::LLMProviderSettings;
using velkor::ai_settings::LLMSettingsWorld;
namespace foundation = velkor::foundation;
namespace assistant = velkor::assistant;

inline const std::string kOperatorModel = "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit";
inline const std::string kSmallDefault = "mlx-community/Qwen3.5-4B-4bit";
inline const std::string kRetired3B = "mlx-community/Llama-3.2-3B-Instruct-4bit";
inline const std::string kRetiredMicro = "mlx-community/granite-4.0-h-micro-4bit";
inline constexpr std::uint64_t k24GiB = 25769803776ull;
inline constexpr const char* kService = "com.velkor.musicstudio.llm";

struct SettingsRig {
    QTemporaryDir dir;
    QTemporaryDir home;
    QString ini = dir.filePath("settings.ini");
    std::unique_ptr<foundation::SettingsDefaults> defaults =
        std::make_unique<foundation::SettingsDefaults>(ini);
    foundation::InMemorySecretStore secrets;
    std::map<QString, QString> env;
    std::vector<std::string> lines;
    std::uint64_t memory = 2 * k24GiB;
    bool endpointConfigured = false;
    // The installed application's resource folder; none by default.
    std::optional<QString> resources;
    // The tables of load() and save() hold the start-up configuration off as
    // a launch environment does, with an "LLM_PROVIDER" that names no
    // provider; the start-up tests let it run.
    bool holdStartUp = true;

    SettingsRig() { foundation::KeychainStore::install(&secrets); }
    ~SettingsRig() { foundation::KeychainStore::install(nullptr); }

    // Writes what is pending and opens the file again, as a new start does.
    void reopen() {
        defaults->sync();
        defaults = std::make_unique<foundation::SettingsDefaults>(ini);
    }

    LLMSettingsWorld world() {
        LLMSettingsWorld w;
        w.environment = [this] {
            QProcessEnvironment e;
            for (const auto& [k, v] : env)
                e.insert(k, v);
            if (holdStartUp && !e.contains("LLM_PROVIDER")) e.insert("LLM_PROVIDER", "");
            return e;
        };
        w.defaults = defaults.get();
        w.physicalMemory = [this] { return memory; };
        const QString homePath = home.path();
        w.routableDownloads = [homePath](const std::string& selected) {
            return assistant::VantorelLocalModelInventory::routableDownloads(selected, homePath);
        };
        w.assistantEndpointConfigured = [this] { return endpointConfigured; };
        w.operatesTheStudio = [](const std::string& id) {
            return assistant::VantorelCapabilities::capability(id) ==
                   assistant::VantorelCapabilities::Capability::operatesTheApp;
        };
        w.log = [this](const std::string& line) { lines.push_back(line); };
        w.resourceFolder = [this] { return resources; };
        w.homeFolder = [homePath] { return homePath; };
        return w;
    }

    // A new start: the file reopened, then a store made (which loads).
    std::unique_ptr<LLMProviderSettings> start() {
        reopen();
        return std::make_unique<LLMProviderSettings>(world());
    }

    void download(const std::string& id) {
        ASSERT_TRUE(
            QDir().mkpath(assistant::VantorelLocalModelInventory::cachePath(id, home.path())));
    }

    void store(const char* key, const QVariant& v) { defaults->setValue(key, v); }
    void secret(const std::string& account, const std::string& value) {
        secrets.items[{account, kService}] = value;
    }
    std::optional<std::string> secretOf(const std::string& account) const {
        return secrets.raw(account, kService);
    }
    // The INI file's bytes as written so far.
    QByteArray iniBytes() {
        defaults->sync();
        QFile f(ini);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    // Sets every migration marker, so a load migrates nothing.
    void markMigrated() {
        for (const char* m :
             {"velkor_extraction_model_v136_migrated", "velkor_chat_model_v191_migrated",
              "velkor_chat_model_v300_migrated", "velkor_chat_model_v350_migrated",
              "velkor_chat_model_operator_capability_v362_repaired"})
            store(m, true);
    }
    std::vector<std::string> linesWith(const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
};

}  // namespace ai_settings_test
