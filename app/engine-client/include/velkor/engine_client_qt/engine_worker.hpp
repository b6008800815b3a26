#pragma once
// One worker thread that runs queued jobs one at a time, in order.

#include <QString>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace velkor::engine_client {

class EngineWorker {
  public:
    using Job = std::move_only_function<void()>;
    explicit EngineWorker(const QString& name);
    // Lets the running job end, drops the queued ones (their promises report
    // cancelled), joins the thread.
    ~EngineWorker();
    // The same as the destructor, early: later pushes are dropped. Idempotent.
    void stop();
    EngineWorker(const EngineWorker&) = delete;
    EngineWorker& operator=(const EngineWorker&) = delete;

    void push(Job job);

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::unique_ptr<QThread> thread_;
};

}  // namespace velkor::engine_client
