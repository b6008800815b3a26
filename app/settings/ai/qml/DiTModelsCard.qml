pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// "DiT Models": which diffusion models stand in the installation, the
// download banner while a download runs or just ended, and a Download button
// per missing model (all off while any diffusion download runs).
Card {
    id: card
    objectName: "DiTModelsCard"
    required property DiTModelsCardPresenter presenter
    readonly property DiTModelsCardPresenter p: presenter
    spacing: 12

    function wash(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    RowLayout {
        Layout.fillWidth: true
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            text: "DiT Models"
            font.pixelSize: 13
            font.weight: Font.Medium
            color: StudioTokens.text
        }
        Item { Layout.fillWidth: true }
        ToolButton {
            objectName: "refreshDiTModels"
            Accessible.name: "Refresh download status"
            flat: true
            implicitWidth: 24
            implicitHeight: 24
            ToolTip.visible: hovered
            ToolTip.text: "Refresh download status"
            contentItem: StudioIcon {
                symbol: "arrow.clockwise"
                color: StudioTokens.text
                size: 12
                implicitWidth: 12
                implicitHeight: 12
            }
            onClicked: card.p.checkDiTModelStatuses()
        }
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Diffusion Transformer models for music generation. Turbo is included with the initial install."
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    Rectangle {
        objectName: "ditBanner"
        visible: card.p.hasDitProgress
        Layout.fillWidth: true
        implicitHeight: banner.implicitHeight + 16
        radius: 6
        color: card.wash(Theme.systemBlue, 0.1)
        DownloadStatusBanner {
            id: banner
            objectName: "ditProgress"
            x: 8
            y: 8
            width: parent.width - 16
            text: card.p.ditProgress
            running: card.p.ditDownloading
            tone: "plain"
            defaultColor: Theme.systemBlue
        }
    }
    Rectangle {
        objectName: "ditNotInstalled"
        visible: card.p.ditInstallationMissing
        Layout.fillWidth: true
        implicitHeight: warning.implicitHeight + 16
        radius: 6
        color: card.wash(Theme.systemOrange, 0.1)
        RowLayout {
            id: warning
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 8
            StudioIcon {
                symbol: "exclamationmark.triangle"
                color: Theme.systemOrange
                size: 12
                implicitWidth: 12
                implicitHeight: 12
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "ACE-Step not installed. Install ACE-Step first to manage DiT models."
                font.pixelSize: 11
                color: Theme.systemOrange
            }
        }
    }
    ColumnLayout {
        objectName: "ditRows"
        visible: !card.p.ditInstallationMissing
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: card.p.ditInstallationMissing ? [] : card.p.ditRows
            delegate: Rectangle {
                id: row
                required property var modelData
                readonly property string state_: modelData.state
                objectName: "ditRow_" + modelData.id
                Layout.fillWidth: true
                implicitHeight: rowLine.implicitHeight + 20
                radius: 8
                color: card.wash(state_ === "downloaded" ? Theme.systemGreen : Theme.systemGray, 0.03)
                RowLayout {
                    id: rowLine
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 12
                    Rectangle {
                        objectName: row.objectName + "Dot"
                        implicitWidth: 10
                        implicitHeight: 10
                        radius: 5
                        color: row.state_ === "downloaded" ? Theme.systemGreen
                             : row.state_ === "downloading" ? Theme.systemYellow
                             : card.wash(Theme.systemGray, 0.4)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        RowLayout {
                            spacing: 6
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: row.modelData.displayName
                                font.pixelSize: Theme.bodyPixelSize
                                font.weight: Font.Medium
                                color: StudioTokens.text
                            }
                            Rectangle {
                                objectName: row.objectName + "Default"
                                visible: row.modelData.isDefault
                                implicitWidth: badge.implicitWidth + 8
                                implicitHeight: badge.implicitHeight + 2
                                radius: 3
                                color: card.wash(Theme.systemBlue, 0.15)
                                Text {
                                    id: badge
                                    x: 4
                                    y: 1
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    text: "Default"
                                    font.pixelSize: 10
                                    color: Theme.systemBlue
                                }
                            }
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: row.modelData.description
                            font.pixelSize: 11
                            color: StudioTokens.dim
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: row.modelData.sizeEstimate
                            font.pixelSize: 10
                            color: StudioTokens.dim
                        }
                    }
                    RowLayout {
                        objectName: row.objectName + "Downloaded"
                        visible: row.state_ === "downloaded"
                        spacing: 4
                        StudioIcon {
                            symbol: "checkmark.circle.fill"
                            color: Theme.systemGreen
                            size: 12
                            implicitWidth: 12
                            implicitHeight: 12
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: "Downloaded"
                            font.pixelSize: 11
                            color: Theme.systemGreen
                        }
                    }
                    ColumnLayout {
                        objectName: row.objectName + "Downloading"
                        visible: row.state_ === "downloading"
                        spacing: 4
                        BusyIndicator {
                            objectName: row.objectName + "Spinner"
                            Layout.alignment: Qt.AlignHCenter
                            running: parent.visible
                            padding: 0
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: "Downloading..."
                            font.pixelSize: 10
                            color: Theme.systemBlue
                        }
                    }
                    Button {
                        objectName: row.objectName + "Download"
                        visible: row.state_ === "available"
                        text: "Download"
                        Accessible.name: "Download " + row.modelData.displayName
                        highlighted: true
                        font.pixelSize: 11
                        enabled: !card.p.ditDownloading
                        onClicked: card.p.downloadDiTModel(row.modelData.id)
                    }
                }
            }
        }
    }
}
