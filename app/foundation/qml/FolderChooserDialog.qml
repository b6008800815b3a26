import QtQuick
import QtQuick.Dialogs
import Velkor.Foundation

// The desktop's folder dialog behind a folder chooser: one folder, opened
// while the chooser asks and closed when it is answered. Place one beside
// each chooser; it takes no room.
Item {
    id: holder
    property FolderChooser chooser: null
    readonly property alias dialog: dialog
    width: 0
    height: 0

    FolderDialog {
        id: dialog
        parentWindow: holder.Window.window
        title: holder.chooser ? holder.chooser.title : ""
        currentFolder: holder.chooser ? holder.chooser.startFolder : ""
        onAccepted: if (holder.chooser) holder.chooser.accept([dialog.selectedFolder])
        onRejected: if (holder.chooser) holder.chooser.cancel()
    }
    Connections {
        target: holder.chooser
        function onAskingChanged() {
            if (holder.chooser.asking)
                dialog.open()
            else if (dialog.visible)
                dialog.close()
        }
    }
}
