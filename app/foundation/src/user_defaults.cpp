#include "velkor/foundation/user_defaults.hpp"

#include <atomic>

namespace velkor::foundation {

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

SettingsDefaults::SettingsDefaults() : settings_(std::make_unique<QSettings>()) {}
SettingsDefaults::SettingsDefaults(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

QVariant SettingsDefaults::value(const QString& key) const {
    return settings_->value(key);
}
void SettingsDefaults::setValue(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
    emit DefaultsChanges::shared().changed(key);
}
void SettingsDefaults::remove(const QString& key) {
    settings_->remove(key);
    emit DefaultsChanges::shared().changed(key);
}

DefaultsChanges& DefaultsChanges::shared() {
    static DefaultsChanges* changes = new DefaultsChanges;
    return *changes;
}

namespace {
std::atomic<UserDefaults*> installed_defaults{nullptr};
}

UserDefaults& app_defaults() {
    if (UserDefaults* d = installed_defaults.load()) return *d;
    static SettingsDefaults platform;
    return platform;
}

void install_defaults(UserDefaults* d) {
    installed_defaults.store(d);
}

}  // namespace velkor::foundation
