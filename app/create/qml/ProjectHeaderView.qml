pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Velkor.Theme
import Velkor.Chat.View
import Velkor.Create

// The workspace's control bar: the title row with the workspace's buttons and
// the Generate button with its versions picker, then the row of the target,
// DiT and language-model menus; and the clear confirmation. Lays out and
// binds only: the state and the actions are the header presenter's, which the
// workspace view owns so a rebuilt header keeps its lock.
Rectangle {
    id: headerView
    objectName: "projectHeader"

    required property ProjectHeaderPresenter presenter
    readonly property real padding: 16
    readonly property string versionsHint: qsTr("Generate multiple versions in parallel with different random seeds. Compare and keep the best one.")
    // Where row 1 is too narrow, its lower-priority buttons fold into the
    // overflow menu, New Song first, then Import, Clear Studio, Save.
    readonly property real foldRoom: width - 2 * padding - logo.implicitWidth - titles.implicitWidth
        - 3 * 12 - generateButton.implicitWidth - (stopButton.visible ? stopButton.implicitWidth + 12 : 0)
        - overflowButton.implicitWidth - 12
    property int foldCount: 0
    // Counted after the layout pass that changed the width: a visibility
    // changed inside that pass would not be laid out again.
    function updateFold() {
        const widths = [newSongButton.implicitWidth, importButton.implicitWidth,
                        clearButton.implicitWidth, saveButton.implicitWidth]
        let need = 0
        for (const w of widths) need += w + 12
        let n = 0
        while (n < widths.length && need > foldRoom) {
            need -= widths[n] + 12
            ++n
        }
        foldCount = n
    }
    onFoldRoomChanged: foldTimer.restart()
    Component.onCompleted: updateFold()
    Timer {
        id: foldTimer
        interval: 0
        onTriggered: headerView.updateFold()
    }

    implicitHeight: column.implicitHeight + 2 * padding
    radius: Theme.radiusLarge
    color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.10)
    clip: true

    component HeaderButton: Button {
        id: hb
        property string symbol: ""
        property string hint: ""
        property bool prominent: false
        property color tint: StudioTokens.text
        Accessible.name: text
        Accessible.description: hint
        ToolTip.visible: hovered && hint.length > 0
        ToolTip.delay: 500
        ToolTip.text: hint
        leftPadding: 10
        rightPadding: 10
        topPadding: 5
        bottomPadding: 5
        opacity: enabled ? 1 : 0.45
        contentItem: RowLayout {
            spacing: 5
            StudioIcon {
                visible: hb.symbol.length > 0
                symbol: hb.symbol
                color: hb.prominent ? "white" : hb.tint
                size: Theme.bodyPixelSize
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                text: hb.text
                font.pixelSize: Theme.bodyPixelSize
                color: hb.prominent ? "white" : hb.tint
                Layout.alignment: Qt.AlignVCenter
            }
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: hb.prominent ? Theme.systemBlue
                 : (hb.down ? StudioTokens.stroke : (hb.hovered ? StudioTokens.panelHi : StudioTokens.panel))
            border.width: hb.prominent ? 0 : 1
            border.color: hb.tint === StudioTokens.text ? StudioTokens.stroke : hb.tint
        }
    }

    ColumnLayout {
        id: column
        x: headerView.padding
        y: headerView.padding
        width: headerView.width - 2 * headerView.padding
        spacing: 12

        RowLayout {
            id: row1
            objectName: "headerRow1"
            Layout.fillWidth: true
            spacing: 12

            EngineerLogo {
                id: logo
                size: 40
                Accessible.ignored: true
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                id: titles
                spacing: 2
                Layout.alignment: Qt.AlignVCenter
                Text {
                    text: qsTr("Zez Uzirorar")
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    text: qsTr("Studio Session")
                    font.pixelSize: Theme.title2PixelSize
                    font.weight: Font.DemiBold
                    color: StudioTokens.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item { Layout.fillWidth: true }

            HeaderButton {
                id: newSongButton
                objectName: "newSongButton"
                visible: headerView.foldCount < 1
                text: qsTr("New Song")
                symbol: "doc.badge.plus"
                hint: qsTr("Clear all parameter fields to set up a new song. The queue and generated tracks are kept.")
                onClicked: headerView.presenter.newSong()
            }
            HeaderButton {
                id: importButton
                objectName: "importButton"
                visible: headerView.foldCount < 2
                text: qsTr("Import")
                symbol: "square.and.arrow.down"
                hint: qsTr("Import an audio file for analysis")
                enabled: headerView.presenter.importEnabled
                onClicked: headerView.presenter.importForAnalysis()
            }
            HeaderButton {
                id: clearButton
                objectName: "clearStudioButton"
                visible: headerView.foldCount < 3
                text: qsTr("Clear Studio")
                hint: qsTr("Discard all tracks and reset the workspace")
                enabled: headerView.presenter.clearEnabled
                onClicked: headerView.presenter.requestClear()
            }
            // Shown only while a save to the library has copied for over 0.5 s.
            BusyIndicator {
                objectName: "saveProgress"
                visible: headerView.presenter.showSaveProgress
                running: visible
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
                Accessible.name: qsTr("Saving to the library")
            }
            HeaderButton {
                id: saveButton
                objectName: "saveSelectedButton"
                visible: headerView.foldCount < 4
                text: qsTr("Save Selected to Library")
                hint: qsTr("Save tracks marked as Keep to your library")
                prominent: true
                enabled: headerView.presenter.saveEnabled
                onClicked: headerView.presenter.saveSelectedToLibrary()
            }
            HeaderButton {
                id: overflowButton
                objectName: "headerOverflowButton"
                visible: headerView.foldCount > 0
                symbol: "ellipsis"
                Accessible.name: qsTr("More actions")
                onClicked: overflowMenu.popup(overflowButton, 0, overflowButton.height + 2)
                Menu {
                    id: overflowMenu
                    objectName: "headerOverflowMenu"
                    MenuItem {
                        objectName: "overflowNewSong"
                        text: newSongButton.text
                        // Sized from the condition, not from `visible`: that reads false while the
                        // menu is closed, and the entries below stay where that height put them.
                        readonly property bool wanted: !newSongButton.visible
                        visible: wanted
                        height: wanted ? implicitHeight : 0
                        onTriggered: headerView.presenter.newSong()
                    }
                    MenuItem {
                        objectName: "overflowImport"
                        text: importButton.text
                        // Sized from the condition, not from `visible`: that reads false while the
                        // menu is closed, and the entries below stay where that height put them.
                        readonly property bool wanted: !importButton.visible
                        visible: wanted
                        height: wanted ? implicitHeight : 0
                        enabled: headerView.presenter.importEnabled
                        onTriggered: headerView.presenter.importForAnalysis()
                    }
                    MenuItem {
                        objectName: "overflowClear"
                        text: clearButton.text
                        // Sized from the condition, not from `visible`: that reads false while the
                        // menu is closed, and the entries below stay where that height put them.
                        readonly property bool wanted: !clearButton.visible
                        visible: wanted
                        height: wanted ? implicitHeight : 0
                        enabled: headerView.presenter.clearEnabled
                        onTriggered: headerView.presenter.requestClear()
                    }
                    MenuItem {
                        objectName: "overflowSave"
                        text: saveButton.text
                        // Sized from the condition, not from `visible`: that reads false while the
                        // menu is closed, and the entries below stay where that height put them.
                        readonly property bool wanted: !saveButton.visible
                        visible: wanted
                        height: wanted ? implicitHeight : 0
                        enabled: headerView.presenter.saveEnabled
                        onTriggered: headerView.presenter.saveSelectedToLibrary()
                    }
                }
            }
            HeaderButton {
                id: stopButton
                objectName: "stopAllButton"
                visible: headerView.presenter.isGenerating
                text: qsTr("Stop All")
                symbol: "stop.fill"
                tint: Theme.systemRed
                Accessible.name: qsTr("Stop all generation")
                onClicked: headerView.presenter.stop()
            }

            // Drawn by its label: the words around the versions picker.
            Button {
                id: generateButton
                objectName: "generateButton"
                enabled: headerView.presenter.generateEnabled
                Accessible.name: headerView.presenter.generateLead + " " + headerView.presenter.variantCount
                    + " " + headerView.presenter.generateTrail
                padding: 0
                opacity: enabled ? 1 : 0.5
                onClicked: headerView.presenter.generate()
                contentItem: RowLayout {
                    spacing: 4
                    Item { implicitWidth: 8; implicitHeight: 1 }
                    Text {
                        objectName: "generateLead"
                        text: headerView.presenter.generateLead
                        font.pixelSize: Theme.bodyPixelSize
                        color: "white"
                        Layout.alignment: Qt.AlignVCenter
                    }
                    ComboBox {
                        objectName: "versionsPicker"
                        implicitWidth: 50
                        Layout.preferredWidth: 50
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        model: [1, 2, 3, 4, 5]
                        currentIndex: headerView.presenter.variantCount - 1
                        displayText: String(headerView.presenter.variantCount)
                        font.pixelSize: Theme.bodyPixelSize
                        Accessible.name: qsTr("Number of versions")
                        Accessible.description: headerView.versionsHint
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        ToolTip.text: headerView.versionsHint
                        onActivated: (index) => headerView.presenter.setVariantCount(index + 1)
                        // Qt 6.4's ComboBox publishes no value text: the count is
                        // its accessible child's text instead.
                        contentItem: Text {
                            leftPadding: 6
                            text: String(headerView.presenter.variantCount)
                            font.pixelSize: Theme.bodyPixelSize
                            color: StudioTokens.text
                            verticalAlignment: Text.AlignVCenter
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Text {
                        objectName: "generateTrail"
                        text: headerView.presenter.generateTrail
                        font.pixelSize: Theme.bodyPixelSize
                        color: "white"
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Item { implicitWidth: 8; implicitHeight: 1 }
                }
                background: Rectangle {
                    objectName: "generateBackground"
                    radius: Theme.radiusMedium
                    color: headerView.presenter.generateAddsToQueue ? Theme.systemOrange : Theme.systemBlue
                }
            }
        }

        RowLayout {
            id: row2
            objectName: "headerRow2"
            Layout.fillWidth: true
            spacing: 12

            HeaderMenuLabel {
                id: targetLabel
                objectName: "targetMenuButton"
                symbol: headerView.presenter.targetSymbol
                text: headerView.presenter.targetName
                menu: targetMenu
                onAboutToOpen: headerView.rebuild(targetMenu, targetItem)
            }
            RowLayout {
                objectName: "cloudStatus"
                visible: headerView.presenter.showCloudStatus
                spacing: 4
                StudioIcon {
                    symbol: headerView.presenter.cloudKeyMissing ? "exclamationmark.triangle.fill" : "cloud.fill"
                    color: headerView.presenter.cloudKeyMissing ? Theme.systemOrange : Theme.systemGreen
                    size: Theme.caption2PixelSize + 3
                }
                Text {
                    text: headerView.presenter.cloudKeyMissing ? qsTr("No cloud API key") : qsTr("ZAR Odozu Cloud (Free)")
                    font.pixelSize: Theme.caption2PixelSize
                    color: headerView.presenter.cloudKeyMissing ? Theme.systemOrange : Theme.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            HeaderMenuLabel {
                objectName: "ditMenuButton"
                symbol: "cpu"
                text: headerView.presenter.ditLabel
                menu: ditMenu
                onAboutToOpen: headerView.rebuild(ditMenu, ditItem)
            }
            HeaderMenuLabel {
                objectName: "lmMenuButton"
                symbol: "brain"
                text: headerView.presenter.lmLabel
                menu: lmMenu
                onAboutToOpen: headerView.rebuild(lmMenu, lmItem)
            }
            Item { Layout.fillWidth: true }
        }
    }

    // The menus are filled afresh as they open, from the presenter's items.
    function rebuild(menu: Menu, item: Component) {
        presenter.refresh()
        while (menu.count > 0) {
            const old = menu.takeItem(0)
            if (old) old.destroy()
        }
        const fresh = menu === targetMenu ? presenter.targetItems
                    : (menu === ditMenu ? presenter.ditItems : presenter.lmItems)
        let widest = 0
        for (const entry of fresh) {
            const made = entry.divider === true ? divider.createObject(headerView)
                                                : item.createObject(headerView, {entry: entry})
            widest = Math.max(widest, made.implicitWidth)
            menu.addItem(made)
        }
        // As wide as the widest item, so no text is cut.
        menu.width = Math.max(160, widest + menu.leftPadding + menu.rightPadding)
    }

    Menu { id: targetMenu; objectName: "targetMenu" }
    Menu { id: ditMenu; objectName: "ditMenu" }
    Menu { id: lmMenu; objectName: "lmMenu" }

    Component {
        id: divider
        MenuSeparator {}
    }
    Component {
        id: targetItem
        MenuItem {
            id: ti
            required property var entry
            objectName: "targetItem_" + ti.entry.mode
            text: ti.entry.text
            onTriggered: headerView.presenter.chooseTarget(ti.entry.mode)
        }
    }
    Component {
        id: ditItem
        MenuItem {
            id: di
            required property var entry
            objectName: "ditItem_" + di.entry.id
            text: di.entry.text
            enabled: di.entry.enabled
            Accessible.name: di.entry.text + (di.entry.availability === "unavailable" ? " " + qsTr("(Unavailable)") : "")
            onTriggered: headerView.presenter.chooseModel(di.entry.id)
            contentItem: RowLayout {
                spacing: 6
                Rectangle {
                    objectName: "availabilityDot"
                    implicitWidth: 6
                    implicitHeight: 6
                    radius: 3
                    color: di.entry.availability === "available" ? Theme.systemGreen
                         : (di.entry.availability === "unavailable" ? Theme.systemGray
                            : Qt.rgba(Theme.systemYellow.r, Theme.systemYellow.g, Theme.systemYellow.b, 0.7))
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    text: di.entry.text
                    font.pixelSize: Theme.bodyPixelSize
                    color: di.enabled ? StudioTokens.text : Theme.secondaryText
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    visible: di.entry.availability === "unavailable"
                    text: qsTr("(Unavailable)")
                    font.pixelSize: Theme.caption2PixelSize
                    color: Theme.secondaryText
                    Layout.alignment: Qt.AlignVCenter
                }
                Item { Layout.fillWidth: true }
                StudioIcon {
                    visible: di.entry.checked === true
                    symbol: "checkmark"
                    color: StudioTokens.text
                    size: Theme.bodyPixelSize
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
    }
    Component {
        id: lmItem
        MenuItem {
            id: li
            required property var entry
            objectName: "lmItem_" + li.entry.id
            text: li.entry.text
            onTriggered: headerView.presenter.chooseLmModel(li.entry.id)
            contentItem: RowLayout {
                spacing: 6
                Text {
                    text: li.entry.text
                    font.pixelSize: Theme.bodyPixelSize
                    color: StudioTokens.text
                    Layout.alignment: Qt.AlignVCenter
                }
                Item { Layout.fillWidth: true }
                StudioIcon {
                    visible: li.entry.checked === true
                    symbol: "checkmark"
                    color: StudioTokens.text
                    size: Theme.bodyPixelSize
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
    }

    Connections {
        target: headerView.presenter
        function onShowClearConfirmationChanged() {
            if (headerView.presenter.showClearConfirmation) clearConfirmation.open(); else clearConfirmation.close()
        }
    }
    Dialog {
        id: clearConfirmation
        objectName: "clearConfirmation"
        title: qsTr("Clear Studio Workspace?")
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(460, Overlay.overlay ? Overlay.overlay.width - 40 : 460)
        closePolicy: Popup.CloseOnEscape
        // Escape and every other way out count as Cancel.
        onClosed: headerView.presenter.cancelClear()
        background: Rectangle {
            radius: 12
            color: StudioTokens.panel
            border.width: 1
            border.color: StudioTokens.stroke
        }
        header: Text {
            topPadding: 18
            leftPadding: 20
            rightPadding: 20
            text: clearConfirmation.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: StudioTokens.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        contentItem: Text {
            text: qsTr("This will remove all tracks from the workspace. This action cannot be undone.")
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: StudioTokens.dim
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // Cancel, and the destructive Discard All Tracks in red.
        footer: Item {
            implicitHeight: discardButton.implicitHeight + 28
            Button {
                objectName: "clearCancelButton"
                anchors.right: discardButton.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Cancel")
                Accessible.name: text
                onClicked: clearConfirmation.close()
            }
            Button {
                id: discardButton
                objectName: "discardAllTracksButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Discard All Tracks")
                Accessible.name: text
                onClicked: headerView.presenter.discardAllTracks()
                contentItem: Text {
                    text: discardButton.text
                    color: "white"
                    font.pixelSize: Theme.bodyPixelSize
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 120
                    implicitHeight: 28
                    radius: Theme.radiusSmall
                    color: discardButton.down ? Qt.darker(Theme.systemRed, 1.2) : Theme.systemRed
                }
            }
        }
    }

    // The import's file picker: one audio file; it reports every outcome.
    FileDialog {
        id: importDialog
        objectName: "importFileDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: headerView.presenter.importNameFilters
        onAccepted: headerView.presenter.handleImportFiles([importDialog.selectedFile])
        onRejected: headerView.presenter.handleImportCancelled()
    }
    Connections {
        target: headerView.presenter
        function onShowingImportPickerChanged() {
            if (headerView.presenter.showingImportPicker) importDialog.open()
        }
    }
}
