pragma ComponentBehavior: Bound

import QtQuick

// The outcome of the last run, in the words it carries.
Rectangle {
    id: card
    required property var presenter
    readonly property bool ok: presenter.outcomeOk
    implicitHeight: rows.implicitHeight + 24
    height: visible ? implicitHeight : 0
    radius: 8
    color: ExportTokens.panelHi
    border.width: 1
    border.color: { const c = ok ? ExportTokens.good : ExportTokens.bad; return Qt.rgba(c.r, c.g, c.b, 0.4) }

    Column {
        id: rows
        x: 12
        y: 12
        width: card.width - 24
        spacing: 6
        Row {
            spacing: 6
            Text {
                // The title says it.
                Accessible.ignored: true
                text: card.ok ? "\u2714" : "\u26A0"
                color: card.ok ? ExportTokens.good : ExportTokens.bad
                font.pixelSize: 12
            }
            Text {
                objectName: "resultTitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: card.ok ? "Exported" : "Export failed"
                font.pixelSize: 12
                font.bold: true
                color: ExportTokens.text
            }
        }
        Repeater {
            model: card.presenter.cardRows
            delegate: Text {
                required property var modelData
                readonly property bool mono: modelData.kind === "output" || modelData.kind === "manifest"
                readonly property bool isMessage: modelData.kind === "message"
                width: rows.width
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: modelData.text
                font.pixelSize: 10
                font.family: mono ? card.presenter.monoFamily : Qt.application.font.family
                color: isMessage ? ExportTokens.bad : ExportTokens.dim
                wrapMode: isMessage ? Text.Wrap : Text.NoWrap
                elide: mono ? Text.ElideMiddle : Text.ElideNone
                maximumLineCount: mono ? 1 : 1000
            }
        }
    }
}
