#pragma once
// The application-wide toast: one short notice at a time, a newer one
// replacing the current at once, dismissed on the scheduler.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

#include "velkor/foundation/ids.hpp"
#include "velkor/foundation/main_task.hpp"

class QQmlEngine;
class QJSEngine;

namespace velkor::foundation {

namespace Toasts {
Q_NAMESPACE
QML_ELEMENT
enum class Style { Success, Warning, Error, Info };
Q_ENUM_NS(Style)
// Which overlay shows the toast: the main window's or the studio's.
enum class Surface { App, Studio };
Q_ENUM_NS(Surface)
}  // namespace Toasts

using ToastStyle = Toasts::Style;
using ToastSurface = Toasts::Surface;

// "app" and "studio"; anything else is none.
std::optional<ToastSurface> toast_surface_from_raw(std::string_view raw);
std::string_view raw_value(ToastSurface s);

class ToastMessage {
    Q_GADGET
    QML_VALUE_TYPE(toastMessage)
    Q_PROPERTY(QString id MEMBER id FINAL)
    Q_PROPERTY(QString message MEMBER message FINAL)
    Q_PROPERTY(velkor::foundation::Toasts::Style style MEMBER style FINAL)
    Q_PROPERTY(double seconds MEMBER seconds FINAL)
  public:
    QString id;
    QString message;
    ToastStyle style = ToastStyle::Info;
    double seconds = 0;
    // Identity is the id alone.
    bool operator==(const ToastMessage& o) const { return id == o.id; }
};

class ToastManager final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasToast READ hasToast NOTIFY currentToastChanged FINAL)
    Q_PROPERTY(velkor::foundation::ToastMessage currentToast READ currentToastValue NOTIFY
                   currentToastChanged FINAL)
    // The current toast's text and style, flat for bindings (empty and Info without one).
    Q_PROPERTY(QString currentMessage READ currentMessage NOTIFY currentToastChanged FINAL)
    Q_PROPERTY(velkor::foundation::Toasts::Style currentStyle READ currentStyle NOTIFY
                   currentToastChanged FINAL)
    Q_PROPERTY(velkor::foundation::Toasts::Surface activeSurface READ activeSurface WRITE
                   setActiveSurface NOTIFY activeSurfaceChanged FINAL)

  public:
    // A manager of its own (tests); everything else uses `shared()`.
    // Not default-constructible, so QML takes the shared instance from create().
    ToastManager(UuidSource ids, Scheduler* scheduler);
    ~ToastManager() override;
    static ToastManager& shared();
    static ToastManager* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void show(const QString& message, velkor::foundation::Toasts::Style style,
                          double seconds);

    const std::optional<ToastMessage>& currentToast() const { return current_; }
    bool hasToast() const { return current_.has_value(); }
    ToastMessage currentToastValue() const { return current_.value_or(ToastMessage{}); }
    QString currentMessage() const { return current_ ? current_->message : QString(); }
    ToastStyle currentStyle() const { return current_ ? current_->style : ToastStyle::Info; }
    ToastSurface activeSurface() const { return surface_; }
    void setActiveSurface(ToastSurface s);

  signals:
    void currentToastChanged();
    void activeSurfaceChanged();

  private:
    MainTask dismissAfter(double seconds);
    Scheduler& scheduler() const { return scheduler_ ? *scheduler_ : app_scheduler(); }

    UuidSource ids_;
    Scheduler* scheduler_;
    std::optional<ToastMessage> current_;
    ToastSurface surface_ = ToastSurface::App;
    MainTask dismissTask_;
};

}  // namespace velkor::foundation
