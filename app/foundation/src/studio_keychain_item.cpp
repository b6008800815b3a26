/*
 * Keeps one secret of a SecretStore in memory, so that repeated reads need not go to the keyring.
 * The cache moves between unread, pending, value and absent under its lock, and is shared with
 * answers that arrive after the call. Its epoch rises with each settling and each queued write, so
 * an answer to an older request is recognised and leaves the cache alone. Callers of valueLater
 * wait in a list that is emptied once the state is value or absent. Writes and background reads
 * announce a change after the lock is released.
 */
#include "velkor/foundation/studio_keychain_item.hpp"

#include "velkor/foundation/notification_center.hpp"

namespace velkor::foundation {

namespace {
// The process-wide store, as KeychainStore's free functions reach it.
class ProcessStore final : public SecretStore {
  public:
    std::expected<std::optional<std::string>, KeychainError> get(
        const std::string& account, const std::string& service) override {
        // The store is looked up on each call, so one installed later also serves items that
        // already exist.
        return KeychainStore::get(account, service);
    }
    std::expected<void, KeychainError> set(const std::string& value, const std::string& account,
                                           const std::string& service) override {
        return KeychainStore::set(value, account, service);
    }
    std::expected<void, KeychainError> remove(const std::string& account,
                                              const std::string& service) override {
        return KeychainStore::remove(account, service);
    }
    void getLater(const std::string& account, const std::string& service,
                  KeychainReadAnswer answer) override {
        KeychainStore::getLater(account, service, std::move(answer));
    }
    void setLater(const std::string& value, const std::string& account,
                  const std::string& service, KeychainWriteAnswer answer) override {
        KeychainStore::setLater(value, account, service, std::move(answer));
    }
    void removeLater(const std::string& account, const std::string& service,
                     KeychainWriteAnswer answer) override {
        KeychainStore::removeLater(account, service, std::move(answer));
    }
};

bool is_white(char c) {
    // Just these six ASCII characters count, whatever the locale, so a no-break space in UTF-8 is
    // kept.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

// Text of nothing but white space comes back empty, which set() takes as a deletion and setLater()
// refuses.
std::string trim_white(std::string_view text) {
    while (!text.empty() && is_white(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_white(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

StudioKeychainItem::StudioKeychainItem(std::string service, std::string account, SecretStore* store)
    : service_(std::move(service)), account_(std::move(account)), store_(store) {}

SecretStore& StudioKeychainItem::store() const {
    static ProcessStore process;
    // The given store is borrowed and must outlive the item and its queued writes, whose answers
    // keep a pointer to it.
    return store_ ? *store_ : process;
}

// Call with the lock held. Raising the epoch makes the answers to earlier requests out of date.
void StudioKeychainItem::Cache::settle(CacheState s, std::string text) {
    state = s;
    cached = std::move(text);
    ++epoch;
}

// Finishing a promise can run a caller's continuation, which may use the item again. Users
// therefore declare a Settled before the lock guard: locals are destroyed in reverse order, so
// this runs once the lock is free.
StudioKeychainItem::Cache::Settled::~Settled() {
    for (auto& p : waiting) {
        p->addResult(value);
        p->finish();
    }
}

void StudioKeychainItem::Cache::takeSettled(Settled& out) {
    // While the state is unread or pending the waiting callers stay in the list for a later
    // settling.
    if (state != CacheState::value && state != CacheState::absent) return;
    out.waiting.swap(waiting);
    if (state == CacheState::value) out.value = cached;
}

void StudioKeychainItem::settledLocked(Cache::Settled& out) {
    Cache& c = *cache_;
    // After a refused write nobody knows what the store holds, so a new read is started for those
    // who wait; otherwise their futures could stay open.
    if (c.state == CacheState::unread && !c.waiting.empty()) readLaterLocked();
    c.takeSettled(out);
}

std::optional<std::string> StudioKeychainItem::value() {
    Cache& c = *cache_;
    Cache::Settled settled;
    std::lock_guard guard(c.lock);
    // A pending read is not waited for: this call asks the store itself, and settling raises the
    // epoch, so the queued answer is dropped when it comes.
    if (c.state == CacheState::unread || c.state == CacheState::pending) {
        if (auto text = copyFromKeychainLocked())
            c.settle(CacheState::value, std::move(*text));
        else
            c.settle(CacheState::absent);
    }
    c.takeSettled(settled);
    if (c.state == CacheState::value) return c.cached;
    return std::nullopt;
}

// Returns what the cache holds now. The first call starts a background read and gives nothing; the
// posted change tells the caller when to ask again.
std::optional<std::string> StudioKeychainItem::knownValue() {
    Cache& c = *cache_;
    std::lock_guard guard(c.lock);
    readLaterLocked();
    if (c.state == CacheState::value) return c.cached;
    return std::nullopt;
}

QFuture<std::optional<std::string>> StudioKeychainItem::valueLater() {
    auto promise = std::make_shared<QPromise<std::optional<std::string>>>();
    promise->start();
    QFuture<std::optional<std::string>> future = promise->future();
    Cache& c = *cache_;
    Cache::Settled settled;
    std::lock_guard guard(c.lock);
    // Listed before the state is looked at, so one path serves both cases: if the value is already
    // known, the future is finished when this call returns.
    c.waiting.push_back(std::move(promise));
    readLaterLocked();
    c.takeSettled(settled);
    return future;
}

void StudioKeychainItem::readLater() {
    std::lock_guard guard(cache_->lock);
    readLaterLocked();
}

void StudioKeychainItem::readLaterLocked() {
    read_later_locked(cache_, store(), account_, service_);
}

void StudioKeychainItem::read_later_locked(const std::shared_ptr<Cache>& cache, SecretStore& store,
                                           const std::string& account,
                                           const std::string& service) {
    Cache& c = *cache;
    if (c.state != CacheState::unread) return;
    c.state = CacheState::pending;
    // Marks which state of the cache this read belongs to. If it is asked at epoch 3 and a queued
    // write raises that to 4, the answer no longer matches and is ignored.
    const std::uint64_t asked = c.epoch;
    // The answer arrives on a later turn of the application's loop, never
    // inside this call, so taking the lock there cannot deadlock here.
    store.getLater(account, service, [cache, asked](KeychainRead r) {
        {
            Cache::Settled settled;
            std::lock_guard guard(cache->lock);
            if (cache->state != CacheState::pending || cache->epoch != asked) return;
            // A failed read settles as absent, just like a missing item, so waiting callers get an
            // empty result and not an error.
            if (r && *r)
                cache->settle(CacheState::value, std::move(**r));
            else
                cache->settle(CacheState::absent);
            cache->takeSettled(settled);
        }
        NotificationCenter::shared().post(QString::fromLatin1(notification::keychainItemChanged));
    });
}

namespace {
// Posted once the item's lock is released, so a listener may read the item.
struct PostChangeOnExit {
    ~PostChangeOnExit() {
        NotificationCenter::shared().post(QString::fromLatin1(notification::keychainItemChanged));
    }
};
}  // namespace

bool StudioKeychainItem::set(const std::string& newValue) {
    // Declared first and so destroyed last: the lock is released, then the waiting futures are
    // finished, then the change is posted.
    PostChangeOnExit notice;
    Cache::Settled settled;
    // Held across the blocking store call, so other uses of this item's cache wait until the store
    // has answered.
    std::lock_guard guard(cache_->lock);
    std::string trimmed = trim_white(newValue);
    bool ok = false;
    if (trimmed.empty()) {
        ok = deleteLocked();
    } else if (store().set(trimmed, account_, service_)) {
        // Written in place: deleting first would lose the old secret whenever
        // the write then failed.
        cache_->settle(CacheState::value, std::move(trimmed));
        ok = true;
    } else {
        // A refusal does not tell what the store holds, so the next read has to ask it.
        cache_->settle(CacheState::unread);
    }
    settledLocked(settled);
    return ok;
}

QFuture<bool> StudioKeychainItem::setLater(const std::string& newValue) {
    std::string trimmed = trim_white(newValue);
    if (trimmed.empty()) {
        QPromise<bool> refused;
        refused.start();
        // The future is already finished with false when it is returned; neither the store nor the
        // cache is touched.
        refused.addResult(false);
        refused.finish();
        return refused.future();
    }
    return writeLater(std::move(trimmed));
}

QFuture<bool> StudioKeychainItem::deleteLater() {
    // No text means a removal to writeLater.
    return writeLater(std::nullopt);
}

QFuture<bool> StudioKeychainItem::writeLater(std::optional<std::string> text) {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    std::uint64_t asked = 0;
    {
        std::lock_guard guard(cache_->lock);
        // Raised when the write is asked for, not when it is answered, so reads and writes still
        // under way are out of date at once. If two writes take 5 and 6, the answer to 5 still
        // reaches its caller but only the answer to 6 settles the cache.
        asked = ++cache_->epoch;
    }
    // The answer arrives on a later turn, never inside this call. The item
    // may be gone by then: the answer holds only the cache and the store.
    SecretStore* st = &store();
    auto answer = [cache = cache_, st, account = account_, service = service_, asked, text,
                   promise](KeychainWrite r) mutable {
        const bool ok = r.has_value();
        bool settledHere = false;
        {
            Cache::Settled settled;
            std::lock_guard guard(cache->lock);
            if (cache->epoch == asked) {
                // A refusal leaves the cache unread: the next read asks what the store holds.
                if (!ok)
                    cache->settle(CacheState::unread);
                else if (text)
                    cache->settle(CacheState::value, std::move(*text));
                else
                    cache->settle(CacheState::absent);
                settledHere = true;
                // Callers waiting for the value learn what the store really holds.
                if (cache->state == CacheState::unread && !cache->waiting.empty())
                    read_later_locked(cache, *st, account, service);
                cache->takeSettled(settled);
            }
        }
        // An overtaken answer changed nothing in the cache, so it posts nothing.
        if (settledHere)
            NotificationCenter::shared().post(
                QString::fromLatin1(notification::keychainItemChanged));
        // Reports the store's own result, even for an overtaken write. It comes after the lock is
        // released, so a continuation may read the item.
        promise->addResult(ok);
        promise->finish();
    };
    // The answer holds its own copy of the text, so this one is still intact here.
    if (text)
        st->setLater(*text, account_, service_, std::move(answer));
    else
        st->removeLater(account_, service_, std::move(answer));
    return future;
}

bool StudioKeychainItem::deleteItem() {
    PostChangeOnExit notice;
    Cache::Settled settled;
    std::lock_guard guard(cache_->lock);
    const bool ok = deleteLocked();
    settledLocked(settled);
    return ok;
}

StudioKeychainItem::CacheState StudioKeychainItem::cacheState() const {
    std::lock_guard guard(cache_->lock);
    return cache_->state;
}

std::optional<std::string> StudioKeychainItem::copyFromKeychainLocked() {
    auto r = store().get(account_, service_);
    // The error code is dropped here: value() treats a failed read as no item and caches that, so
    // later calls do not ask again.
    if (!r) return std::nullopt;
    return *r;
}

bool StudioKeychainItem::deleteLocked() {
    // A missing item counts as deleted (the store says so).
    const bool ok = store().remove(account_, service_).has_value();
    // Only a confirmed removal is recorded as absent. After a refusal the secret may still be
    // there, so the next read asks.
    cache_->settle(ok ? CacheState::absent : CacheState::unread);
    return ok;
}

}  // namespace velkor::foundation
