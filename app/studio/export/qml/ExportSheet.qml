import QtQuick
import QtQuick.Controls

// The export sheet as a modal, dimmed popup centred in the window; only its
// close button (or the owner clearing `visible`) dismisses it.
Popup {
    id: sheet
    required property var presenter
    property bool scrolls: true
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    padding: 0
    width: 460
    height: Math.min(640, contentItem.implicitHeight)
    contentItem: StudioExportDialog {
        presenter: sheet.presenter
        scrolls: sheet.scrolls
        onCloseRequested: sheet.close()
    }
}
