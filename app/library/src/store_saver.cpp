/*
 * Runs save jobs one at a time on a thread of its own. put() leaves a job in its file's slot and
 * wakes run(), which takes it, runs it unlocked, stores its outcome and signals done_ for wait().
 * The slots, running_, stopping_ and outcomes_ are shared under lock_.
 */
#include "store_saver.hpp"

#include <pthread.h>

#include <exception>
#include <utility>

namespace velkor::library {

StoreSaver::StoreSaver(std::function<void()> landed) : landed_(std::move(landed)) {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "library-save");
        run();
    });
}

StoreSaver::~StoreSaver() {
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StoreSaver::put(File file, Job job) {
    std::optional<Job> replaced;
    {
        std::lock_guard g(lock_);
        replaced = std::exchange(pending_[int(file)], std::move(job));
    }
    wake_.notify_all();
    // The snapshot a replaced job held goes outside the lock.
    replaced.reset();
}

bool StoreSaver::quietLocked() const {
    if (running_) return false;
    for (const auto& p : pending_)
        if (p) return false;
    return true;
}

bool StoreSaver::idle() const {
    std::lock_guard g(lock_);
    return quietLocked();
}

void StoreSaver::wait() {
    std::unique_lock g(lock_);
    done_.wait(g, [this] { return quietLocked(); });
}

std::vector<StoreSaver::Outcome> StoreSaver::takeOutcomes() {
    std::lock_guard g(lock_);
    return std::exchange(outcomes_, {});
}

void StoreSaver::run() {
    std::unique_lock g(lock_);
    while (true) {
        Job job;
        // The scan restarts at slot 0 after each job, so a waiting library save goes before the
        // others.
        for (auto& p : pending_)
            if (p) {
                job = std::move(*p);
                p.reset();
                break;
            }
        if (!job) {
            // Stops only with nothing left to write.
            if (stopping_) return;
            wake_.wait(g);
            continue;
        }
        // Counted before unlocking: the slot is already empty, and without this idle() would
        // report quiet while the job runs.
        ++running_;
        g.unlock();
        Outcome outcome;
        try {
            outcome = job();
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
            outcome.lines.push_back(std::string("[LibraryStore] Error saving: ") + e.what());
        }
        job = nullptr;  // the snapshot it held goes before the store may edit in place
        g.lock();
        outcomes_.push_back(std::move(outcome));
        --running_;
        g.unlock();
        // Called unlocked, so the callback may use put() or takeOutcomes(); running_ has already
        // dropped, so idle() can be true here.
        if (landed_) landed_();
        done_.notify_all();
        g.lock();
    }
}

}  // namespace velkor::library
