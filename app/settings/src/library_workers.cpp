/*
 * Runs library work on two long-lived threads, so sizing and relocating each keep their posting
 * order without waiting for one another. A posted closure travels as a queued call to an object
 * living on the chosen thread, and waiting sends a marker through that same queue.
 */
#include "velkor/settings/library_workers.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace velkor::settings {

namespace {

class Worker {
  public:
    explicit Worker(const char* name) {
        thread_.setObjectName(name);
        context_->moveToThread(&thread_);
        thread_.start();
        // A move that is under way finishes before the process ends.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this, app] {
                stop();
                // Its outcome (the library saved into the new folder) still lands.
                QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
            });
    }
    // stop() joins the thread before the members go, so context_ is deleted with nothing running
    // on it.
    ~Worker() { stop(); }

    void post(std::function<void()> work) {
        QMetaObject::invokeMethod(
            context_.get(), [work = std::move(work)] { work(); }, Qt::QueuedConnection);
    }
    // The marker runs behind work already posted, so acquire returns when that work is done;
    // calling this on the worker's own thread would block forever.
    void wait() {
        if (!thread_.isRunning()) return;
        QSemaphore done;
        post([&done] { done.release(); });
        done.acquire();
    }

  private:
    void stop() {
        if (!thread_.isRunning()) return;
        thread_.quit();
        thread_.wait();
    }
    QThread thread_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

Worker& worker_of(LibraryWorker w) {
    static Worker size("velkor-libsize");
    static Worker relocate("velkor-relocate");
    return w == LibraryWorker::size ? size : relocate;
}

}  // namespace

void postLibraryWork(LibraryWorker worker, std::function<void()> work) {
    worker_of(worker).post(std::move(work));
}

void waitForLibraryWork(LibraryWorker worker) {
    worker_of(worker).wait();
}

}  // namespace velkor::settings
