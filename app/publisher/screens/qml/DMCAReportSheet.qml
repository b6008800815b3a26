import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs

// The infringement report: the site's id of the infringing track, the
// claimant's name and e-mail address, and a reason. It only collects the
// four texts: Submit Report hands them over as typed (track id, reason, name,
// e-mail) and closes; nothing else is checked. The dashboard makes a new one
// for each opening, so it always opens empty.
Popup {
    id: sheet
    objectName: "dmcaReportSheet"
    signal submit(string trackId, string reason, string claimantName, string claimantEmail)

    // Any text counts, spaces too.
    readonly property bool canSubmit: trackField.text.length > 0 && reasonField.text.length > 0
                                      && nameField.text.length > 0 && emailField.text.length > 0

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 500
    height: 420
    modal: true
    focus: true
    padding: 16
    closePolicy: Popup.NoAutoClose
    onOpened: trackField.forceActiveFocus()

    function confirm() {
        if (!sheet.canSubmit) return
        sheet.submit(trackField.text, reasonField.text, nameField.text, emailField.text)
        sheet.close()
    }

    FocusScope {
        anchors.fill: parent
        Keys.onEscapePressed: sheet.close()
        Keys.onReturnPressed: sheet.confirm()
        Keys.onEnterPressed: sheet.confirm()

        ColumnLayout {
            anchors.fill: parent
            spacing: 16

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Report Infringement"
                font.pixelSize: Theme.title2PixelSize
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                LabeledField {
                    Layout.fillWidth: true
                    label: "Track ID"
                    TextField {
                        id: trackField
                        objectName: "dmcaTrackId"
                        width: parent.width
                        placeholderText: "UUID of the infringing track"
                        font.family: "monospace"
                        font.pixelSize: Theme.bodyPixelSize
                        Accessible.name: "Track ID"
                    }
                }
                LabeledField {
                    Layout.fillWidth: true
                    label: "Your Name"
                    TextField {
                        id: nameField
                        objectName: "dmcaName"
                        width: parent.width
                        placeholderText: "Legal name"
                        Accessible.name: "Your Name"
                    }
                }
                LabeledField {
                    Layout.fillWidth: true
                    label: "Your Email"
                    TextField {
                        id: emailField
                        objectName: "dmcaEmail"
                        width: parent.width
                        placeholderText: "name@example.com"
                        Accessible.name: "Your Email"
                    }
                }
                LabeledField {
                    Layout.fillWidth: true
                    label: "Reason"
                    TextField {
                        id: reasonField
                        objectName: "dmcaReason"
                        width: parent.width
                        placeholderText: "e.g. Unauthorized use of my original work"
                        Accessible.name: "Reason"
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                text: "By submitting, you assert that you are the rights holder or authorized to act on their behalf."
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "dmcaCancel"
                    text: "Cancel"
                    ToolTip.visible: hovered
                    ToolTip.text: "Cancel infringement report"
                    onClicked: sheet.close()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "dmcaSubmit"
                    text: "Submit Report"
                    highlighted: true
                    enabled: sheet.canSubmit
                    ToolTip.visible: hovered
                    ToolTip.text: "Submit the DMCA infringement report"
                    onClicked: sheet.confirm()
                }
            }
        }
    }
}
