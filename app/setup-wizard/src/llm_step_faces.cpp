/*
 * Turns the state of the wizard's language model step into the plain display values its page
 * shows: a row for each local model, a separate extraction model row and the download progress
 * line. llmStepFaces() builds it all in one pass from the LlmStepState it is given, with names and
 * memory notes from two lookup tables and the download status from decideStatus(). Nothing is kept
 * here between calls, so a caller must pass a fresh state and call again when something in it
 * changes.
 */
#include "velkor/setup_wizard/llm_step_faces.hpp"

#include <QVariant>

#include <utility>

#include "velkor/assistant/vantorel_routing.hpp"

namespace velkor::setup_wizard {

namespace {

// One lookup row: text is shown for a model id that contains key anywhere, upper and lower case
// being distinct.
struct Rule {
    const char* key;
    const char* text;
};

constexpr Rule kNames[] = {
    {"Qwen3.5-9B", "Qwen 3.5 9B (Best Chat)"},
    {"Qwen3.5-4B", "Qwen 3.5 4B (Chat + Extraction)"},
    {"Qwen3-30B-A3B", "Qwen3 30B A3B (Best Local)"},
    {"granite-3.3", "Granite 3.3 8B (Balanced)"},
    {"granite-4.0-h-micro", "Granite Micro (Fast & Light)"},
    {"gpt-oss-20b", "GPT OSS 20B (Large)"},
    {"GLM-4.7", "GLM 4.7 Flash"},
};

// Rows are tried from the top and the first key found wins, so short keys such as "8b" come after
// the full Qwen names. "mlx-community/granite-4.0-h-micro-4bit" holds none of the first six keys
// and ends at "micro", which gives the ~2GB text.
constexpr Rule kMemory[] = {
    {"Qwen3.5-9B", "~6GB VRAM (4-bit) • 16GB+ RAM recommended"},
    {"Qwen3.5-4B", "~2.9GB VRAM (4-bit) • 8GB+ RAM recommended"},
    {"30B", "~17.5GB VRAM (4-bit) • 32GB+ RAM recommended"},
    {"20b", "~12GB VRAM (4-bit) • 16GB+ RAM recommended"},
    {"8b", "~5GB VRAM (4-bit/8-bit) • 16GB+ RAM recommended"},
    {"4.7", "~3GB VRAM (4-bit) • 8GB+ RAM recommended"},
    {"micro", "~2GB VRAM (4-bit) • 8GB RAM minimum"},
};

// Green with "✅", red with "❌", else the secondary colour.
QString progressRoleOf(const QString& text) {
    if (text.contains(QStringLiteral("✅"))) return QStringLiteral("success");
    if (text.contains(QStringLiteral("❌"))) return QStringLiteral("error");
    return QStringLiteral("secondary");
}

// The status element of one id, decided in the row's order.
void decideStatus(LlmModelRowFace& row, const LlmStepState& s, const QString& downloadedText) {
    // Either source is enough: the caller's check, which may be unset, or the set of ids already
    // recorded. Downloaded is tested first, so it wins even while the same id is named as the
    // running download.
    const bool downloaded = (s.checkModelDownloaded && s.checkModelDownloaded(row.id)) ||
                            s.downloadedMLXModels.contains(row.id.toStdString());
    if (downloaded) {
        row.status = QStringLiteral("downloaded");
        row.statusText = downloadedText;
    } else if (s.downloadingMLXModel && *s.downloadingMLXModel == row.id.toStdString()) {
        row.status = QStringLiteral("downloading");
        row.statusText = QStringLiteral("Downloading...");
    } else {
        row.status = QStringLiteral("available");
        row.statusText = QStringLiteral("Download");
        // One download runs at a time: while any id is downloading, the rows still available show
        // "Download" but cannot start it.
        row.downloadEnabled = !s.downloadingMLXModel.has_value();
    }
}

}  // namespace

QString modelDisplayName(const QString& id) {
    QString name = id;
    // "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit" loses its prefix, then matches the third
    // row and reads "Qwen3 30B A3B (Best Local)". An id that no row matches is shown as it is
    // without the prefix.
    name.remove(QStringLiteral("mlx-community/"));
    for (const auto& r : kNames)
        if (name.contains(QLatin1String(r.key))) return QString::fromUtf8(r.text);
    return name;
}

QString modelRAMRequirement(const QString& id) {
    for (const auto& r : kMemory)
        if (id.contains(QLatin1String(r.key))) return QString::fromUtf8(r.text);
    return QStringLiteral("RAM requirement varies");
}

QString recommendedLocalModel(int memoryFigure) {
    // The cut is at 24: a figure of 23 gives the micro model, 24 the 30B one.
    return memoryFigure < 24 ? QStringLiteral("mlx-community/granite-4.0-h-micro-4bit")
                             : QStringLiteral("mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit");
}

QVariantList LlmStepFaces::rowList() const {
    QVariantList out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& r : rows)
        out.push_back(QVariant::fromValue(r));
    return out;
}

LlmStepFaces llmStepFaces(const LlmStepState& s) {
    namespace caps = assistant::VantorelCapabilities;
    LlmStepFaces f;
    f.localSelected = s.selectedLLMProvider == ai_settings::LLMProvider::mlxLocal;
    f.openRouterSelected = s.selectedLLMProvider == ai_settings::LLMProvider::openrouter;
    f.detectedShown = s.systemRAM >= 1;
    if (f.detectedShown) f.detectedText = QStringLiteral("Detected: %1GB RAM").arg(s.systemRAM);
    // Must be known before the loop, where each row compares its own id with it.
    f.recommendedId = recommendedLocalModel(s.memoryFigure);
    const auto& operators = caps::operatorCapableLocalModels();
    for (const QString& id : ai_settings::models(ai_settings::LLMProvider::mlxLocal)) {
        LlmModelRowFace row;
        row.id = id;
        row.name = modelDisplayName(id);
        row.recommended = id == f.recommendedId;
        row.memoryText = modelRAMRequirement(id);
        const bool operates = operators.contains(id.trimmed().toStdString());
        row.capabilityText = operates ? QStringLiteral("Operates the Studio")
                                      : QStringLiteral("Chat only — cannot operate the Studio");
        row.capabilityRole = operates ? QStringLiteral("secondary") : QStringLiteral("warning");
        row.selected = s.selectedMLXModel == id;
        decideStatus(row, s, QStringLiteral("Downloaded"));
        f.rows.push_back(std::move(row));
    }
    f.extraction.id = QString::fromLatin1(kExtractionModel);
    f.extraction.name = QStringLiteral("Extraction Model (Qwen 3.5 4B)");
    decideStatus(f.extraction, s, QStringLiteral("Ready"));
    f.hourglassShown = s.downloadingMLXModel.has_value();
    f.progressShown = s.mlxDownloadProgress.has_value();
    if (f.progressShown) {
        // A progress text can be present with no download running; it is then shown without the
        // spinner, in the colour its mark selects.
        f.progressSpinner = s.downloadingMLXModel.has_value();
        f.progressText = QString::fromStdString(*s.mlxDownloadProgress);
        f.progressRole = progressRoleOf(f.progressText);
    }
    return f;
}

}  // namespace velkor::setup_wizard
