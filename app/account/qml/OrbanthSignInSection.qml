import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Assistant.View
import Velkor.Account

// The maker-account sign-in, first in the assistant pane: signed out, the
// code to approve, or the account with where the assistant points and the
// models it serves. Everything it shows comes from the presenter.
Rectangle {
    id: section
    property var account: null
    implicitHeight: stack.implicitHeight + 24
    radius: 8
    color: Qt.rgba(0.5, 0.5, 0.5, 0.08)

    OrbanthSignInSectionPresenter {
        id: p
        account: section.account
        // On screen: visible in a window that is shown.
        showing: section.visible && section.Window.window !== null && section.Window.window.visible
    }
    property alias presenter: p

    Column {
        id: stack
        x: 12; y: 12
        width: section.width - 24
        spacing: 10

        Row {
            spacing: 5
            StudioIcon { symbol: "person.badge.key"; size: 13; width: 13; height: 13; color: StudioTokens.text; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Orbanth Commander account"; font.pixelSize: 12; font.weight: Font.DemiBold; color: StudioTokens.text }
        }

        // Signed out.
        Column {
            objectName: "signedOutBody"
            visible: p.body === "signedOut"
            width: stack.width
            spacing: 8
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: StudioTokens.dim
                text: "Sign in to use the Orbanth Commander gateway - the LLM list and (when provisioned) Tarvix agents come from your authed account. No key to paste; the manual endpoint below stays available as an Advanced fallback."
            }
            Button {
                objectName: "signInButton"
                text: "Sign in with Orbanth Commander"
                highlighted: true
                enabled: p.signInEnabled
                onClicked: p.signIn()
                contentItem: Row {
                    spacing: 6
                    StudioIcon { symbol: "arrow.right.circle"; size: 13; width: 13; height: 13; color: StudioTokens.text; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Sign in with Orbanth Commander"; font.pixelSize: 12; font.weight: Font.DemiBold; color: StudioTokens.text }
                }
            }
        }

        // Waiting for approval (and after a failure, until Cancel).
        Column {
            objectName: "waitingBody"
            visible: p.body === "waiting"
            width: stack.width
            spacing: 8
            Row {
                spacing: 6
                // No padding: at this size the style's own would leave a dot.
                BusyIndicator { running: p.body === "waiting"; padding: 0; width: 16; height: 16 }
                Text { text: "Approve in your browser, then come back."; font.pixelSize: 11; color: StudioTokens.text; anchors.verticalCenter: parent.verticalCenter }
            }
            Row {
                spacing: 6
                Text { text: "Code:"; font.pixelSize: 12; color: StudioTokens.text; anchors.verticalCenter: parent.verticalCenter }
                TextEdit {
                    objectName: "userCode"
                    text: p.userCode
                    readOnly: true
                    selectByMouse: true
                    font.family: "monospace"
                    font.pixelSize: 13
                    color: StudioTokens.text
                    Accessible.name: "Code"
                }
            }
            Row {
                spacing: 8
                Button {
                    objectName: "openPageButton"
                    visible: p.showOpenPage
                    text: "Open sign-in page"
                    onClicked: p.openSignInPage()
                }
                Button { objectName: "cancelButton"; text: "Cancel"; onClicked: p.cancel() }
            }
        }

        // Signed in.
        Column {
            objectName: "signedInBody"
            visible: p.body === "signedIn"
            width: stack.width
            spacing: 8
            Row {
                spacing: 5
                StudioIcon { symbol: "checkmark.seal.fill"; size: 12; width: 12; height: 12; color: StudioTokens.good; anchors.verticalCenter: parent.verticalCenter }
                Text { objectName: "firstRow"; text: p.firstRow; font.pixelSize: 12; color: StudioTokens.text }
            }
            Row {
                spacing: 12
                visible: p.tierText.length > 0 || p.creditsLine.length > 0
                Text { objectName: "tierText"; visible: text.length > 0; text: p.tierText; font.pixelSize: 11; color: StudioTokens.dim }
                Text { objectName: "creditsText"; visible: text.length > 0; text: p.creditsLine; font.pixelSize: 11; color: StudioTokens.dim }
            }
            Text {
                objectName: "pointedText"
                visible: !p.showOverride
                width: parent.width
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: StudioTokens.dim
                text: p.pointedText
            }
            Column {
                objectName: "overrideBlock"
                visible: p.showOverride
                width: parent.width
                spacing: 6
                Row {
                    spacing: 4
                    width: parent.width
                    StudioIcon { symbol: "exclamationmark.triangle.fill"; size: 11; width: 11; height: 11; color: StudioTokens.warn; y: 1 }
                    Text { width: parent.width - 15; text: "The Advanced endpoint below is overriding your account."; wrapMode: Text.WordWrap; font.pixelSize: 11; font.weight: Font.DemiBold; color: StudioTokens.warn }
                }
                Text { objectName: "overrideText"; width: parent.width; text: p.overrideText; wrapMode: Text.WordWrap; font.pixelSize: 11; color: StudioTokens.dim }
                Button { objectName: "useGatewayButton"; text: "Use my account's gateway"; onClicked: p.useAccountGateway() }
            }
            VantorelModelResolutionView {
                objectName: "resolutionView"
                width: parent.width
                faces: p.resolution
                onPicked: id => p.select(id)
            }
            VantorelProbeResultView {
                width: parent.width
                probing: p.probing
                outcome: p.outcome
            }
            Row {
                spacing: 8
                Button { objectName: "testButton"; text: "Test connection"; enabled: p.testEnabled; onClicked: p.testConnection() }
                Button { objectName: "signOutButton"; text: "Sign out"; onClicked: p.signOut() }
            }
        }

        Text {
            objectName: "errorText"
            visible: p.error.length > 0
            width: stack.width
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            color: StudioTokens.bad
            text: p.error
        }
    }
}
