pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// "MLX Models (this computer)": the on-device chat models, each with what
// it can do, whether it suits this machine, and its download. The rows and
// the banner are the presenter's; the download itself is the back end's.
ColumnLayout {
    id: section
    objectName: "MlxModelsSection"
    required property MlxModelsSectionPresenter presenter
    readonly property MlxModelsSectionPresenter p: presenter
    readonly property color blueWash: Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g,
                                              Theme.systemBlue.b, 0.10)
    Layout.fillWidth: true
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            Layout.fillWidth: true
            text: "MLX Models (this computer)"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: StudioTokens.text
        }
        BusyIndicator {
            objectName: "mlxHeaderSpinner"
            visible: section.p.mlxDownloading
            running: visible
            padding: 0
            implicitWidth: 28
            implicitHeight: 28
            scale: 0.7
        }
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Download chat models for local AI assistance"
        font.pixelSize: 11
        color: StudioTokens.dim
    }

    Rectangle {
        objectName: "mlxBannerBox"
        visible: section.p.hasMlxProgress
        Layout.fillWidth: true
        implicitHeight: banner.implicitHeight + 16
        radius: 6
        color: section.blueWash
        DownloadStatusBanner {
            id: banner
            objectName: "mlxBanner"
            x: 8
            y: 8
            width: parent.width - 16
            text: section.p.mlxProgress
            running: section.p.mlxDownloading
            tone: section.p.mlxProgressTone
        }
    }

    ColumnLayout {
        objectName: "mlxRows"
        Layout.fillWidth: true
        spacing: 12
        Repeater {
            model: section.p.mlxModels
            delegate: Rectangle {
                id: row
                required property string modelId
                required property string name
                required property string modelDescription
                required property string sizeText
                required property string capability
                required property bool operatesStudio
                required property bool recommended
                required property string status
                required property string progressLine
                required property bool progressIsText
                objectName: "mlxRow:" + modelId
                Layout.fillWidth: true
                implicitHeight: rowLine.implicitHeight + 20
                radius: 8
                color: StudioTokens.bg

                RowLayout {
                    id: rowLine
                    x: 10
                    y: 10
                    width: row.width - 20
                    spacing: 8
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        RowLayout {
                            spacing: 6
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: row.name
                                font.pixelSize: Theme.bodyPixelSize
                                font.weight: Font.Medium
                                color: StudioTokens.text
                            }
                            Rectangle {
                                objectName: "recommendedBadge"
                                visible: row.recommended
                                implicitWidth: badgeText.implicitWidth + 8
                                implicitHeight: badgeText.implicitHeight + 4
                                radius: 3
                                color: Qt.rgba(Theme.systemGreen.r, Theme.systemGreen.g,
                                               Theme.systemGreen.b, 0.20)
                                Accessible.role: Accessible.StaticText
                                Accessible.name: badgeText.text
                                Text {
                                    id: badgeText
                                    anchors.centerIn: parent
                                    text: "Recommended"
                                    font.pixelSize: 10
                                    color: Theme.systemGreen
                                }
                            }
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
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: row.sizeText
                            font.pixelSize: 10
                            color: StudioTokens.dim
                        }
                        Text {
                            objectName: "capability"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: row.capability
                            font.pixelSize: 10
                            color: row.operatesStudio ? StudioTokens.dim : Theme.systemOrange
                        }
                    }
                    RowLayout {
                        objectName: "downloadedMark"
                        visible: row.status === "downloaded"
                        spacing: 4
                        StudioIcon {
                            symbol: "checkmark.circle.fill"
                            color: Theme.systemGreen
                            size: 13
                            implicitWidth: 13
                            implicitHeight: 13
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
                        objectName: "downloadingMark"
                        visible: row.status === "downloading"
                        spacing: 2
                        Layout.maximumWidth: 220
                        BusyIndicator {
                            Layout.alignment: Qt.AlignHCenter
                            running: parent.visible
                            padding: 0
                            implicitWidth: 18
                            implicitHeight: 18
                        }
                        Text {
                            objectName: "progressLine"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Layout.maximumWidth: 220
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: row.progressLine
                            font.pixelSize: row.progressIsText ? 10 : 11
                            color: row.progressIsText ? Theme.systemBlue : StudioTokens.text
                        }
                    }
                    Button {
                        objectName: "downloadButton"
                        visible: row.status === "download"
                        text: "Download"
                        Accessible.name: "Download " + row.name
                        highlighted: true
                        font.pixelSize: 11
                        onClicked: section.p.downloadMLXModel(row.modelId)
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "mlxInfoBox"
        Layout.fillWidth: true
        implicitHeight: info.implicitHeight + 16
        radius: 6
        color: section.blueWash
        ColumnLayout {
            id: info
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                StudioIcon {
                    symbol: "info.circle"
                    color: Theme.systemBlue
                    size: 14
                    implicitWidth: 14
                    implicitHeight: 14
                    Layout.alignment: Qt.AlignTop
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "Models download from Hugging Face (~3-11GB each, 5-10 min)"
                        font.pixelSize: 11
                        color: StudioTokens.dim
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "Download now or models will auto-download on first chat (may cause delay)"
                        font.pixelSize: 10
                        color: Theme.systemOrange
                    }
                }
            }
            RowLayout {
                objectName: "mlxKeepOpen"
                visible: section.p.mlxDownloading
                Layout.fillWidth: true
                spacing: 8
                StudioIcon {
                    symbol: "hourglass"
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
                    text: "Large downloads may take several minutes. Keep this window open."
                    font.pixelSize: 10
                    color: Theme.systemOrange
                }
            }
        }
    }
}
