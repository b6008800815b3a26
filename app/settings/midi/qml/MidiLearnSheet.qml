import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// What MIDI learn has captured, or that it is listening; "Done" runs `done`.
Popup {
    id: sheet
    // The captured control's description, empty while nothing is captured.
    required property string captured
    signal done()

    modal: true
    width: 340
    padding: 24
    anchors.centerIn: Overlay.overlay
    background: Rectangle { color: sheet.palette.window; radius: Theme.radiusLarge }

    ColumnLayout {
        width: sheet.availableWidth
        spacing: 16
        Label {
            text: qsTr("MIDI Learn")
            font.pixelSize: Theme.title2PixelSize + 2
            font.weight: Font.DemiBold
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: qsTr("Move a control on your controller to capture it, then choose an action.")
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Rectangle {
            visible: sheet.captured.length > 0
            radius: Theme.radiusMedium
            color: sheet.palette.base
            Layout.fillWidth: true
            implicitHeight: capturedColumn.implicitHeight + 16
            ColumnLayout {
                id: capturedColumn
                anchors.centerIn: parent
                spacing: 4
                Label {
                    text: qsTr("Captured:")
                    color: Theme.secondaryText
                    font.pixelSize: Theme.captionPixelSize + 1
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    objectName: "capturedText"
                    text: sheet.captured
                    color: Theme.systemGreen
                    font.pixelSize: Theme.title2PixelSize
                    font.weight: Font.Medium
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
        RowLayout {
            visible: sheet.captured.length === 0
            spacing: 6
            Layout.alignment: Qt.AlignHCenter
            Rectangle { width: 8; height: 8; radius: 4; color: Theme.systemRed }
            Label { objectName: "listening"; text: qsTr("Listening…"); color: Theme.systemOrange }
        }
        Button {
            objectName: "doneButton"
            text: qsTr("Done")
            highlighted: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: sheet.done()
        }
    }
}
