pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.StemSessions.Views

// The Stems tab's left column: the title with the new-session button, "Split
// into Stems", the progress block of a running split, and the sessions (or,
// with none, what stem sessions are and the two ways to start).
Pane {
    id: sidebar
    objectName: "stemSessionSidebar"

    required property StemSessionsPresenter presenter

    padding: 0

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            Label {
                text: qsTr("Stem Sessions")
                font.pixelSize: Theme.headlinePixelSize
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "newSessionButton"
                flat: false
                implicitWidth: 30
                implicitHeight: 26
                onClicked: sidebar.presenter.createSession()
                Accessible.name: qsTr("New Session")
                contentItem: StudioIcon { symbol: "plus"; size: 13; color: sidebar.palette.buttonText }
                StudioHelpTip { helpId: "stems.session.new" }
            }
        }

        StemSplitButton {
            objectName: "splitButton"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 10
            helpId: "stems.separate"
            onClicked: sidebar.presenter.separateSongFromFile()
        }

        StemSeparationProgress {
            Layout.fillWidth: true
            visible: StemSeparationRun.isRunning
        }

        Rectangle {
            objectName: "sidebarDivider"
            Layout.fillWidth: true
            implicitHeight: 1
            color: sidebar.palette.mid
        }

        ListView {
            id: list
            objectName: "sessionList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sidebar.presenter.hasSessions
            clip: true
            model: sidebar.presenter.sessionList
            currentIndex: -1
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Stem sessions")
            ScrollBar.vertical: ScrollBar {}

            delegate: Control {
                id: row
                required property string sessionID
                required property string name
                required property string stemCountText
                required property string updatedText

                objectName: "sessionRow"
                width: ListView.view.width
                readonly property bool highlighted: row.sessionID === sidebar.presenter.selectedSessionID
                topPadding: 6
                bottomPadding: 6
                leftPadding: 12
                rightPadding: 12
                Accessible.role: Accessible.ListItem
                Accessible.name: row.name + ", " + row.stemCountText + ", " + row.updatedText
                Accessible.selected: row.highlighted
                Accessible.onPressAction: row.select()

                function select() {
                    sidebar.presenter.selectedSessionID = row.sessionID
                }

                background: Rectangle {
                    color: row.highlighted ? row.palette.highlight
                           : hover.hovered ? row.palette.midlight : "transparent"
                    radius: 4
                }
                HoverHandler { id: hover }

                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Theme.subheadlinePixelSize
                        font.weight: Font.Medium
                        Accessible.ignored: true
                    }
                    RowLayout {
                        spacing: 4
                        StudioIcon { symbol: "slider.horizontal.3"; size: Theme.caption2PixelSize; color: Theme.secondaryText }
                        Label {
                            text: row.stemCountText
                            font.pixelSize: Theme.captionPixelSize
                            color: Theme.secondaryText
                            Accessible.ignored: true
                        }
                        Label {
                            text: "·"
                            font.pixelSize: Theme.captionPixelSize
                            color: Theme.secondaryText
                            Accessible.ignored: true
                        }
                        Label {
                            text: row.updatedText
                            font.pixelSize: Theme.captionPixelSize
                            color: Theme.secondaryText
                            Accessible.ignored: true
                        }
                    }
                }

                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    onTapped: row.select()
                }
                // The menu leaves the selection as it is.
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: menu.popup()
                }
                Menu {
                    id: menu
                    objectName: "sessionMenu"
                    MenuItem {
                        objectName: "renameItem"
                        text: qsTr("Rename…")
                        onTriggered: sidebar.presenter.beginRename(row.sessionID)
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "deleteItem"
                        text: qsTr("Delete…")
                        onTriggered: sidebar.presenter.beginDelete(row.sessionID)
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "emptySidebarPlaceholder"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !sidebar.presenter.hasSessions
            spacing: 12

            Item { Layout.fillHeight: true }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 56
                implicitHeight: 56
                radius: 12
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: Qt.rgba(0, 0.48, 1, 0.6) }
                    GradientStop { position: 1; color: Qt.rgba(0.69, 0.32, 0.87, 0.6) }
                }
                StudioIcon {
                    anchors.centerIn: parent
                    symbol: "slider.horizontal.3"
                    size: Theme.title2PixelSize
                    color: "white"
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("No Stem Sessions")
                font.pixelSize: Theme.headlinePixelSize
                font.weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                id: emptyText
                objectName: "emptySidebarText"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                // The layout takes the height the text has at the width it gave it. That
                // height changes while the layout places its items, when a change is not taken
                // (the tab laid out behind another kept one line for three), so it is handed
                // over after.
                onContentHeightChanged: heightLater.restart()
                Timer {
                    id: heightLater
                    interval: 0
                    onTriggered: emptyText.Layout.preferredHeight = emptyText.contentHeight
                }
                text: qsTr("Pick a song and it comes back as four parts you can hear on their own — the singing, the drums, the bass, and everything else.")
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            StemSplitButton {
                objectName: "emptySplitButton"
                Layout.alignment: Qt.AlignHCenter
                helpId: "stems.separate.empty"
                onClicked: sidebar.presenter.separateSongFromFile()
            }
            Button {
                objectName: "newEmptySessionButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("New Empty Session")
                onClicked: sidebar.presenter.createSession()
                Accessible.name: text
                StudioHelpTip { helpId: "stems.session.new.empty" }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
