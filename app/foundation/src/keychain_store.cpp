/*
 * Reads, writes and removes secrets by account and service, either in the desktop keyring through
 * QtKeychain or in a map in memory. Keyring jobs run on one long-lived thread: blocking calls wait
 * on a future, while the Later calls return at once and have their answer posted to the
 * application's thread. The in-memory store can hold Later requests back until told to answer
 * them, and can be set to fail. The free functions at the end forward to an installed store, or to
 * the desktop one when none is installed.
 */
#include "velkor/foundation/keychain_store.hpp"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QUtf8StringView>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <functional>
#include <future>

namespace velkor::foundation {

namespace {

// Text only when the bytes are UTF-8; anything else reads as no item.
std::optional<std::string> utf8_or_none(const QByteArray& bytes) {
    // Empty bytes pass this test, so an empty secret reads as a present, empty string and not as a
    // missing item.
    if (!QUtf8StringView(bytes).isValidUtf8()) return std::nullopt;
    return bytes.toStdString();
}

// Starts a job on the calling thread (the store's); `done` runs when it ends.
template <class J, class F>
void start(J* job, const std::string& account, F done) {
    // The job frees itself after it has finished, so nothing else here keeps or deletes the
    // pointer.
    job->setAutoDelete(true);
    // With the fallback off, a desktop without a usable keyring gives an error instead of having
    // the secret stored in plain text.
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(account));
    // Connected before start(), so the end of the job cannot be missed. The job is also the
    // context object, which makes the lambda run on the job's own thread.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, done = std::move(done)] { done(*job); });
    job->start();
}

// Delivers `f` on the application's thread on a later turn of its loop.
// The relay is never deleted, so a keyring answering during shut-down
// posts to a live object (whose queue is simply never run).
void post_to_application(std::function<void()> f) {
    // The relay is created by whichever thread posts first, hence the move. The application object
    // must exist by then, because the relay's thread is chosen once and not looked at again.
    static QObject* relay = [] {
        auto* o = new QObject;
        if (auto* app = QCoreApplication::instance()) o->moveToThread(app->thread());
        return o;
    }();
    // Queued even when the caller is already on the application's thread, so `f` does not run
    // inside the call that posted it.
    QMetaObject::invokeMethod(relay, std::move(f), Qt::QueuedConnection);
}

// Reads one item; `finish` runs on the store's thread when the job ends.
void begin_read(const std::string& account, const std::string& service,
                std::function<void(KeychainRead)> finish) {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service));
    start(job, account, [finish = std::move(finish)](QKeychain::ReadPasswordJob& j) {
        // A missing entry is a successful read with an empty optional; the other errors keep
        // QtKeychain's code as an int.
        if (j.error() == QKeychain::EntryNotFound) return finish(std::optional<std::string>{});
        if (j.error() != QKeychain::NoError)
            return finish(std::unexpected(KeychainError{int(j.error())}));
        // Bytes that are not UTF-8 give the same empty optional as a missing entry, so callers
        // cannot tell the two apart.
        finish(utf8_or_none(j.binaryData()));
    });
}

// Writes one item in place; `finish` runs on the store's thread when the job
// ends. The secret service replaces a matching item in place; nothing is
// deleted first, so a refused write keeps the earlier value.
void begin_write(const std::string& value, const std::string& account,
                 const std::string& service, std::function<void(KeychainWrite)> finish) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service));
    // The size is passed along, so text with a zero byte inside is not cut short there.
    job->setTextData(QString::fromUtf8(value.data(), qsizetype(value.size())));
    start(job, account, [finish = std::move(finish)](QKeychain::WritePasswordJob& j) {
        if (j.error() != QKeychain::NoError)
            return finish(std::unexpected(KeychainError{int(j.error())}));
        finish({});
    });
}

// Removes one item; a missing one counts as removed. `finish` runs on the
// store's thread when the job ends.
void begin_remove(const std::string& account, const std::string& service,
                  std::function<void(KeychainWrite)> finish) {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service));
    start(job, account, [finish = std::move(finish)](QKeychain::DeletePasswordJob& j) {
        if (j.error() == QKeychain::NoError || j.error() == QKeychain::EntryNotFound)
            return finish({});
        finish(std::unexpected(KeychainError{int(j.error())}));
    });
}

}  // namespace

