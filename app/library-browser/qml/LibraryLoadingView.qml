import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The library still being read at start-up: a turning indicator in place of
// the empty library's view, which would say there is nothing.
Control {
    id: loadingView
    objectName: "libraryLoadingView"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        BusyIndicator {
            objectName: "libraryLoadingIndicator"
            Layout.alignment: Qt.AlignHCenter
            running: loadingView.visible
            Accessible.name: qsTr("Loading library")
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Loading library…")
            color: loadingView.palette.placeholderText
        }
    }
}
