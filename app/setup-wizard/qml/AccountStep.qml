import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens
import Velkor.SetupWizard

// Step 1: the optional sign-in to the publishing site. It follows the
// store's state, so a sign-in finished in the browser replaces the button.
ColumnLayout {
    id: step
    objectName: "accountStep"
    spacing: 20

    required property SetupWizardPresenter presenter
    readonly property accountFaces faces: step.presenter.accountFaces

    StudioIcon {
        Layout.alignment: Qt.AlignHCenter
        symbol: "person.crop.circle"
        color: Theme.systemBlue
        size: 48
        implicitWidth: 48
        implicitHeight: 48
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Your Account (Optional)")
        font.pixelSize: Theme.title2PixelSize
        font.bold: true
        color: StudioTokens.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "accountExplanation"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: step.faces.explanation
        color: StudioTokens.dim
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "signedInBox"
        visible: step.faces.signedIn
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: signedInRow.implicitWidth + 32
        implicitHeight: signedInRow.implicitHeight + 24
        radius: 12
        color: StudioTokens.bg
        RowLayout {
            id: signedInRow
            anchors.centerIn: parent
            spacing: 8
            StudioIcon {
                symbol: "checkmark.circle.fill"
                color: StudioTokens.good
                size: 16
                implicitWidth: 16
                implicitHeight: 16
            }
            Text {
                objectName: "signedInText"
                text: step.faces.signedInText
                color: StudioTokens.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    OrbanthSignInButton {
        visible: !step.faces.signedIn
        Layout.alignment: Qt.AlignHCenter
        Accessible.name: text
        onTriggered: step.presenter.signIn()
    }
}
