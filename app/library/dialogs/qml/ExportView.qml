pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Library.Dialogs

// The library export dialog: format, M4A quality, destination and a preview
// of the estimated size. Everything it shows is the presenter's; Export only
// hands the request over, and the sheet stays, exporting, until the
// presenting side closes it. Cancel closes it.
Popup {
    id: sheet
    objectName: "exportView"

    required property ExportViewPresenter presenter

    readonly property color primaryText: sheet.palette.windowText
    readonly property color secondaryText: Qt.rgba(sheet.primaryText.r, sheet.primaryText.g,
                                                   sheet.primaryText.b, 0.6)
    readonly property int captionSize: 11
    readonly property int headlineSize: 13

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 520
    height: 520
    padding: 28
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose

    Connections {
        target: sheet.presenter
        function onDismissRequested() { sheet.close() }
    }

    FolderChooserDialog {
        objectName: "exportFolderDialog"
        chooser: sheet.presenter.folderChooser
    }

    FocusScope {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: if (sheet.presenter.cancelEnabled) sheet.presenter.cancel()
        Keys.onReturnPressed: if (sheet.presenter.exportEnabled) sheet.presenter.exportTracks()
        Keys.onEnterPressed: if (sheet.presenter.exportEnabled) sheet.presenter.exportTracks()

        ColumnLayout {
            anchors.fill: parent
            spacing: 20

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                Label {
                    objectName: "exportTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Export Audio"
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "exportTrackCount"
                    Layout.alignment: Qt.AlignHCenter
                    text: sheet.presenter.headerText
                    font.pixelSize: sheet.captionSize
                    color: sheet.secondaryText
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            }

            // The settings take what is left; in the tallest state (M4A while
            // exporting) they scroll rather than push the buttons out.
            Flickable {
                id: settingsArea
                objectName: "exportSettings"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: settings.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: settingsArea.contentHeight > settingsArea.height ? ScrollBar.AsNeeded
                                                                             : ScrollBar.AlwaysOff
                }

                ColumnLayout {
                    id: settings
                    width: settingsArea.width
                    spacing: 16

                    ColumnLayout {
                        spacing: 8
                        Label {
                            text: "Format"
                            font.pixelSize: sheet.headlineSize
                            font.bold: true
                        }
                        // One segmented control: three exclusive buttons in a group.
                        Row {
                            objectName: "formatPicker"
                            Accessible.role: Accessible.Grouping
                            Accessible.name: "Export format"
                            spacing: 0
                            ButtonGroup { id: formatGroup; exclusive: true }
                            Repeater {
                                model: sheet.presenter.formatNames
                                Button {
                                    id: segment
                                    required property string modelData
                                    required property int index
                                    objectName: "format" + segment.modelData
                                    ButtonGroup.group: formatGroup
                                    text: segment.modelData
                                    checkable: true
                                    checked: sheet.presenter.format === segment.index
                                    focusPolicy: Qt.NoFocus
                                    implicitWidth: 72
                                    implicitHeight: 28
                                    topPadding: 4
                                    bottomPadding: 4
                                    font.pixelSize: 12
                                    onClicked: sheet.presenter.setFormatIndex(segment.index)
                                    // Named here, so the tree has them however early
                                    // the sheet was made.
                                    Accessible.name: segment.modelData
                                    // One choice of three, read as the radio buttons of
                                    // its group: a checkable button names itself a check
                                    // box as it is made, so the role is set after it.
                                    Component.onCompleted: Accessible.role = Accessible.RadioButton
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "qualitySection"
                        visible: sheet.presenter.qualityShown
                        spacing: 8
                        Label {
                            text: "Quality"
                            font.pixelSize: sheet.headlineSize
                            font.bold: true
                        }
                        Slider {
                            objectName: "bitrateSlider"
                            Layout.fillWidth: true
                            implicitHeight: 24
                            from: 128
                            to: 256
                            stepSize: 1
                            value: sheet.presenter.bitrateKbps
                            focusPolicy: Qt.NoFocus
                            onMoved: sheet.presenter.setBitrateValue(value)
                            Accessible.name: "Audio quality"
                            Accessible.description: sheet.presenter.qualityDescription
                        }
                        Label {
                            objectName: "bitrateCaption"
                            text: sheet.presenter.qualityText
                            font.pixelSize: sheet.captionSize
                            color: sheet.secondaryText
                        }
                    }

                    ColumnLayout {
                        spacing: 8
                        Label {
                            text: "Destination"
                            font.pixelSize: sheet.headlineSize
                            font.bold: true
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: destinationRow.implicitHeight + 16
                            radius: 8
                            color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                            RowLayout {
                                id: destinationRow
                                anchors.fill: parent
                                anchors.margins: 8
                                spacing: 8
                                Label {
                                    objectName: "destinationPath"
                                    Layout.fillWidth: true
                                    text: sheet.presenter.destinationText
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                    wrapMode: Text.NoWrap
                                    font.pixelSize: sheet.captionSize
                                    color: sheet.presenter.hasDestination ? sheet.primaryText
                                                                          : sheet.secondaryText
                                }
                                Button {
                                    objectName: "chooseButton"
                                    text: "Choose..."
                                    enabled: sheet.presenter.chooseEnabled
                                    focusPolicy: Qt.NoFocus
                                    implicitHeight: 28
                                    topPadding: 4
                                    bottomPadding: 4
                                    font.pixelSize: 12
                                    onClicked: sheet.presenter.chooseFolder()
                                    Accessible.name: "Choose export destination folder"
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        spacing: 8
                        Label {
                            text: "Preview"
                            font.pixelSize: sheet.headlineSize
                            font.bold: true
                        }
                        Rectangle {
                            objectName: "previewBox"
                            Layout.fillWidth: true
                            implicitHeight: previewLines.implicitHeight + 16
                            radius: 8
                            color: Qt.rgba(0.5, 0.5, 0.5, 0.08)
                            ColumnLayout {
                                id: previewLines
                                anchors.fill: parent
                                anchors.margins: 8
                                spacing: 6
                                Label {
                                    objectName: "previewFormat"
                                    text: sheet.presenter.previewFormatText
                                    font.pixelSize: sheet.captionSize
                                    color: sheet.secondaryText
                                }
                                Label {
                                    objectName: "previewQuality"
                                    visible: sheet.presenter.qualityShown
                                    text: sheet.presenter.previewQualityText
                                    font.pixelSize: sheet.captionSize
                                    color: sheet.secondaryText
                                }
                                Label {
                                    objectName: "previewEstimate"
                                    text: sheet.presenter.estimateText
                                    font.pixelSize: sheet.captionSize
                                    color: sheet.secondaryText
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                objectName: "preparingRow"
                visible: sheet.presenter.isExporting
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                BusyIndicator {
                    running: sheet.presenter.isExporting
                    implicitWidth: 20
                    implicitHeight: 20
                    padding: 0
                }
                Label {
                    objectName: "preparingLabel"
                    text: "Preparing export..."
                    font.pixelSize: sheet.captionSize
                    color: sheet.secondaryText
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                Button {
                    objectName: "cancelButton"
                    text: "Cancel"
                    enabled: sheet.presenter.cancelEnabled
                    focusPolicy: Qt.NoFocus
                    implicitHeight: 32
                    onClicked: sheet.presenter.cancel()
                    Accessible.name: "Cancel"
                }
                Button {
                    objectName: "exportButton"
                    text: "Export"
                    highlighted: true
                    enabled: sheet.presenter.exportEnabled
                    focusPolicy: Qt.NoFocus
                    implicitHeight: 32
                    onClicked: sheet.presenter.exportTracks()
                    Accessible.name: "Export"
                }
            }
        }
    }
}
