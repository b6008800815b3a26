#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/agent_surface/host/stems.hpp"
#include "velkor/agent_surface/record/record_state.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// Attempts before giving up on the unlocked open and doing it under the lock.
constexpr int kUnlockedOpenAttempts = 3;
}  // namespace

std::expected<json, StudioError> HostCell::submit(timeline_core::Actor actor, std::string_view name,
                                                  const json& params) {
    if (name == "project.open") return project_open(std::move(actor), params);
    // Imports read, hash and decode with the lock free; it is taken to plan
    // and to land.
    if (name == "import.audio") return import_audio_command(*this, path_caller(actor), params);
    if (name == "import.stems") return import_stems_params(*this, path_caller(actor), params);
    if (name == "record.stop") return record_stop(std::move(actor), params);
    PoisonMutex::Guard guard(mu_);
    return host_.submit(std::move(actor), name, params);
}

std::expected<json, StudioError> HostCell::record_stop(timeline_core::Actor actor,
                                                       const json& params) {
    PoisonMutex::Guard guard(mu_);
    Holder holder(this);
    return record_stop_held(std::move(actor), params);
}

std::expected<json, StudioError> HostCell::record_stop_held(timeline_core::Actor actor,
                                                            const json& params) {
    if (!host_.record->audio_recording())
        return host_.submit(std::move(actor), "record.stop", params);
    // What StudioHost::submit does before it hands the stop over.
    host_.record->reap_record_landings(host_, false);
    auto accepted = host_.bus_submit(std::move(actor), "record.stop", params);
    if (!accepted) return std::unexpected(std::move(accepted.error()));
    AudioStop stop = host_.record->take_audio_stop(host_);
    {
        // Extract, resample, write, hash and tile with the lock released;
        // it is taken again even when this throws, for the holder's guard.
        Holder released(nullptr);
        mu_.raw().unlock();
        struct Relock {
            std::mutex& mu;
            ~Relock() { mu.lock(); }
        } relock{mu_.raw()};
        prepare_audio_stop(stop);
        if (before_landing) before_landing();
    }
    return host_.record->land_audio_stop(host_, std::move(stop));
}

std::expected<json, StudioError> HostCell::submit_held(StudioHost& host, timeline_core::Actor actor,
                                                       std::string_view name, const json& params) {
    if (name == "record.stop" && held_ != nullptr && &held_->host_ == &host)
        return held_->record_stop_held(std::move(actor), params);
    return host.submit(std::move(actor), name, params);
}

std::expected<json, StudioError> HostCell::project_open(timeline_core::Actor actor,
                                                        const json& params) {
    auto given = str_param(params, "path");
    if (!given) return std::unexpected(std::move(given.error()));

    for (int attempt = 0; attempt < kUnlockedOpenAttempts; ++attempt) {
        fs::path path;
        {
            PoisonMutex::Guard guard(mu_);
            host_.record->reap_record_landings(host_, false);
            auto checked = host_.checked_open_path(path_caller(actor), *given);
            if (!checked) return std::unexpected(std::move(checked.error()));
            path = std::move(*checked);
            // The open package holds its own lock; the host answers a reopen
            // of it without reading it again.
            if (host_.is_open_package(path))
                return host_.submit(std::move(actor), "project.open", params);
        }
        // The heavy half: journal verification and decoding every asset.
        auto opened = StudioHost::prepare_open(path, loader_);
        PoisonMutex::Guard guard(mu_);
        // Another switch may have moved the data folder meanwhile; then the
        // name may lead elsewhere now.
        if (host_.resolve_open_path(*given) != path) continue;
        if (!opened) return std::unexpected(std::move(opened.error()));
        host_.replace_with(StudioHost::from_opened(std::move(*opened)));
        return json{{"ok", true},
                    {"package", host_.package_dir ? json(host_.package_dir->string()) : json()},
                    {"seq", host_.session.seq()}};
    }
    PoisonMutex::Guard guard(mu_);
    return host_.submit(std::move(actor), "project.open", params);
}

}  // namespace velkor::agent_surface
