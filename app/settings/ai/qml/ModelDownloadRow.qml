import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// One listed generation language model: its state symbol, name, description
// and size, and at the end a check when installed, a spinner while it is the
// download in progress, else a "Download" button (never disabled).
Rectangle {
    id: row
    required property string modelId
    required property string name
    required property string modelDescription
    required property string sizeText
    required property bool installed
    required property bool isDownloading
    signal download()

    readonly property color tint: installed ? Theme.systemGreen : Theme.systemGray
    Layout.fillWidth: true
    implicitHeight: line.implicitHeight + 24
    radius: 8
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.05)

    RowLayout {
        id: line
        x: 12
        y: 12
        width: row.width - 24
        spacing: 12

        StudioIcon {
            symbol: row.installed ? "checkmark.circle.fill" : "arrow.down.circle"
            color: row.installed ? Theme.systemGreen : Theme.systemBlue
            size: 17
            implicitWidth: 17
            implicitHeight: 17
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: row.name
                font.pixelSize: Theme.bodyPixelSize
                font.weight: Font.Medium
                color: StudioTokens.text
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: row.modelDescription
                font.pixelSize: 11
                color: StudioTokens.dim
            }
            RowLayout {
                spacing: 8
                StudioIcon {
                    symbol: "internaldrive"
                    color: StudioTokens.dim
                    size: 10
                    implicitWidth: 10
                    implicitHeight: 10
                }
                Text {
                    objectName: "sizeText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: row.sizeText
                    font.pixelSize: 10
                    color: StudioTokens.dim
                }
                Text {
                    visible: row.installed
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "✓ Installed"
                    font.pixelSize: 10
                    color: Theme.systemGreen
                }
            }
        }
        StudioIcon {
            objectName: "installedMark"
            visible: row.installed
            symbol: "checkmark"
            color: Theme.systemGreen
            size: 14
            implicitWidth: 14
            implicitHeight: 14
        }
        RowLayout {
            objectName: "downloadingMark"
            visible: !row.installed && row.isDownloading
            spacing: 6
            BusyIndicator {
                running: parent.visible
                padding: 0
                implicitWidth: 18
                implicitHeight: 18
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "Downloading..."
                font.pixelSize: 11
                color: StudioTokens.text
            }
        }
        Button {
            objectName: "downloadButton"
            visible: !row.installed && !row.isDownloading
            text: "Download"
            Accessible.name: "Download " + row.name
            highlighted: true
            font.pixelSize: 11
            onClicked: row.download()
        }
    }
}
