pragma ComponentBehavior: Bound

import QtQuick

// How much of the project's material is AI-generated, before export.
Rectangle {
    id: card
    required property var presenter
    implicitHeight: rows.implicitHeight + 24
    height: implicitHeight
    radius: 8
    color: ExportTokens.panelHi
    border.width: 1
    border.color: ExportTokens.stroke

    Column {
        id: rows
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8

        Item {
            width: parent.width
            height: summary.implicitHeight
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "PROVENANCE"
                font.pixelSize: 9
                font.bold: true
                font.letterSpacing: 0.8
                color: ExportTokens.faint
            }
            Text {
                id: summary
                objectName: "provenanceSummary"
                anchors.right: parent.right
                text: card.presenter.provenanceSummary
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: ExportTokens.text
            }
        }
        Rectangle {
            width: parent.width
            height: 8
            radius: 4
            clip: true
            color: ExportTokens.clipBase
            Rectangle {
                objectName: "generatedBar"
                width: parent.width * card.presenter.generatedShare
                height: parent.height
                radius: 4
                color: ExportTokens.purple
            }
        }
        Row {
            spacing: 14
            Repeater {
                model: card.presenter.provenanceLegend
                delegate: Row {
                    id: legendItem
                    required property var modelData
                    spacing: 5
                    Rectangle {
                        width: 9
                        height: 9
                        radius: 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: legendItem.modelData.generated ? ExportTokens.purple : ExportTokens.clipBase
                    }
                    Text {
                        text: legendItem.modelData.label
                        font.pixelSize: 10
                        color: ExportTokens.dim
                    }
                }
            }
        }
        Text {
            objectName: "aiNote"
            visible: card.presenter.showsAiNote
            width: parent.width
            wrapMode: Text.Wrap
            text: "This export contains AI-generated audio. The manifest carries the per-clip lineage (prompt, model, seed) and the machine-readable disclosure."
            font.pixelSize: 10
            color: ExportTokens.dim
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "From the session's command journal \u2014 the same classification the exported manifest carries."
            font.pixelSize: 9
            color: ExportTokens.faint
        }
    }
}
