import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The review of the library's and the published catalogue's metadata (not
// built yet). Made with no arguments; it closes itself.
Popup {
    id: sheet
    objectName: "syncReviewSheet"
    modal: true
    anchors.centerIn: Overlay.overlay
    padding: 20
    ColumnLayout {
        spacing: 12
        Label {
            objectName: "syncReviewNotBuilt"
            text: qsTr("Catalogue review is not built yet.")
            opacity: 0.7
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Close")
            onClicked: sheet.close()
        }
    }
}
