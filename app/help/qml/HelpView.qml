pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation
import Velkor.Help

// The help window's content: the sections the search lists beside the page
// of the one shown, under the search field.
SplitView {
    id: view
    required property HelpViewPresenter presenter
    orientation: Qt.Horizontal
    implicitWidth: sidebarPane.SplitView.minimumWidth + detail.SplitView.minimumWidth
    implicitHeight: 400

    ColumnLayout {
        id: sidebarPane
        SplitView.minimumWidth: 200
        SplitView.preferredWidth: 220
        spacing: 0
        Label {
            text: qsTr("Help Topics")
            font.bold: true
            leftPadding: 16
            topPadding: 14
            bottomPadding: 8
            Accessible.role: Accessible.Heading
            Layout.fillWidth: true
        }
        ListView {
            id: sidebar
            objectName: "helpSidebar"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: view.presenter.filteredSections
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Help Topics")
            delegate: ItemDelegate {
                id: row
                required property string modelData
                objectName: "helpSection_" + modelData
                width: ListView.view.width
                text: modelData
                highlighted: modelData === view.presenter.selectedSection
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData
                Accessible.selected: highlighted
                contentItem: RowLayout {
                    spacing: 8
                    StudioIcon {
                        symbol: view.presenter.sectionIcon(row.modelData)
                        color: row.highlighted ? row.palette.highlightedText : Theme.systemBlue
                        size: Math.round(15 * UiScale.factor)
                    }
                    Label {
                        text: row.modelData
                        color: row.highlighted ? row.palette.highlightedText : row.palette.windowText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                onClicked: view.presenter.selectedSection = modelData
            }
        }
    }

    ScrollView {
        id: detail
        objectName: "helpDetail"
        SplitView.minimumWidth: 600
        SplitView.fillWidth: true
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            width: detail.availableWidth
            spacing: 20

            Rectangle {
                id: searchBar
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 16
                radius: Theme.radiusMedium
                color: searchBar.palette.base
                implicitHeight: searchRow.implicitHeight + 20
                RowLayout {
                    id: searchRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    StudioIcon { symbol: "magnifyingglass"; color: Theme.secondaryText; size: Math.round(14 * UiScale.factor) }
                    TextField {
                        id: searchField
                        objectName: "helpSearchField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Search help...")
                        background: null
                        padding: 0
                        text: view.presenter.searchText
                        onTextEdited: view.presenter.searchText = text
                        Accessible.name: qsTr("Search help")
                    }
                    ToolButton {
                        objectName: "clearSearchButton"
                        visible: view.presenter.showsClearButton
                        padding: 2
                        background: null
                        contentItem: StudioIcon { symbol: "xmark.circle.fill"; color: Theme.secondaryText; size: Math.round(14 * UiScale.factor) }
                        Accessible.name: qsTr("Clear search")
                        onClicked: view.presenter.searchText = ""
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.systemGray; opacity: 0.35 }

            HelpPage {
                objectName: "helpPage"
                visible: view.presenter.hasActiveSection
                presenter: view.presenter
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 24
            }

            ColumnLayout {
                objectName: "noHelpTopics"
                visible: !view.presenter.hasActiveSection
                spacing: 8
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 24
                Label { text: qsTr("No help topics found"); font.bold: true; font.pixelSize: Math.round(Theme.calloutPixelSize * UiScale.factor) - 1 }
                Label { text: qsTr("Try a different search term."); color: Theme.secondaryText }
            }
        }
    }
}
