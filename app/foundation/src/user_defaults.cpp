/*
 * Serves settings from memory and writes them to disk on a thread of its own. Construction loads
 * every key into a map, so reads touch only that map. A set or remove changes the map, queues the
 * same change for the writer, then announces the key. The writer takes the queue in batches, and
 * sync() waits until what was queued before it has been handled. The values and the queue have
 * separate locks, which are not held together.
 */
#include "velkor/foundation/user_defaults.hpp"

#include <QSettings>

#include <atomic>
#include <memory>

#include "velkor/foundation/log_line.hpp"

namespace velkor::foundation {

// Text is trimmed and matched in any case: " TRUE " and "2" give true, "0" gives false, and "abc"
// gives the fallback.
bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    QVariant v = value(key);
    if (!v.isValid()) return fallback;
    // INI files give text back; "true"/"false" and numbers both read.
    if (v.typeId() == QMetaType::QString) {
        QString s = v.toString().trimmed().toLower();
        if (s == "true") return true;
        if (s == "false") return false;
        bool ok = false;
        int n = s.toInt(&ok);
        return ok ? n != 0 : fallback;
    }
    return v.toBool();
}

int UserDefaults::intValue(const QString& key, int fallback) const {
    QVariant v = value(key);
    if (!v.isValid()) return fallback;
    bool ok = false;
    int n = v.toInt(&ok);
    // A stored value that does not convert counts as missing, rather than as zero.
    return ok ? n : fallback;
}

double UserDefaults::doubleValue(const QString& key, double fallback) const {
    QVariant v = value(key);
    if (!v.isValid()) return fallback;
    bool ok = false;
    double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

std::string UserDefaults::utf8Value(const char* key, std::string fallback) const {
    auto v = stringValue(QString::fromLatin1(key));
    return v ? v->toStdString() : std::move(fallback);
}

namespace {

// QSettings's own reading of a key: runs of "/" fold into one, and one at
// either end goes.
QString settings_key(const QString& key) {
    // "/a//b/" becomes "a/b", so both spellings reach one entry in the map.
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

}  // namespace

SettingsDefaults::SettingsDefaults() : SettingsDefaults(QString()) {}

SettingsDefaults::SettingsDefaults(const QString& iniPath) {
    // Must finish before the thread starts: it fills the values without a lock and sets the file
    // name that the writer opens.
    load(iniPath);
    writer_ = std::thread([this] { writeLoop(); });
}

SettingsDefaults::~SettingsDefaults() {
    {
        // Set under the lock, so the writer cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard lock(queueLock_);
        stopping_ = true;
    }
    queueMoved_.notify_all();
    // Returns only after the writer has handled every change still queued.
    writer_.join();
}

// Read as the first read of a QSettings would, the platform's fallback files
// included; QSettings is not used on this thread again.
void SettingsDefaults::load(const QString& iniPath) {
    const std::unique_ptr<QSettings> file = iniPath.isEmpty()
                                                ? std::make_unique<QSettings>()
                                                : std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    fileName_ = file->fileName();
    for (const QString& key : file->allKeys())
        values_.insert(key, file->value(key));
}

QVariant SettingsDefaults::value(const QString& key) const {
    const QString k = settings_key(key);
    std::lock_guard lock(valuesLock_);
    return values_.value(k);
}

void SettingsDefaults::setValue(const QString& key, const QVariant& value) {
    const QString k = settings_key(key);
    if (k.isEmpty()) return;  // QSettings ignores an empty key
    {
        // The lock ends before the signal below, so a listener may call value() at once without
        // deadlock.
        std::lock_guard lock(valuesLock_);
        values_.insert(k, value);
    }
    queue({k, value});
    // Listeners get the key as the caller spelled it, not the folded form.
    emit DefaultsChanges::shared().changed(key);
}

void SettingsDefaults::remove(const QString& key) {
    const QString k = settings_key(key);
    {
        std::lock_guard lock(valuesLock_);
        // The key and everything under it; an empty key is every key.
        const QString under = k + QLatin1Char('/');
        // Removing "a" also drops "a/b" but keeps "ab", because the prefix tested ends in a slash.
        values_.removeIf([&](const auto& it) {
            return k.isEmpty() || it.key() == k || it.key().startsWith(under);
        });
    }
    queue({k, std::nullopt});
    emit DefaultsChanges::shared().changed(key);
}

void SettingsDefaults::queue(Change change) {
    {
        std::lock_guard lock(queueLock_);
        queued_.push_back(std::move(change));
        ++queuedCount_;
    }
    queueMoved_.notify_all();
}

void SettingsDefaults::sync() {
    std::unique_lock lock(queueLock_);
    // Fixes the goal at the call: with 5 changes queued and 3 written, it waits for 5, and later
    // changes do not prolong the wait.
    const std::uint64_t upTo = queuedCount_;
    queueMoved_.wait(lock, [&] { return writtenCount_ >= upTo; });
}

std::uint64_t SettingsDefaults::writes() const {
    std::lock_guard lock(queueLock_);
    return writes_;
}

void SettingsDefaults::setBeforeWrite(std::function<void(std::size_t)> hook) {
    std::lock_guard lock(queueLock_);
    beforeWrite_ = std::move(hook);
}

// Takes every change queued since the last write and writes them at once, so
// a burst made while the disk was busy costs one write. Stops once asked to
// and nothing is left.
void SettingsDefaults::writeLoop() {
    QSettings file(fileName_, QSettings::IniFormat);
    for (;;) {
        std::vector<Change> changes;
        std::function<void(std::size_t)> hook;
        {
            std::unique_lock lock(queueLock_);
            queueMoved_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
            // Woken with an empty queue means stopping; with changes left, they are written first
            // and the next pass ends the loop.
            if (queued_.empty()) return;
            // The batch and the hook are taken out under the lock and used without it, so callers
            // can go on queueing during a slow write.
            changes.swap(queued_);
            hook = beforeWrite_;
        }
        if (hook) hook(changes.size());
        for (const Change& c : changes) {
            if (c.value)
                file.setValue(c.key, *c.value);
            else
                file.remove(c.key);
        }
        file.sync();
        if (file.status() != QSettings::NoError)
            log_line("[ERROR] Settings could not be written to " + fileName_.toStdString() +
                     (file.status() == QSettings::AccessError ? " (not writable)"
                                                              : " (format error)"));
        {
            std::lock_guard lock(queueLock_);
            // A batch that failed is logged above and still counted, so sync() does not wait
            // forever.
            writtenCount_ += changes.size();
            ++writes_;
        }
        queueMoved_.notify_all();
    }
}

DefaultsChanges& DefaultsChanges::shared() {
    // Never deleted, so it is still there for settings objects used while the process exits.
    static DefaultsChanges* changes = new DefaultsChanges;
    return *changes;
}

namespace {
std::atomic<UserDefaults*> installed_defaults{nullptr};
}

// The platform settings, with their thread, are created only on the first call that finds nothing
// installed.
UserDefaults& app_defaults() {
    if (UserDefaults* d = installed_defaults.load()) return *d;
    static SettingsDefaults platform;
    return platform;
}

void install_defaults(UserDefaults* d) {
    // Only the pointer is kept, so the object must outlive its use here; null brings the platform
    // settings back.
    installed_defaults.store(d);
}

}  // namespace velkor::foundation