// Default for stores that can answer at once: the read happens inside this call, on the caller's
// thread, and only the answer waits for a later turn. The answer therefore shows the store as it
// was when asked, not as it is on delivery.
void SecretStore::getLater(const std::string& account, const std::string& service,
                           KeychainReadAnswer answer) {
    post_to_application([answer = std::move(answer), r = get(account, service)]() mutable {
        answer(std::move(r));
    });
}

void SecretStore::setLater(const std::string& value, const std::string& account,
                           const std::string& service, KeychainWriteAnswer answer) {
    post_to_application(
        [answer = std::move(answer), r = set(value, account, service)]() mutable { answer(r); });
}

void SecretStore::removeLater(const std::string& account, const std::string& service,
                              KeychainWriteAnswer answer) {
    post_to_application(
        [answer = std::move(answer), r = remove(account, service)]() mutable { answer(r); });
}

// Owns the keychain thread and an object that lives on it; work is queued to that object to have
// it run there.
struct QtKeychainSecretStore::Worker {
    QThread thread;
    QObject* context = nullptr;  // lives on `thread`

    Worker() {
        thread.setObjectName("velkor-keychain");
        // The default QThread::run() starts an event loop, which the queued calls and the jobs'
        // signals both need.
        thread.start();
        context = new QObject;
        // Only the thread an object lives on may push it to another one, so the creating thread
        // does this straight away.
        context->moveToThread(&thread);
    }
    // One thread for the process, never stopped: the secret service's
    // client binds itself to the thread that first used it, so a second
    // thread's jobs would never hear back.
    static Worker& shared() {
        static Worker* worker = new Worker;
        return *worker;
    }
    // Runs `begin` on the store's thread, which calls its `finish` once the
    // job has ended; the caller blocks on a future meanwhile, with no event loop.
    template <class R>
    R call(std::function<void(std::function<void(R)>)> begin) {
        // Shared because std::function needs a copyable callable and a std::promise can only be
        // moved.
        auto promise = std::make_shared<std::promise<R>>();
        std::future<R> result = promise->get_future();
        QMetaObject::invokeMethod(
            context,
            [begin = std::move(begin), promise] {
                begin([promise](R r) { promise->set_value(std::move(r)); });
            },
            Qt::QueuedConnection);
        // Must not be reached on the keychain thread itself: the work queued above could not start
        // while this line blocks the loop that runs it.
        return result.get();
    }
};

// The worker is borrowed, so destroying a store leaves the thread running for the others.
QtKeychainSecretStore::QtKeychainSecretStore() : worker_(&Worker::shared()) {}
QtKeychainSecretStore::~QtKeychainSecretStore() = default;

// Blocks the caller until the keyring answers, which can take as long as the user needs to unlock
// it.
std::expected<std::optional<std::string>, KeychainError> QtKeychainSecretStore::get(
    const std::string& account, const std::string& service) {
    return worker_->call<KeychainRead>(
        [account, service](std::function<void(KeychainRead)> finish) {
            begin_read(account, service, std::move(finish));
        });
}

void QtKeychainSecretStore::getLater(const std::string& account, const std::string& service,
                                     KeychainReadAnswer answer) {
    // The call makes two hops: to the keychain thread to begin the job, then to the application's
    // thread with the answer. The strings are captured by value, since the caller's may be gone
    // before the first hop runs.
    QMetaObject::invokeMethod(
        worker_->context,
        [account, service, answer = std::move(answer)]() mutable {
            begin_read(account, service, [answer = std::move(answer)](KeychainRead r) mutable {
                post_to_application([answer = std::move(answer), r = std::move(r)]() mutable {
                    answer(std::move(r));
                });
            });
        },
        Qt::QueuedConnection);
}

std::expected<void, KeychainError> QtKeychainSecretStore::set(const std::string& value,
                                                              const std::string& account,
                                                              const std::string& service) {
    return worker_->call<KeychainWrite>(
        [value, account, service](std::function<void(KeychainWrite)> finish) {
            begin_write(value, account, service, std::move(finish));
        });
}

