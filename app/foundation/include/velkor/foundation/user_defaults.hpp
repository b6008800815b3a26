#pragma once
// The user's stored preferences behind one seam: the application's settings
// file, a temporary file in tests.

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkor::foundation {

class UserDefaults {
  public:
    virtual ~UserDefaults() = default;
    // Invalid when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Returns once every change made so far is written out (nothing to do for
    // a store that keeps nothing).
    virtual void sync() {}

    bool contains(const QString& key) const { return value(key).isValid(); }
    // Absent, or not readable as the type asked for, reads as the fallback.
    bool boolValue(const QString& key, bool fallback = false) const;
    int intValue(const QString& key, int fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0) const;
    std::optional<QString> stringValue(const QString& key) const;
    // The same as UTF-8 text; absent reads as the fallback.
    std::string utf8Value(const char* key, std::string fallback = {}) const;
};

// An INI file that QSettings reads and writes, kept in memory: the file is
// read once, when the store is made, and reads and changes never touch it
// again on the caller's thread. A thread of the store's own writes the file
// through QSettings (the same text for every value, and its safe save: a
// temporary file renamed over the old), every change made while it was
// writing in one write. Keys as QSettings takes them: "/" runs fold into one,
// and a removed key takes its subkeys with it.
class SettingsDefaults final : public UserDefaults {
  public:
    // The platform's store of this application.
    SettingsDefaults();
    // An INI file of its own (tests, isolated runs).
    explicit SettingsDefaults(const QString& iniPath);
    // Writes what is left and waits for it.
    ~SettingsDefaults() override;
    SettingsDefaults(const SettingsDefaults&) = delete;
    SettingsDefaults& operator=(const SettingsDefaults&) = delete;

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void sync() override;

    // The file the writer writes.
    QString fileName() const { return fileName_; }
    // Writes of the file so far, failed ones included.
    std::uint64_t writes() const;
    // Runs on the writer's thread before each write, with the number of
    // changes it carries (tests hold the writer with it, as a slow disk would).
    void setBeforeWrite(std::function<void(std::size_t changes)> hook);

  private:
    struct Change {
        QString key;
        std::optional<QVariant> value;  // none: removed
    };
    void load(const QString& iniPath);
    void queue(Change change);
    void writeLoop();

    QString fileName_;
    mutable std::mutex valuesLock_;
    QHash<QString, QVariant> values_;

    mutable std::mutex queueLock_;
    std::condition_variable queueMoved_;
    std::vector<Change> queued_;
    std::uint64_t queuedCount_ = 0;  // changes ever queued
    std::uint64_t writtenCount_ = 0;  // of those, written (or failed)
    std::uint64_t writes_ = 0;
    bool stopping_ = false;
    std::function<void(std::size_t)> beforeWrite_;
    std::thread writer_;
};

// QSettings tells no one of a write: this one object is told of every key
// that a `SettingsDefaults` sets or removes, so views follow writes made
// anywhere. Emitted on the thread that made the change.
class DefaultsChanges final : public QObject {
    Q_OBJECT
  public:
    static DefaultsChanges& shared();
  signals:
    void changed(const QString& key);

  private:
    DefaultsChanges() = default;
};

// The process-wide store: the platform's unless one was installed.
UserDefaults& app_defaults();
// Installs `d` (not owned) as the process-wide store; null restores the platform's.
void install_defaults(UserDefaults* d);

}  // namespace velkor::foundation
