#include "velkor/theme/control_accessible.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include "velkor/theme/secret_field.hpp"

namespace velkor::theme {

namespace {

constexpr const char* kWatchedProperty = "velkorControlNodeWatched";

// The item's `Accessible` attached object: Qt Quick makes it a child of the
// item, and an item is in the accessibility tree exactly while it has one
// that is not ignored. A control made while the accessibility bus is up makes
// one of its own before its QML is applied, and the QML's `Accessible`
// properties land on a second: the one QML binds is the one Qt's attached
// lookup answers, else the first child.
QObject* control_attached(const QObject* item) {
    for (QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached")) {
            static const QQmlAttachedPropertiesFunc bound =
                qmlAttachedPropertiesFunction(nullptr, child->metaObject());
            QObject* a = qmlAttachedPropertiesObject(const_cast<QObject*>(item), bound, false);
            return a ? a : child;
        }
    return nullptr;
}

bool control_in_tree(const QQuickItem* item) {
    const QObject* a = control_attached(item);
    return a && !a->property("ignored").toBool();
}

void control_children_into(const QQuickItem* item, QList<QQuickItem*>& out) {
    for (QQuickItem* child : item->childItems()) {
        if (control_in_tree(child))
            out.append(child);
        else
            control_children_into(child, out);
    }
}

// Whether a signal of the attached object has a receiver (a QML
// `Accessible.onPressAction` handler): `isSignalConnected` is protected, so
// it is named through a class of our own.
struct ControlSignalPeek : QObject {
    static bool connected(const QObject* object, const char* signature) {
        const int index = object->metaObject()->indexOfSignal(signature);
        if (index < 0) return false;
        const auto isConnected = &ControlSignalPeek::isSignalConnected;
        return (object->*isConnected)(object->metaObject()->method(index));
    }
};

// The attached object's action signals, by the action each stands for.
struct ControlActionSignal {
    const QString& (*action)();
    const char* signature;
    const char* name;
};
const ControlActionSignal kControlActionSignals[] = {
    {&QAccessibleActionInterface::pressAction, "pressAction()", "pressAction"},
    {&QAccessibleActionInterface::toggleAction, "toggleAction()", "toggleAction"},
    {&QAccessibleActionInterface::increaseAction, "increaseAction()", "increaseAction"},
    {&QAccessibleActionInterface::decreaseAction, "decreaseAction()", "decreaseAction"},
};

bool control_is_button(const QObject* object) {
    // Rows (item delegates) hold controls of their own and keep Qt's node.
    return object->inherits("QQuickAbstractButton") && !object->inherits("QQuickItemDelegate");
}

QAccessibleInterface* control_factory(const QString& className, QObject* object) {
    // Asked once per class up the object's chain: answered at the first.
    if (!object || className != QLatin1String(object->metaObject()->className())) return nullptr;
    if (!control_is_button(object) || SecretFields::guarded(object)) return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    // Not in the tree: Qt's factory answers nothing for it either.
    if (!item || !control_attached(item)) return nullptr;
    return new ControlAccessible(item);
}

}  // namespace

ControlAccessible::ControlAccessible(QQuickItem* control) : QAccessibleObject(control) {
    // A screen reader that keeps states hears of each change of the
    // enabled state, as of any other state change.
    if (control->property(kWatchedProperty).toBool()) return;
    control->setProperty(kWatchedProperty, true);
    QObject::connect(control, &QQuickItem::enabledChanged, control, [control] {
        QAccessible::State changed;
        changed.disabled = true;
        changed.focusable = true;
        QAccessibleStateChangeEvent event(control, changed);
        QAccessible::updateAccessibility(&event);
    });
}

QQuickItem* ControlAccessible::control() const {
    return static_cast<QQuickItem*>(object());
}

QWindow* ControlAccessible::window() const {
    return control()->window();
}

QAccessibleInterface* ControlAccessible::parent() const {
    // The nearest item up the tree that is in it; the window's content item
    // stands for the window.
    QQuickWindow* w = control()->window();
    for (QQuickItem* p = control()->parentItem(); p; p = p->parentItem()) {
        if (w && p == w->contentItem()) return QAccessible::queryAccessibleInterface(w);
        if (control_in_tree(p))
            if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(p)) return a;
    }
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

QList<QQuickItem*> ControlAccessible::childItems() const {
    QList<QQuickItem*> out;
    control_children_into(control(), out);
    return out;
}

QAccessibleInterface* ControlAccessible::child(int index) const {
    const QList<QQuickItem*> kids = childItems();
    if (index < 0 || index >= kids.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(kids.at(index));
}

int ControlAccessible::childCount() const {
    return int(childItems().size());
}

int ControlAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    return int(childItems().indexOf(qobject_cast<QQuickItem*>(child->object())));
}

QAccessibleInterface* ControlAccessible::childAt(int x, int y) const {
    if (control()->clip() && !rect().contains(x, y)) return nullptr;
    const QList<QQuickItem*> kids = childItems();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(*it);
        if (!a) continue;
        if (QAccessibleInterface* inner = a->childAt(x, y)) return inner;
        if (!a->state().invisible && a->rect().contains(x, y)) return a;
    }
    return nullptr;
}