namespace {
// Runs `begin` on the keychain's thread; its answer is posted to the
// application's thread, and nobody waits for it.
void run_later(QObject* context,
               std::function<void(std::function<void(KeychainWrite)>)> begin,
               KeychainWriteAnswer answer) {
    // Requests queued from one thread begin in that order, but nothing here waits for one job to
    // end before the next begins, so the order of answers is not guaranteed.
    QMetaObject::invokeMethod(
        context,
        [begin = std::move(begin), answer = std::move(answer)]() mutable {
            begin([answer = std::move(answer)](KeychainWrite r) mutable {
                post_to_application([answer = std::move(answer), r]() mutable { answer(r); });
            });
        },
        Qt::QueuedConnection);
}
}  // namespace

void QtKeychainSecretStore::setLater(const std::string& value, const std::string& account,
                                     const std::string& service, KeychainWriteAnswer answer) {
    run_later(
        worker_->context,
        [value, account, service](std::function<void(KeychainWrite)> finish) {
            begin_write(value, account, service, std::move(finish));
        },
        std::move(answer));
}

void QtKeychainSecretStore::removeLater(const std::string& account, const std::string& service,
                                        KeychainWriteAnswer answer) {
    run_later(
        worker_->context,
        [account, service](std::function<void(KeychainWrite)> finish) {
            begin_remove(account, service, std::move(finish));
        },
        std::move(answer));
}

std::expected<void, KeychainError> QtKeychainSecretStore::remove(const std::string& account,
                                                                 const std::string& service) {
    return worker_->call<KeychainWrite>(
        [account, service](std::function<void(KeychainWrite)> finish) {
            begin_remove(account, service, std::move(finish));
        });
}

std::expected<std::optional<std::string>, KeychainError> InMemorySecretStore::get(
    const std::string& account, const std::string& service) {
    // Counted before the failure check, so a read that is set to fail counts too.
    ++reads;
    std::lock_guard lock(mutex_);
    // Failures are looked up by account alone, so an entry applies under every service.
    if (auto f = failReadsOf.find(account); f != failReadsOf.end())
        return std::unexpected(KeychainError{f->second});
    auto it = items.find({account, service});
    if (it == items.end()) return std::optional<std::string>{};
    // Takes the same UTF-8 test as the keyring read, so stored bytes that are not text read as no
    // item here as well.
    return utf8_or_none(QByteArray::fromStdString(it->second));
}

void InMemorySecretStore::getLater(const std::string& account, const std::string& service,
                                   KeychainReadAnswer answer) {
    // A held request has not touched the items yet. The value is read on release, so a write made
    // in between shows up in the answer.
    if (holdReads) {
        std::lock_guard lock(mutex_);
        held_.push_back({account, service, std::move(answer)});
        return;
    }
    SecretStore::getLater(account, service, std::move(answer));
}

std::size_t InMemorySecretStore::heldReads() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

void InMemorySecretStore::answerHeldReads() {
    std::vector<Held> held;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock and answered after it, because the default getLater calls
        // get(), which locks mutex_ itself.
        held.swap(held_);
    }
    // The qualified call bypasses this class's override, which would hold the request again while
    // holdReads is still set.
    for (Held& h : held)
        SecretStore::getLater(h.account, h.service, std::move(h.answer));
}

void InMemorySecretStore::setLater(const std::string& value, const std::string& account,
                                   const std::string& service, KeychainWriteAnswer answer) {
    if (holdWrites) {
        std::lock_guard lock(mutex_);
        heldWrites_.push_back({value, account, service, std::move(answer)});
        return;
    }
    SecretStore::setLater(value, account, service, std::move(answer));
}

void InMemorySecretStore::removeLater(const std::string& account, const std::string& service,
                                      KeychainWriteAnswer answer) {
    if (holdWrites) {
        std::lock_guard lock(mutex_);
        // An empty optional marks a removal. A held write has a text, even if an empty one, so
        // answerHeld can tell the two apart.
        heldWrites_.push_back({std::nullopt, account, service, std::move(answer)});
        return;
    }
    SecretStore::removeLater(account, service, std::move(answer));
}

std::size_t InMemorySecretStore::heldWrites() const {
    std::lock_guard lock(mutex_);
    return heldWrites_.size();
}

