/*
 * Holds the rules behind the generation settings as free functions without state: names and menu
 * rows for the modes, texts about the cloud key, and the state of a DiT model row. The presenters
 * pass in store values and show what comes back. Menu rows and the selected index have to come
 * from the same list, since the cloud modes appear only when a key is set. For DiT rows,
 * ditModelStatusesAt reads the disk and ditRowState combines its map with the download manager's
 * state.
 */
#include "velkor/settings/ai/generation_engine.hpp"

#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"

namespace velkor::settings::ai {

QString generationModeLabel(ai_settings::GenerationMode m) {
    switch (m) {
        case ai_settings::GenerationMode::autoMode:
            return QStringLiteral("Auto");
        case ai_settings::GenerationMode::localOnly:
            return QStringLiteral("Local Only");
        case ai_settings::GenerationMode::remoteOnly:
            return QStringLiteral("Remote Only");
        case ai_settings::GenerationMode::both:
            return QStringLiteral("Both (Parallel)");
        case ai_settings::GenerationMode::cloudOnly:
            return QStringLiteral("Cloud Only");
        case ai_settings::GenerationMode::localAndCloud:
            return QStringLiteral("Local + Cloud");
    }
    // Reached only by a value outside the enumerators, such as a cast integer. Leaving out a
    // default label lets compilers warn when a new mode is not handled.
    return {};
}

QString generationModeDescription(ai_settings::GenerationMode m) {
    switch (m) {
        case ai_settings::GenerationMode::autoMode:
            return QStringLiteral(
                "Remote if server configured, cloud if API key set, otherwise local");
        // This desktop's own words for "this machine".
        case ai_settings::GenerationMode::localOnly:
            return QStringLiteral("Generate on this computer only");
        case ai_settings::GenerationMode::remoteOnly:
            return QStringLiteral("Generate on remote server only");
        case ai_settings::GenerationMode::both:
            return QStringLiteral("Local and remote in parallel");
        case ai_settings::GenerationMode::cloudOnly:
            return QStringLiteral("Generate on ZAR Odozu Cloud only");
        case ai_settings::GenerationMode::localAndCloud:
            return QStringLiteral("Local and cloud in parallel");
    }
    return {};
}

bool isCloudMode(ai_settings::GenerationMode m) {
    return m == ai_settings::GenerationMode::cloudOnly ||
           m == ai_settings::GenerationMode::localAndCloud;
}

// Lists the modes in two passes over allCases, so the cloud modes end up last in whatever order
// the enum has them. Without a key the list stops before the separator. With the six modes named
// above, that makes four rows without a key and seven with one.
QVariantList generationModeEntries(bool hasCloudKey) {
    QVariantList out;
    auto add = [&](ai_settings::GenerationMode m) {
        out.push_back(QVariantMap{{"mode", rawValue(m)},
                                  {"label", generationModeLabel(m)},
                                  {"separator", false}});
    };
    for (ai_settings::GenerationMode m : ai_settings::allCases<ai_settings::GenerationMode>())
        if (!isCloudMode(m)) add(m);
    if (!hasCloudKey) return out;
    out.push_back(QVariantMap{{"mode", QString()}, {"label", QString()}, {"separator", true}});
    for (ai_settings::GenerationMode m : ai_settings::allCases<ai_settings::GenerationMode>())
        if (isCloudMode(m)) add(m);
    return out;
}

// The index counts the separator too: after four other modes it is row 4, and the first cloud mode
// is row 5. The result is -1 when the mode has no row, as for a cloud mode chosen while no key is
// set.
int generationModeIndex(const QVariantList& entries, ai_settings::GenerationMode mode) {
    const QString raw = rawValue(mode);
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].toMap().value("mode").toString() == raw) return i;
    return -1;
}

bool cloudKeyMissing(ai_settings::GenerationMode m, const QString& cloudKey) {
    return isCloudMode(m) && cloudKey.isEmpty();
}

QString cloudSiteAddress() {
    const QUrl u(QString::fromStdString(generation::cloud::cloudGenerationDefaultURL()));
    if (!u.isValid() || u.host().isEmpty() || u.scheme().isEmpty()) return {};
    // Keeps scheme, host and port and drops the path and query: an address with port 8443 and path
    // /v1 keeps the port and loses the path.
    return u.scheme() + "://" + u.authority(QUrl::FullyEncoded);
}

QString cloudKeyPageAddress() {
    return generation::cloud::cloudApiKeyPageAddress();
}

// An empty site is what cloudSiteAddress returns for an address it cannot use; the prompt then
// names the service instead.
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
    // An empty path would turn the lookups below into paths from the file system's root. The
    // result here is an empty map, not one full of false entries, and ditRowState treats a missing
    // id like a false one.
    if (aceStepPath.isEmpty()) return out;
    for (const auto& m : ai_settings::LLMSettingsView::ditModels()) {
        const QString id = QString::fromStdString(m.id);
        // Both places are always looked at; what is inside is not examined.
        const bool direct = QFileInfo::exists(aceStepPath + "/" + id);
        const bool underCheckpoints = QFileInfo::exists(aceStepPath + "/checkpoints/" + id);
        out[m.id] = direct || underCheckpoints;
    }
    return out;
}

DiTRowState ditRowState(const std::string& id, const std::map<std::string, bool>& statuses,
                        const backend::DownloadManager::Family& dit) {
    const auto at = statuses.find(id);
    // Being present wins over being fetched. The disk findings may be older than the download: an
    // id that is false in statuses but in dit.downloaded already counts as downloaded.
    if ((at != statuses.end() && at->second) || dit.downloaded.count(id))
        return DiTRowState::downloaded;
    // An empty optional compares unequal to any string, so no separate check for a running
    // download is needed.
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

}  // namespace velkor::settings::ai
