#pragma once
// One secret of the application (an API key, a bearer token) in one item of
// the secret store, named by service and account, with a cache that answers
// every read after the first. Safe from any thread: the item's own lock
// guards the cache and every store call, so the store's calls for one item
// never overlap and the cache always matches the last completed call.

#include <mutex>
#include <optional>
#include <string>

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
    std::optional<std::string> value();
    // Stores the value trimmed of white space and line breaks, replacing the
    // item in place, or deletes the item when the value is blank. A failed
    // write keeps the stored secret and leaves the cache unread, so the next
    // read asks the store what it really holds. True when the store agreed.
    bool set(const std::string& newValue);
    // Forgets the stored secret; true when the store agreed.
    bool deleteItem();

    // What the cache knows (tests and views that must not touch the store).
    enum class CacheState { unread, absent, value };
    CacheState cacheState() const;

  private:
    SecretStore& store() const;
    std::optional<std::string> copyFromKeychainLocked();
    bool deleteLocked();

    const std::string service_;
    const std::string account_;
    SecretStore* const store_;
    mutable std::mutex lock_;
    CacheState state_ = CacheState::unread;
    std::string cached_;
};

// Trimmed of ASCII white space and line breaks at both ends.
std::string trim_white(std::string_view text);

}  // namespace velkor::foundation
