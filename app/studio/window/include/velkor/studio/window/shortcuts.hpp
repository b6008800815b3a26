#pragma once
// The studio's editing and audition keys: which bindings are live, and what
// each does on the view model. Qt fires neither of two enabled bindings of
// one sequence, so the keys are live only while the Studio tab is selected
// and nothing modal is open; the plain letter, digit and Return keys also
// give way to a focused text box.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "velkor/studio/window/root_presenter.hpp"

namespace velkor::studio {

class StudioViewModel;

struct StudioShortcut {
    std::string sequence;  // as QKeySequence reads it: "Ctrl+E", "Shift+R", "1"
    int group;             // 1 always, 2 outside an audition, 3 during one
    bool plain;            // gives way to a focused text box
};
// Every binding of the layer, group by group in order.
const std::vector<StudioShortcut>& studioShortcuts();

class StudioShortcutsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        velkor::studio::StudioRootPresenter* root READ root WRITE setRoot NOTIFY rootChanged FINAL)
    // Set by the view: a menu or popover of the studio is open; a text box has focus.
    Q_PROPERTY(bool overlayOpen READ overlayOpen WRITE setOverlayOpen NOTIFY changed FINAL)
    Q_PROPERTY(bool textFocus READ textFocus WRITE setTextFocus NOTIFY changed FINAL)
    Q_PROPERTY(bool auditionOpen READ auditionOpen NOTIFY changed FINAL)
    // The studio's keys are live (tab, nothing modal open).
    Q_PROPERTY(bool keysLive READ keysLive NOTIFY changed FINAL)
    // Counts the changes of what `bound` reads, for bindings that call it.
    Q_PROPERTY(int revision READ revision NOTIFY changed FINAL)
    // The sequences of the group that is bound now, per group.
    Q_PROPERTY(QStringList alwaysKeys READ alwaysKeys CONSTANT FINAL)
    Q_PROPERTY(QStringList editKeys READ editKeys CONSTANT FINAL)
    Q_PROPERTY(QStringList auditionKeys READ auditionKeys CONSTANT FINAL)

  public:
    explicit StudioShortcutsPresenter(QObject* parent = nullptr);
    ~StudioShortcutsPresenter() override;

    StudioRootPresenter* root() const { return root_; }
    void setRoot(StudioRootPresenter* r);
    // Over a view model and coordinator the caller keeps alive.
    void setTargets(StudioViewModel* model, handoff::StudioCoordinator* coordinator);

    bool overlayOpen() const { return overlayOpen_; }
    void setOverlayOpen(bool v);
    bool textFocus() const { return textFocus_; }
    void setTextFocus(bool v);
    bool auditionOpen() const;
    bool keysLive() const;
    int revision() const { return revision_; }
    // Whether a binding of the layer is enabled now.
    Q_INVOKABLE bool bound(const QString& sequence) const;
    static QStringList alwaysKeys() { return keysOf(1); }
    static QStringList editKeys() { return keysOf(2); }
    static QStringList auditionKeys() { return keysOf(3); }

    // A binding fired: its action when the Studio tab is selected.
    Q_INVOKABLE void trigger(const QString& sequence);

    // Told each action that ran, by its sequence (tests watch it).
    std::function<void(const std::string&)> ran;

  signals:
    void rootChanged();
    void changed();

  private:
    static QStringList keysOf(int group);
    bool studioTabSelected() const;
    bool sheetOpen() const;
    void touch();
    void watch();

    QPointer<StudioRootPresenter> root_;
    StudioViewModel* model_ = nullptr;
    QPointer<handoff::StudioCoordinator> coordinator_;
    std::vector<QMetaObject::Connection> connections_;
    bool overlayOpen_ = false;
    bool textFocus_ = false;
    int revision_ = 0;
};

}  // namespace velkor::studio
