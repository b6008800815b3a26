/*
 * Turns the generation mode, the cloud key and the folder of downloaded models into the texts,
 * picker entries and row states of the settings page. The picker's list comes from
 * generationModeEntries, and generationModeIndex then searches that same list, so both must see
 * the same key state. For the model rows, ditModelStatusesAt looks at the disk and ditRowState
 * weighs its map against the download manager's record. The functions here keep no state between
 * calls.
 */
#include "velkor/ai_settings/generation_engine.hpp"

#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"

namespace velkor::ai_settings {

QString generationModeLabel(GenerationMode m) {
    switch (m) {
        case GenerationMode::autoMode: return QStringLiteral("Auto");
        case GenerationMode::localOnly: return QStringLiteral("Local Only");
        case GenerationMode::remoteOnly: return QStringLiteral("Remote Only");
        case GenerationMode::both: return QStringLiteral("Both (Parallel)");
        case GenerationMode::cloudOnly: return QStringLiteral("Cloud Only");
        case GenerationMode::localAndCloud: return QStringLiteral("Local + Cloud");
    }
    // Reached only by a value outside the cases above. With no default label, a compiler that
    // checks enum switches can report a newly added mode.
    return {};
}

QString generationModeDescription(GenerationMode m) {
    switch (m) {
        case GenerationMode::autoMode:
            return QStringLiteral(
                "Remote if server configured, cloud if API key set, otherwise local");
        // This desktop's own words for "this machine".
        case GenerationMode::localOnly: return QStringLiteral("Generate on this computer only");
        case GenerationMode::remoteOnly: return QStringLiteral("Generate on remote server only");
        case GenerationMode::both: return QStringLiteral("Local and remote in parallel");
        case GenerationMode::cloudOnly: return QStringLiteral("Generate on ZAR Odozu Cloud only");
        case GenerationMode::localAndCloud: return QStringLiteral("Local and cloud in parallel");
    }
    return {};
}

// The picker's grouping and the missing-key check both rest on this test, so a new mode that needs
// the cloud key must be added here.
bool isCloudMode(GenerationMode m) {
    return m == GenerationMode::cloudOnly || m == GenerationMode::localAndCloud;
}

QVariantList generationModeEntries(bool hasCloudKey) {
    QVariantList out;
    auto add = [&](GenerationMode m) {
        out.push_back(QVariantMap{{"mode", rawValue(m)},
                                  {"label", generationModeLabel(m)},
                                  {"separator", false}});
    };
    for (GenerationMode m : allCases<GenerationMode>())
        if (!isCloudMode(m)) add(m);
    if (!hasCloudKey) return out;
    // The separator carries the same three keys as a mode entry, and it takes up an index of its
    // own.
    out.push_back(QVariantMap{{"mode", QString()}, {"label", QString()}, {"separator", true}});
    for (GenerationMode m : allCases<GenerationMode>())
        if (isCloudMode(m)) add(m);
    return out;
}

// With four non-cloud modes the separator sits at index 4 and the first cloud mode at 5. A cloud
// mode looked up in a list built without a key gives -1.
int generationModeIndex(const QVariantList& entries, GenerationMode mode) {
    const QString raw = rawValue(mode);
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].toMap().value("mode").toString() == raw) return i;
    return -1;
}

bool cloudKeyMissing(GenerationMode m, const QString& cloudKey) {
    return isCloudMode(m) && cloudKey.isEmpty();
}

QString cloudSiteAddress() {
    const QUrl u(QString::fromStdString(generation::cloud::cloudGenerationDefaultURL()));
    if (!u.isValid() || u.host().isEmpty() || u.scheme().isEmpty()) return {};
    // The authority keeps a port if there is one; path and query are dropped.
    return u.scheme() + "://" + u.authority(QUrl::FullyEncoded);
}

QString cloudKeyPageAddress() {
    return generation::cloud::cloudApiKeyPageAddress();
}

QString cloudKeyPrompt(const QString& site) {
    if (site.isEmpty()) return QStringLiteral("Enter your ZAR Odozu Cloud API key");
    return "Enter your API key from " + site;
}

QString cloudKeyHelp(const QString& keyPage) {
    if (keyPage.isEmpty())
        return QStringLiteral(
            "Get a free API key on the ZAR Odozu Cloud website under /playground/api-key");
    return "Get a free API key at " + keyPage;
}

std::map<std::string, bool> ditModelStatusesAt(const QString& aceStepPath) {
    std::map<std::string, bool> out;
    // Without this return the paths below would start at the file system root. The empty map reads
    // as "not installed" in ditRowState.
    if (aceStepPath.isEmpty()) return out;
    for (const auto& m : LLMSettingsView::ditModels()) {
        const QString id = QString::fromStdString(m.id);
        // Both places are always looked at; what is inside is not examined.
        const bool direct = QFileInfo::exists(aceStepPath + "/" + id);
        const bool underCheckpoints = QFileInfo::exists(aceStepPath + "/checkpoints/" + id);
        out[m.id] = direct || underCheckpoints;
    }
    return out;
}

// Downloaded wins over downloading: a model found on disk shows as downloaded even while a
// download of it runs. A false status does not settle it, since the manager's own record can still
// say downloaded.
DiTRowState ditRowState(const std::string& id, const std::map<std::string, bool>& statuses,
                        const backend::DownloadManager::Family& dit) {
    const auto at = statuses.find(id);
    if ((at != statuses.end() && at->second) || dit.downloaded.count(id))
        return DiTRowState::downloaded;
    if (dit.downloading == id) return DiTRowState::downloading;
    return DiTRowState::available;
}

QString ditRowStateName(DiTRowState s) {
    switch (s) {
        case DiTRowState::downloaded: return QStringLiteral("downloaded");
        case DiTRowState::downloading: return QStringLiteral("downloading");
        case DiTRowState::available: return QStringLiteral("available");
    }
    return {};
}

}  // namespace velkor::ai_settings
