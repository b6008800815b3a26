#pragma once
// The library store's worker thread "library-import".

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <memory>

#include "background_priority.hpp"

namespace velkor::library {

// One thread for the library's file work, one job at a time: the import's
// walk of the audio folder with its checks of the files found, each new
// file's length, and the moves and removals of files. The GUI thread never
// waits on the file system or a decoder, and a large import never floods the
// machine.
class ImportWorker {
  public:
    ImportWorker() {
        thread_.setObjectName("library-import");
        // Emitted on the worker itself, before its first job.
        QObject::connect(&thread_, &QThread::started, context_, [] { lowerThisThreadPriority(); },
                         Qt::DirectConnection);
        context_->moveToThread(&thread_);
        thread_.start();
    }
    ~ImportWorker() {
        thread_.quit();
        thread_.wait();
        // Requests still queued go with it; their futures end cancelled.
        delete context_;
    }
    ImportWorker(const ImportWorker&) = delete;
    ImportWorker& operator=(const ImportWorker&) = delete;

    // `job()` on the worker; its value through the future.
    template <class Job>
    auto run(Job job) -> QFuture<decltype(job())> {
        using Result = decltype(job());
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        QFuture<Result> future = promise->future();
        QMetaObject::invokeMethod(
            context_,
            [promise, job = std::move(job)]() mutable {
                promise->addResult(job());
                promise->finish();
            },
            Qt::QueuedConnection);
        return future;
    }

  private:
    QThread thread_;
    QObject* context_ = new QObject;
};

}  // namespace velkor::library
