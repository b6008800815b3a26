/*
 * Holds at most one toast at a time and clears it after its own duration. Showing a toast cancels
 * the pending dismissal, replaces the message under a fresh id, and starts a new timed task. The
 * active surface is kept separately and does not affect the toast.
 */
#include "velkor/foundation/toast_manager.hpp"

#include <QQmlEngine>

namespace velkor::foundation {

std::optional<ToastSurface> toast_surface_from_raw(std::string_view raw) {
    if (raw == "app") return ToastSurface::App;
    if (raw == "studio") return ToastSurface::Studio;
    return std::nullopt;
}

// Gives back the text that toast_surface_from_raw reads, so the two must change together.
std::string_view raw_value(ToastSurface s) {
    return s == ToastSurface::Studio ? "studio" : "app";
}

ToastManager::ToastManager(UuidSource ids, Scheduler* scheduler)
    : ids_(ids ? std::move(ids) : random_uuid_source()), scheduler_(scheduler) {}

ToastManager::~ToastManager() {
    dismissTask_.cancel();
}

ToastManager& ToastManager::shared() {
    static ToastManager* manager = new ToastManager({}, nullptr);  // lives for the process
    return *manager;
}

ToastManager* ToastManager::create(QQmlEngine*, QJSEngine*) {
    ToastManager* m = &shared();
    // The engine must not delete an object that C++ code also reaches through shared().
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

void ToastManager::show(const QString& message, ToastStyle style, double seconds) {
    // Cancel first, so an older toast's timer never clears the newer toast.
    dismissTask_.cancel();
    current_ = ToastMessage{QString::fromStdString(ids_().text()), message, style, seconds};
    emit currentToastChanged();
    dismissTask_ = dismissAfter(seconds);
}

MainTask ToastManager::dismissAfter(double seconds) {
    co_await delay(seconds, scheduler());
    current_.reset();
    emit currentToastChanged();
}

void ToastManager::setActiveSurface(ToastSurface s) {
    if (s == surface_) return;
    surface_ = s;
    emit activeSurfaceChanged();
}

}  // namespace velkor::foundation
