#pragma once
// The form's model choice without a window: the DiT models' descriptions,
// step ranges and the steps choosing one sets, the short reason an
// unavailable DiT model shows for each generation target, and the language
// models' memory needs, descriptions and row details.

#include <cstdint>
#include <optional>
#include <string>

#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/generation/models/model_availability.hpp"
#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::create {

// The description of a DiT model (turbo RL included); "" for an id that names none.
std::string ditDescription(const std::string& id);

// The inference steps slider's range for a DiT model id: 4 to 16 for the
// turbo models, 16 to 100 for the others and for an id that names none.
struct StepRange {
    std::int64_t min = 16;
    std::int64_t max = 100;
    bool operator==(const StepRange&) const = default;
};
StepRange stepRange(const std::string& modelId);
// The steps a change of `model` to this id sets; none for an id that names no model.
std::optional<std::int64_t> stepsOnSelection(const std::string& modelId);

// The word a picker row carries for an availability: "available",
// "unavailable", or "unknown" while the service has not been asked.
const char* availabilityName(generation::models::ModelAvailability a);
// The reason shown under an unavailable DiT model for the generation target.
std::string availabilityLabel(ai_settings::GenerationMode mode);

// Gigabytes of memory a language model needs: 16, then 8 more per place in the list.
int lmMemoryGigabytes(generation::params::LMModel model);
// The description of a language model; "" for an id that names none.
std::string lmDescription(const std::string& id);
// The row's detail: "needs 24 GB", with " • Not Downloaded" when it is not.
std::string lmDetail(generation::params::LMModel model, bool downloaded);

}  // namespace velkor::create
