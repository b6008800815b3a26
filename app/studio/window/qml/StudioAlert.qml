import QtQuick
import QtQuick.Controls
import Velkor.Theme

// An alert over the studio with one "OK"; however it closes, `dismissed`
// tells the owner to empty what it showed.
Dialog {
    id: alert
    property string message: ""
    signal dismissed()

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 40 : 420)
    closePolicy: Popup.CloseOnEscape
    focus: true

    background: Rectangle {
        radius: 12
        color: StudioTokens.panel
        border.width: 1
        border.color: StudioTokens.stroke
    }
    header: Text {
        objectName: "alertTitle"
        topPadding: 18
        leftPadding: 20
        rightPadding: 20
        text: alert.title
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: StudioTokens.text
        wrapMode: Text.Wrap
    }
    contentItem: Text {
        objectName: "alertMessage"
        text: alert.message
        font.pixelSize: 12
        color: StudioTokens.dim
        wrapMode: Text.Wrap
    }
    // The one button answers as a cancel would.
    footer: Item {
        implicitHeight: okButton.implicitHeight + 28
        Button {
            id: okButton
            objectName: "alertOK"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "OK"
            onClicked: alert.reject()
        }
    }
    onClosed: alert.dismissed()
}
