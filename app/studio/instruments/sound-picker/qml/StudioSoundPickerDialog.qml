import QtQuick
import QtQuick.Dialogs
import Velkor.Studio.Instruments.SoundPicker

// The open panel behind a sound picker: audio files only, one or many as the
// picker asks, confirmed with "Load" (the picker's widget panel where the
// application has widgets, this Quick one otherwise); or one folder (no files
// shown), confirmed with the picker's label. Place one beside each picker; it
// takes no room.
Item {
    id: holder
    property StudioSoundPicker picker: null
    readonly property alias dialog: dialog
    readonly property alias folderDialog: folderDialog
    width: 0
    height: 0

    FileDialog {
        id: dialog
        // Over the window the holder is shown in, whenever it got there.
        parentWindow: holder.Window.window
        fileMode: holder.picker && holder.picker.multiple ? FileDialog.OpenFiles
                                                          : FileDialog.OpenFile
        title: holder.picker ? holder.picker.prompt : ""
        acceptLabel: holder.picker ? holder.picker.acceptLabel : ""
        nameFilters: holder.picker ? holder.picker.nameFilters : []
        onAccepted: if (holder.picker) holder.picker.accept(dialog.selectedFiles.length > 0
                                                            ? dialog.selectedFiles
                                                            : [dialog.selectedFile])
        onRejected: if (holder.picker) holder.picker.cancel()
    }
    FolderDialog {
        id: folderDialog
        parentWindow: holder.Window.window
        title: holder.picker ? holder.picker.prompt : ""
        acceptLabel: holder.picker ? holder.picker.confirmLabel : ""
        onAccepted: if (holder.picker) holder.picker.accept([folderDialog.selectedFolder])
        onRejected: if (holder.picker) holder.picker.cancel()
    }
    Connections {
        target: holder.picker
        function onAskingChanged() {
            if (holder.picker.asking) {
                if (holder.picker.folder)
                    folderDialog.open()
                else if (!holder.picker.openFilePanel(holder.Window.window))
                    dialog.open()
            } else {
                if (dialog.visible)
                    dialog.close()
                if (folderDialog.visible)
                    folderDialog.close()
            }
        }
    }
}
