import QtQuick
import QtQuick.Dialogs
import Velkor.Foundation

// The desktop's file dialog behind a file chooser: one existing file,
// several when the chooser asks for several, or where to save one (first
// selecting the proposed name), opened while the chooser asks and closed
// when it is answered. Place one beside each chooser; it takes no
// room.
Item {
    id: holder
    property FileChooser chooser: null
    readonly property alias dialog: dialog
    width: 0
    height: 0

    FileDialog {
        id: dialog
        parentWindow: holder.Window.window
        fileMode: !holder.chooser ? FileDialog.OpenFile
                  : holder.chooser.saving ? FileDialog.SaveFile
                  : holder.chooser.multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
        title: holder.chooser ? holder.chooser.title : ""
        nameFilters: holder.chooser ? holder.chooser.nameFilters : []
        acceptLabel: holder.chooser ? holder.chooser.acceptLabel : ""
        onAccepted: {
            if (!holder.chooser) return
            if (holder.chooser.multiple)
                holder.chooser.acceptFiles(dialog.selectedFiles)
            else
                holder.chooser.accept(dialog.selectedFile)
        }
        onRejected: if (holder.chooser) holder.chooser.cancel()
    }
    Connections {
        target: holder.chooser
        function onAskingChanged() {
            if (holder.chooser.asking) {
                if (holder.chooser.saving)
                    dialog.selectedFile = holder.chooser.proposedFileIn(dialog.currentFolder)
                dialog.open()
            } else if (dialog.visible)
                dialog.close()
        }
    }
}
