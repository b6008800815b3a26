#pragma once
// The generation engine step as it reads: every text and state the page
// shows, from the wizard's state, the download manager's fields and the
// memory figure. Colours are named by role: "success", "error", "warning",
// "accent" (blue) and "secondary". Plain values, no Qt Quick.

#include <QtQml/qqmlregistration.h>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/settings/ai/model_rows.hpp"

namespace velkor::setup_wizard {

inline constexpr const char* kSmallEngineModel = "acestep-5Hz-lm-0.6B";
inline constexpr const char* kLargeEngineModel = "acestep-5Hz-lm-1.7B";

// What the faces are made of.
struct AceStepState {
    bool aceStepDetected = false;
    bool isInstallingACEStep = false;
    std::optional<QString> installationProgress;
    std::map<QString, ai_settings::LLMSettingsView::ModelInfo> availableACEModels;
    QString selectedACEModelID;
    std::optional<std::string> downloadingACEModel;
    std::optional<std::string> aceDownloadProgress;
    std::optional<std::string> aceDownloadError;
    int memoryFigure = 0;  // whole GiB
    QString aceStepPath;
    std::optional<QString> resourceFolder;  // the installed application's
    QString gitURL;                         // the engine's source repository
};

struct AceStepFaces {
    Q_GADGET
    QML_VALUE_TYPE(aceStepFaces)
    Q_PROPERTY(QString stage1Role MEMBER stage1Role FINAL)
    Q_PROPERTY(QString stage2Role MEMBER stage2Role FINAL)
    Q_PROPERTY(QString stage3Role MEMBER stage3Role FINAL)
    Q_PROPERTY(bool detectedView MEMBER detectedView FINAL)
    Q_PROPERTY(QString bannerHeadline MEMBER bannerHeadline FINAL)
    Q_PROPERTY(QString bannerCaption MEMBER bannerCaption FINAL)
    Q_PROPERTY(QString bannerCaptionRole MEMBER bannerCaptionRole FINAL)
    Q_PROPERTY(bool headerSpinner MEMBER headerSpinner FINAL)
    Q_PROPERTY(QString recommendedId MEMBER recommendedId FINAL)
    Q_PROPERTY(QString recommendationLine MEMBER recommendationLine FINAL)
    Q_PROPERTY(QString smallMachineNote MEMBER smallMachineNote FINAL)
    Q_PROPERTY(bool downloadSelectedShown MEMBER downloadSelectedShown FINAL)
    Q_PROPERTY(bool downloadSelectedEnabled MEMBER downloadSelectedEnabled FINAL)
    Q_PROPERTY(bool errorShown MEMBER errorShown FINAL)
    Q_PROPERTY(QString errorText MEMBER errorText FINAL)
    Q_PROPERTY(bool progressShown MEMBER progressShown FINAL)
    Q_PROPERTY(bool progressSpinner MEMBER progressSpinner FINAL)
    Q_PROPERTY(QString progressText MEMBER progressText FINAL)
    Q_PROPERTY(QString progressRole MEMBER progressRole FINAL)
    Q_PROPERTY(bool loadButtonShown MEMBER loadButtonShown FINAL)
    Q_PROPERTY(QString footerKind MEMBER footerKind FINAL)
    Q_PROPERTY(QString footerText MEMBER footerText FINAL)
    Q_PROPERTY(bool installBoxShown MEMBER installBoxShown FINAL)
    Q_PROPERTY(QString installBoxText MEMBER installBoxText FINAL)
    Q_PROPERTY(bool resultShown MEMBER resultShown FINAL)
    Q_PROPERTY(bool resultIcon MEMBER resultIcon FINAL)
    Q_PROPERTY(QString resultText MEMBER resultText FINAL)
    Q_PROPERTY(QString resultRole MEMBER resultRole FINAL)
    Q_PROPERTY(bool installEnabled MEMBER installEnabled FINAL)
    Q_PROPERTY(QString manualCommand MEMBER manualCommand FINAL)

  public:
    // The three stages: "success" or "accent" (1), "success" or "secondary" (2, 3).
    QString stage1Role, stage2Role, stage3Role;
    bool detectedView = false;
    // The detected view's banner.
    QString bannerHeadline, bannerCaption, bannerCaptionRole;
    // The model box.
    bool headerSpinner = false;
    QString recommendedId, recommendationLine, smallMachineNote;
    bool downloadSelectedShown = false, downloadSelectedEnabled = false;
    bool errorShown = false;
    QString errorText;
    bool progressShown = false, progressSpinner = false;
    QString progressText, progressRole;
    std::vector<settings::ai::AvailableModelRowFace> rows;  // in the page's order
    bool loadButtonShown = false;
    // Under the box: "ready", "needModel" or "info".
    QString footerKind, footerText;
    // The installation view.
    bool installBoxShown = false;
    QString installBoxText;
    bool resultShown = false, resultIcon = false;
    QString resultText, resultRole;
    bool installEnabled = true;
    QString manualCommand;
    bool operator==(const AceStepFaces&) const = default;
};

// The recommended engine language model for the memory figure (small below 24).
QString recommendedEngineModel(int memoryFigure);
// The memory a model needs, in GB, or 0 for an id with no known need.
int engineModelMemoryNeed(const QString& id);
// The recommended id first, then by id (UTF-16 code units).
settings::ai::ModelRowOrder engineModelOrder(const QString& recommendedId);
// The manual installation command with the engine's git URL.
QString manualInstallCommand(const QString& gitURL);
AceStepFaces aceStepFaces(const AceStepState& state);

}  // namespace velkor::setup_wizard
