pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs

// "Credits": a collapsible group whose label is the section's header,
// collapsed whenever the sheet opens. Open, it shows one row per credit (by
// id): the name, the display name, the role picker and the remove button,
// then "Add Collaborator".
ColumnLayout {
    id: section
    required property TrackDetailPresenter presenter
    spacing: 12

    // The header is the group's disclosure button.
    AbstractButton {
        id: toggle
        objectName: "creditsToggle"
        Layout.fillWidth: true
        checkable: true
        checked: section.presenter.creditsExpanded
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Credits")
        Accessible.description: checked ? qsTr("Collapse") : qsTr("Expand")
        onClicked: section.presenter.setCreditsExpanded(!section.presenter.creditsExpanded)
        contentItem: RowLayout {
            spacing: 6
            StudioIcon {
                symbol: toggle.checked ? "chevron.down" : "chevron.right"
                size: Theme.captionPixelSize + 2
                color: Theme.secondaryText
            }
            SectionHeader {
                title: qsTr("Credits")
                Layout.fillWidth: true
            }
        }
    }

    ColumnLayout {
        objectName: "creditRows"
        visible: section.presenter.creditsExpanded
        Layout.fillWidth: true
        spacing: 12

        Repeater {
            model: section.presenter.credits
            delegate: RowLayout {
                id: row
                objectName: "creditRow"
                required property string creditId
                required property string name
                required property string displayName
                required property int roleIndex
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    objectName: "creditNameField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Name")
                    text: row.name
                    Accessible.name: qsTr("Name")
                    onTextEdited: section.presenter.setCreditName(row.creditId, text)
                }
                TextField {
                    id: shownAs
                    objectName: "creditDisplayNameField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Display Name")
                    text: row.displayName
                    hoverEnabled: true
                    ToolTip.visible: shownAs.hovered
                    ToolTip.text: qsTr("Public display name (optional)")
                    Accessible.name: qsTr("Display Name")
                    onTextEdited: section.presenter.setCreditDisplayName(row.creditId, text)
                }
                ComboBox {
                    objectName: "creditRolePicker"
                    Layout.preferredWidth: 150
                    model: section.presenter.creditRoleLabels
                    currentIndex: row.roleIndex
                    Accessible.name: qsTr("Role")
                    onActivated: (index) => section.presenter.setCreditRole(row.creditId, index)
                }
                ToolButton {
                    objectName: "removeCreditButton"
                    display: AbstractButton.IconOnly
                    text: qsTr("Remove credit")
                    Accessible.name: text
                    background: Item {}
                    contentItem: StudioIcon {
                        symbol: "minus.circle.fill"
                        size: Theme.bodyPixelSize + 4
                        color: Theme.systemRed
                    }
                    onClicked: section.presenter.removeCreditRow(row.creditId)
                }
            }
        }

        Button {
            id: add
            objectName: "addCollaboratorButton"
            text: qsTr("Add Collaborator")
            font.pixelSize: Theme.captionPixelSize + 1
            Accessible.name: text
            contentItem: RowLayout {
                spacing: 4
                StudioIcon {
                    symbol: "plus.circle"
                    size: add.font.pixelSize + 2
                    color: add.palette.buttonText
                }
                Label {
                    text: add.text
                    font: add.font
                }
            }
            onClicked: section.presenter.addCollaborator()
        }
    }
}
