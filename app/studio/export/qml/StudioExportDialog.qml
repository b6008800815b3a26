import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// The export sheet's content: header, the sections, footer. Everything it
// shows comes from its presenter.
Rectangle {
    id: root
    required property var presenter
    property bool scrolls: true
    signal closeRequested()

    width: 460
    implicitHeight: Math.min(640, header.height + content.implicitHeight + 36 + footer.height + 2)
    color: ExportTokens.panel
    Accessible.role: Accessible.Dialog
    Accessible.name: "Export"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: header
            Layout.fillWidth: true
            height: 58
            Column {
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text { text: "Export"; font.pixelSize: 15; font.bold: true; color: ExportTokens.text }
                Text {
                    objectName: "projectName"
                    text: root.presenter.projectName
                    font.pixelSize: 11
                    color: ExportTokens.dim
                }
            }
            Text {
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                text: "\u2715"
                font.pixelSize: 11
                font.bold: true
                color: ExportTokens.dim
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.Button
                Accessible.name: "Close"
                MouseArea { anchors.fill: parent; onClicked: root.closeRequested() }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: ExportTokens.strokeSoft }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: root.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff

            // After the stack has laid the card out.
            Timer {
                id: revealLater
                interval: 0
                onTriggered: scroller.revealResult()
            }

            // Moves the view down just far enough that the whole result card,
            // with the stack's bottom inset, is in sight.
            function revealResult() {
                const flick = scroller.contentItem as Flickable
                if (!flick || !resultCard.visible) return
                const bottom = content.y + resultCard.y + resultCard.height + content.bottomPadding
                const target = Math.max(0, Math.min(bottom - flick.height,
                                                    flick.contentHeight - flick.height))
                if (target > flick.contentY) flick.contentY = target
            }

            Column {
                id: content
                x: 18
                y: 18
                width: scroller.availableWidth - 36
                spacing: 18
                bottomPadding: 18

                ExportField {
                    label: "What to export"
                    StudioSegmented {
                        objectName: "scopeControl"
                        width: parent.width
                        options: root.presenter.scopeOptions
                        selection: root.presenter.scope
                        onActivated: name => root.presenter.scope = name
                    }
                    Text {
                        objectName: "regionLine"
                        visible: root.presenter.scope === "region"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: root.presenter.regionLine
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: 11
                        color: root.presenter.regionLineWarns ? ExportTokens.warn : ExportTokens.dim
                    }
                }

                ExportField {
                    label: "Format"
                    StudioSegmented {
                        objectName: "formatControl"
                        width: parent.width
                        options: root.presenter.formatOptions
                        selection: root.presenter.format
                        choosable: root.presenter.scope !== "stems"
                        onActivated: name => root.presenter.format = name
                    }
                    Text {
                        visible: root.presenter.scope === "stems"
                        text: "Stems export as 24-bit WAV."
                        font.pixelSize: 11
                        color: ExportTokens.dim
                    }
                }

                ExportField {
                    objectName: "loudnessField"
                    label: "Loudness"
                    visible: root.presenter.scope !== "stems"
                    StudioSegmented {
                        width: parent.width
                        options: root.presenter.loudnessOptions
                        selection: root.presenter.loudness
                        onActivated: name => root.presenter.loudness = name
                    }
                    Text {
                        objectName: "loudnessHelp"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: root.presenter.loudnessHelp
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: 11
                        color: ExportTokens.dim
                    }
                }

                Item {
                    objectName: "manifestRow"
                    width: parent.width
                    height: Math.max(manifestText.implicitHeight, 22)
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: "Include provenance manifest"
                    Accessible.description: root.presenter.includeManifest ? "on" : "off"
                    Column {
                        id: manifestText
                        width: parent.width - 38 - 20
                        spacing: 2
                        Text {
                            text: "Include provenance manifest"
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: ExportTokens.text
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: "Machine-readable AI disclosure (EU AI Act Art. 50), written next to the audio."
                            font.pixelSize: 11
                            color: ExportTokens.dim
                        }
                    }
                    StudioSwitch {
                        objectName: "manifestSwitch"
                        anchors.right: parent.right
                        on: root.presenter.includeManifest
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.presenter.includeManifest = !root.presenter.includeManifest
                    }
                }

                ProvenanceCard {
                    width: parent.width
                    presenter: root.presenter
                }

                ExportField {
                    label: "Destination"
                    Rectangle {
                        width: parent.width
                        height: destRow.implicitHeight + 16
                        radius: 6
                        color: ExportTokens.panelHi
                        RowLayout {
                            id: destRow
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 8
                            Text {
                                objectName: "destinationPath"
                                Layout.fillWidth: true
                                text: root.presenter.resolvedOutput
                                // Drawn shortened in the middle; read out whole.
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                font.family: root.presenter.monoFamily
                                font.pixelSize: 11
                                color: ExportTokens.text
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                            }
                            Text {
                                text: "Choose..."
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: ExportTokens.purple
                                Accessible.role: Accessible.Button
                                Accessible.name: text
                                Accessible.onPressAction: root.chooseFolder()
                                MouseArea { anchors.fill: parent; onClicked: root.chooseFolder() }
                            }
                        }
                    }
                }

                ResultCard {
                    id: resultCard
                    objectName: "resultCard"
                    width: parent.width
                    visible: root.presenter.hasOutcome
                    presenter: root.presenter
                    // The card comes in at the end of the stack: scrolled
                    // into view whole, not left below the sheet's edge.
                    onVisibleChanged: if (visible) revealLater.restart()
                    onHeightChanged: if (visible) revealLater.restart()
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: ExportTokens.strokeSoft }

        RowLayout {
            id: footer
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10

            Button {
                id: manifestOnlyButton
                objectName: "manifestOnlyButton"
                flat: true
                text: "Manifest only"
                enabled: !root.presenter.busy
                font.pixelSize: 12
                font.weight: Font.DemiBold
                ToolTip.visible: hovered
                ToolTip.text: "Write just the AI-disclosure provenance manifest (no audio)."
                contentItem: Text {
                    text: manifestOnlyButton.text
                    font: manifestOnlyButton.font
                    color: ExportTokens.text
                    opacity: manifestOnlyButton.enabled ? 1 : 0.5
                }
                onClicked: root.presenter.startManifestOnly()
            }
            Item { Layout.fillWidth: true }
            Button {
                id: publishButton
                objectName: "publishButton"
                flat: true
                text: "\u2191 " + root.presenter.publishLabel
                enabled: !root.presenter.busy
                font.pixelSize: 12
                font.weight: Font.DemiBold
                leftPadding: 12
                rightPadding: 12
                topPadding: 7
                bottomPadding: 7
                ToolTip.visible: hovered
                ToolTip.text: root.presenter.publishHelp
                background: Rectangle {
                    radius: 7
                    color: "transparent"
                    border.width: 1
                    border.color: ExportTokens.stroke
                }
                contentItem: Text {
                    text: publishButton.text
                    font: publishButton.font
                    color: ExportTokens.text
                    opacity: publishButton.enabled ? 1 : 0.5
                }
                onClicked: root.presenter.startPublish()
            }
            Button {
                id: exportButton
                objectName: "exportButton"
                enabled: root.presenter.exportEnabled
                leftPadding: 16
                rightPadding: 16
                topPadding: 7
                bottomPadding: 7
                Accessible.name: "Export"
                background: Rectangle {
                    radius: 8
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: ExportTokens.purple }
                        GradientStop { position: 1; color: ExportTokens.cyan }
                    }
                    opacity: exportButton.enabled ? 1 : 0.5
                }
                contentItem: Row {
                    spacing: 6
                    BusyIndicator {
                        visible: root.presenter.busy
                        running: root.presenter.busy
                        width: 14
                        height: 14
                    }
                    Text {
                        objectName: "exportLabel"
                        text: root.presenter.busy ? "Exporting..." : "Export"
                        font.pixelSize: 12
                        font.bold: true
                        color: "white"
                    }
                }
                onClicked: root.presenter.startExport()
            }
        }
    }

    // The folder chooser: starts in the current folder, confirms with "Choose".
    function chooseFolder() {
        folderDialog.currentFolder = "file://" + root.presenter.folder
        folderDialog.open()
    }
    FolderDialog {
        id: folderDialog
        acceptLabel: "Choose"
        onAccepted: root.presenter.setFolderUrl(selectedFolder)
    }
}
