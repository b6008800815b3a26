#pragma once
// The studio host behind its one mutex. Every caller that touches the project
// goes through here; the lock is held for the whole of a command, except the
// decoding of a package's audio on "project.open" and the file work of the
// imports and of an audio record stop, which run unlocked so the interface's
// polls are not held up while a large project loads or a long take is stored.

#include <expected>
#include <functional>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/poison_mutex.hpp"

namespace velkor::agent_surface {

class HostCell {
  public:
    explicit HostCell(StudioHost host, AssetLoader loader = default_asset_loader())
        : host_(std::move(host)), loader_(std::move(loader)) {}

    HostCell(const HostCell&) = delete;
    HostCell& operator=(const HostCell&) = delete;

    // Runs `f(host)` with the lock held. An exception out of `f` poisons the
    // lock: the host may be half-changed. One exception: an audio
    // "record.stop" that `f` hands to `submit_held` releases the lock while
    // its audio is prepared, so the host may change under `f` across that
    // call.
    template <class F>
    decltype(auto) with_host(F&& f) {
        PoisonMutex::Guard guard(mu_);
        Holder holder(this);
        return std::forward<F>(f)(host_);
    }
    // The same when the lock is free right now; false otherwise.
    template <class F>
    bool try_with_host(F&& f) {
        std::unique_lock guard(mu_.raw(), std::try_to_lock);
        if (!guard.owns_lock()) return false;
        try {
            Holder holder(this);
            std::forward<F>(f)(host_);
        } catch (...) {
            mu_.poison();
            throw;
        }
        return true;
    }

    // `StudioHost::submit` under the lock. "project.open" opens and decodes
    // the package with the lock released, then takes it again and puts the
    // new project in place only if the name still leads to the same package;
    // the imports and an audio "record.stop" likewise read, decode or prepare
    // their audio with it released.
    std::expected<nlohmann::json, StudioError> submit(timeline_core::Actor actor,
                                                      std::string_view name,
                                                      const nlohmann::json& params);

    // `host.submit(actor, name, params)` for a caller inside `with_host`:
    // when this thread holds the lock of the cell that owns `host`, an audio
    // "record.stop" takes the same road as through `submit`, the lock
    // released while its audio is prepared and taken again to land it. Any
    // other command, or a host no cell of this thread holds, runs as it is.
    // The agent tools reach the host this way.
    static std::expected<nlohmann::json, StudioError> submit_held(StudioHost& host,
                                                                  timeline_core::Actor actor,
                                                                  std::string_view name,
                                                                  const nlohmann::json& params);

    // An exception once left a section holding the lock; never cleared.
    bool poisoned() const noexcept { return mu_.poisoned(); }

    // Run, with the lock free, after an import's or an audio stop's
    // unlocked half and before the lock is taken to land it; tests change
    // the project there.
    std::function<void()> before_landing;

  private:
    // Marks the cell whose lock this thread holds for the span of a section.
    class Holder {
      public:
        explicit Holder(HostCell* cell) noexcept : previous_(held_) { held_ = cell; }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;
        ~Holder() { held_ = previous_; }

      private:
        HostCell* previous_;
    };
    inline static thread_local HostCell* held_ = nullptr;

    // An audio stop takes the lock to take the recording out and to land
    // it, not while its audio is prepared. `record_stop_held` is entered and
    // left with the lock held and releases it between.
    std::expected<nlohmann::json, StudioError> record_stop(timeline_core::Actor actor,
                                                           const nlohmann::json& params);
    std::expected<nlohmann::json, StudioError> record_stop_held(timeline_core::Actor actor,
                                                                const nlohmann::json& params);
    std::expected<nlohmann::json, StudioError> project_open(timeline_core::Actor actor,
                                                            const nlohmann::json& params);

    PoisonMutex mu_;
    StudioHost host_;
    AssetLoader loader_;
};

}  // namespace velkor::agent_surface