void InMemorySecretStore::answerHeldWrites(std::size_t count) {
    std::vector<HeldWrite> held;
    {
        std::lock_guard lock(mutex_);
        // Clamped to what is held: with three writes waiting, a count of 5 releases all three,
        // while a count of 2 releases the two oldest and leaves the third at index 0.
        const auto n = std::ptrdiff_t(std::min(count, heldWrites_.size()));
        held.assign(std::make_move_iterator(heldWrites_.begin()),
                    std::make_move_iterator(heldWrites_.begin() + n));
        heldWrites_.erase(heldWrites_.begin(), heldWrites_.begin() + n);
    }
    for (HeldWrite& h : held)
        answerHeld(h);
}

// Releases one write out of turn, so answers can be made to arrive in another order than the
// requests. Later entries move down by one: after index 0 is released, the former index 1 is the
// new 0.
void InMemorySecretStore::answerHeldWriteAt(std::size_t index) {
    HeldWrite h;
    {
        std::lock_guard lock(mutex_);
        if (index >= heldWrites_.size()) return;
        h = std::move(heldWrites_[index]);
        heldWrites_.erase(heldWrites_.begin() + std::ptrdiff_t(index));
    }
    answerHeld(h);
}

// Call without holding mutex_: the default Later calls run set() or remove() at once, and these
// lock it.
void InMemorySecretStore::answerHeld(HeldWrite& h) {
    if (h.value)
        SecretStore::setLater(*h.value, h.account, h.service, std::move(h.answer));
    else
        SecretStore::removeLater(h.account, h.service, std::move(h.answer));
}

// Gives the stored bytes as they are: no read is counted, failReadsOf is not consulted and the
// UTF-8 test is skipped.
std::optional<std::string> InMemorySecretStore::raw(const std::string& account,
                                                    const std::string& service) const {
    std::lock_guard lock(mutex_);
    auto it = items.find({account, service});
    if (it == items.end()) return std::nullopt;
    return it->second;
}

std::expected<void, KeychainError> InMemorySecretStore::set(const std::string& value,
                                                            const std::string& account,
                                                            const std::string& service) {
    ++writes;
    std::lock_guard lock(mutex_);
    // The general failure wins over one set for the account. Both return before the items change,
    // so a refused write keeps the earlier value.
    if (failWrites) return std::unexpected(KeychainError{*failWrites});
    if (auto f = failWritesOf.find(account); f != failWritesOf.end())
        return std::unexpected(KeychainError{f->second});
    items[{account, service}] = value;
    return {};
}

std::expected<void, KeychainError> InMemorySecretStore::remove(const std::string& account,
                                                               const std::string& service) {
    ++removes;
    std::lock_guard lock(mutex_);
    if (failRemoves) return std::unexpected(KeychainError{*failRemoves});
    // Erasing a missing key does nothing and still reports success, as the keyring removal does.
    items.erase({account, service});
    return {};
}

namespace KeychainStore {
namespace {
// Atomic so that one thread may install a store while another looks it up. The pointer is
// borrowed: the installed store must outlive its use here.
std::atomic<SecretStore*> installed{nullptr};
SecretStore& store() {
    if (SecretStore* s = installed.load()) return *s;
    // Built on the first call that finds no installed store, so a program that installs its own
    // beforehand does not start the keychain thread from here.
    static QtKeychainSecretStore desktop;
    return desktop;
}
}  // namespace

std::expected<std::optional<std::string>, KeychainError> get(const std::string& account,
                                                             const std::string& service) {
    return store().get(account, service);
}
std::expected<void, KeychainError> set(const std::string& value, const std::string& account,
                                       const std::string& service) {
    return store().set(value, account, service);
}
std::expected<void, KeychainError> remove(const std::string& account, const std::string& service) {
    return store().remove(account, service);
}
void getLater(const std::string& account, const std::string& service, KeychainReadAnswer answer) {
    store().getLater(account, service, std::move(answer));
}
void setLater(const std::string& value, const std::string& account, const std::string& service,
              KeychainWriteAnswer answer) {
    store().setLater(value, account, service, std::move(answer));
}
void removeLater(const std::string& account, const std::string& service,
                 KeychainWriteAnswer answer) {
    store().removeLater(account, service, std::move(answer));
}
void install(SecretStore* s) {
    // Null switches back to the desktop store.
    installed.store(s);
}
}  // namespace KeychainStore

}  // namespace velkor::foundation
