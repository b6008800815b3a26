#pragma once
// One secret of the application (an API key, a bearer token) in one item of
// the secret store, named by service and account, with a cache that answers
// every read after the first. Safe from any thread: the item's own lock
// guards the cache and every store call, so the store's calls for one item
// never overlap and the cache always matches the last completed call.
// knownValue() never waits: at start-up, while the keyring is locked, the
// item reads later and says so.

#include <QFuture>
#include <QPromise>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation/keychain_store.hpp"

namespace velkor::foundation {

class StudioKeychainItem {
  public:
    // Nothing is read or written here. `store` (not owned) is the
    // process-wide store when null.
    StudioKeychainItem(std::string service, std::string account, SecretStore* store = nullptr);
    StudioKeychainItem(const StudioKeychainItem&) = delete;
    StudioKeychainItem& operator=(const StudioKeychainItem&) = delete;

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

    // The secret, or none; a read failure counts as none until the next write.
    // Waits for the keyring when nothing is cached yet.
    std::optional<std::string> value();
    // Never waits: the secret as far as the cache knows it. An unread item
    // begins its read; its answer lands on the application's thread, fills
    // the cache and posts keychainItemChanged. A write, a delete or a
    // waiting read completed meanwhile wins over that late answer.
    std::optional<std::string> knownValue();
    // Begins the read knownValue() would (nothing when one is known or under way).
    void readLater();
    // The secret once the cache knows it, never waiting: finished now when it
    // does, else when the late read (or a write, delete or waiting read made
    // meanwhile) settles it; a refused write meanwhile asks the store again.
    // For work a person started that needs the key (a send, a probe).
    QFuture<std::optional<std::string>> valueLater();
    // Stores the value trimmed of white space and line breaks, replacing the
    // item in place, or deletes the item when the value is blank. A failed
    // write keeps the stored secret and leaves the cache unread, so the next
    // read asks the store what it really holds. True when the store agreed.
    bool set(const std::string& newValue);
    // The same write, never waiting: finished on the application's thread
    // with true once the store agreed, the cache then holding the value, or
    // false after a refusal, the cache left unread as set() leaves it. Only
    // the last write asked for settles the cache, and a write, delete or
    // waiting read completed meanwhile wins over it. A blank value is
    // refused at once without asking the store (delete with deleteItem()).
    QFuture<bool> setLater(const std::string& newValue);
    // Forgets the stored secret; true when the store agreed.
    bool deleteItem();
    // The same removal, never waiting, settling the cache as setLater does:
    // absent once the store agreed, unread after a refusal.
    QFuture<bool> deleteLater();

    // What the cache knows (tests and views that must not touch the store).
    // `pending`: a read begun by readLater() has not answered yet.
    enum class CacheState { unread, pending, absent, value };
    CacheState cacheState() const;
    bool isPending() const { return cacheState() == CacheState::pending; }

  private:
    // Shared with a late answer, which may arrive after the item is gone.
    struct Cache {
        mutable std::mutex lock;
        CacheState state = CacheState::unread;
        std::string cached;
        // Bumped whenever a completed call settles the cache, and when a
        // write is asked for later (a read or write begun before it answers
        // what the store held before), so a late answer knows it was overtaken.
        std::uint64_t epoch = 0;
        // valueLater()'s callers, finished once the cache is settled.
        std::vector<std::shared_ptr<QPromise<std::optional<std::string>>>> waiting;
        void settle(CacheState s, std::string text = {});
        // The waiters to finish with the settled value, taken under the lock
        // and finished after it is released.
        struct Settled {
            std::vector<std::shared_ptr<QPromise<std::optional<std::string>>>> waiting;
            std::optional<std::string> value;
            ~Settled();  // finishes them: declared before the lock, it runs after its release
        };
        void takeSettled(Settled& out);
    };
    SecretStore& store() const;
    // setLater's and deleteLater's write: `text` stored, or the item removed when none.
    QFuture<bool> writeLater(std::optional<std::string> text);
    std::optional<std::string> copyFromKeychainLocked();
    bool deleteLocked();
    void readLaterLocked();
    static void read_later_locked(const std::shared_ptr<Cache>& cache, SecretStore& store,
                                  const std::string& account, const std::string& service);
    // After a settling call: hands its waiters over, or asks again when the
    // cache was left unread with callers waiting.
    void settledLocked(Cache::Settled& out);

    const std::string service_;
    const std::string account_;
    SecretStore* const store_;
    const std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

// Trimmed of ASCII white space and line breaks at both ends.
std::string trim_white(std::string_view text);

}  // namespace velkor::foundation
