import QtQuick
import QtQuick.Controls
import Velkor.Theme

// The dock's card for a failed turn: headline, guidance, and the detail
// folded away until asked for. A new card starts folded.
Column {
    id: card
    required property var diagnostic
    property bool showDetail: false
    // The card goes with its diagnosis: the next one starts folded.
    onDiagnosticChanged: if (!diagnostic) showDetail = false
    readonly property bool hasDetail: !!diagnostic && !!diagnostic.detail && diagnostic.detail.length > 0
    spacing: 3

    Row {
        width: card.width
        spacing: 5
        StudioIcon { symbol: "exclamationmark.triangle.fill"; size: 9; width: 9; height: 9; color: StudioTokens.warn; y: 2 }
        Text {
            objectName: "headline"
            width: card.width - 14
            text: card.diagnostic ? card.diagnostic.headline : ""
            wrapMode: Text.Wrap
            font.pixelSize: 10; font.weight: Font.DemiBold
            color: StudioTokens.warn
        }
    }
    Text {
        objectName: "guidance"
        width: card.width
        text: card.diagnostic ? card.diagnostic.guidance : ""
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: StudioTokens.dim
    }
    AbstractButton {
        objectName: "detailsButton"
        visible: card.hasDetail
        onClicked: card.showDetail = !card.showDetail
        contentItem: Text {
            text: card.showDetail ? "Hide details" : "Show details"
            font.pixelSize: 9; font.weight: Font.DemiBold
            color: StudioTokens.faint
        }
    }
    Rectangle {
        visible: card.hasDetail && card.showDetail
        width: card.width
        height: detail.implicitHeight + 10
        radius: 4
        color: StudioTokens.panelHi
        TextEdit {
            id: detail
            objectName: "detail"
            x: 5; y: 5
            width: parent.width - 10
            text: card.hasDetail ? card.diagnostic.detail : ""
            readOnly: true; selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 9; font.family: "monospace"
            color: StudioTokens.faint
        }
    }
}
