/*
 * Gives the QML pane one object to bind to: it is handed a controller and a view model as writable
 * properties, and offers its texts and button states as read-only properties derived from them.
 * The wording lives in free functions that take plain values, so the getters for keep and trash
 * texts only pass on keepable(). One signal, textsChanged, announces the derived properties, and
 * the invokable methods carry the user's actions the other way.
 */
#pragma once
// The on-screen keyboard pane's rules: the rail's texts and states from the
// controller and the view model's played notes, its actions, and the sounding
// pitches handed to the controller while the pane is shown.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include "velkor/studio/keyboard/keyboard_controller.hpp"
#include "velkor/studio/keyboard/keyboard_math.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

// Lets the QML type system know the view model as a property type without changing that class. It
// is anonymous, so QML can hold and pass such an object but can't create one by name.
struct StudioKeyboardViewModelForeign {
    Q_GADGET
    QML_FOREIGN(velkor::studio::StudioViewModel)
    QML_ANONYMOUS
};

// The rail's words for n notes played and not kept, and for the span and fit.
namespace StudioKeyboardPaneText {
QString keepLabel(int n);
QString keepHelp(int n);
QString keepAccessibleLabel(int n);
QString trashHelp(int n);
QString trashAccessibleLabel(int n);
QString trashAccessibleHint();
QString baseName(int basePitch);
QString topName(int topPitch);
QString spanText(int octaves);
// The range is empty until the controller has been told of a sounding pitch that the on-screen
// keys were not holding.
QString fitHelp(bool on, const std::optional<StudioKeyboardController::PitchRange>& learned);
QString fitAccessibleLabel(bool on);
}  // namespace StudioKeyboardPaneText

// Whatever changes the count, span, fit, velocity or note handler has to lead to textsChanged,
// because a QML binding reads a derived property again only when its notify signal fires. The
// trash hint is CONSTANT instead, since it takes no argument that could change.
class StudioOnScreenKeyboardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::studio::StudioKeyboardController* controller READ controller WRITE
                   setController NOTIFY controllerChanged FINAL)
    Q_PROPERTY(
        velkor::studio::StudioViewModel* model READ model WRITE setModel NOTIFY modelChanged FINAL)
    // True while the pane is on screen: it then feeds the controller the sounding pitches.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(int keepable READ keepable NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool canKeep READ canKeep NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString keepLabel READ keepLabel NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString keepHelp READ keepHelp NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString keepAccessibleLabel READ keepAccessibleLabel NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString trashHelp READ trashHelp NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString trashAccessibleLabel READ trashAccessibleLabel NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString trashAccessibleHint READ trashAccessibleHint CONSTANT FINAL)
    Q_PROPERTY(QString baseName READ baseName NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString topName READ topName NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool canShiftDown READ canShiftDown NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool canShiftUp READ canShiftUp NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString spanText READ spanText NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool canShowFewer READ canShowFewer NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool canShowMore READ canShowMore NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool fitOn READ fitOn NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString fitHelp READ fitHelp NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString fitAccessibleLabel READ fitAccessibleLabel NOTIFY textsChanged FINAL)
    Q_PROPERTY(int velocity READ velocity NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool silent READ silent NOTIFY textsChanged FINAL)

  public:
    explicit StudioOnScreenKeyboardPresenter(QObject* parent = nullptr);

    // Null when none was set, and also after the controller was destroyed elsewhere; the pointer
    // then clears itself without emitting controllerChanged.
    StudioKeyboardController* controller() const { return controller_; }
    void setController(StudioKeyboardController* c);
    StudioViewModel* model() const { return model_; }
    void setModel(StudioViewModel* m);
    bool active() const { return active_; }
    void setActive(bool v);

    int keepable() const;
    // This and the text getters below each ask keepable() again, so the button state and its words
    // follow the same number. With three notes waiting, this is true and keepLabel gets 3.
    bool canKeep() const { return keepable() > 0; }
    QString keepLabel() const { return StudioKeyboardPaneText::keepLabel(keepable()); }
    QString keepHelp() const { return StudioKeyboardPaneText::keepHelp(keepable()); }
    QString keepAccessibleLabel() const {
        return StudioKeyboardPaneText::keepAccessibleLabel(keepable());
    }
    QString trashHelp() const { return StudioKeyboardPaneText::trashHelp(keepable()); }
    QString trashAccessibleLabel() const {
        return StudioKeyboardPaneText::trashAccessibleLabel(keepable());
    }
    QString trashAccessibleHint() const { return StudioKeyboardPaneText::trashAccessibleHint(); }
    QString baseName() const;
    QString topName() const;
    bool canShiftDown() const;
    bool canShiftUp() const;
    QString spanText() const;
    bool canShowFewer() const;
    bool canShowMore() const;
    bool fitOn() const;
    QString fitHelp() const;
    QString fitAccessibleLabel() const;
    int velocity() const;
    // No note handler: the preview engine, whose keys make no sound.
    bool silent() const;

    Q_INVOKABLE void keep();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void shiftOctave(int direction);
    Q_INVOKABLE void showFewer();
    Q_INVOKABLE void showMore();
    Q_INVOKABLE void toggleFit();
    // The slider's value, written back as the nearest whole number.
    Q_INVOKABLE void setVelocityFromSlider(double value);

  signals:
    void controllerChanged();
    void modelChanged();
    void activeChanged();
    void textsChanged();

  private:
    std::vector<uint8_t> soundingNow() const;
    void onSnapshot();
    void passSounding();

    // Neither object is owned: a QPointer turns null when its target is destroyed, so both need a
    // null check before use.
    QPointer<StudioKeyboardController> controller_;
    QPointer<StudioViewModel> model_;
    // Handles for undoing the connections; dropping a handle does not disconnect anything by
    // itself.
    std::vector<QMetaObject::Connection> controllerLinks_;
    QMetaObject::Connection modelLink_;
    bool active_ = false;
    int lastKeepable_ = 0;
    // No value differs from an empty list: the first means no pitches recorded, the second a
    // record of silence.
    std::optional<std::vector<uint8_t>> lastSounding_;
};

}  // namespace velkor::studio
