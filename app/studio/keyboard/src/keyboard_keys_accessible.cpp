/*
 * Presents the keyboard to assistive technology as a group whose children are single keys, though
 * no key is an object of its own. Qt's factory lookup builds the group for a keys item; the group
 * creates key nodes on demand, registers them with QAccessible and keeps their ids by pitch. Both
 * kinds of node work out position, state and actions from the item's current layout and state at
 * each query, so a change of span needs no update here. install() has to run before Qt first asks
 * for the item's interface.
 */
#include "velkor/studio/keyboard/keyboard_keys_accessible.hpp"

#include <QQuickWindow>

#include <algorithm>

#include "velkor/studio/keyboard/keyboard_keys.hpp"
#include "velkor/studio/view_model/musical_time.hpp"

namespace velkor::studio {

namespace {

// Every key drawn now, white keys first, then black, as the layout lists them.
std::vector<StudioKeyboardKey> keys_drawn(const StudioKeyboardKeys& keys) {
    // This order is also the child index. One full octave from C gives the white keys 0 to 6 and
    // the black keys 7 to 11.
    const StudioKeyboardLayout layout = keys.currentLayout();
    std::vector<StudioKeyboardKey> all = layout.whiteKeys();
    const std::vector<StudioKeyboardKey> black = layout.blackKeys();
    all.insert(all.end(), black.begin(), black.end());
    return all;
}

std::optional<QRectF> key_rect(const StudioKeyboardKeys& keys, int pitch) {
    for (const StudioKeyboardKey& k : keys_drawn(keys))
        if (k.pitch == pitch) return k.rect;
    return std::nullopt;
}

QRect keys_on_screen(const QQuickItem& item, const QRectF& local) {
    QQuickWindow* w = item.window();
    if (!w) return {};
    const QRectF scene = item.mapRectToScene(local);
    return QRect(w->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

bool keys_item_hidden(const QQuickItem& item) {
    // Opacity is checked apart because an item at opacity 0 still reports itself visible.
    return !item.window() || !item.window()->isVisible() || !item.isVisible() ||
           qFuzzyIsNull(item.opacity());
}

// One key. It has no object of its own: it reads its keys area each time.
class StudioKeyboardKeyAccessible final : public QAccessibleInterface,
                                          public QAccessibleActionInterface {
  public:
    StudioKeyboardKeyAccessible(StudioKeyboardKeys* keys, int pitch) : keys_(keys), pitch_(pitch) {}

    int pitch() const { return pitch_; }
    // Turns false when the span moves off this pitch and true again when it returns; the node
    // itself is kept.
    bool isValid() const override { return keys_ && key_rect(*keys_, pitch_).has_value(); }
    // With no object behind it, Qt can't find this node through an object lookup, which is why
    // keyNode registers it by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return keys_ ? keys_->window() : nullptr; }
    QAccessibleInterface* parent() const override {
        return keys_ ? QAccessible::queryAccessibleInterface(keys_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return {};
        return QString::fromStdString(StudioPitchName::label(static_cast<uint8_t>(pitch_)));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!keys_ || keys_item_hidden(*keys_) || !isValid()) {
            s.invisible = true;
            return s;
        }
        StudioKeyboardController* c = keys_->controller();
        // Lit rather than held, so a key sounded from a hardware keyboard reads as pressed too.
        s.pressed = c && c->lit().contains(pitch_);
        s.disabled = !keys_->isEnabled();
        return s;
    }
    QRect rect() const override {
        if (!keys_ || keys_item_hidden(*keys_)) return {};
        const std::optional<QRectF> r = key_rect(*keys_, pitch_);
        return r ? keys_on_screen(*keys_, *r) : QRect();
    }
    // The cast matters because the class has two bases: the action part sits at another address
    // than the accessible part, and a void pointer can't correct for that later.
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }
    QStringList actionNames() const override {
        return state().invisible || state().disabled ? QStringList{} : QStringList{pressAction()};
    }
    void doAction(const QString& actionName) override {
        // Also guards the use of keys_ below: when it is null, state() reports invisible,
        // actionNames() is empty and the method returns here.
        if (actionName != pressAction() || !actionNames().contains(actionName)) return;
        // Once, as a short note: a press is no held key.
        StudioKeyboardController* c = keys_->controller();
        if (c && c->onNote)
            c->onNote(static_cast<uint8_t>(pitch_), c->typingVelocity(),
                      engine_client::StudioNoteAuditionGate::oneShot);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<StudioKeyboardKeys> keys_;
    int pitch_;
};

// Searched by class name because the attached Accessible type is private to Qt Quick. Null means
// that no Accessible properties are attached to the item.
QObject* keys_attached(const QObject* item) {
    for (QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached")) return child;
    return nullptr;
}

QAccessibleInterface* keys_factory(const QString& className, QObject* object) {
    // Returning null lets Qt go on to other factories or a base class, so other items keep their
    // usual interfaces.
    if (className != QLatin1String(StudioKeyboardKeys::staticMetaObject.className()))
        return nullptr;
    auto* keys = qobject_cast<StudioKeyboardKeys*>(object);
    return keys ? new StudioKeyboardKeysAccessible(keys) : nullptr;
}

}  // namespace

StudioKeyboardKeysAccessible::StudioKeyboardKeysAccessible(StudioKeyboardKeys* keys)
    : QAccessibleObject(keys) {}

// Key nodes are separate entries in the QAccessible cache and would stay there after the group, so
// each is deleted by its id.
StudioKeyboardKeysAccessible::~StudioKeyboardKeysAccessible() {
    for (const auto& [pitch, id] : keyIds_)
        QAccessible::deleteAccessibleInterface(id);
}

void StudioKeyboardKeysAccessible::install() {
    // The static local runs the installation once, however many keyboards are built.
    static const bool installed = [] {
        QAccessible::installFactory(keys_factory);
        return true;
    }();
    (void)installed;
}

StudioKeyboardKeys* StudioKeyboardKeysAccessible::keys() const {
    return static_cast<StudioKeyboardKeys*>(object());
}

// Keyed by pitch, not index, so a client keeps the same node for pitch 60 when a change of span
// moves it to another index. An id that no longer resolves is replaced by a new node.
QAccessibleInterface* StudioKeyboardKeysAccessible::keyNode(int pitch) const {
    if (const auto it = keyIds_.find(pitch); it != keyIds_.end())
        if (QAccessibleInterface* a = QAccessible::accessibleInterface(it->second)) return a;
    auto* node = new StudioKeyboardKeyAccessible(keys(), pitch);
    keyIds_[pitch] = QAccessible::registerAccessibleInterface(node);
    return node;
}

QWindow* StudioKeyboardKeysAccessible::window() const {
    return keys()->window();
}

// Climbs past items that have no Accessible properties or are marked ignored, to the nearest one
// that has a node. Reaching the content item, or running out of parents, gives the window.
QAccessibleInterface* StudioKeyboardKeysAccessible::parent() const {
    QQuickWindow* w = keys()->window();
    for (QQuickItem* p = keys()->parentItem(); p; p = p->parentItem()) {
        if (w && p == w->contentItem()) return QAccessible::queryAccessibleInterface(w);
        const QObject* a = keys_attached(p);
        if (a && !a->property("ignored").toBool())
            if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(p)) return node;
    }
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

QAccessibleInterface* StudioKeyboardKeysAccessible::child(int index) const {
    const std::vector<StudioKeyboardKey> all = keys_drawn(*keys());
    if (index < 0 || index >= int(all.size())) return nullptr;
    return keyNode(all[std::size_t(index)].pitch);
}

int StudioKeyboardKeysAccessible::childCount() const {
    return int(keys_drawn(*keys()).size());
}

int StudioKeyboardKeysAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Another kind of interface, or a key not drawn now, gives -1.
    const auto* key = dynamic_cast<const StudioKeyboardKeyAccessible*>(child);
    if (!key) return -1;
    const std::vector<StudioKeyboardKey> all = keys_drawn(*keys());
    const auto it = std::find_if(all.begin(), all.end(), [&](const StudioKeyboardKey& k) {
        return k.pitch == key->pitch();
    });
    return it == all.end() ? -1 : int(it - all.begin());
}

QAccessibleInterface* StudioKeyboardKeysAccessible::childAt(int x, int y) const {
    QQuickWindow* w = keys()->window();
    if (!w || keys_item_hidden(*keys())) return nullptr;
    // Screen to window to item, then the same hit test as the mouse uses, so both agree where a
    // black key overlaps a white one.
    const QPointF local = keys()->mapFromScene(w->mapFromGlobal(QPointF(x, y)));
    const std::optional<int> pitch = keys()->currentLayout().pitch(local);
    return pitch ? keyNode(*pitch) : nullptr;
}

QString StudioKeyboardKeysAccessible::text(QAccessible::Text t) const {
    const QObject* a = keys_attached(keys());
    if (!a) return {};
    if (t == QAccessible::Name) return a->property("name").toString();
    if (t == QAccessible::Description) return a->property("description").toString();
    return {};
}

QAccessible::Role StudioKeyboardKeysAccessible::role() const {
    return QAccessible::Grouping;
}

QAccessible::State StudioKeyboardKeysAccessible::state() const {
    QAccessible::State s;
    StudioKeyboardKeys* k = keys();
    // A keyboard of zero width or height counts as invisible, so actionNames offers no focus
    // action for it.
    s.invisible = keys_item_hidden(*k) || rect().isEmpty();
    s.focusable = k->isEnabled();
    s.focused = k->hasActiveFocus();
    s.disabled = !k->isEnabled();
    return s;
}

QRect StudioKeyboardKeysAccessible::rect() const {
    StudioKeyboardKeys* k = keys();
    if (keys_item_hidden(*k)) return {};
    return keys_on_screen(*k, QRectF(0, 0, k->width(), k->height()));
}

void* StudioKeyboardKeysAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(t);
}

QStringList StudioKeyboardKeysAccessible::actionNames() const {
    return state().focusable && !state().invisible ? QStringList{setFocusAction()} : QStringList{};
}

void StudioKeyboardKeysAccessible::doAction(const QString& actionName) {
    // The computer keys play while the keys area has the focus.
    if (actionName == setFocusAction() && actionNames().contains(actionName))
        keys()->forceActiveFocus(Qt::OtherFocusReason);
}

}  // namespace velkor::studio
