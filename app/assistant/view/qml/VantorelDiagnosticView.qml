import QtQuick
import QtQuick.Controls
import Velkor.Theme

// One diagnosis in the endpoint form: headline, guidance, folded detail.
Column {
    id: view
    required property var outcome
    property bool showDetail: false
    onOutcomeChanged: if (outcome.ok !== false) showDetail = false
    readonly property bool hasDetail: !!outcome.detail && outcome.detail.length > 0
    spacing: 4
    Row {
        spacing: 4
        width: view.width
        StudioIcon { symbol: "exclamationmark.triangle.fill"; size: 11; width: 11; height: 11; color: StudioTokens.warn; y: 1 }
        Text {
            objectName: "probeHeadline"; width: view.width - 15; text: view.outcome.headline ?? ""; wrapMode: Text.Wrap; font.pixelSize: 11; font.weight: Font.DemiBold; color: StudioTokens.warn
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Text {
        width: view.width; text: view.outcome.guidance ?? ""; wrapMode: Text.Wrap; font.pixelSize: 11; color: StudioTokens.dim
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    AbstractButton {
        objectName: "probeDetailsButton"
        visible: view.hasDetail
        onClicked: view.showDetail = !view.showDetail
        Accessible.role: Accessible.Button
        Accessible.name: view.showDetail ? "Hide details" : "Show details"
        contentItem: Text { text: view.showDetail ? "Hide details" : "Show details"; font.pixelSize: 10; color: StudioTokens.dim }
    }
    Rectangle {
        visible: view.hasDetail && view.showDetail
        width: view.width
        height: detailText.implicitHeight + 12
        radius: 4
        color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
        TextEdit {
            id: detailText
            x: 6; y: 6
            width: parent.width - 12
            text: view.hasDetail ? view.outcome.detail : ""
            readOnly: true; selectByMouse: true; wrapMode: TextEdit.Wrap
            font.pixelSize: 10; font.family: "monospace"
            color: StudioTokens.dim
        }
    }
}
