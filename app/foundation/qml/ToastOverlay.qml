pragma ComponentBehavior: Bound

import QtQuick
import Velkor.Foundation
import Velkor.Theme

// Shows the current toast at the top while `surface` is the active one. It
// takes no input: clicks reach whatever lies beneath, the toast included.
Item {
    id: root

    required property int surface

    readonly property bool shown: ToastManager.hasToast
                                  && ToastManager.activeSurface === root.surface
    // Kept while the toast slides out, so the capsule does not empty first.
    property string shownText: ""
    property int shownStyle: Toasts.Info

    function remember() {
        if (ToastManager.hasToast) {
            root.shownText = ToastManager.currentMessage
            root.shownStyle = ToastManager.currentStyle
        }
    }

    Component.onCompleted: remember()

    Connections {
        target: ToastManager
        function onCurrentToastChanged() { root.remember() }
    }

    Item {
        id: toast
        objectName: "toast"

        readonly property color tint: root.shownStyle === Toasts.Success ? Theme.toastSuccess
                                    : root.shownStyle === Toasts.Warning ? Theme.toastWarning
                                    : root.shownStyle === Toasts.Error ? Theme.toastError
                                    : Theme.toastInfo

        anchors.horizontalCenter: parent.horizontalCenter
        width: content.implicitWidth + 32
        height: content.implicitHeight + 20
        y: root.shown ? 8 : -height
        opacity: root.shown ? 1 : 0
        visible: opacity > 0

        Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

        Accessible.role: Accessible.StaticText
        Accessible.name: root.shownText

        // A soft shadow of radius 4 made of widening, fading capsules.
        Repeater {
            model: 4
            Rectangle {
                required property int index
                x: -(index + 1)
                y: -(index + 1)
                width: toast.width + 2 * (index + 1)
                height: toast.height + 2 * (index + 1)
                radius: height / 2
                color: Theme.toastShadow
                opacity: 0.33 / (4 * (index + 1))
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: toast.tint
            opacity: 0.9
        }

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8

            Text {
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
                color: Theme.toastText
                font.pixelSize: Theme.calloutPixelSize
                font.weight: Font.Bold
                text: root.shownStyle === Toasts.Success ? "\u2713"
                    : root.shownStyle === Toasts.Warning ? "\u26A0"
                    : root.shownStyle === Toasts.Error ? "\u2715"
                    : "\u2139"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
                color: Theme.toastText
                font.pixelSize: Theme.calloutPixelSize
                font.weight: Theme.calloutWeight
                text: root.shownText
            }
        }
    }
}
