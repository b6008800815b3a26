/*
 * Gives a guarded text field an accessibility node that tells its length, caret and selection, but
 * answers reads of its value with mask characters. guard() marks the item with a dynamic property,
 * puts the factory in front and replaces a node made earlier; a later query for the field's node
 * then reaches the factory, which looks for that mark. The node's answers are read from the item's
 * properties at the time of the call, so they follow the field without being told of changes. A
 * slot on the attached `Accessible` object keeps its role from settling on EditableText.
 */
#include "velkor/theme/secret_field.hpp"

#include <QQuickItem>
#include <QQuickWindow>

namespace velkor::theme {

namespace {

// Set by guard() and read by guarded(). The mark lives on the item itself, so it goes when the
// item goes and no list of fields has to be kept.
constexpr const char* kGuardedProperty = "velkorSecretField";

// A nullptr answer passes the question to the next factory, so objects without the mark get the
// node they would have had anyway.
QAccessibleInterface* secret_factory(const QString& className, QObject* object) {
    // Asked once per class up the object's chain: answered at the first.
    if (!object || className != QLatin1String(object->metaObject()->className())) return nullptr;
    if (!SecretFields::guarded(object)) return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    return item ? new SecretFieldAccessible(item) : nullptr;
}

// The field's `Accessible` attached object.
QObject* attached_of(const QObject* item) {
    // Matched by class name, because the attached type is declared in a private Qt Quick header.
    for (QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached")) return child;
    return nullptr;
}

}  // namespace

SecretFieldAccessible::SecretFieldAccessible(QQuickItem* field) : QAccessibleObject(field) {}

QQuickItem* SecretFieldAccessible::field() const {
    // The constructor takes only a QQuickItem, so the cast holds. The methods here use the result
    // unchecked and need a living item.
    return static_cast<QQuickItem*>(object());
}

// Built from the field's length, not from its text: length 3 with no passwordCharacter gives three
// bullets, length 0 an empty string.
QString SecretFieldAccessible::mask() const {
    QString c = field()->property("passwordCharacter").toString();
    if (c.isEmpty()) c = QStringLiteral("\u2022");
    // One UTF-16 unit per character keeps the mask as long as `length`, so an offset into the
    // field is also an offset into the mask.
    return c.left(1).repeated(field()->property("length").toInt());
}

QWindow* SecretFieldAccessible::window() const {
    return field()->window();
}

QAccessibleInterface* SecretFieldAccessible::parent() const {
    // The nearest item up the tree that has a node, as Qt Quick's own nodes
    // find theirs; the window's content item stands for the window.
    QQuickWindow* w = field()->window();
    for (QQuickItem* p = field()->parentItem(); p; p = p->parentItem()) {
        // Tested before the query below, so the walk ends at the window's node and does not ask
        // for one of the content item.
        if (w && p == w->contentItem()) return QAccessible::queryAccessibleInterface(w);
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(p)) return a;
    }
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

// A property the item does not have reads as an empty string, and so do the kinds of text not
// listed here.
QString SecretFieldAccessible::text(QAccessible::Text t) const {
    switch (t) {
        case QAccessible::Name:
            return field()->property("accessibleName").toString();
        case QAccessible::Description:
            return field()->property("accessibleDescription").toString();
        case QAccessible::Value:
            return mask();
        default:
            return {};
    }
}

QAccessible::State SecretFieldAccessible::state() const {
    QAccessible::State s;
    QQuickItem* f = field();
    s.focusable = true;
    s.focused = f->hasActiveFocus();
    s.editable = !f->property("readOnly").toBool();
    s.readOnly = !s.editable;
    s.passwordEdit = true;
    // isVisible() already takes in hidden ancestors; opacity() is the item's own value.
    s.invisible = !f->isVisible() || f->opacity() == 0;
    s.disabled = !f->isEnabled();
    return s;
}

QRect SecretFieldAccessible::rect() const {
    QQuickItem* f = field();
    QQuickWindow* w = f->window();
    if (!w) return {};
    // Mapped to the scene first, so the item's position and scale count, then rounded to whole
    // pixels: 100.4 by 24.6 becomes 100 by 25.
    const QRectF scene = f->mapRectToScene(QRectF(0, 0, f->width(), f->height()));
    return QRect(w->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

void* SecretFieldAccessible::interface_cast(QAccessible::InterfaceType t) {
    // The caller gets a void* and casts it back to the text interface, so it must hold the address
    // of that base, which can differ from `this`.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleObject::interface_cast(t);
}

void SecretFieldAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // The field has one selection at most, at index 0; any other index reports the empty range 0
    // to 0.
    if (selectionIndex != 0) return;
    *startOffset = field()->property("selectionStart").toInt();
    *endOffset = field()->property("selectionEnd").toInt();
}

int SecretFieldAccessible::selectionCount() const {
    return field()->property("selectionStart").toInt() == field()->property("selectionEnd").toInt()
               ? 0
               : 1;
}

void SecretFieldAccessible::addSelection(int startOffset, int endOffset) {
    // With a single selection, adding one replaces what was selected.
    setSelection(0, startOffset, endOffset);
}

void SecretFieldAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) QMetaObject::invokeMethod(field(), "deselect");
}

void SecretFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    // Called by name through the meta-object, since the field is known here only as a QQuickItem.
    if (selectionIndex == 0)
        QMetaObject::invokeMethod(field(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

int SecretFieldAccessible::cursorPosition() const {
    return field()->property("cursorPosition").toInt();
}

void SecretFieldAccessible::setCursorPosition(int position) {
    field()->setProperty("cursorPosition", position);
}

// A negative end means up to the end of the text. With length 8, (2, -1) gives six mask characters
// and (5, 3) gives none, as the end is raised to the start.
QString SecretFieldAccessible::text(int startOffset, int endOffset) const {
    const QString m = mask();
    // The start is clamped first because it is the lower bound for the end, and std::clamp needs
    // its lower bound no greater than its upper.
    startOffset = std::clamp(startOffset, 0, int(m.size()));
    endOffset = endOffset < 0 ? int(m.size()) : std::clamp(endOffset, startOffset, int(m.size()));
    return m.mid(startOffset, endOffset - startOffset);
}

QString SecretFieldAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                                int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    // The offset just past the last character is allowed: with length 8, offset 8 gives the range
    // 7 to 8.
    if (boundary != QAccessible::CharBoundary || offset <= 0 || offset > characterCount())
        return {};
    *startOffset = offset - 1;
    *endOffset = offset;
    return text(offset - 1, offset);
}

QString SecretFieldAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                               int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    // Needs a character beyond the one at the offset: with length 5, offset 3 gives 4 to 5 and
    // offset 4 gives nothing.
    if (boundary != QAccessible::CharBoundary || offset < 0 || offset + 1 >= characterCount())
        return {};
    *startOffset = offset + 1;
    *endOffset = offset + 2;
    return text(offset + 1, offset + 2);
}

// For words, sentences and lines the whole mask is one unit, from 0 to the length, so word breaks
// in the text are not told.
QString SecretFieldAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                            int* startOffset, int* endOffset) const {
    const int n = characterCount();
    *startOffset = *endOffset = -1;
    if (offset < 0 || offset > n) return {};
    if (boundary == QAccessible::CharBoundary) {
        // The caret may stand after the last character, where there is no character to return.
        if (offset == n) return {};
        *startOffset = offset;
        *endOffset = offset + 1;
        return text(offset, offset + 1);
    }
    *startOffset = 0;
    *endOffset = n;
    return mask();
}

