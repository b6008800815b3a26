#pragma once
// Secrets by account and service, through the desktop's secret service
// (qtkeychain, never its plain-text fallback); tests install a store in
// memory. A missing item reads as nothing; a failure carries the store's
// own error code in the domain "KeychainStore".

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace velkor::foundation {

struct KeychainError {
    static constexpr const char* domain = "KeychainStore";
    int code = 0;
    bool operator==(const KeychainError&) const = default;
};

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual std::expected<std::optional<std::string>, KeychainError> get(
        const std::string& account, const std::string& service) = 0;
    // Replaces the item in place: a failed write leaves the earlier value.
    virtual std::expected<void, KeychainError> set(const std::string& value,
                                                   const std::string& account,
                                                   const std::string& service) = 0;
    // Removing a missing item succeeds.
    virtual std::expected<void, KeychainError> remove(const std::string& account,
                                                      const std::string& service) = 0;
};

// The desktop's secret service. Each call runs its job to completion.
class QtKeychainSecretStore final : public SecretStore {
  public:
    std::expected<std::optional<std::string>, KeychainError> get(
        const std::string& account, const std::string& service) override;
    std::expected<void, KeychainError> set(const std::string& value, const std::string& account,
                                           const std::string& service) override;
    std::expected<void, KeychainError> remove(const std::string& account,
                                              const std::string& service) override;
};

// Items in memory (tests). `failWrites` makes every set fail with that code.
class InMemorySecretStore final : public SecretStore {
  public:
    std::expected<std::optional<std::string>, KeychainError> get(
        const std::string& account, const std::string& service) override;
    std::expected<void, KeychainError> set(const std::string& value, const std::string& account,
                                           const std::string& service) override;
    std::expected<void, KeychainError> remove(const std::string& account,
                                              const std::string& service) override;

    std::optional<int> failWrites;
    // Raw bytes of an item, as another program may have stored them.
    std::map<std::pair<std::string, std::string>, std::string> items;
};

// The process-wide store: the desktop's unless one was installed.
namespace KeychainStore {
std::expected<std::optional<std::string>, KeychainError> get(const std::string& account,
                                                             const std::string& service);
std::expected<void, KeychainError> set(const std::string& value, const std::string& account,
                                       const std::string& service);
std::expected<void, KeychainError> remove(const std::string& account, const std::string& service);
void install(SecretStore* store);  // not owned; null restores the desktop's
}  // namespace KeychainStore

}  // namespace velkor::foundation
