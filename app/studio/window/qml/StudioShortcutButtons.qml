import QtQuick
import Velkor.Studio.Window

// The studio's editing and audition keys, bound window-wide. A binding is
// enabled only while the presenter says so, so no two enabled bindings of
// one sequence ever meet. The layer takes no room and is not hidden: a
// shortcut of an invisible item never fires.
Item {
    id: layer
    objectName: "shortcutButtons"
    property StudioShortcutsPresenter presenter: null
    width: 0
    height: 0

    component StudioShortcutKey: Shortcut {
        id: binding
        property StudioShortcutsPresenter presenter: null
        property string key
        sequence: binding.key
        context: Qt.WindowShortcut
        // The revision carries the presenter's change signal, so the rule is read again.
        enabled: binding.presenter !== null && binding.presenter.revision >= 0
                 && binding.presenter.bound(binding.key)
        onActivated: binding.presenter.trigger(binding.key)
    }

    StudioShortcutKey { presenter: layer.presenter; key: "Ctrl+E" }
    StudioShortcutKey { presenter: layer.presenter; key: "Ctrl+D" }
    StudioShortcutKey { presenter: layer.presenter; key: "Ctrl+K" }
    StudioShortcutKey { presenter: layer.presenter; key: "Ctrl+R" }
    StudioShortcutKey { presenter: layer.presenter; key: "Esc" }
    StudioShortcutKey { presenter: layer.presenter; key: "R" }
    StudioShortcutKey { presenter: layer.presenter; key: "E" }
    StudioShortcutKey { presenter: layer.presenter; key: "Shift+R" }
    StudioShortcutKey { presenter: layer.presenter; key: "1" }
    StudioShortcutKey { presenter: layer.presenter; key: "2" }
    StudioShortcutKey { presenter: layer.presenter; key: "3" }
    StudioShortcutKey { presenter: layer.presenter; key: "4" }
    StudioShortcutKey { presenter: layer.presenter; key: "5" }
    StudioShortcutKey { presenter: layer.presenter; key: "6" }
    StudioShortcutKey { presenter: layer.presenter; key: "7" }
    StudioShortcutKey { presenter: layer.presenter; key: "8" }
    StudioShortcutKey { presenter: layer.presenter; key: "9" }
    StudioShortcutKey { presenter: layer.presenter; key: "A" }
    StudioShortcutKey { presenter: layer.presenter; key: "Return" }
}