QString ControlAccessible::text(QAccessible::Text t) const {
    const QObject* a = control_attached(control());
    if (!a) return {};
    switch (t) {
        case QAccessible::Name:
            return a->property("name").toString();
        case QAccessible::Description:
            return a->property("description").toString();
        default:
            return {};
    }
}

QAccessible::Role ControlAccessible::role() const {
    const QObject* a = control_attached(control());
    bool ok = false;
    const int r = a ? a->property("role").toInt(&ok) : 0;
    if (ok && r != QAccessible::NoRole) return QAccessible::Role(r);
    // The control puts its own role there as the accessibility bus comes
    // up; until then, the one it would put.
    const QObject* c = control();
    if (c->inherits("QQuickCheckBox") || c->inherits("QQuickSwitch")) return QAccessible::CheckBox;
    if (c->inherits("QQuickRadioButton")) return QAccessible::RadioButton;
    if (c->inherits("QQuickTabButton")) return QAccessible::PageTab;
    if (c->inherits("QQuickMenuItem") || c->inherits("QQuickMenuBarItem"))
        return QAccessible::MenuItem;
    return QAccessible::Button;
}

QAccessible::State ControlAccessible::state() const {
    QAccessible::State s;
    QQuickItem* c = control();
    if (const QObject* a = control_attached(c)) {
        const auto flag = [a](const char* name) { return a->property(name).toBool(); };
        s.checkable = flag("checkable");
        s.checked = flag("checked");
        s.editable = flag("editable");
        s.focusable = flag("focusable");
        s.focused = flag("focused");
        s.multiLine = flag("multiLine");
        s.readOnly = flag("readOnly");
        s.selected = flag("selected");
        s.selectable = flag("selectable");
        s.pressed = flag("pressed");
        s.checkStateMixed = flag("checkStateMixed");
        s.defaultButton = flag("defaultButton");
        s.passwordEdit = flag("passwordEdit");
        s.selectableText = flag("selectableText");
        s.searchEdit = flag("searchEdit");
    }
    QQuickWindow* w = c->window();
    const QRect r = rect();
    if (!w || !w->isVisible() || !c->isVisible() || qFuzzyIsNull(c->opacity()) || r.isNull())
        s.invisible = true;
    if (w && !QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).intersects(r)) s.offscreen = true;
    if (c->property("checkable").toBool()) {
        s.checkable = true;
        s.checked = c->property("checked").toBool();
    }
    if (c->activeFocusOnTab()) s.focusable = true;
    if (c->hasActiveFocus()) s.focused = true;
    if (!c->isEnabled()) {
        // Drawn dimmed, refusing clicks and keys: said so, and not offered
        // as a place for the focus.
        s.disabled = true;
        s.focusable = false;
    }
    return s;
}

QRect ControlAccessible::rect() const {
    QQuickItem* c = control();
    QQuickWindow* w = c->window();
    if (!w || !c->isVisible() || qFuzzyIsNull(c->opacity())) return {};
    QSize size(int(c->width()), int(c->height()));
    if (size.isEmpty()) size = QSize(int(c->implicitWidth()), int(c->implicitHeight()));
    const QPointF scene = c->mapToScene(QPointF(0, 0));
    return QRect(w->mapToGlobal(scene.toPoint()), size);
}

void* ControlAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(t);
}

QStringList ControlAccessible::actionNames() const {
    QStringList actions;
    switch (role()) {
        case QAccessible::Button:
        case QAccessible::Link:
        case QAccessible::MenuItem:
        case QAccessible::PageTab:
            actions << pressAction();
            break;
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
            actions << toggleAction() << pressAction();
            break;
        default:
            break;
    }
    const QAccessible::State s = state();
    if (s.focusable) actions << setFocusAction();
    if (const QObject* a = control_attached(control()))
        for (const ControlActionSignal& sig : kControlActionSignals)
            if (!actions.contains(sig.action()) && ControlSignalPeek::connected(a, sig.signature))
                actions << sig.action();
    // A disabled control offers nothing to do.
    if (s.disabled) actions.clear();
    return actions;
}

void ControlAccessible::doAction(const QString& actionName) {
    QQuickItem* c = control();
    const QAccessible::State s = state();
    if (s.disabled || s.invisible) return;
    if (actionName == setFocusAction()) {
        c->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    // What the QML answers for an action is the action.
    if (QObject* a = control_attached(c))
        for (const ControlActionSignal& sig : kControlActionSignals)
            if (actionName == sig.action() && ControlSignalPeek::connected(a, sig.signature)) {
                QMetaObject::invokeMethod(a, sig.name);
                return;
            }
    // Else Press, and Toggle on a checkable control, are what the space key
    // does to the focused control: pressed, released, the check state
    // stepped, `clicked` and the button's action (this Qt has no `click()`).
    const bool press = actionName == pressAction();
    const bool toggle = actionName == toggleAction() && c->property("checkable").toBool();
    if (!press && !toggle) return;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(c, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(c, &up);
}

void ControlAccessibility::install() {
    // Asked last-installed first: installed again, it stays ahead of every
    // factory installed before it.
    QAccessible::removeFactory(control_factory);
    QAccessible::installFactory(control_factory);
}

}  // namespace velkor::theme
