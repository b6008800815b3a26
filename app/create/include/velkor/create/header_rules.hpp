#pragma once
// The workspace header's tables that need no window: the generation targets'
// names and symbols and which the target menu offers, the DiT and language
// models' texts and the steps a DiT model sets, the Generate button's words,
// and when a style counts as blank; what an import's analysis gives the form.

#include <optional>
#include <string>
#include <vector>

#include <QStringList>

#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/foundation/json_value.hpp"
#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::create {

// The name the target menu's label shows for a target, and its symbol.
std::string targetName(ai_settings::GenerationMode mode);
std::string targetSymbol(ai_settings::GenerationMode mode);

// One entry of the target menu: an item that sets `mode`, or a divider.
struct TargetMenuEntry {
    bool divider = false;
    std::string text;
    ai_settings::GenerationMode mode = ai_settings::GenerationMode::autoMode;
    bool operator==(const TargetMenuEntry&) const = default;
};
// The menu's entries: this computer and auto always; remote and both only
// with an enabled pool server; the cloud items only with a cloud key.
std::vector<TargetMenuEntry> targetMenuEntries(bool hasEnabledServer, bool hasCloudKey);

// The text of a DiT model (turbo RL included); nullopt for an id that names none.
std::optional<std::string> ditModelText(const std::string& id);
// The label of the DiT menu: the model's text, or the id itself when it names none.
std::string ditLabel(const std::string& id);
// The inference steps choosing the model sets: 8 for the turbo models, else 50.
std::int64_t ditSteps(generation::params::ACEStepModel model);
// The text of a language model; nullopt for an id that names none.
std::optional<std::string> lmModelText(const std::string& id);
// The label of the LM menu: the model's text, "1.7B" for an id that names none.
std::string lmLabel(const std::string& id);

// The Generate button's words around the versions picker.
struct GenerateWords {
    std::string lead;   // "Generate" or "Add"
    std::string trail;  // "Version", "Versions" or "to Queue"
    bool operator==(const GenerateWords&) const = default;
};
GenerateWords generateWords(bool queueProcessing, std::int64_t variantCount);

// Empty once spaces, tabs and line breaks are taken from both ends.
bool isBlankStyle(const std::string& style);

// What an imported file's analysis gives the form: "bpm" only as a finite
// number (else 120), "key" only as text (else "Unknown"); anything but an
// object gives both defaults.
struct ImportAnalysis {
    double bpm = 120;
    std::string key = "Unknown";
    bool operator==(const ImportAnalysis&) const = default;
};
ImportAnalysis readImportAnalysis(const foundation::JSONValue& analysis);
// "Imported: <copy>, BPM: <tempo, fixed with a fraction>, Key: <key>".
std::string importLogText(const std::string& copyPath, const ImportAnalysis& analysis);
// The import picker's filters, in order: every audio type, WAV, MP3.
QStringList importNameFilters();

}  // namespace velkor::create
