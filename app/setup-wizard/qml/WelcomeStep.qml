import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.SetupWizard

// Step 0: what the wizard will do. The texts are the presenter's.
ColumnLayout {
    id: step
    objectName: "welcomeStep"
    spacing: 20

    required property SetupWizardPresenter presenter

    StudioIcon {
        Layout.alignment: Qt.AlignHCenter
        symbol: "music.note.house.fill"
        color: Theme.systemBlue
        size: 64
        implicitWidth: 64
        implicitHeight: 64
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Welcome to Velkor's Music Studio!")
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
        text: qsTr("Let's get you set up in just a few steps. This wizard will help you:")
        color: StudioTokens.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "featureBox"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: features.implicitWidth + 32
        implicitHeight: features.implicitHeight + 32
        radius: 12
        color: StudioTokens.bg
        ColumnLayout {
            id: features
            anchors.centerIn: parent
            spacing: 12
            Repeater {
                model: step.presenter.featureRows
                delegate: RowLayout {
                    id: row
                    required property featureRow modelData
                    spacing: 12
                    StudioIcon {
                        symbol: row.modelData.icon
                        color: Theme.systemBlue
                        size: 18
                        implicitWidth: 24
                        implicitHeight: 18
                    }
                    Text {
                        text: row.modelData.text
                        color: StudioTokens.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Estimated time: 5-10 minutes")
        font.pixelSize: Theme.captionPixelSize
        color: StudioTokens.dim
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