int SecretFieldAccessible::characterCount() const {
    return field()->property("length").toInt();
}

QRect SecretFieldAccessible::characterRect(int offset) const {
    QRectF r;
    QQuickItem* f = field();
    QMetaObject::invokeMethod(f, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, offset));
    QQuickWindow* w = f->window();
    // `r` is still null if the field has no such method, and the answer is then an empty
    // rectangle.
    if (!w || r.isNull()) return {};
    const QRectF scene = f->mapRectToScene(r);
    return QRect(w->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

int SecretFieldAccessible::offsetAtPoint(const QPoint& point) const {
    QQuickItem* f = field();
    QQuickWindow* w = f->window();
    if (!w) return -1;
    // The way of characterRect() reversed: screen to window, then scene to item.
    const QPointF local = f->mapFromScene(w->mapFromGlobal(point));
    int at = -1;
    QMetaObject::invokeMethod(f, "positionAt", Q_RETURN_ARG(int, at), Q_ARG(qreal, local.x()),
                              Q_ARG(qreal, local.y()));
    return at;
}

QString SecretFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

void SecretFields::guard(QQuickItem* field) {
    if (!field) return;
    // Marked before any query below, because the factory turns down an item without the mark.
    field->setProperty(kGuardedProperty, true);
    // Asked last-installed first: installed again, it stays ahead of Qt
    // Quick's own factory whichever window came first.
    QAccessible::removeFactory(secret_factory);
    QAccessible::installFactory(secret_factory);
    if (QObject* attached = attached_of(field)) {
        const QMetaObject* m = attached->metaObject();
        const int changed = m->indexOfSignal("roleChanged()");
        const int slot = metaObject()->indexOfSlot("keepOffTextEvents()");
        // Both lookups go by name and give -1 when nothing matches; the role is then left as it
        // is.
        if (changed >= 0 && slot >= 0) {
            // The unique connection lets guard() run again on the same field without adding a
            // second call of the slot.
            QObject::connect(attached, m->method(changed), this, metaObject()->method(slot),
                             Qt::UniqueConnection);
            attached->setProperty("role", int(QAccessible::Client));
        }
    }
    // A node made for the field before it was guarded gives way to ours.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
    // Qt keeps the node it made for an object and returns it on later queries, so the old one has
    // to be deleted before the factory is asked again.
    if (a && !dynamic_cast<SecretFieldAccessible*>(a)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
        QAccessible::queryAccessibleInterface(field);
    }
}

// Setting the role here can emit roleChanged again; the nested call finds Client and does nothing,
// so it ends there.
void SecretFields::keepOffTextEvents() {
    QObject* attached = sender();
    if (attached && attached->property("role").toInt() == int(QAccessible::EditableText))
        attached->setProperty("role", int(QAccessible::Client));
}

bool SecretFields::guarded(const QObject* field) {
    return field && field->property(kGuardedProperty).toBool();
}

}  // namespace velkor::theme
