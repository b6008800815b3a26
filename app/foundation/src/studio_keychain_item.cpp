#include "velkor/foundation/studio_keychain_item.hpp"

#include "velkor/foundation/notification_center.hpp"

namespace velkor::foundation {

namespace {
// The process-wide store, as KeychainStore's free functions reach it.
class ProcessStore final : public SecretStore {
  public:
    std::expected<std::optional<std::string>, KeychainError> get(
        const std::string& account, const std::string& service) override {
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
};

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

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
    return store_ ? *store_ : process;
}

std::optional<std::string> StudioKeychainItem::value() {
    std::lock_guard guard(lock_);
    if (state_ == CacheState::unread) {
        if (auto text = copyFromKeychainLocked()) {
            cached_ = std::move(*text);
            state_ = CacheState::value;
        } else {
            cached_.clear();
            state_ = CacheState::absent;
        }
    }
    if (state_ == CacheState::value) return cached_;
    return std::nullopt;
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
    PostChangeOnExit notice;
    std::lock_guard guard(lock_);
    std::string trimmed = trim_white(newValue);
    if (trimmed.empty()) return deleteLocked();
    // Written in place: deleting first would lose the old secret whenever
    // the write then failed.
    if (store().set(trimmed, account_, service_)) {
        cached_ = std::move(trimmed);
        state_ = CacheState::value;
        return true;
    }
    cached_.clear();
    state_ = CacheState::unread;
    return false;
}

bool StudioKeychainItem::deleteItem() {
    PostChangeOnExit notice;
    std::lock_guard guard(lock_);
    return deleteLocked();
}

StudioKeychainItem::CacheState StudioKeychainItem::cacheState() const {
    std::lock_guard guard(lock_);
    return state_;
}

std::optional<std::string> StudioKeychainItem::copyFromKeychainLocked() {
    auto r = store().get(account_, service_);
    if (!r) return std::nullopt;
    return *r;
}

bool StudioKeychainItem::deleteLocked() {
    cached_.clear();
    // A missing item counts as deleted (the store says so).
    const bool ok = store().remove(account_, service_).has_value();
    state_ = ok ? CacheState::absent : CacheState::unread;
    return ok;
}

}  // namespace velkor::foundation
