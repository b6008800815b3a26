pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The Publisher tab's publish section: the toolbar that fills the queue and
// starts a checked batch, the run's progress, the import browser, the queued
// candidates (or a getting-started panel for an empty queue) and, in the
// lower pane, the queue's summary; the pre-flight sheet over it all.
Item {
    id: view
    objectName: "publishQueueView"
    required property QtObject publisherStore
    required property QtObject libraryStore
    required property QtObject backend
    // The tab, whose `showTrackPicker` and `editingCandidate` this screen sets.
    required property PublisherTabPresenter tab
    readonly property PublishQueuePresenter presenter: q

    PublishQueuePresenter {
        id: q
        store: view.publisherStore
        library: view.libraryStore
        backend: view.backend
        tab: view.tab
        // The tab's stack hides the sections not shown.
        shown: view.visible
    }

    function act(action: string, row: int) {
        switch (action) {
        case "edit": q.candidateList.edit(row); break
        case "publish": q.candidateList.publish(row); break
        case "publishAnyway": q.candidateList.publishAnyway(row); break
        case "remove": q.candidateList.remove(row); break
        case "open": q.candidateList.openPage(row); break
        }
    }

    SplitView {
        id: split
        objectName: "publishQueueSplit"
        anchors.fill: parent
        orientation: Qt.Vertical

        ColumnLayout {
            id: main
            objectName: "publishQueueMain"
            SplitView.minimumHeight: 150
            SplitView.fillHeight: true
            spacing: 0

            RowLayout {
                id: toolbar
                objectName: "publishQueueToolbar"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 12

                // Where the row is too narrow for everything, the lower-priority
                // controls fold into the "More actions" menu, in this order: Share,
                // Import from Library, Pick Tracks..., Add Starred Tracks, Clear
                // Published, Retry Failed. The profile picker and Publish All stay.
                readonly property real room: main.width - 32
                readonly property var foldable: [
                    { width: shareToCloud.implicitWidth, wanted: true },
                    { width: importFromLibrary.implicitWidth, wanted: true },
                    { width: pickTracks.implicitWidth, wanted: true },
                    { width: addStarredTracks.implicitWidth, wanted: true },
                    { width: clearPublished.implicitWidth, wanted: q.showClearPublished },
                    { width: retryFailed.implicitWidth, wanted: q.showRetryFailed }
                ]
                readonly property real kept: publishAll.implicitWidth
                    + (q.showProfilePicker ? profilePickerRow.implicitWidth + spacing : 0)
                property int foldCount: 0
                // Counted after the layout pass that changed the width: a visibility
                // changed inside that pass would not be laid out again.
                function updateFold() {
                    // Not placed yet: nothing to measure against.
                    if (room <= 0) return
                    // The filler before Retry Failed takes no width but a gap of its own.
                    let need = kept + spacing
                    for (const f of foldable) if (f.wanted) need += f.width + spacing
                    let n = 0
                    if (need > room) need += overflowButton.implicitWidth + spacing
                    while (n < foldable.length && need > room) {
                        if (foldable[n].wanted) need -= foldable[n].width + spacing
                        ++n
                    }
                    foldCount = n
                }
                function folded(index: int): bool { return foldCount > index }
                onRoomChanged: foldTimer.restart()
                onFoldableChanged: foldTimer.restart()
                onKeptChanged: foldTimer.restart()
                Component.onCompleted: updateFold()
                Timer {
                    id: foldTimer
                    interval: 0
                    onTriggered: toolbar.updateFold()
                }

                IconButton {
                    id: addStarredTracks
                    objectName: "addStarredTracks"
                    visible: !toolbar.folded(3)
                    symbol: "star.fill"
                    text: "Add Starred Tracks"
                    tip: "Add all rated tracks from your library to the publish queue"
                    onClicked: q.addStarredTracks()
                }
                IconButton {
                    id: pickTracks
                    objectName: "pickTracks"
                    visible: !toolbar.folded(2)
                    symbol: "plus.circle"
                    text: "Pick Tracks..."
                    tip: "Choose specific tracks from your library to publish"
                    onClicked: q.pickTracks()
                }
                IconButton {
                    id: importFromLibrary
                    objectName: "importFromLibrary"
                    visible: !toolbar.folded(1)
                    symbol: "square.and.arrow.down"
                    text: "Import from Library"
                    tip: "Browse and import tracks from your library with all metadata"
                    onClicked: q.toggleLibraryImport()
                }
                RowLayout {
                    id: profilePickerRow
                    objectName: "profilePickerRow"
                    visible: q.showProfilePicker
                    spacing: 6
                    Label { text: "Profile" }
                    ComboBox {
                        id: profilePicker
                        objectName: "profilePicker"
                        Layout.maximumWidth: 180
                        model: q.profiles
                        textRole: "name"
                        valueRole: "profileId"
                        currentIndex: q.profileIndex
                        Accessible.name: "Profile"
                        ToolTip.visible: profilePicker.hovered
                        ToolTip.text: "Select which artist profile to publish under"
                        ToolTip.delay: 500
                        onActivated: (index) => q.profileIndex = index
                    }
                }
                Item {
                    id: shareToCloud
                    objectName: "shareToCloud"
                    visible: !toolbar.folded(0)
                    implicitWidth: share.implicitWidth
                    implicitHeight: share.implicitHeight
                    HoverHandler { id: shareHover }
                    ToolTip.visible: shareHover.hovered
                    ToolTip.text: q.shareTooltip
                    ToolTip.delay: 500
                    Button {
                        id: share
                        objectName: "shareButton"
                        // Not offered yet: never enabled, no action.
                        enabled: false
                        text: "Share to ZAR Odozu"
                        Accessible.name: "Share to ZAR Odozu"
                        Accessible.description: "Coming Soon"
                        contentItem: RowLayout {
                            spacing: 6
                            StudioIcon {
                                symbol: "music.note.house"
                                color: share.palette.buttonText
                                size: 14
                                implicitWidth: 14
                                implicitHeight: 14
                                opacity: 0.5
                            }
                            Label {
                                text: share.text
                                font: share.font
                                color: share.palette.buttonText
                                opacity: 0.5
                            }
                            Label {
                                objectName: "comingSoonBadge"
                                text: "Coming Soon"
                                font.pixelSize: Theme.caption2PixelSize
                                leftPadding: 6
                                rightPadding: 6
                                topPadding: 2
                                bottomPadding: 2
                                background: Rectangle {
                                    radius: 4
                                    color: Qt.rgba(Theme.systemOrange.r, Theme.systemOrange.g,
                                                   Theme.systemOrange.b, 0.2)
                                }
                            }
                        }
                    }
                }
                Button {
                    id: overflowButton
                    objectName: "queueOverflowButton"
                    visible: toolbar.foldCount > 0
                    Accessible.name: "More actions"
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    ToolTip.visible: overflowButton.hovered
                    ToolTip.text: "More actions"
                    ToolTip.delay: 500
                    contentItem: StudioIcon {
                        symbol: "ellipsis"
                        color: overflowButton.palette.buttonText
                        size: 14
                        implicitWidth: 14
                        implicitHeight: 14
                    }
                    onClicked: overflowMenu.popup(overflowButton, 0, overflowButton.height + 2)
                    Menu {
                        id: overflowMenu
                        objectName: "queueOverflowMenu"
                        FoldedItem {
                            objectName: "overflowShare"
                            text: share.text
                            wanted: toolbar.folded(0)
                            // Not offered yet, as in the row.
                            enabled: false
                            Accessible.description: "Coming Soon"
                        }
                        FoldedItem {
                            objectName: "overflowImportFromLibrary"
                            text: importFromLibrary.text
                            wanted: toolbar.folded(1)
                            onTriggered: q.toggleLibraryImport()
                        }
                        FoldedItem {
                            objectName: "overflowPickTracks"
                            text: pickTracks.text
                            wanted: toolbar.folded(2)
                            onTriggered: q.pickTracks()
                        }
                        FoldedItem {
                            objectName: "overflowAddStarredTracks"
                            text: addStarredTracks.text
                            wanted: toolbar.folded(3)
                            onTriggered: q.addStarredTracks()
                        }
                        FoldedItem {
                            objectName: "overflowClearPublished"
                            text: clearPublished.text
                            wanted: q.showClearPublished && toolbar.folded(4)
                            onTriggered: q.clearPublished()
                        }
                        FoldedItem {
                            objectName: "overflowRetryFailed"
                            text: retryFailed.text
                            wanted: q.showRetryFailed && toolbar.folded(5)
                            onTriggered: q.retryFailed()
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                IconButton {
                    id: retryFailed
                    objectName: "retryFailed"
                    visible: q.showRetryFailed && !toolbar.folded(5)
                    symbol: "arrow.counterclockwise"
                    text: "Retry Failed"
                    tip: "Reset failed tracks to try again"
                    font.pixelSize: Theme.captionPixelSize
                    onClicked: q.retryFailed()
                }
                Button {
                    id: clearPublished
                    objectName: "clearPublished"
                    visible: q.showClearPublished && !toolbar.folded(4)
                    text: "Clear Published"
                    font.pixelSize: Theme.captionPixelSize
                    Accessible.name: "Clear Published"
                    ToolTip.visible: clearPublished.hovered
                    ToolTip.text: "Remove successfully published tracks from the queue"
                    ToolTip.delay: 500
                    onClicked: q.clearPublished()
                }
                IconButton {
                    id: publishAll
                    objectName: "publishAll"
                    symbol: "arrow.up.circle.fill"
                    text: q.publishAllText
                    tip: "Run pre-flight checks and publish all queued tracks"
                    highlighted: true
                    enabled: q.canPublishAll
                    onClicked: q.publishAll()
                }
            }
            Divider {}

            ColumnLayout {
                objectName: "publishProgress"
                visible: q.isPublishing
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                spacing: 4
                ProgressBar {
                    objectName: "publishProgressBar"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: q.progressValue
                    Accessible.name: "Publishing progress"
                    Accessible.description: q.progressAccessibleValue
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    RowLayout {
                        visible: q.hasCurrentTrack
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 4
                        BusyIndicator {
                            running: q.hasCurrentTrack
                            implicitWidth: 14
                            implicitHeight: 14
                            Accessible.name: "Publishing"
                        }
                        Label {
                            objectName: "currentTrackName"
                            Layout.fillWidth: true
                            text: q.currentTrackName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Theme.captionPixelSize
                            font.weight: Font.Medium
                        }
                    }
                    Label {
                        objectName: "currentStep"
                        visible: q.hasCurrentStep
                        text: q.currentStep
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.captionPixelSize
                        color: Theme.systemBlue
                    }
                    Item { Layout.fillWidth: !q.hasCurrentTrack }
                    Label {
                        objectName: "progressCount"
                        text: q.progressCountText
                        font.pixelSize: Theme.captionPixelSize
                        color: Theme.secondaryText
                    }
                    TextEdit {
                        objectName: "progressFailed"
                        visible: q.failedCount >= 1
                        text: q.failedText
                        readOnly: true
                        selectByMouse: true
                        font.pixelSize: Theme.captionPixelSize
                        color: Theme.systemRed
                        Accessible.role: Accessible.StaticText
                        Accessible.name: q.failedText
                    }
                }
            }
            Divider { visible: q.isPublishing }

            LibraryImportBrowser {
                objectName: "importAboveList"
                visible: q.showLibraryImport && q.hasCandidates
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.preferredHeight: implicitHeight
                maximumHeight: 200
                tracks: q.libraryImport
            }
            Divider { visible: q.showLibraryImport && q.hasCandidates }

            ListView {
                id: candidates
                objectName: "candidateList"
                visible: q.hasCandidates
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                clip: true
                model: q.candidateList
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: "Publish queue"
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: cell
                    required property int index
                    required property var frame
                    required property string candidateId
                    required property url artworkURL
                    objectName: "candidate_" + cell.candidateId
                    width: ListView.view.width
                    implicitHeight: candidateRow.implicitHeight
                    color: cell.index % 2 === 0 ? "transparent"
                                                : Qt.rgba(cell.palette.text.r, cell.palette.text.g,
                                                          cell.palette.text.b, 0.04)
                    CandidateRow {
                        id: candidateRow
                        x: 10
                        width: cell.width - 20
                        frame: cell.frame
                        candidateId: cell.candidateId
                        artworkURL: cell.artworkURL
                        onActionTriggered: (action) => view.act(action, cell.index)
                    }
                }
            }

            // The getting-started panel of an empty queue.
            ColumnLayout {
                objectName: "emptyQueuePanel"
                visible: !q.hasCandidates
                Layout.fillWidth: true
                Layout.fillHeight: true
                // A layout grows no wider than its widest child allows: centred, not at the left.
                Layout.alignment: Qt.AlignHCenter
                spacing: 20
                Item { Layout.fillHeight: true }
                StudioIcon {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "arrow.up.circle.fill"
                    color: Theme.systemBlue
                    size: 48
                    implicitWidth: 48
                    implicitHeight: 48
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Publish Your Music"
                    font.pixelSize: Theme.title2PixelSize
                    font.weight: Font.DemiBold
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 420
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 12
                    Step { number: "1"; text: "Add tracks from your library using the buttons above or the Library context menu" }
                    Step { number: "2"; text: "Review and edit metadata, set artist profile, and choose a parent track" }
                    Step { objectName: "thirdStep"; number: "3"; text: q.thirdStepText }
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 12
                    IconButton {
                        objectName: "emptyAddStarred"
                        symbol: "star.fill"
                        text: "Add Starred Tracks"
                        tip: "Add all rated tracks from your library to the publish queue"
                        highlighted: true
                        onClicked: q.addStarredTracks()
                    }
                    IconButton {
                        objectName: "emptyPickTracks"
                        symbol: "plus.circle"
                        text: "Pick Tracks..."
                        tip: "Choose specific tracks from your library to publish"
                        onClicked: q.pickTracks()
                    }
                    IconButton {
                        objectName: "emptyImport"
                        symbol: "square.and.arrow.down"
                        text: "Import from Library"
                        tip: "Browse your library and import tracks with all metadata pre-filled"
                        onClicked: q.toggleLibraryImport()
                    }
                }
                LibraryImportBrowser {
                    objectName: "importInEmptyState"
                    visible: q.showLibraryImport && !q.hasCandidates
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.maximumWidth: 720
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: implicitHeight
                    maximumHeight: 250
                    tracks: q.libraryImport
                }
                Item { Layout.fillHeight: true }
            }
        }

        QueueInfoPanel {
            SplitView.minimumHeight: 80
            SplitView.preferredHeight: 190
            presenter: q
        }
    }

    PreflightSheet {
        id: sheet
        faces: q.preflightSheet
        onCancelled: q.cancelSheet()
        onProceed: q.proceed()
        onClosed: if (q.showPreflightSheet) q.cancelSheet()
    }
    Connections {
        target: q
        function onShowPreflightSheetChanged() {
            if (q.showPreflightSheet) sheet.open()
            else sheet.close()
        }
    }

    // An entry of the "More actions" menu, there only while its control is folded.
    // Sized from the condition, not from `visible`: that reads false while the
    // menu is closed, and the entries below stay where that height put them.
    component FoldedItem: MenuItem {
        required property bool wanted
        visible: wanted
        height: wanted ? implicitHeight : 0
        Accessible.name: text
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.secondaryText
        opacity: 0.3
    }

    component IconButton: Button {
        id: button
        required property string symbol
        required property string tip
        Accessible.name: button.text
        ToolTip.visible: button.hovered
        ToolTip.text: button.tip
        ToolTip.delay: 500
        contentItem: RowLayout {
            spacing: 6
            StudioIcon {
                symbol: button.symbol
                color: button.highlighted ? Theme.systemBlue : button.palette.buttonText
                size: 14
                implicitWidth: 14
                implicitHeight: 14
            }
            Label {
                text: button.text
                font: button.font
                color: button.palette.buttonText
            }
        }
    }

    component Step: RowLayout {
        id: step
        required property string number
        required property string text
        Layout.fillWidth: true
        spacing: 10
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 22
            implicitHeight: 22
            radius: 11
            color: Theme.systemBlue
            Label {
                anchors.centerIn: parent
                text: step.number
                font.pixelSize: Theme.captionPixelSize
                font.bold: true
                color: "white"
            }
        }
        Label {
            Layout.fillWidth: true
            text: step.text
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodyPixelSize
        }
    }
}
