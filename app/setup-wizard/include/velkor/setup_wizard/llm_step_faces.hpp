#pragma once
// The language model step as it reads: the two provider cards, the eleven
// local model rows, the extraction model's box and the information box, from
// the wizard's state, the download manager's MLX fields, the memory figure
// and the downloaded tests. Colours are named by role, as the engine step's.
// Plain values, no Qt Quick.

#include <QtQml/qqmlregistration.h>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider.hpp"

namespace velkor::setup_wizard {

// The extraction model offered in a box of its own (row 2 of the list).
inline constexpr const char* kExtractionModel = "mlx-community/Qwen3.5-4B-4bit";
// What the OpenRouter key field shows while empty: the provider's key prefix.
inline constexpr const char* kOpenRouterKeyPlaceholder = "sk-or-...";

// "mlx-community/" removed, then the first of seven names the id contains.
QString modelDisplayName(const QString& id);
// The first of seven memory texts the full id contains, else "RAM requirement varies".
QString modelRAMRequirement(const QString& id);
// The local model recommended for the memory figure (small below 24).
QString recommendedLocalModel(int memoryFigure);

// One model's status element: "downloaded", "downloading" or "available".
struct LlmModelRowFace {
    Q_GADGET
    QML_VALUE_TYPE(llmModelRowFace)
    Q_PROPERTY(QString id MEMBER id FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(bool recommended MEMBER recommended FINAL)
    Q_PROPERTY(QString memoryText MEMBER memoryText FINAL)
    Q_PROPERTY(QString capabilityText MEMBER capabilityText FINAL)
    Q_PROPERTY(QString capabilityRole MEMBER capabilityRole FINAL)
    Q_PROPERTY(bool selected MEMBER selected FINAL)
    Q_PROPERTY(QString status MEMBER status FINAL)
    Q_PROPERTY(QString statusText MEMBER statusText FINAL)
    Q_PROPERTY(bool downloadEnabled MEMBER downloadEnabled FINAL)

  public:
    QString id, name;
    bool recommended = false;
    QString memoryText, capabilityText, capabilityRole;
    bool selected = false;
    QString status, statusText;
    bool downloadEnabled = false;
    bool operator==(const LlmModelRowFace&) const = default;
};

struct LlmStepState {
    ai_settings::LLMProvider selectedLLMProvider = ai_settings::LLMProvider::mlxLocal;
    QString selectedMLXModel;
    int systemRAM = 0;
    int memoryFigure = 0;  // whole GiB
    std::optional<std::string> downloadingMLXModel;
    std::optional<std::string> mlxDownloadProgress;
    std::set<std::string> downloadedMLXModels;
    // The downloaded test of one id (the model cache's folder).
    std::function<bool(const QString&)> checkModelDownloaded;
};

struct LlmStepFaces {
    Q_GADGET
    QML_VALUE_TYPE(llmStepFaces)
    Q_PROPERTY(bool localSelected MEMBER localSelected FINAL)
    Q_PROPERTY(bool openRouterSelected MEMBER openRouterSelected FINAL)
    Q_PROPERTY(bool detectedShown MEMBER detectedShown FINAL)
    Q_PROPERTY(QString detectedText MEMBER detectedText FINAL)
    Q_PROPERTY(QString recommendedId MEMBER recommendedId FINAL)
    Q_PROPERTY(QVariantList rowList READ rowList FINAL)
    Q_PROPERTY(velkor::setup_wizard::LlmModelRowFace extraction MEMBER extraction FINAL)
    Q_PROPERTY(bool hourglassShown MEMBER hourglassShown FINAL)
    Q_PROPERTY(bool progressShown MEMBER progressShown FINAL)
    Q_PROPERTY(bool progressSpinner MEMBER progressSpinner FINAL)
    Q_PROPERTY(QString progressText MEMBER progressText FINAL)
    Q_PROPERTY(QString progressRole MEMBER progressRole FINAL)

  public:
    bool localSelected = true, openRouterSelected = false;
    bool detectedShown = false;
    QString detectedText;
    QString recommendedId;
    std::vector<LlmModelRowFace> rows;  // list order
    LlmModelRowFace extraction;         // "Ready" for downloaded
    bool hourglassShown = false;
    bool progressShown = false, progressSpinner = false;
    QString progressText, progressRole;
    QVariantList rowList() const;
    bool operator==(const LlmStepFaces&) const = default;
};

// Twelve downloaded tests: each row's, then the extraction box's.
LlmStepFaces llmStepFaces(const LlmStepState& state);

}  // namespace velkor::setup_wizard
