#pragma once
// The user's stored preferences behind one seam: QSettings in the
// application, a temporary file in tests.

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>

namespace velkor::foundation {

class UserDefaults {
  public:
    virtual ~UserDefaults() = default;
    // Invalid when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    bool contains(const QString& key) const { return value(key).isValid(); }
    // Absent, or not readable as the type asked for, reads as the fallback.
    bool boolValue(const QString& key, bool fallback = false) const;
    int intValue(const QString& key, int fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0) const;
    std::optional<QString> stringValue(const QString& key) const;
    // The same as UTF-8 text; absent reads as the fallback.
    std::string utf8Value(const char* key, std::string fallback = {}) const;
};

class SettingsDefaults final : public UserDefaults {
  public:
    // The platform's store of this application.
    SettingsDefaults();
    // An INI file of its own (tests, isolated runs).
    explicit SettingsDefaults(const QString& iniPath);

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    // Writes pending changes to the file now.
    void sync() { settings_->sync(); }

  private:
    std::unique_ptr<QSettings> settings_;
};

// QSettings tells no one of a write: this one object is told of every key
// that a `SettingsDefaults` sets or removes, so views follow writes made
// anywhere. Emitted on the writer's thread.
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
