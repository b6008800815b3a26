/*
 * Runs a job on its own thread behind a growing count of final frames, or inside finish() when no
 * thread could be started.
 */
#include "velkor/render/final_frames.hpp"

#include <pthread.h>

#include <cstring>
#include <system_error>

namespace velkor::render {

FrameFollower::FrameFollower(const char* name, std::function<void(FinalFrames&)> work)
    : work_(std::move(work)) {
    try {
        thread_ = std::thread([this] { work_(final_); });
    } catch (const std::system_error&) {
        return;  // finish() runs the work
    }
    // Linux keeps 15 characters of a thread name.
    char short_name[16] = {};
    std::strncpy(short_name, name, sizeof(short_name) - 1);
    pthread_setname_np(thread_.native_handle(), short_name);
}

FrameFollower::~FrameFollower() {
    // Before the join, so that a job waiting for frames that will not come can end.
    final_.abandon();
    if (thread_.joinable()) thread_.join();
}

void FrameFollower::finish(std::uint64_t total) {
    advance(total);
    if (thread_.joinable())
        thread_.join();
    else if (work_)
        work_(final_);
    // A second finish() then finds nothing to run.
    work_ = nullptr;
}

}  // namespace velkor::render
