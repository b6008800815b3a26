pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.SetupWizard

// Step 5: what the earlier steps achieved, row by row, and what to do next.
ColumnLayout {
    id: step
    objectName: "completionStep"
    spacing: 24

    required property SetupWizardPresenter presenter

    function roleColor(role: string): color {
        if (role === "success") return StudioTokens.good
        if (role === "warning") return StudioTokens.warn
        return Theme.systemBlue
    }

    StudioIcon {
        Layout.alignment: Qt.AlignHCenter
        symbol: "checkmark.circle.fill"
        color: StudioTokens.good
        size: 64
        implicitWidth: 64
        implicitHeight: 64
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Setup Complete!")
        font.pixelSize: 22
        font.bold: true
        color: StudioTokens.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: qsTr("You're all set up and ready to create music!")
        color: StudioTokens.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "summaryBox"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: Math.min(step.width, 480)
        implicitHeight: rows.implicitHeight + 32
        radius: 12
        color: StudioTokens.bg
        ColumnLayout {
            id: rows
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            Repeater {
                model: step.presenter.completionRows
                delegate: RowLayout {
                    id: row
                    required property completionRow modelData
                    required property int index
                    objectName: "completionRow" + index
                    Layout.fillWidth: true
                    spacing: 12
                    StudioIcon {
                        symbol: row.modelData.icon
                        color: step.roleColor(row.modelData.role)
                        size: 18
                        implicitWidth: 24
                        implicitHeight: 18
                    }
                    ColumnLayout {
                        spacing: 2
                        Text {
                            text: row.modelData.title
                            font.pixelSize: Theme.bodyPixelSize
                            font.bold: true
                            color: StudioTokens.text
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Text {
                            text: row.modelData.detail
                            font.pixelSize: Theme.captionPixelSize
                            color: StudioTokens.dim
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: StudioTokens.stroke
    }
    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Next Steps:")
            font.pixelSize: Theme.bodyPixelSize
            font.bold: true
            color: StudioTokens.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("1. Click 'Start Creating' to begin") + "\n"
                + qsTr("2. Try the Chat tab to talk with Vantorel") + "\n"
                + qsTr("3. Use the Studio tab to generate music") + "\n"
                + qsTr("4. Check Settings if you need to change anything")
            font.pixelSize: Theme.captionPixelSize
            color: StudioTokens.dim
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
