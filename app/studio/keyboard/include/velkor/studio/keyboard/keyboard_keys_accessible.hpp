#pragma once
// The painted keys as a screen reader reads them: the keys area is one node
// ("Keys") that takes the focus (the computer keys play while it has it),
// with one child node per key drawn: its pitch name ("C3", "C#3"), pressed
// while it sounds or is held, its rectangle on the screen, and a Press that
// plays the note once at the typing velocity.

#include <QAccessibleObject>
#include <QPointer>

#include <map>

namespace velkor::studio {

class StudioKeyboardKeys;

class StudioKeyboardKeysAccessible final : public QAccessibleObject,
                                           public QAccessibleActionInterface {
  public:
    explicit StudioKeyboardKeysAccessible(StudioKeyboardKeys* keys);
    ~StudioKeyboardKeysAccessible() override;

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

    // Installs the factory that gives every keys area this node; once.
    static void install();

  private:
    StudioKeyboardKeys* keys() const;
    QAccessibleInterface* keyNode(int pitch) const;
    // One node per pitch, made when first asked and kept while the keys are.
    mutable std::map<int, QAccessible::Id> keyIds_;
};

}  // namespace velkor::studio
