#pragma once
// What the "ACE-Step Configuration" section and its "DiT Models" card show,
// as plain functions: the generation modes' labels, descriptions and menu,
// the cloud card's texts, which diffusion models stand in the installation
// and the state of one model's row. No state; the presenter calls them.

#include <QString>
#include <QVariantList>

#include <map>
#include <string>

#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/backend/download_manager.hpp"

namespace velkor::settings::ai {

QString generationModeLabel(ai_settings::GenerationMode m);
QString generationModeDescription(ai_settings::GenerationMode m);
// The two modes that need the cloud key.
bool isCloudMode(ai_settings::GenerationMode m);
// The mode menu: the four local modes, then, only with a cloud key, a
// separator and the two cloud modes. One {"mode", "label", "separator"} each;
// a separator carries an empty mode.
QVariantList generationModeEntries(bool hasCloudKey);
// Where `mode` stands in those entries, -1 when it is not among them.
int generationModeIndex(const QVariantList& entries, ai_settings::GenerationMode mode);
// A cloud mode chosen without a key: generation will fail.
bool cloudKeyMissing(ai_settings::GenerationMode m, const QString& cloudKey);

// The cloud service's website (scheme and host of its generation address),
// empty when none is configured; and the page handing out free keys.
QString cloudSiteAddress();
QString cloudKeyPageAddress();
// The key field's prompt and the help line, naming `site` / `keyPage` when known.
QString cloudKeyPrompt(const QString& site);
QString cloudKeyHelp(const QString& keyPage);

// For each diffusion model of the fixed table, whether something stands at
// <path>/<id> or <path>/checkpoints/<id>; empty for an empty path.
std::map<std::string, bool> ditModelStatusesAt(const QString& aceStepPath);

enum class DiTRowState { downloaded, downloading, available };
// Downloaded when the last check found it or it was downloaded in this run,
// else downloading when it is the one in progress, else available.
DiTRowState ditRowState(const std::string& id, const std::map<std::string, bool>& statuses,
                        const backend::DownloadManager::Family& dit);
QString ditRowStateName(DiTRowState s);  // "downloaded", "downloading", "available"

}  // namespace velkor::settings::ai
