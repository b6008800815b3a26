#pragma once
// Sample binding: sound files loaded into a track's Sampler (zones over key
// ranges) or Drum Rack (one key per pad), and sounds taken out, as one
// transaction of device.add, device.zone.remove and device.zone.add. Every
// request is checked in full before anything is written; the sound files are
// ingested before the transaction opens (without the host lock through the
// cell, which checks again once it has the lock back).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/render/audio_buf.hpp"

namespace velkor::agent_surface {

class StudioHost;
class HostCell;

struct SampleBinding {
    std::string source_path;
    std::int64_t root_pitch = 60;
    std::int64_t lo_pitch = 0;
    std::int64_t hi_pitch = 127;
    std::optional<double> gain_db;
    std::optional<double> pan;
};

struct BindSamplesRequest {
    std::string track_id;
    std::optional<std::string> device_id;
    std::optional<std::string> kind;
    std::vector<std::string> remove_zone_ids;
    std::vector<SampleBinding> bindings;
    std::string reason = "bind samples";
};

struct BoundZone {
    std::string zone_id;
    std::string source_id;
    std::string source_path;
    std::int64_t root_pitch = 0;
    std::int64_t lo_pitch = 0;
    std::int64_t hi_pitch = 0;
};

struct BindSamplesOutcome {
    std::string track_id;
    std::string device_id;
    std::string kind;
    bool created_device = false;
    std::vector<std::string> removed_zone_ids;
    std::vector<BoundZone> zones;
    std::uint64_t seq = 0;

    nlohmann::json to_json() const;
};

// The actor of every binding entry: user "sampler".
timeline_core::Actor sampler_actor();

std::expected<BindSamplesRequest, StudioError> read_bind_request(const nlohmann::json& args);

std::expected<BindSamplesOutcome, StudioError> bind_samples(StudioHost& host,
                                                            const PathCaller& caller,
                                                            const BindSamplesRequest& request);
std::expected<nlohmann::json, StudioError> bind_samples_json(StudioHost& host,
                                                             const PathCaller& caller,
                                                             const nlohmann::json& args);
// Through the cell: checked under the lock, the files ingested without it,
// then checked again and bound under the lock.
std::expected<nlohmann::json, StudioError> bind_samples_json(HostCell& cell,
                                                             const PathCaller& caller,
                                                             const nlohmann::json& args);

// The cached decoded audio of an asset; reads nothing from disk.
std::shared_ptr<const render::AudioBuf> asset_samples(const StudioHost& host,
                                                      std::string_view hash);

}  // namespace velkor::agent_surface
