/*
 * Supplies the texts and numbers that describe diffusion and language models when one is chosen.
 * Raw id strings are first parsed into enum values with fromRaw, and an id that does not parse
 * gives an empty text or an empty optional instead of an error. The step range builds on the step
 * count a model sets, and the language model detail line builds on the memory figure. The
 * functions keep no state, so they can be called in any order.
 */
#include "velkor/create/model_choice_rules.hpp"

#include <algorithm>
#include <iterator>

#include "velkor/create/header_rules.hpp"

namespace velkor::create {

using ai_settings::GenerationMode;
using generation::params::ACEStepModel;
using generation::params::LMModel;

std::string ditDescription(const std::string& id) {
    const auto model = generation::params::fromRaw<ACEStepModel>(id);
    if (!model) return {};
    switch (*model) {
        case ACEStepModel::turbo:
            return "Fast generation with 8 inference steps. Best for rapid iteration.";
        case ACEStepModel::turboRL:
            return "Turbo model fine-tuned with reinforcement learning. Improved quality at turbo "
                   "speed.";
        case ACEStepModel::sft:
            return "Supervised fine-tuned model with 32+ steps. Slower but more detailed results.";
        case ACEStepModel::base:
            return "Full-featured base model. Required for repaint, extract, lego, and "
                   "auto-complete modes.";
        case ACEStepModel::xlBase:
            return "4B base model with CFG guidance. Required for repaint, extract, lego, and "
                   "auto-complete at XL quality.";
        case ACEStepModel::xlSft:
            return "4B supervised fine-tuned model. Highest fidelity output with 50 inference "
                   "steps.";
        case ACEStepModel::xlTurbo:
            return "4B turbo model. XL quality at turbo speed with only 8 inference steps.";
    }
    // Reached only when the value matches no enumerator above. The switch has no default, so a
    // compiler can warn when a new model lacks a text.
    return {};
}

std::optional<std::int64_t> stepsOnSelection(const std::string& modelId) {
    const auto model = generation::params::fromRaw<ACEStepModel>(modelId);
    if (!model) return std::nullopt;
    return ditSteps(*model);
}

// An id that does not parse leaves the optional empty, which never equals 8, so unknown models get
// the wide range of 16 to 100.
StepRange stepRange(const std::string& modelId) {
    // The models that set 8 steps are the turbo ones, whose range is 4 to 16.
    if (stepsOnSelection(modelId) == 8) return {4, 16};
    return {16, 100};
}

const char* availabilityName(generation::models::ModelAvailability a) {
    switch (a) {
        case generation::models::ModelAvailability::available:
            return "available";
        case generation::models::ModelAvailability::unavailable:
            return "unavailable";
        case generation::models::ModelAvailability::unconfirmed:
            return "unknown";
    }
    return "unknown";
}

// Only the purely remote and purely cloud modes have their own wording. Modes that may run locally
// share the download text.
std::string availabilityLabel(GenerationMode mode) {
    switch (mode) {
        case GenerationMode::remoteOnly: return "(Not on Server)";
        case GenerationMode::cloudOnly: return "(Not on Cloud)";
        case GenerationMode::localOnly:
        case GenerationMode::autoMode:
        case GenerationMode::both:
        case GenerationMode::localAndCloud: return "(Not Downloaded)";
    }
    return "(Not Downloaded)";
}

// The figure comes from the position in allCases: the first entry needs 16 GB, the second 24 and
// the third 32. Reordering that list changes the results, and they must keep matching the sizes
// written out in lmDescription.
int lmMemoryGigabytes(LMModel model) {
    const auto all = generation::params::allCases<LMModel>();
    const auto at = std::find(all.begin(), all.end(), model);
    return 16 + 8 * int(std::distance(all.begin(), at));
}

std::string lmDescription(const std::string& id) {
    const auto model = generation::params::fromRaw<LMModel>(id);
    if (!model) return {};
    switch (*model) {
        case LMModel::tiny:
            return "Lightweight model for computers with 16 GB RAM. Faster generation but lower "
                   "prompt adherence.";
        case LMModel::base:
            return "Balanced model for computers with 24 GB RAM. Recommended default when "
                   "available.";
        case LMModel::large:
            return "High-quality model for computers with 32 GB RAM. Best prompt understanding "
                   "and musical coherence.";
    }
    return {};
}

// A model in second position that is absent on disk reads "needs 24 GB • Not Downloaded".
std::string lmDetail(LMModel model, bool downloaded) {
    std::string out = "needs " + std::to_string(lmMemoryGigabytes(model)) + " GB";
    if (!downloaded) out += " \u2022 Not Downloaded";
    return out;
}

}  // namespace velkor::create
