/*
 * Runs pushed jobs one at a time, in push order, on one named thread that starts with the object
 * and ends at stop.
 */
#include "velkor/engine_client_qt/engine_worker.hpp"

namespace velkor::engine_client {

EngineWorker::EngineWorker(const QString& name) {
    thread_.reset(QThread::create([this] { work(); }));
    thread_->setObjectName(name);
    thread_->start();
}

EngineWorker::~EngineWorker() {
    stop();
}

void EngineWorker::stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    // Unstarted jobs are destroyed here with mutex_ released, so a destructor that calls push
    // cannot block on it.
    dropped.clear();
    thread_->wait();
}

void EngineWorker::push(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;  // dropped: the caller's future is cancelled
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void EngineWorker::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Checked before the queue is touched, so stopping leaves waiting jobs unrun.
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

}  // namespace velkor::engine_client
