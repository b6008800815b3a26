/*
 * Turns one snapshot of the engine step's state into the finished texts, roles and flags the page
 * binds to. aceStepFaces() does the work and keeps nothing between calls, so the same state gives
 * an equal result. The memory figure picks the recommended id, which then marks one row and leads
 * the sort. Detection chooses between the two views, yet the fields of both are filled on each
 * call, so readers must go by the view and shown flags.
 */
#include "velkor/setup_wizard/ace_step_faces.hpp"

#include <algorithm>

#include "velkor/settings/ai/local_models.hpp"

namespace velkor::setup_wizard {

namespace {

QString q(const std::optional<std::string>& s) {
    return s ? QString::fromStdString(*s) : QString();
}

// Any tone other than success or failure reads as accent, so a line still in progress is blue.
QString toneRole(const QString& text) {
    switch (settings::ai::bannerTone(text)) {
        case settings::ai::BannerTone::success:
            return QStringLiteral("success");
        case settings::ai::BannerTone::failure:
            return QStringLiteral("error");
        default:
            return QStringLiteral("accent");
    }
}

// A textual test on whole path components: with folder "/opt/app/", "/opt/app/engine" is inside
// and "/opt/app2" is not. Links and ".." are not resolved. A missing or empty folder, or an empty
// path, counts as outside.
bool inside(const QString& path, const std::optional<QString>& folder) {
    if (!folder || folder->isEmpty() || path.isEmpty()) return false;
    QString root = *folder;
    // Trailing slashes go first, since the prefix below adds its own; the size check keeps a lone
    // "/" from becoming empty.
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    return path == root || path.startsWith(root + u'/');
}

}  // namespace

QString recommendedEngineModel(int memoryFigure) {
    return QString::fromLatin1(memoryFigure < 24 ? kSmallEngineModel : kLargeEngineModel);
}

// The 0 for an unlisted id makes its row carry no memory text.
int engineModelMemoryNeed(const QString& id) {
    if (id == QLatin1String("acestep-5Hz-lm-0.6B")) return 16;
    if (id == QLatin1String("acestep-5Hz-lm-1.7B")) return 24;
    if (id == QLatin1String("acestep-5Hz-lm-4B")) return 32;
    return 0;
}

settings::ai::ModelRowOrder engineModelOrder(const QString& recommendedId) {
    // The id is captured by value because the returned comparison outlives the argument.
    return [recommendedId](const QString& a, const QString& b) {
        // Two recommended ids compare as equal here, which std::sort needs: nothing may come
        // before itself.
        if (a == recommendedId) return b != recommendedId;
        if (b == recommendedId) return false;
        return settings::ai::modelIdBefore(a, b);
    };
}

QString manualInstallCommand(const QString& gitURL) {
    return QStringLiteral("pip3 install -q huggingface_hub 'git+") + gitURL +
           QStringLiteral(
               "' && huggingface-cli download ACE-Step/Ace-Step1.5 --local-dir "
               "~/ACE-Step-1.5 --local-dir-use-symlinks False");
}

AceStepFaces aceStepFaces(const AceStepState& s) {
    AceStepFaces f;
    const bool anyInstalled = std::any_of(s.availableACEModels.begin(), s.availableACEModels.end(),
                                          [](const auto& m) { return m.second.installed; });
    // Stages 2 and 3 need the engine as well as a model, while the footer further down looks at
    // the models alone.
    const bool ready = s.aceStepDetected && anyInstalled;
    const bool downloading = s.downloadingACEModel.has_value();
    const bool small = s.memoryFigure < 24;

    f.stage1Role = s.aceStepDetected ? QStringLiteral("success") : QStringLiteral("accent");
    f.stage2Role = ready ? QStringLiteral("success") : QStringLiteral("secondary");
    f.stage3Role = f.stage2Role;
    f.detectedView = s.aceStepDetected;

    if (inside(s.aceStepPath, s.resourceFolder)) {
        f.bannerHeadline = QStringLiteral("ACE-Step is bundled!");
        f.bannerCaption = QStringLiteral("Pre-installed with this edition - ready to use!");
        f.bannerCaptionRole = QStringLiteral("success");
    } else {
        f.bannerHeadline = QStringLiteral("ACE-Step detected!");
        f.bannerCaption = QStringLiteral("Found at: ") + s.aceStepPath;
        f.bannerCaptionRole = QStringLiteral("secondary");
    }

    f.headerSpinner = downloading;
    f.recommendedId = recommendedEngineModel(s.memoryFigure);
    // The figures repeat those of engineModelMemoryNeed(), so change both together. A figure of 23
    // gives 0.6B and 16 GB; 24 gives 1.7B and 24 GB.
    f.recommendationLine =
        QStringLiteral("Recommended download: %1 (needs %2 GB).")
            .arg(small ? QStringLiteral("0.6B (Fast)") : QStringLiteral("1.7B (Balanced)"))
            .arg(small ? 16 : 24);
    if (small)
        f.smallMachineNote = QStringLiteral(
            "0.6B is selected by default because this computer has less than 24 GB of physical "
            "RAM.");
    // A selected id that is not in the list hides the button, just as an installed one does.
    const auto selected = s.availableACEModels.find(s.selectedACEModelID);
    f.downloadSelectedShown = selected != s.availableACEModels.end() && !selected->second.installed;
    f.downloadSelectedEnabled = !downloading;
    f.errorShown = s.aceDownloadError.has_value();
    f.errorText = q(s.aceDownloadError);
    f.progressShown = s.aceDownloadProgress.has_value();
    f.progressSpinner = downloading;
    f.progressText = q(s.aceDownloadProgress);
    f.progressRole = toneRole(f.progressText);

    const QString progress = q(s.aceDownloadProgress);
    // A line with either mark reports an outcome, so a row still downloading shows
    // "Downloading..." in its place.
    const bool progressIsText = s.aceDownloadProgress && !progress.contains(QStringLiteral("✅")) &&
                                !progress.contains(QStringLiteral("❌"));
    for (const auto& [id, m] : s.availableACEModels) {
        settings::ai::AvailableModelRowFace r;
        r.id = id;
        r.name = QString::fromStdString(m.name);
        r.description = QString::fromStdString(m.description);
        r.size = settings::ai::modelSizeText(m.size_gb);
        r.installed = m.installed;
        // The optional is tested first because q() turns an absent download into an empty string,
        // which could equal an empty id.
        r.isDownloading = s.downloadingACEModel && q(s.downloadingACEModel) == id;
        r.recommended = id == f.recommendedId;
        r.selected = id == s.selectedACEModelID;
        if (const int need = engineModelMemoryNeed(id))
            r.memoryNeed = QStringLiteral("needs %1 GB").arg(need);
        if (r.isDownloading) {
            r.progressIsText = progressIsText;
            r.progressLine = progressIsText ? progress : QStringLiteral("Downloading...");
        }
        // One running download disables the button of every row, not just its own.
        r.downloadEnabled = !downloading;
        f.rows.push_back(std::move(r));
    }
    std::sort(f.rows.begin(), f.rows.end(),
              [order = engineModelOrder(f.recommendedId)](const auto& a, const auto& b) {
                  return order(a.id, b.id);
              });
    f.loadButtonShown = s.availableACEModels.empty();
    if (anyInstalled) {
        f.footerKind = QStringLiteral("ready");
        f.footerText = QStringLiteral("✅ ACE-Step ready! Click Next to configure your chat LLM.");
    } else if (!s.availableACEModels.empty()) {
        f.footerKind = QStringLiteral("needModel");
        f.footerText =
            QStringLiteral("Download at least one model above to enable music generation.");
    } else {
        f.footerKind = QStringLiteral("info");
        f.footerText = QStringLiteral("Click 'Load Available Models' to see download options.");
    }

    f.installBoxShown = s.isInstallingACEStep;
    // The fallback covers an absent text only; one that is present but empty stays empty.
    f.installBoxText = s.installationProgress.value_or(QStringLiteral("Installing..."));
    // One field serves twice: progress while the installation runs, its result once it has
    // stopped.
    f.resultShown = !s.isInstallingACEStep && s.installationProgress.has_value();
    if (f.resultShown) {
        const QString& t = *s.installationProgress;
        f.resultText = t;
        // Case-sensitive substring tests, as the step has always made them.
        f.resultIcon =
            t.contains(QLatin1String("installed")) || t.contains(QLatin1String("Restarting"));
        // Judged apart from the icon: "failed" or "error" anywhere in the text gives the error
        // role, whatever else it says.
        f.resultRole = t.contains(QLatin1String("failed")) || t.contains(QLatin1String("error"))
                           ? QStringLiteral("error")
                           : QStringLiteral("success");
    }
    f.installEnabled = !s.isInstallingACEStep;
    f.manualCommand = manualInstallCommand(s.gitURL);
    return f;
}

}  // namespace velkor::setup_wizard
