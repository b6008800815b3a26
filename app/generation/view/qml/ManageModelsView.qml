pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Generation.View

// The "Models" settings page: the generation models and the stem-separation
// weights on disk, with their sizes, downloads, removals and reveal. Every
// decision and text is the presenter's; the page only lays out and binds.
ScrollView {
    id: page
    objectName: "manageModelsView"
    clip: true
    contentWidth: availableWidth
    // The column's own inset above and below is part of what scrolls.
    contentHeight: content.implicitHeight + 48

    // The application's AI provider settings (the ACE-Step folder).
    required property QtObject settings

    readonly property color blue: "#4DA3FF"
    readonly property color green: StudioTokens.good
    readonly property color red: StudioTokens.bad
    readonly property color orange: StudioTokens.warn

    ManageModelsPresenter {
        id: p
        settings: page.settings
        onChanged: page.followAlerts()
    }

    // Each showing looks again, at no cost when nothing changed.
    onVisibleChanged: if (visible) p.refresh(false)
    Component.onCompleted: if (visible) p.refresh(false)

    function followAlerts() {
        if (p.genConfirmShown && !genConfirm.visible) genConfirm.open()
        else if (!p.genConfirmShown && genConfirm.visible) genConfirm.close()
        if (p.showStemRemoveConfirm && !stemConfirm.visible) stemConfirm.open()
        else if (!p.showStemRemoveConfirm && stemConfirm.visible) stemConfirm.close()
    }

    // A small turning arrow while something runs (the style's busy ring is too faint here).
    component Spinner: StudioIcon {
        id: spinner
        property bool spinning: true
        symbol: "arrow.clockwise"
        size: 13
        implicitWidth: 13
        implicitHeight: 13
        Accessible.role: Accessible.Animation
        Accessible.name: "In progress"
        RotationAnimator on rotation {
            running: spinner.spinning && spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
    component Caption: Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: StudioTokens.stroke
    }
    component Dot: Rectangle {
        required property string status
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 4
        implicitWidth: 10
        implicitHeight: 10
        radius: 5
        color: status === "installed" ? StudioTokens.good
             : status === "downloading" ? "#FFD60A" : StudioTokens.faint
        opacity: status === "idle" ? 0.6 : 1
    }
    component SizeLine: RowLayout {
        id: sl
        required property string estimate
        required property string diskText
        spacing: 6
        StudioIcon { symbol: "internaldrive"; size: 11; width: 11; height: 11; color: StudioTokens.dim }
        Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: sl.estimate; font.pixelSize: 11; color: StudioTokens.dim }
        Text { Accessible.role: Accessible.StaticText; Accessible.name: text; objectName: "onDisk"; visible: sl.diskText.length > 0; text: sl.diskText; font.pixelSize: 11; color: StudioTokens.dim }
    }
    component LocationRow: RowLayout {
        id: loc
        required property string path
        required property string shown
        property string revealName: "reveal"
        signal revealRequested()
        Layout.fillWidth: true
        spacing: 6
        StudioIcon { symbol: "folder"; size: 11; width: 11; height: 11; color: StudioTokens.dim }
        TextEdit {
            objectName: "pathText"
            Layout.fillWidth: true
            Layout.minimumWidth: 40
            text: loc.shown
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            clip: true
            font.family: "monospace"
            font.pixelSize: 10
            color: StudioTokens.dim
            selectionColor: StudioTokens.purple
            Accessible.role: Accessible.StaticText
            Accessible.name: loc.path
        }
        Button {
            objectName: loc.revealName
            text: "Reveal"
            flat: true
            implicitHeight: 22
            font.pixelSize: 11
            Accessible.name: "Reveal " + loc.path
            onClicked: loc.revealRequested()
            contentItem: Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "Reveal"; font.pixelSize: 11; color: "#4DA3FF"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
        }
    }
    component RefreshButton: ToolButton {
        implicitWidth: 26
        implicitHeight: 24
        flat: true
        Accessible.name: "Refresh install status"
        ToolTip.visible: hovered
        ToolTip.text: "Refresh install status"
        contentItem: Item {
            StudioIcon { anchors.centerIn: parent; symbol: "arrow.clockwise"; size: 13; width: 13; height: 13; color: StudioTokens.text }
        }
    }
    component InstalledMark: RowLayout {
        spacing: 4
        Layout.alignment: Qt.AlignRight
        StudioIcon { symbol: "checkmark.circle.fill"; size: 12; width: 12; height: 12; color: StudioTokens.good }
        Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "Installed"; font.pixelSize: 11; color: StudioTokens.good }
    }
    component RemoveButton: Button {
        id: rb
        Layout.alignment: Qt.AlignRight
        implicitHeight: 24
        font.pixelSize: 11
        text: "Remove"
        contentItem: Row {
            spacing: 4
            StudioIcon { symbol: "trash"; size: 11; width: 11; height: 11; anchors.verticalCenter: parent.verticalCenter; color: rb.enabled ? StudioTokens.bad : "#9A9AAA" }
            Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: rb.text; font.pixelSize: 11; anchors.verticalCenter: parent.verticalCenter; color: rb.enabled ? StudioTokens.bad : "#9A9AAA" }
        }
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: Math.max(0, page.availableWidth - 48)
        spacing: 24

        // Header.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                Layout.alignment: Qt.AlignHCenter
                text: "Models"
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: StudioTokens.text
            }
            Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "View, download, and remove the models used for music generation and stem separation."
                font.pixelSize: 13
                color: StudioTokens.dim
            }
            Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                objectName: "usageText"
                Layout.alignment: Qt.AlignHCenter
                visible: p.loaded
                text: p.usageText
                font.pixelSize: 11
                color: StudioTokens.dim
            }
        }

        // Result of the last removal.
        Rectangle {
            objectName: "resultBanner"
            visible: p.hasActionMessage
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 16
            radius: 6
            color: Qt.rgba(p.actionIsError ? 1 : 0.35, p.actionIsError ? 0.37 : 0.86, p.actionIsError ? 0.34 : 0.55, 0.12)
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                StudioIcon {
                    symbol: p.actionIsError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                    size: 12; width: 12; height: 12
                    color: p.actionIsError ? page.red : page.green
                }
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                    objectName: "resultBannerText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: p.actionMessage
                    font.pixelSize: 11
                    color: p.actionIsError ? page.red : StudioTokens.text
                }
            }
        }

        Divider {}

        // Until the first scan lands.
        RowLayout {
            objectName: "calculatingPlaceholder"
            visible: !p.loaded
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.bottomMargin: 24
            spacing: 8
            Spinner { spinning: !p.loaded; color: StudioTokens.dim }
            Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "Calculating installed sizes…"; font.pixelSize: 13; color: StudioTokens.dim; Layout.fillWidth: true }
        }

        // Generation models.
        ColumnLayout {
            objectName: "generationSection"
            visible: p.loaded
            Layout.fillWidth: true
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "Generation Models (ACE-Step)"; font.pixelSize: 15; font.weight: Font.DemiBold; color: StudioTokens.text; Layout.fillWidth: true }
                RefreshButton { objectName: "refreshGeneration"; onClicked: p.refresh(true) }
            }
            Caption { text: "Diffusion Transformer models for music generation. Turbo is included with the initial ACE-Step install; the others are optional." }
            Rectangle {
                objectName: "progressStrip"
                visible: p.showsProgress
                Layout.fillWidth: true
                implicitHeight: progressRow.implicitHeight + 12
                radius: 6
                color: Qt.rgba(0.30, 0.64, 1, 0.12)
                RowLayout {
                    id: progressRow
                    anchors.fill: parent
                    anchors.margins: 6
                    spacing: 8
                    Spinner { visible: p.progressSpinning; color: page.blue }
                    Text { Accessible.role: Accessible.StaticText; Accessible.name: text; objectName: "progressText"; text: p.progressText; font.pixelSize: 11; color: page.blue; Layout.fillWidth: true; wrapMode: Text.Wrap }
                }
            }
            ColumnLayout {
                visible: p.showsModelRows
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: p.rows
                    delegate: Rectangle {
                        id: row
                        required property string modelId
                        required property string displayName
                        required property string description
                        required property bool isDefault
                        required property bool installed
                        required property string status
                        required property string sizeEstimate
                        required property string diskText
                        required property string folderPath
                        required property string folderText
                        required property string action
                        required property bool actionEnabled
                        objectName: "row-" + modelId
                        Layout.fillWidth: true
                        implicitHeight: rowLayout.implicitHeight + 20
                        radius: 8
                        color: installed ? Qt.rgba(0.35, 0.86, 0.55, 0.07) : Qt.rgba(1, 1, 1, 0.04)
                        RowLayout {
                            id: rowLayout
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 10
                            Dot { status: row.status }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                RowLayout {
                                    spacing: 6
                                    Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: row.displayName; font.pixelSize: 13; font.weight: Font.Medium; color: StudioTokens.text }
                                    Rectangle {
                                        visible: row.isDefault
                                        implicitWidth: badge.implicitWidth + 10
                                        implicitHeight: badge.implicitHeight + 4
                                        radius: 4
                                        color: Qt.rgba(0.30, 0.64, 1, 0.16)
                                        Text { Accessible.role: Accessible.StaticText; Accessible.name: text; id: badge; anchors.centerIn: parent; text: "Default"; font.pixelSize: 10; color: page.blue }
                                    }
                                }
                                Caption { text: row.description }
                                SizeLine { estimate: row.sizeEstimate; diskText: row.diskText }
                                LocationRow {
                                    visible: row.folderPath.length > 0
                                    path: row.folderPath
                                    shown: row.folderText
                                    revealName: "reveal-" + row.modelId
                                    onRevealRequested: p.revealInFinder(row.folderPath)
                                }
                            }
                            ColumnLayout {
                                Layout.alignment: Qt.AlignTop | Qt.AlignRight
                                Layout.minimumWidth: 96
                                spacing: 6
                                Spinner {
                                    visible: row.action === "downloading"
                                    color: page.blue
                                    Layout.alignment: Qt.AlignHCenter
                                }
                                Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                                    objectName: "downloading-" + row.modelId
                                    visible: row.action === "downloading"
                                    text: "Downloading..."
                                    font.pixelSize: 11
                                    color: page.blue
                                    Layout.alignment: Qt.AlignHCenter
                                }
                                InstalledMark { visible: row.action === "installed" }
                                RemoveButton {
                                    objectName: "remove-" + row.modelId
                                    visible: row.action === "installed"
                                    enabled: row.actionEnabled
                                    Accessible.name: "Remove " + row.displayName
                                    onClicked: p.requestGenRemove(row.modelId)
                                }
                                Button {
                                    id: downloadButton
                                    objectName: "download-" + row.modelId
                                    visible: row.action === "download"
                                    enabled: row.actionEnabled
                                    highlighted: true
                                    implicitHeight: 24
                                    Layout.alignment: Qt.AlignRight
                                    text: "Download"
                                    font.pixelSize: 11
                                    Accessible.name: "Download " + row.displayName
                                    onClicked: p.download(row.modelId)
                                }
                            }
                        }
                    }
                }
            }
            Rectangle {
                objectName: "notInstalledCard"
                visible: !p.showsModelRows
                Layout.fillWidth: true
                implicitHeight: cardRow.implicitHeight + 20
                radius: 8
                color: Qt.rgba(0.98, 0.63, 0.30, 0.12)
                RowLayout {
                    id: cardRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    StudioIcon { symbol: "exclamationmark.triangle"; size: 14; width: 14; height: 14; color: page.orange }
                    Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "ACE-Step is not installed. Install it from the LLM and Models tab to download generation models."
                        font.pixelSize: 11
                        color: page.orange
                    }
                }
            }
        }

        Divider { visible: p.loaded }

        // Stem separation.
        ColumnLayout {
            objectName: "stemSection"
            visible: p.loaded
            Layout.fillWidth: true
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "Stem Separation Model"; font.pixelSize: 15; font.weight: Font.DemiBold; color: StudioTokens.text; Layout.fillWidth: true }
                RefreshButton { objectName: "refreshStems"; onClicked: p.refresh(true) }
            }
            Caption { text: "The htdemucs model splits a song into four parts you can hear on their own: vocals, drums, bass, and everything else. Start one from the Stems tab (Split into Stems), from a song's ••• menu in the Library, or from the Track menu in the Studio. It downloads itself the first time you split a song, so there is nothing to install here." }
            Rectangle {
                objectName: "stemRow"
                Layout.fillWidth: true
                implicitHeight: stemLayout.implicitHeight + 20
                radius: 8
                color: p.stemInstalled ? Qt.rgba(0.35, 0.86, 0.55, 0.07) : Qt.rgba(1, 1, 1, 0.04)
                RowLayout {
                    id: stemLayout
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 10
                    Dot { status: p.stemInstalled ? "installed" : "idle" }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "htdemucs"; font.pixelSize: 13; font.weight: Font.Medium; color: StudioTokens.text }
                        Caption { text: "Four-part stem separation (vocals, drums, bass, other)." }
                        SizeLine { estimate: p.stemSizeEstimate; diskText: p.stemOnDisk }
                        Caption {
                            visible: !p.stemInstalled
                            text: "Not installed. Downloads automatically the first time you separate stems."
                        }
                        LocationRow { path: p.stemPath; shown: p.stemPathText; revealName: "revealStems"; onRevealRequested: p.revealInFinder(p.stemPath) }
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop | Qt.AlignRight
                        Layout.minimumWidth: 96
                        spacing: 6
                        InstalledMark { visible: p.stemInstalled }
                        RemoveButton {
                            objectName: "removeStems"
                            visible: p.stemInstalled
                            Accessible.name: "Remove stem model weights"
                            onClicked: p.requestStemRemove()
                        }
                        Rectangle {
                            objectName: "stemAuto"
                            visible: !p.stemInstalled
                            Layout.alignment: Qt.AlignRight
                            implicitWidth: autoText.implicitWidth + 12
                            implicitHeight: autoText.implicitHeight + 4
                            radius: 4
                            color: Qt.rgba(1, 1, 1, 0.08)
                            Text { Accessible.role: Accessible.StaticText; Accessible.name: text; id: autoText; anchors.centerIn: parent; text: "Auto"; font.pixelSize: 10; color: StudioTokens.dim }
                        }
                    }
                }
            }
        }
    }

    component Alert: Dialog {
        id: alert
        required property string message
        property string cancelName
        property string removeName
        signal removePressed()
        signal cancelPressed()
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(460, Overlay.overlay ? Overlay.overlay.width - 40 : 460)
        closePolicy: Popup.CloseOnEscape
        background: Rectangle {
            radius: 12
            color: StudioTokens.panel
            border.width: 1
            border.color: StudioTokens.stroke
        }
        header: Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
            topPadding: 18
            leftPadding: 20
            rightPadding: 20
            text: alert.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: StudioTokens.text
            wrapMode: Text.Wrap
        }
        contentItem: Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
            text: alert.message
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: StudioTokens.dim
        }
        footer: Item {
            implicitHeight: alertButtons.implicitHeight + 28
            Row {
                id: alertButtons
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Button {
                    objectName: alert.cancelName
                    text: "Cancel"
                    onClicked: alert.cancelPressed()
                }
                Button {
                    id: destructive
                    objectName: alert.removeName
                    text: "Remove"
                    onClicked: alert.removePressed()
                    contentItem: Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: destructive.text; font: destructive.font; color: StudioTokens.bad; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
            }
        }
    }

    Alert {
        id: genConfirm
        objectName: "genRemoveConfirm"
        title: "Remove this model?"
        message: p.genConfirmMessage
        cancelName: "genRemoveCancel"
        removeName: "genRemoveConfirmButton"
        onCancelPressed: p.cancelGenRemove()
        onRemovePressed: p.confirmGenRemove()
        // Closing it any other way is Cancel.
        onClosed: if (p.genConfirmShown) p.cancelGenRemove()
    }
    Alert {
        id: stemConfirm
        objectName: "stemRemoveConfirm"
        title: "Remove stem model weights?"
        message: p.stemConfirmMessage
        cancelName: "stemRemoveCancel"
        removeName: "stemRemoveConfirmButton"
        onCancelPressed: p.cancelStemRemove()
        onRemovePressed: p.confirmStemRemove()
        onClosed: if (p.showStemRemoveConfirm) p.cancelStemRemove()
    }
}
