#pragma once
// What a self-hosted or a cloud job sends, built from the job's parameters,
// and the details its completion hands on. A duration or tempo that is not a
// finite number or does not fit 64 bits once cut toward zero gives the local
// requests' "Invalid parameters: …" text, and nothing is sent.

#include <expected>
#include <map>
#include <string>

#include "velkor/foundation/json_value.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"
#include "velkor/generation/params/music_parameters.hpp"
#include "velkor/generation/remote/remote_generation_service.hpp"

namespace velkor::generation {

// Always a plain text-to-music request; every other task field stays home.
std::expected<remote::RemoteGenerationParams, std::string> remoteRequestRecord(
    const params::MusicParameters& p);
// Always "text2music" with empty audio paths, as FLAC, one version.
std::expected<cloud::CloudGenerationParams, std::string> cloudRequestRecord(
    const params::MusicParameters& p);

// Every detail as a JSON string, then "generated_by" set to `generatedBy`.
foundation::JSONValue serviceResultDetails(const std::map<std::string, std::string>& details,
                                           const std::string& generatedBy);

}  // namespace velkor::generation
