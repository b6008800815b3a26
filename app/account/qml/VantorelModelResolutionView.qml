pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme

// Whether the configured model is one the account serves, and the served
// models to pick from. `faces` is the section presenter's `resolution`.
Column {
    id: view
    required property var faces
    signal picked(string id)
    spacing: 6
    readonly property string kind: faces.kind ?? "nothing"
    visible: kind !== "nothing"

    Row {
        objectName: "checkingRow"
        visible: view.kind === "checking"
        spacing: 6
        BusyIndicator { running: view.kind === "checking"; padding: 0; width: 16; height: 16 }
        Text { objectName: "checkingText"; text: view.faces.text ?? ""; font.pixelSize: 11; color: StudioTokens.dim }
    }
    Row {
        visible: view.kind === "notice"
        spacing: 4
        width: view.width
        StudioIcon { symbol: view.faces.icon || "questionmark.circle"; size: 11; width: 11; height: 11; color: StudioTokens.dim; y: 1 }
        Text { objectName: "noticeText"; width: view.width - 15; text: view.kind === "notice" ? view.faces.text : ""; wrapMode: Text.WordWrap; font.pixelSize: 11; color: StudioTokens.dim }
    }
    Column {
        objectName: "chooser"
        visible: view.kind === "chooser"
        width: view.width
        spacing: 6
        Row {
            spacing: 4
            width: parent.width
            StudioIcon { symbol: "exclamationmark.triangle.fill"; size: 11; width: 11; height: 11; color: StudioTokens.warn; y: 1 }
            Text { objectName: "chooserHeadline"; width: parent.width - 15; text: view.faces.headline ?? ""; wrapMode: Text.WordWrap; font.pixelSize: 11; font.weight: Font.DemiBold; color: StudioTokens.warn }
        }
        Text { objectName: "chooserDetail"; width: parent.width; text: view.faces.detail ?? ""; wrapMode: Text.WordWrap; font.pixelSize: 11; color: StudioTokens.text }
        Repeater {
            model: view.faces.candidates ?? []
            delegate: Button {
                id: candidate
                required property var modelData
                objectName: "candidate_" + modelData.id
                Accessible.name: modelData.id
                onClicked: view.picked(modelData.id)
                contentItem: Row {
                    spacing: 6
                    Text { text: candidate.modelData.id; font.family: "monospace"; font.pixelSize: 11; color: StudioTokens.text }
                    Text {
                        visible: text.length > 0
                        text: candidate.modelData.isFree ? "FREE" : candidate.modelData.priceLabel
                        font.pixelSize: 10
                        color: candidate.modelData.isFree ? StudioTokens.good : StudioTokens.dim
                    }
                }
            }
        }
        ToolButton {
            id: menuButton
            objectName: "allModelsButton"
            visible: view.faces.showMenu === true
            flat: true
            text: view.faces.menuTitle ?? ""
            Accessible.name: text
            onClicked: allModels.open()
            Menu {
                id: allModels
                objectName: "allModelsMenu"
                y: menuButton.height
                Instantiator {
                    model: view.faces.menuItems ?? []
                    delegate: MenuItem {
                        required property var modelData
                        text: modelData.label
                        onTriggered: view.picked(modelData.id)
                    }
                    onObjectAdded: (index, object) => allModels.insertItem(index, object)
                    onObjectRemoved: (index, object) => allModels.removeItem(object)
                }
            }
        }
    }
}
