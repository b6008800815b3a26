pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens
import Velkor.Publisher.Catalogue

// The main window's Publisher tab: the sign-in panel while signed out; once
// signed in, the sidebar of the four sections (the unreachable-site banner
// above it, the account row below) beside the selected section's screen.
Item {
    id: view
    objectName: "publisherView"
    // The application's publisher store, library store and back-end bridge.
    required property QtObject publisherStore
    required property QtObject libraryStore
    required property QtObject backend
    // The application's shared audio player (the catalogue's previews); a
    // plain value here, as this module does not import the player's type.
    property var player: null
    readonly property PublisherTabPresenter presenter: p

    PublisherTabPresenter {
        id: p
        store: view.publisherStore
        library: view.libraryStore
        backend: view.backend
        // On screen: the tab in front (the window's StackLayout hides the others)
        // in a window that shows.
        shown: view.visible && view.Window.window !== null && view.Window.window.visible
    }

    PublisherSignInPanel {
        anchors.fill: parent
        visible: !p.isSignedIn
        presenter: p
    }

    SplitView {
        objectName: "publisherSplit"
        anchors.fill: parent
        visible: p.isSignedIn
        orientation: Qt.Horizontal

        ColumnLayout {
            objectName: "publisherSidebar"
            SplitView.minimumWidth: 180
            SplitView.preferredWidth: 200
            SplitView.maximumWidth: 240
            spacing: 0

            PublisherSiteBanner {
                Layout.fillWidth: true
                visible: p.showServerWarning
                presenter: p
            }
            ListView {
                id: sections
                objectName: "publisherSections"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 6
                clip: true
                model: p.sections
                currentIndex: p.selectedIndex
                keyNavigationEnabled: true
                Accessible.role: Accessible.List
                Accessible.name: "Publisher sections"
                delegate: ItemDelegate {
                    id: row
                    required property string modelData
                    required property int index
                    readonly property int badge: row.modelData === "Catalogue" ? p.catalogueBadge
                        : row.modelData === "Artist Profiles" ? p.profilesBadge : 0
                    objectName: "section_" + row.modelData
                    width: ListView.view.width
                    highlighted: ListView.isCurrentItem
                    leftPadding: 12
                    rightPadding: 12
                    text: row.modelData
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.badge > 0 ? row.modelData + ", " + row.badge : row.modelData
                    ToolTip.visible: hovered
                    ToolTip.text: p.tooltipOf(row.modelData)
                    onClicked: p.selectedSection = row.modelData
                    contentItem: RowLayout {
                        spacing: 10
                        Item {
                            Layout.alignment: Qt.AlignVCenter
                            implicitWidth: 18
                            implicitHeight: 16
                            StudioIcon {
                                anchors.centerIn: parent
                                symbol: p.iconOf(row.modelData)
                                color: row.palette.text
                                size: 16
                                implicitWidth: 16
                                implicitHeight: 16
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            text: row.modelData
                            textFormat: Text.PlainText
                            font: row.font
                            color: row.palette.text
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "badge"
                            Layout.alignment: Qt.AlignVCenter
                            visible: row.badge > 0
                            text: String(row.badge)
                            leftPadding: 7
                            rightPadding: 7
                            topPadding: 3
                            bottomPadding: 3
                            font.pixelSize: Theme.caption2PixelSize
                            font.weight: Font.DemiBold
                            background: Rectangle {
                                radius: height / 2
                                color: Qt.rgba(row.palette.highlight.r, row.palette.highlight.g,
                                               row.palette.highlight.b, 0.18)
                            }
                        }
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.secondaryText
                opacity: 0.3
            }
            PublisherAccountRow {
                Layout.fillWidth: true
                Layout.margins: 12
                presenter: p
            }
        }

        // The selected section's screen; the others are hidden.
        StackLayout {
            objectName: "publisherDetail"
            SplitView.fillWidth: true
            currentIndex: p.detailIndex
            PublishQueueView {
                publisherStore: view.publisherStore
                libraryStore: view.libraryStore
                backend: view.backend
                tab: p
            }
            CatalogueView {
                publisherStore: view.publisherStore
                libraryStore: view.libraryStore
                backend: view.backend
                player: view.player
            }
            // Made anew each time the Earnings section is chosen (a Repeater:
            // 6.4's Loader cannot make a component bound to this file).
            Item {
                id: dashboardPlace
                objectName: "dashboardPlace"
                Repeater {
                    model: p.detailIndex === 2 ? 1 : 0
                    delegate: DashboardView {
                        width: dashboardPlace.width
                        height: dashboardPlace.height
                        publisherStore: view.publisherStore
                        backend: view.backend
                    }
                }
            }
            ArtistProfilesView {
                publisherStore: view.publisherStore
                backend: view.backend
            }
        }
    }

    component NotBuiltLine: Item {
        id: line
        required property string text
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            width: Math.min(implicitWidth, line.width)
            text: line.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            opacity: 0.6
        }
    }
}
