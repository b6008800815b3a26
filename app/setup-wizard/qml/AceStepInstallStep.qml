pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.SetupWizard

// The wizard's generation engine step: the three stages, then the detected
// view (banner, model box, the line under it) or the installation view
// (automatic and manual). Every text and state is the presenter's
// `aceFaces`; the page lays out and binds.
ColumnLayout {
    id: step
    objectName: "aceStepInstallStep"
    spacing: 20

    required property SetupWizardPresenter presenter
    readonly property aceStepFaces faces: step.presenter.aceFaces

    readonly property color accentBlue: Theme.systemBlue
    readonly property color secondary: StudioTokens.dim
    function roleColor(role: string): color {
        if (role === "success") return StudioTokens.good
        if (role === "error") return StudioTokens.bad
        if (role === "warning") return StudioTokens.warn
        if (role === "accent") return step.accentBlue
        return step.secondary
    }
    function tint(c: color): color { return Qt.rgba(c.r, c.g, c.b, 0.12) }

    component Line: Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: StudioTokens.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component Headline: Line {
        font.bold: true
        font.pixelSize: Theme.calloutPixelSize
        Accessible.role: Accessible.Heading
    }
    component Icon: StudioIcon {
        size: 16
        implicitWidth: 16
        implicitHeight: 16
    }
    // The small spinning indicator, as the other settings pages draw it.
    component Spinner: StudioIcon {
        id: spinner
        symbol: "arrow.clockwise"
        color: step.accentBlue
        size: 14
        implicitWidth: 14
        implicitHeight: 14
        Accessible.role: Accessible.Animation
        Accessible.name: qsTr("In progress")
        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
    component Badge: Rectangle {
        id: badge
        required property string label
        required property color tone
        implicitWidth: badgeText.implicitWidth + 12
        implicitHeight: badgeText.implicitHeight + 4
        radius: 4
        color: step.tint(badge.tone)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: badge.label
            color: badge.tone
            font.pixelSize: Theme.captionPixelSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // One stage of the indicator: a numbered disc (or the check) over its label.
    component Stage: ColumnLayout {
        id: stage
        required property string mark
        required property string label
        required property string role
        spacing: 4
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 24
            implicitHeight: 24
            radius: 12
            color: stage.mark.length > 0 ? step.roleColor(stage.role) : "transparent"
            Text {
                anchors.centerIn: parent
                visible: stage.mark.length > 0
                text: stage.mark
                color: "white"
                font.bold: true
            }
            StudioIcon {
                anchors.centerIn: parent
                visible: stage.mark.length === 0
                symbol: "checkmark.circle.fill"
                size: 24
                width: 24
                height: 24
                color: step.roleColor(stage.role)
            }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: stage.label
            color: step.roleColor(stage.role)
            font.pixelSize: Theme.captionPixelSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    component Box: Rectangle {
        default property alias content: boxColumn.data
        Layout.fillWidth: true
        implicitHeight: boxColumn.implicitHeight + 24
        radius: Theme.radiusMedium
        color: StudioTokens.bg
        border.color: StudioTokens.stroke
        ColumnLayout {
            id: boxColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
        }
    }
    component TintRow: Rectangle {
        id: tintRow
        required property color tone
        default property alias content: tintLayout.data
        Layout.fillWidth: true
        implicitHeight: tintLayout.implicitHeight + 16
        radius: Theme.radiusSmall
        color: step.tint(tintRow.tone)
        RowLayout {
            id: tintLayout
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
        }
    }

    // 1. The step's head.
    StudioIcon {
        Layout.alignment: Qt.AlignHCenter
        symbol: "cpu"
        size: 48
        implicitWidth: 48
        implicitHeight: 48
        color: step.accentBlue
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: step.presenter.stepTitle(2)
        font.pixelSize: Theme.title2PixelSize
        font.bold: true
        color: StudioTokens.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Line {
        horizontalAlignment: Text.AlignHCenter
        color: step.secondary
        text: qsTr("ACE-Step is the AI music generation engine. Installation has two parts:")
    }

    // 2. The three stages.
    RowLayout {
        objectName: "aceStages"
        Layout.alignment: Qt.AlignHCenter
        spacing: 12
        Stage { objectName: "aceStage1"; mark: "1"; label: qsTr("Install"); role: step.faces.stage1Role }
        Icon { symbol: "chevron.right"; color: step.secondary }
        Stage { objectName: "aceStage2"; mark: "2"; label: qsTr("Download Model"); role: step.faces.stage2Role }
        Icon { symbol: "chevron.right"; color: step.secondary }
        Stage { objectName: "aceStage3"; mark: ""; label: qsTr("Ready!"); role: step.faces.stage3Role }
    }

    // 3a. The detected view.
    ColumnLayout {
        objectName: "aceDetectedView"
        visible: step.faces.detectedView
        Layout.fillWidth: true
        spacing: 16
        TintRow {
            objectName: "aceBanner"
            tone: StudioTokens.good
            Icon { symbol: "checkmark.circle.fill"; color: StudioTokens.good }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Headline { text: step.faces.bannerHeadline }
                Line {
                    objectName: "aceBannerCaption"
                    text: step.faces.bannerCaption
                    color: step.roleColor(step.faces.bannerCaptionRole)
                    font.pixelSize: Theme.captionPixelSize
                }
            }
        }
        Box {
            objectName: "aceModelBox"
            RowLayout {
                Layout.fillWidth: true
                Headline { text: qsTr("Download Language Models") }
                Spinner { visible: step.faces.headerSpinner }
            }
            Line {
                color: step.secondary
                text: qsTr("ACE-Step needs a language model. Choose one to download:")
            }
            Line { objectName: "aceRecommendation"; color: step.secondary; text: step.faces.recommendationLine }
            Line {
                objectName: "aceSmallMachineNote"
                visible: step.faces.smallMachineNote.length > 0
                color: step.secondary
                text: step.faces.smallMachineNote
            }
            Button {
                objectName: "aceDownloadSelected"
                visible: step.faces.downloadSelectedShown
                enabled: step.faces.downloadSelectedEnabled
                highlighted: true
                text: qsTr("Download Selected Model")
                Accessible.name: text
                onClicked: step.presenter.downloadACEModel(step.presenter.selectedACEModelID)
            }
            TintRow {
                objectName: "aceDownloadError"
                visible: step.faces.errorShown
                tone: StudioTokens.warn
                Icon { symbol: "exclamationmark.triangle.fill"; color: StudioTokens.warn }
                Line { text: step.faces.errorText }
            }
            TintRow {
                objectName: "aceDownloadProgress"
                visible: step.faces.progressShown
                tone: step.accentBlue
                Spinner { visible: step.faces.progressSpinner }
                Line {
                    objectName: "aceDownloadProgressText"
                    text: step.faces.progressText
                    color: step.roleColor(step.faces.progressRole)
                }
            }
            ListView {
                objectName: "aceModelList"
                visible: !step.faces.loadButtonShown
                Layout.fillWidth: true
                Layout.preferredHeight: contentHeight
                interactive: false
                spacing: 8
                model: step.presenter.aceModelRows
                delegate: Rectangle {
                    id: row
                    required property string modelId
                    required property string name
                    required property string modelDescription
                    required property string sizeText
                    required property bool installed
                    required property bool isDownloading
                    required property bool recommended
                    required property bool selected
                    required property string memoryNeed
                    required property string progressLine
                    required property bool progressIsText
                    required property bool downloadEnabled
                    objectName: "aceModelRow_" + row.modelId
                    width: ListView.view.width
                    implicitHeight: rowLayout.implicitHeight + 16
                    radius: Theme.radiusSmall
                    color: StudioTokens.panel
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.name
                    RowLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 10
                        ToolButton {
                            objectName: "aceSelect_" + row.modelId
                            flat: true
                            icon.width: 16
                            icon.height: 16
                            contentItem: StudioIcon {
                                symbol: row.selected ? "checkmark.circle.fill" : "circle"
                                color: row.selected ? step.accentBlue : StudioTokens.faint
                                size: 16
                                implicitWidth: 16
                                implicitHeight: 16
                            }
                            Accessible.name: qsTr("Select %1").arg(row.name)
                            onClicked: step.presenter.selectedACEModelID = row.modelId
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                spacing: 6
                                Text {
                                    text: row.name
                                    font.weight: Font.Medium
                                    color: StudioTokens.text
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                                Badge {
                                    visible: row.recommended
                                    label: qsTr("Recommended")
                                    tone: StudioTokens.good
                                }
                            }
                            Line { text: row.modelDescription; color: step.secondary; font.pixelSize: Theme.captionPixelSize }
                            Line {
                                visible: row.memoryNeed.length > 0
                                text: row.memoryNeed
                                color: step.secondary
                                font.pixelSize: Theme.captionPixelSize
                            }
                            RowLayout {
                                spacing: 4
                                Icon { symbol: "internaldrive"; color: step.secondary; size: 12; implicitWidth: 12; implicitHeight: 12 }
                                Text {
                                    text: row.sizeText
                                    color: step.secondary
                                    font.pixelSize: Theme.captionPixelSize
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }
                        RowLayout {
                            visible: row.installed
                            Icon { symbol: "checkmark.circle.fill"; color: StudioTokens.good }
                            Text {
                                text: qsTr("Installed")
                                color: StudioTokens.good
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                        ColumnLayout {
                            visible: !row.installed && row.isDownloading
                            Spinner { Layout.alignment: Qt.AlignHCenter }
                            Text {
                                text: row.progressLine
                                color: row.progressIsText ? step.accentBlue : StudioTokens.text
                                font.pixelSize: Theme.captionPixelSize
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                        Button {
                            objectName: "aceDownload_" + row.modelId
                            visible: !row.installed && !row.isDownloading
                            enabled: row.downloadEnabled
                            highlighted: true
                            text: qsTr("Download")
                            Accessible.name: qsTr("Download %1").arg(row.name)
                            onClicked: step.presenter.downloadACEModel(row.modelId)
                        }
                    }
                }
            }
            Button {
                objectName: "aceLoadModels"
                visible: step.faces.loadButtonShown
                text: qsTr("Load Available Models")
                Accessible.name: text
                onClicked: step.presenter.loadACEModels()
            }
        }
        // Under the box: ready, a model still needed, or how to begin.
        Line {
            objectName: "aceReadyLine"
            visible: step.faces.footerKind === "ready"
            color: StudioTokens.good
            text: step.faces.footerText
        }
        TintRow {
            objectName: "aceNeedModel"
            visible: step.faces.footerKind === "needModel"
            tone: StudioTokens.warn
            Icon { symbol: "arrow.up.circle.fill"; color: StudioTokens.warn }
            Line { text: step.faces.footerText; color: StudioTokens.warn }
        }
        RowLayout {
            objectName: "aceInfoLine"
            visible: step.faces.footerKind === "info"
            Icon { symbol: "info.circle"; color: step.accentBlue }
            Line { text: step.faces.footerText; color: step.secondary }
        }
    }

    // 3b. The installation view.
    ColumnLayout {
        objectName: "aceInstallView"
        visible: !step.faces.detectedView
        Layout.fillWidth: true
        spacing: 16
        Headline { text: qsTr("Choose an installation method:") }
        Box {
            objectName: "aceAutomatic"
            RowLayout {
                Icon { symbol: "sparkles"; color: step.accentBlue }
                Headline { Layout.fillWidth: false; text: qsTr("Automatic Installation") }
                Badge { label: qsTr("Recommended"); tone: step.accentBlue }
            }
            Line {
                color: step.secondary
                text: qsTr("We'll download and install ACE-Step for you (~2GB download).")
            }
            Rectangle {
                objectName: "aceInstalling"
                visible: step.faces.installBoxShown
                Layout.fillWidth: true
                implicitHeight: installingColumn.implicitHeight + 16
                radius: Theme.radiusSmall
                color: step.tint(step.accentBlue)
                ColumnLayout {
                    id: installingColumn
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 6
                    ProgressBar { Layout.fillWidth: true; indeterminate: true; Accessible.name: qsTr("Installing") }
                    RowLayout {
                        Spinner {}
                        Line { objectName: "aceInstallingText"; text: step.faces.installBoxText; color: step.accentBlue }
                    }
                    Line {
                        color: step.secondary
                        text: qsTr("Please wait -- this may take a few minutes. Do not close this window.")
                    }
                }
            }
            RowLayout {
                objectName: "aceInstallResult"
                visible: step.faces.resultShown
                Icon {
                    visible: step.faces.resultIcon
                    symbol: "checkmark.circle.fill"
                    color: StudioTokens.good
                }
                Line {
                    objectName: "aceInstallResultText"
                    text: step.faces.resultText
                    color: step.roleColor(step.faces.resultRole)
                }
            }
            Button {
                objectName: "aceInstallAutomatically"
                highlighted: true
                enabled: step.faces.installEnabled
                text: qsTr("Install Automatically")
                Accessible.name: text
                onClicked: step.presenter.installACEStepAutomatically()
            }
        }
        Box {
            objectName: "aceManual"
            RowLayout {
                Icon { symbol: "terminal"; color: step.secondary }
                Headline { text: qsTr("Manual Installation") }
            }
            Line { color: step.secondary; text: qsTr("Run this command in a terminal:") }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: command.implicitHeight + 16
                radius: Theme.radiusSmall
                color: StudioTokens.panelHi
                TextEdit {
                    id: command
                    objectName: "aceManualCommand"
                    anchors.fill: parent
                    anchors.margins: 8
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    text: step.faces.manualCommand
                    font.family: "monospace"
                    font.pixelSize: Theme.captionPixelSize
                    color: StudioTokens.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            RowLayout {
                spacing: 8
                Button {
                    objectName: "aceCopyCommand"
                    text: qsTr("Copy Command")
                    Accessible.name: text
                    onClicked: step.presenter.copyCommand()
                }
                Button {
                    objectName: "aceCheckAgain"
                    text: qsTr("I've Installed It - Check Again")
                    Accessible.name: text
                    onClicked: step.presenter.checkAgain()
                }
            }
        }
        TintRow {
            tone: StudioTokens.warn
            Line {
                color: StudioTokens.warn
                text: qsTr("You can skip this step, but you won't be able to generate music until ACE-Step is installed.")
            }
        }
    }
}
