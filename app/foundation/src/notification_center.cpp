/*
 * Provides two process-wide objects to C++ and QML: one relays named posts as a signal, the other
 * keeps the interface zoom level in the user defaults and signals when it is stored. Both are
 * built on first use and are not deleted.
 */
#include "velkor/foundation/notification_center.hpp"

#include <QQmlEngine>

#include "velkor/foundation/ui_scale.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::foundation {

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter* center = new NotificationCenter();  // lives for the process
    return *center;
}

namespace {
thread_local std::uint64_t delivering = 0;
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    const std::uint64_t outer = delivering;
    // Each post gets its own number, and the outer one is put back afterwards. If a listener of
    // post 5 posts number 6, deliveringPost() gives 6 during the inner delivery, 5 again after it,
    // and 0 once this thread delivers nothing.
    delivering = ++posts_;
    emit posted(name, userInfo);
    delivering = outer;
}

std::uint64_t NotificationCenter::deliveringPost() {
    return delivering;
}

NotificationCenter* NotificationCenter::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would take ownership of the object and delete it, though C++
    // still uses it.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

UiScale& UiScale::shared() {
    static UiScale* scale = new UiScale();
    return *scale;
}

UiScale* UiScale::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

int UiScale::level() const {
    return app_defaults().intValue(key, defaultLevel);
}

void UiScale::setLevel(int level) {
    // A first choice is stored even if it equals the default; after that, the same level is
    // neither written nor signalled again.
    if (app_defaults().contains(key) && this->level() == level) return;
    app_defaults().setValue(key, level);
    emit changed();
}

double UiScale::factorFor(int level) {
    // Extra small to extra extra extra large.
    static constexpr double factors[7] = {0.82, 0.88, 0.94, 1.0, 1.12, 1.24, 1.36};
    // Level 3 gives 1.0, and so does a level outside the table, such as -1 or 7.
    if (level < 0 || level > 6) return 1.0;
    return factors[level];
}

void UiScale::zoomIn() {
    int l = level();
    if (l <= 5) setLevel(l + 1);
}

void UiScale::zoomOut() {
    int l = level();
    if (l >= 1) setLevel(l - 1);
}

void UiScale::actualSize() {
    setLevel(defaultLevel);
}

}  // namespace velkor::foundation
