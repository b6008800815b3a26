#pragma once
// Work run on a named thread of its own beside the caller's, for import steps that read the same
// buffers and do not depend on each other. Where no thread can be had the work runs in the
// constructor instead, so the caller never has to tell the two cases apart.
#include <pthread.h>

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace velkor::agent_surface {

template <class F>
class Beside {
  public:
    using Result = std::invoke_result_t<F&>;

    // `name` is a literal of at most 15 characters (what Linux keeps of a thread name). Without
    // `on_thread` the work runs in the constructor.
    Beside(const char* name, F work, bool on_thread = true) : work_(std::move(work)) {
        if (!on_thread) {
            run();
            return;
        }
        try {
            thread_ = std::thread([this, name] {
                pthread_setname_np(pthread_self(), name);
                run();
            });
        } catch (const std::system_error&) {
            run();
        }
    }
    ~Beside() {
        if (thread_.joinable()) thread_.join();
    }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;

    // Waits for the work and gives its result (or throws what it threw). Once only.
    Result take() {
        if (thread_.joinable()) thread_.join();
        if (error_) std::rethrow_exception(error_);
        return std::move(*result_);
    }

  private:
    void run() noexcept {
        try {
            result_.emplace(work_());
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    F work_;
    std::optional<Result> result_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace velkor::agent_surface
