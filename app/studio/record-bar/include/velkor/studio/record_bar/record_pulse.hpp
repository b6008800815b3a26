#pragma once
// The recording pulse: one shared source of the indicators' opacity, on the
// app scheduler at most every 0.05 s, running only while an active indicator
// subscribes and reduced motion is off; every indicator reads the same value.

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::studio {

class StudioRecordPulseSource final : public QObject {
    Q_OBJECT
  public:
    static StudioRecordPulseSource& shared();
    inline static constexpr double kInterval = 0.05;
    double opacity() const { return opacity_; }
    int subscribers() const { return subscribers_; }
    bool running() const { return timer_ != 0; }
    void subscribe();
    void unsubscribe();

  signals:
    void opacityChanged();

  private:
    void tick();
    void schedule();
    void stop();
    int subscribers_ = 0;
    double opacity_ = 1.0;
    foundation::TimerId timer_ = 0;
    foundation::Scheduler* scheduler_ = nullptr;
};

// One pulsing indicator: full opacity unless `active` (the view sets it while
// the indicator is shown and pulses) and reduced motion is off.
class StudioRecordPulse : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged FINAL)
  public:
    explicit StudioRecordPulse(QObject* parent = nullptr);
    ~StudioRecordPulse() override;
    bool active() const { return active_; }
    void setActive(bool v);
    double opacity() const;

  signals:
    void activeChanged();
    void opacityChanged();

  private:
    bool active_ = false;
    bool subscribed_ = false;
    QMetaObject::Connection link_;
};

}  // namespace velkor::studio
