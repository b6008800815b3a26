/*
 * Decides what a generation screen's header says and offers: names and symbols for the targets,
 * the target menu, model labels, the wording of the generate button, and the reading and logging
 * of an imported track's analysis. The functions keep no state and depend only on their arguments.
 * Model texts come as pairs: a lookup that returns nullopt for an unknown id, and a label function
 * that puts a fallback in its place.
 */
#include "velkor/create/header_rules.hpp"

#include <QString>

#include "velkor/create/audio_file_picker.hpp"
#include "velkor/foundation/decimal_text.hpp"
#include "velkor/theme/studio_symbol.hpp"

#include <cmath>

namespace velkor::create {

using ai_settings::GenerationMode;
using generation::params::ACEStepModel;
using generation::params::LMModel;
using theme::studio_symbol;

std::string targetName(GenerationMode mode) {
    switch (mode) {
        case GenerationMode::autoMode: return "Auto";
        case GenerationMode::localOnly: return "Local Only";
        case GenerationMode::remoteOnly: return "Remote Only";
        case GenerationMode::both: return "Both (Parallel)";
        case GenerationMode::cloudOnly: return "Cloud Only";
        case GenerationMode::localAndCloud: return "Local + Cloud";
    }
    // Reached only by a value outside the listed enumerators; the switch has no default, which
    // lets compilers warn when a new mode is not handled.
    return "Auto";
}

std::string targetSymbol(GenerationMode mode) {
    switch (mode) {
        case GenerationMode::localOnly: return studio_symbol("desktopcomputer");
        case GenerationMode::cloudOnly:
        case GenerationMode::localAndCloud: return studio_symbol("cloud");
        case GenerationMode::autoMode:
        case GenerationMode::remoteOnly:
        case GenerationMode::both: return studio_symbol("server.rack");
    }
    return studio_symbol("server.rack");
}

// The two local choices are always present; the other groups depend on the flags. With only a
// cloud key the result has five entries: two fixed, one divider and two cloud ones.
std::vector<TargetMenuEntry> targetMenuEntries(bool hasEnabledServer, bool hasCloudKey) {
    std::vector<TargetMenuEntry> out{{false, "Local (this computer)", GenerationMode::localOnly},
                                     {false, "Auto", GenerationMode::autoMode}};
    if (hasEnabledServer) {
        // The divider carries a value-initialized mode, so callers must test the flag before using
        // the mode.
        out.push_back({true, {}, {}});
        out.push_back({false, "Remote Only", GenerationMode::remoteOnly});
        out.push_back({false, "Both (Parallel)", GenerationMode::both});
    }
    if (hasCloudKey) {
        out.push_back({true, {}, {}});
        out.push_back({false, "Cloud Only", GenerationMode::cloudOnly});
        out.push_back({false, "Local + Cloud", GenerationMode::localAndCloud});
    }
    return out;
}

std::optional<std::string> ditModelText(const std::string& id) {
    const auto model = generation::params::fromRaw<ACEStepModel>(id);
    if (!model) return std::nullopt;
    switch (*model) {
        case ACEStepModel::turbo: return "ACE-Step v1.5 Turbo";
        case ACEStepModel::turboRL: return "ACE-Step v1.5 Turbo RL";
        case ACEStepModel::sft: return "ACE-Step v1.5 SFT";
        case ACEStepModel::base: return "ACE-Step v1.5 Base";
        case ACEStepModel::xlBase: return "XL Base (4B)";
        case ACEStepModel::xlSft: return "XL SFT (4B)";
        case ACEStepModel::xlTurbo: return "XL Turbo (4B)";
    }
    return std::nullopt;
}

// An id that is not a known model is shown as it is, so the label stays informative.
std::string ditLabel(const std::string& id) {
    return ditModelText(id).value_or(id);
}

// The turbo variants run 8 steps and the others 50, which is also the fallback.
std::int64_t ditSteps(ACEStepModel model) {
    switch (model) {
        case ACEStepModel::turbo:
        case ACEStepModel::turboRL:
        case ACEStepModel::xlTurbo: return 8;
        case ACEStepModel::sft:
        case ACEStepModel::base:
        case ACEStepModel::xlBase:
        case ACEStepModel::xlSft: return 50;
    }
    return 50;
}

std::optional<std::string> lmModelText(const std::string& id) {
    const auto model = generation::params::fromRaw<LMModel>(id);
    if (!model) return std::nullopt;
    switch (*model) {
        case LMModel::tiny: return "0.6B (Fast)";
        case LMModel::base: return "1.7B (Balanced)";
        case LMModel::large: return "4B (Best Quality)";
    }
    return std::nullopt;
}

std::string lmLabel(const std::string& id) {
    // Unlike ditLabel, an unknown id is not shown; the text falls back to "1.7B", without the
    // "(Balanced)" of the full name.
    return lmModelText(id).value_or("1.7B");
}

// The count matters only when nothing is processing: 1 gives "Version", while 0 or 4 gives
// "Versions".
GenerateWords generateWords(bool queueProcessing, std::int64_t variantCount) {
    if (queueProcessing) return {"Add", "to Queue"};
    return {"Generate", variantCount == 1 ? "Version" : "Versions"};
}

bool isBlankStyle(const std::string& style) {
    // Whitespace alone counts as blank, including tabs and line breaks.
    return QString::fromStdString(style).trimmed().isEmpty();
}

// Reads each field independently and tolerantly: a missing key or a value of the wrong type keeps
// that field's default, and a value that is not an object keeps both. A bpm stored as a string is
// therefore ignored while a valid key is still taken.
ImportAnalysis readImportAnalysis(const foundation::JSONValue& analysis) {
    ImportAnalysis out;
    const auto* o = std::get_if<foundation::JSONValue::Object>(&analysis.value);
    if (!o) return out;
    if (auto it = o->find("bpm"); it != o->end())
        if (const double* bpm = std::get_if<double>(&it->second.value); bpm && std::isfinite(*bpm))
            out.bpm = *bpm;
    if (auto it = o->find("key"); it != o->end())
        if (const std::string* key = std::get_if<std::string>(&it->second.value)) out.key = *key;
    return out;
}

std::string importLogText(const std::string& copyPath, const ImportAnalysis& analysis) {
    return "Imported: " + copyPath + ", BPM: " + foundation::fixedDecimalWithFraction(analysis.bpm) +
           ", Key: " + analysis.key;
}

QStringList importNameFilters() {
    // The shared audio filters come first, followed by the two single-format ones.
    return audioNameFilters() + QStringList{QStringLiteral("WAV (*.wav)"), QStringLiteral("MP3 (*.mp3)")};
}

}  // namespace velkor::create
