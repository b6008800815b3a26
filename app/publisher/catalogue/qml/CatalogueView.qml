import QtQuick
import QtQuick.Controls

// The published-catalogue browser (not built yet): the Publisher tab's
// Catalogue section says so.
Item {
    id: view
    objectName: "catalogueView"
    // The application's publisher store, library store and back-end bridge.
    required property QtObject publisherStore
    required property QtObject libraryStore
    required property QtObject backend

    Label {
        objectName: "catalogueNotBuilt"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 20
        width: Math.min(implicitWidth, view.width)
        text: qsTr("The published-catalogue browser is not built yet.")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        opacity: 0.6
    }
}
