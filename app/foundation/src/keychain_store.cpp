#include "velkor/foundation/keychain_store.hpp"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QUtf8StringView>

#include <atomic>

namespace velkor::foundation {

namespace {

// Text only when the bytes are UTF-8; anything else reads as no item.
std::optional<std::string> utf8_or_none(const QByteArray& bytes) {
    if (!QUtf8StringView(bytes).isValidUtf8()) return std::nullopt;
    return bytes.toStdString();
}

void run(QKeychain::Job& job, const std::string& account) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(account));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

}  // namespace

std::expected<std::optional<std::string>, KeychainError> QtKeychainSecretStore::get(
    const std::string& account, const std::string& service) {
    QKeychain::ReadPasswordJob job(QString::fromStdString(service));
    run(job, account);
    if (job.error() == QKeychain::EntryNotFound) return std::optional<std::string>{};
    if (job.error() != QKeychain::NoError) return std::unexpected(KeychainError{int(job.error())});
    return utf8_or_none(job.binaryData());
}

std::expected<void, KeychainError> QtKeychainSecretStore::set(const std::string& value,
                                                              const std::string& account,
                                                              const std::string& service) {
    // The secret service replaces a matching item in place; nothing is
    // deleted first, so a refused write keeps the earlier value.
    QKeychain::WritePasswordJob job(QString::fromStdString(service));
    job.setTextData(QString::fromUtf8(value.data(), qsizetype(value.size())));
    run(job, account);
    if (job.error() != QKeychain::NoError) return std::unexpected(KeychainError{int(job.error())});
    return {};
}

std::expected<void, KeychainError> QtKeychainSecretStore::remove(const std::string& account,
                                                                 const std::string& service) {
    QKeychain::DeletePasswordJob job(QString::fromStdString(service));
    run(job, account);
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) return {};
    return std::unexpected(KeychainError{int(job.error())});
}

std::expected<std::optional<std::string>, KeychainError> InMemorySecretStore::get(
    const std::string& account, const std::string& service) {
    auto it = items.find({account, service});
    if (it == items.end()) return std::optional<std::string>{};
    return utf8_or_none(QByteArray::fromStdString(it->second));
}

std::expected<void, KeychainError> InMemorySecretStore::set(const std::string& value,
                                                            const std::string& account,
                                                            const std::string& service) {
    if (failWrites) return std::unexpected(KeychainError{*failWrites});
    items[{account, service}] = value;
    return {};
}

std::expected<void, KeychainError> InMemorySecretStore::remove(const std::string& account,
                                                               const std::string& service) {
    items.erase({account, service});
    return {};
}

namespace KeychainStore {
namespace {
std::atomic<SecretStore*> installed{nullptr};
SecretStore& store() {
    if (SecretStore* s = installed.load()) return *s;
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
void install(SecretStore* s) {
    installed.store(s);
}
}  // namespace KeychainStore

}  // namespace velkor::foundation
