import QtQuick
import QtQuick.Controls
import Velkor.Theme

// The last connection test: in progress, a success line or a diagnosis;
// nothing before the first test.
Item {
    id: view
    required property bool probing
    required property var outcome
    implicitHeight: probing ? probingRow.implicitHeight
                  : outcome.ok === true ? okText.implicitHeight
                  : outcome.ok === false ? diagnosis.implicitHeight : 0
    height: implicitHeight
    Row {
        id: probingRow
        visible: view.probing
        spacing: 6
        BusyIndicator { running: view.probing; width: 14; height: 14 }
        Text {
            objectName: "checkingLine"; text: "Checking the endpoint\u2026"; font.pixelSize: 11; color: StudioTokens.dim
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Row {
        visible: !view.probing && view.outcome.ok === true
        spacing: 4
        StudioIcon { symbol: "checkmark.seal.fill"; size: 11; width: 11; height: 11; color: StudioTokens.good }
        // Read out as well as shown: the test's answer is what the person waits for.
        Text {
            id: okText; objectName: "probeSummary"; width: view.width - 15; text: view.outcome.summary ?? ""; wrapMode: Text.Wrap; font.pixelSize: 11; color: StudioTokens.good
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    VantorelDiagnosticView {
        id: diagnosis
        width: view.width
        visible: !view.probing && view.outcome.ok === false
        outcome: view.outcome
    }
}
