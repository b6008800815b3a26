#pragma once
// Secrets by account and service, through the desktop's secret service
// (qtkeychain, never its plain-text fallback); tests install a store in
// memory. A missing item reads as nothing; a failure carries the store's
// own error code in the domain "KeychainStore".

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velkor::foundation {

struct KeychainError {
    static constexpr const char* domain = "KeychainStore";
    int code = 0;
    bool operator==(const KeychainError&) const = default;
};

using KeychainRead = std::expected<std::optional<std::string>, KeychainError>;
using KeychainReadAnswer = std::function<void(KeychainRead)>;
using KeychainWrite = std::expected<void, KeychainError>;
using KeychainWriteAnswer = std::function<void(KeychainWrite)>;

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual std::expected<std::optional<std::string>, KeychainError> get(
        const std::string& account, const std::string& service) = 0;
    // Begins a read and returns at once: a locked keyring whose unlock prompt
    // is never answered holds no caller. `answer` runs later on the
    // application's thread (the GUI's), never inside this call. By default
    // get() runs here and its answer is posted.
    virtual void getLater(const std::string& account, const std::string& service,
                          KeychainReadAnswer answer);
    // Replaces the item in place: a failed write leaves the earlier value.
    virtual std::expected<void, KeychainError> set(const std::string& value,
                                                   const std::string& account,
                                                   const std::string& service) = 0;
    // Removing a missing item succeeds.
    virtual std::expected<void, KeychainError> remove(const std::string& account,
                                                      const std::string& service) = 0;
    // Begins set() and returns at once, answering as getLater does. A store's
    // jobs begin in the order they were asked for.
    virtual void setLater(const std::string& value, const std::string& account,
                          const std::string& service, KeychainWriteAnswer answer);
    // Begins remove() and returns at once, in the same order as setLater.
    virtual void removeLater(const std::string& account, const std::string& service,
                             KeychainWriteAnswer answer);
};

// The desktop's secret service. Each job runs on the keychain's own thread
// ("velkor-keychain", one per process) while the caller waits without an event loop, so no
// caller is re-entered (an item whose lock it holds, say) while it waits.
class QtKeychainSecretStore final : public SecretStore {
  public:
    QtKeychainSecretStore();
    ~QtKeychainSecretStore() override;
    std::expected<std::optional<std::string>, KeychainError> get(
        const std::string& account, const std::string& service) override;
    std::expected<void, KeychainError> set(const std::string& value, const std::string& account,
                                           const std::string& service) override;
    std::expected<void, KeychainError> remove(const std::string& account,
                                              const std::string& service) override;
    // The job runs on the keychain's thread; nobody waits for it.
    void getLater(const std::string& account, const std::string& service,
                  KeychainReadAnswer answer) override;
    void setLater(const std::string& value, const std::string& account,
                  const std::string& service, KeychainWriteAnswer answer) override;
    void removeLater(const std::string& account, const std::string& service,
                     KeychainWriteAnswer answer) override;

  private:
    struct Worker;
    Worker* worker_;  // the process's one keychain thread
};

// Items in memory (tests), safe from any thread. `failWrites` makes every set
// fail with that code, `failRemoves` every remove; the counts tell how often
// each call reached the store.
class InMemorySecretStore final : public SecretStore {
  public:
    std::expected<std::optional<std::string>, KeychainError> get(
        const std::string& account, const std::string& service) override;
    std::expected<void, KeychainError> set(const std::string& value, const std::string& account,
                                           const std::string& service) override;
    std::expected<void, KeychainError> remove(const std::string& account,
                                              const std::string& service) override;
    // While `holdReads` is set, a read begun by getLater waits, as on a locked
    // keyring, until answerHeldReads() reads each item as it is then.
    void getLater(const std::string& account, const std::string& service,
                  KeychainReadAnswer answer) override;
    std::atomic<bool> holdReads{false};
    std::size_t heldReads() const;
    void answerHeldReads();
    // The same for writes begun by setLater and removals begun by
    // removeLater, held in one queue: answerHeldWrites() carries out the
    // first `count` held (all by default), in the order they were asked for;
    // answerHeldWriteAt() one of them out of turn, as a keyring answering
    // late may.
    void setLater(const std::string& value, const std::string& account,
                  const std::string& service, KeychainWriteAnswer answer) override;
    void removeLater(const std::string& account, const std::string& service,
                     KeychainWriteAnswer answer) override;
    std::atomic<bool> holdWrites{false};
    std::size_t heldWrites() const;
    void answerHeldWrites(std::size_t count = SIZE_MAX);
    void answerHeldWriteAt(std::size_t index);

    std::optional<int> failWrites;
    std::optional<int> failRemoves;
    // Failures of one account only (any service), by the code they fail with.
    std::map<std::string, int> failReadsOf;
    std::map<std::string, int> failWritesOf;
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    std::atomic<int> removes{0};
    // Raw bytes of an item, as another program may have stored them; by
    // (account, service). Touch it only while no other thread uses the store.
    std::map<std::pair<std::string, std::string>, std::string> items;
    // The raw bytes now, read under the store's lock.
    std::optional<std::string> raw(const std::string& account, const std::string& service) const;

  private:
    struct Held {
        std::string account, service;
        KeychainReadAnswer answer;
    };
    struct HeldWrite {
        std::optional<std::string> value;  // none: a removal
        std::string account, service;
        KeychainWriteAnswer answer;
    };
    void answerHeld(HeldWrite& h);
    mutable std::mutex mutex_;
    std::vector<Held> held_;
    std::vector<HeldWrite> heldWrites_;
};

// The process-wide store: the desktop's unless one was installed.
namespace KeychainStore {
std::expected<std::optional<std::string>, KeychainError> get(const std::string& account,
                                                             const std::string& service);
std::expected<void, KeychainError> set(const std::string& value, const std::string& account,
                                       const std::string& service);
std::expected<void, KeychainError> remove(const std::string& account, const std::string& service);
// As SecretStore::getLater: returns at once, answers on the application's thread.
void getLater(const std::string& account, const std::string& service, KeychainReadAnswer answer);
void setLater(const std::string& value, const std::string& account, const std::string& service,
              KeychainWriteAnswer answer);
void removeLater(const std::string& account, const std::string& service,
                 KeychainWriteAnswer answer);
void install(SecretStore* store);  // not owned; null restores the desktop's
}  // namespace KeychainStore

}  // namespace velkor::foundation
