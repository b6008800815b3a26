#pragma once
// A Quick Controls button's accessibility: what a screen reader gets from a
// button, tool button, check box, switch, radio button, tab or menu entry.
// Qt 6.4's own node for a Quick item never reports a disabled item as
// disabled (a dimmed button reads as enabled and focusable, and offers its
// actions), and its Press on a button clicks nothing unless the QML answers
// `Accessible.onPressAction`. Once `ControlAccessibility::install()` has run,
// every such control gets this node in its place: the same role, name,
// description, states, rectangle and children as Qt's, the disabled state
// added (with its change events), and Press or Toggle doing what a click
// does, never on a disabled or hidden control.

#include <QAccessibleObject>
#include <QQuickItem>

namespace velkor::theme {

class ControlAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
  public:
    explicit ControlAccessible(QQuickItem* control);

    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QRect rect() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QQuickItem* control() const;
    QList<QQuickItem*> childItems() const;
};

class ControlAccessibility {
  public:
    // Puts the node in place for every control made from then on (and for
    // every control whose node is made from then on). Idempotent; called by
    // the application before its first window.
    static void install();
};

}  // namespace velkor::theme
