#pragma once
// The one masked field's accessibility: what a screen reader gets from a
// field holding a key, a token or a password. Qt Quick's own node for a text
// field hands its whole text to any client of the accessibility bus, mask or
// no mask, and sends it in every text-change event; a field
// `SecretFields.guard`s gets this node in its place (its text is the mask
// characters only, its name and description are the field's `accessibleName`
// and `accessibleDescription`) and sends no text-change events.

#include <QAccessibleObject>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>

namespace velkor::theme {

// The accessible node of a guarded field: role editable text with the
// password state, as native password fields give.
class SecretFieldAccessible final : public QAccessibleObject, public QAccessibleTextInterface {
  public:
    explicit SecretFieldAccessible(QQuickItem* field);

    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override;
    QRect rect() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // The text interface reads the mask, never the field's text.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    // A mask has no words, sentences or lines: one character, or the whole.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

  private:
    QQuickItem* field() const;
    QString mask() const;
};

// Guards a field: from then on its accessible node is a `SecretFieldAccessible`.
class SecretFields final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;
    Q_INVOKABLE void guard(QQuickItem* field);
    // Whether `field` is guarded.
    static bool guarded(const QObject* field);

  private:
    // Qt Quick sends a field's text changes, text and all, to the node of
    // the nearest object whose `Accessible.role` is editable text, and sets
    // that role on each field as accessibility comes on: a guarded field's
    // role is put back each time, so no such event is sent for it.
    Q_SLOT void keepOffTextEvents();
};

}  // namespace velkor::theme
