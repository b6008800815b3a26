import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.StemSessions.Views

// Shown while a split runs: a small running indicator with "Splitting…" over
// the run's status (or, without one, what a split does), wrapping onto as
// many lines as it needs.
Control {
    id: block
    objectName: "separationProgress"

    readonly property string statusText: StemSeparationRun.status.length > 0
                                         ? StemSeparationRun.status : StemSeparationRun.defaultStatus

    implicitHeight: column.implicitHeight + 10
    implicitWidth: column.implicitWidth + 24
    padding: 0

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 6

        RowLayout {
            spacing: 8
            BusyIndicator {
                objectName: "separationBusy"
                running: block.visible
                // The style draws its dots in the palette's dark colour, unseen on a dark panel.
                palette.dark: block.palette.windowText
                implicitWidth: 16
                implicitHeight: 16
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                Accessible.name: qsTr("Splitting")
            }
            Label {
                text: qsTr("Splitting…")
                font.pixelSize: Theme.captionPixelSize
                font.weight: Font.Medium
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Label {
            objectName: "separationStatus"
            Layout.fillWidth: true
            text: block.statusText
            font.pixelSize: Theme.caption2PixelSize
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
