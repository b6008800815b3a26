import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Shell.Core
import Velkor.Shell

// The update sheet.
ColumnLayout {
    id: view
    objectName: "updateNotificationView"

    required property UpdateChecker updateChecker
    signal dismiss()
    signal quitApp()

    width: 450
    spacing: 20

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        Label { Layout.alignment: Qt.AlignHCenter; text: "⬇"; font.pixelSize: 48; color: "#007AFF" }
        Label { Layout.alignment: Qt.AlignHCenter; text: qsTr("Update Available"); font.pixelSize: 20; font.bold: true }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: view.updateChecker.requiresMandatoryUpdate
            text: qsTr("A required update must be installed to continue using this app.")
            color: "red"
            font.pixelSize: 11
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: view.updateChecker.latestVersionText.length > 0
            text: qsTr("Version ") + view.updateChecker.latestVersionText
            opacity: 0.7
        }
    }
    MenuSeparator { Layout.fillWidth: true }
    ColumnLayout {
        visible: view.updateChecker.latestVersionText.length > 0
        spacing: 8
        Label { text: qsTr("What's New:"); font.bold: true }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 150
            Label { text: view.updateChecker.releaseNotes; wrapMode: Text.WordWrap; width: 450; opacity: 0.7 }
        }
    }
    MenuSeparator { Layout.fillWidth: true }
    RowLayout {
        spacing: 12
        Button {
            visible: view.updateChecker.requiresMandatoryUpdate
            text: qsTr("Quit App"); onClicked: view.quitApp()
        }
        Button {
            visible: !view.updateChecker.requiresMandatoryUpdate
            text: qsTr("Skip This Version"); onClicked: { view.updateChecker.skipVersion(); view.dismiss() }
        }
        Button {
            visible: !view.updateChecker.requiresMandatoryUpdate
            text: qsTr("Remind Me Later"); onClicked: view.dismiss()
        }
        Button {
            highlighted: true
            text: view.updateChecker.requiresMandatoryUpdate ? qsTr("Download Required Update") : qsTr("Download Update")
            onClicked: {
                view.updateChecker.downloadUpdate()
                if (!view.updateChecker.requiresMandatoryUpdate)
                    view.dismiss()
            }
        }
    }
}
