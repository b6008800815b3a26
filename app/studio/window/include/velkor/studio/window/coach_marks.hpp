#pragma once
// The first-run coach marks: four tips on getting around the studio, and the
// presenter under their card (StudioCoachMarksView.qml). When the card shows
// is the root presenter's (`showCoachMarks`, "studio.coachMarksSeen.v2").

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <span>

#include "velkor/engine_client/uuid.hpp"

namespace velkor::studio {

struct StudioCoachMark {
    engine_client::Uuid id;
    QString systemImage;
    QString text;

    // The four tips in order, built once; ids from `ids` the first time
    // (random when empty).
    static std::span<const StudioCoachMark> all(engine_client::UuidSource ids = {});
    // The tip a step shows: a step outside the list shows the nearest tip.
    static const StudioCoachMark& at(int step);
    static int clamped(int step);
};

// The card's reading of its step: the tip, the main button's title and the dot
// that is coloured. The step itself stays the card's.
class StudioCoachMarksPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged FINAL)
    Q_PROPERTY(int count READ count CONSTANT FINAL)
    // The index of the tip shown, and of the one coloured dot.
    Q_PROPERTY(int current READ current NOTIFY stepChanged FINAL)
    Q_PROPERTY(QString text READ text NOTIFY stepChanged FINAL)
    Q_PROPERTY(QString systemImage READ systemImage NOTIFY stepChanged FINAL)
    Q_PROPERTY(bool isLast READ isLast NOTIFY stepChanged FINAL)
    // "Next" before the last tip, "Got it" on it.
    Q_PROPERTY(QString mainTitle READ mainTitle NOTIFY stepChanged FINAL)
    // Read once: the card moves without animation while motion is reduced.
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT FINAL)

  public:
    explicit StudioCoachMarksPresenter(QObject* parent = nullptr);

    int step() const { return step_; }
    void setStep(int step);
    int count() const;
    int current() const { return StudioCoachMark::clamped(step_); }
    QString text() const { return StudioCoachMark::at(step_).text; }
    QString systemImage() const { return StudioCoachMark::at(step_).systemImage; }
    bool isLast() const { return current() == count() - 1; }
    QString mainTitle() const;
    bool reduceMotion() const { return reduceMotion_; }

    // The main button: the step after this one, or -1 when the tips end.
    Q_INVOKABLE int stepAfterMain() const { return isLast() ? -1 : current() + 1; }

  signals:
    void stepChanged();

  private:
    int step_ = 0;
    bool reduceMotion_ = false;
};

}  // namespace velkor::studio
