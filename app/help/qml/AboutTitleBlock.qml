import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// The About page's title: the note, the name, the version and the two actions.
ColumnLayout {
    id: block
    required property string name
    required property string versionText
    signal checkForUpdates()
    signal openNotices()
    spacing: 10
    Item { Layout.preferredHeight: 10 }
    StudioIcon { symbol: "music.note"; color: Theme.systemBlue; size: 64; Layout.alignment: Qt.AlignHCenter }
    Label {
        text: block.name
        font.pixelSize: Math.round(Theme.bodyPixelSize * 2 * UiScale.factor)
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label { objectName: "helpVersion"; text: block.versionText; color: Theme.secondaryText; Layout.alignment: Qt.AlignHCenter }
    RowLayout {
        spacing: 12
        Layout.alignment: Qt.AlignHCenter
        HelpIconButton {
            objectName: "checkForUpdatesButton"
            text: qsTr("Check for Updates")
            symbol: "arrow.triangle.2.circlepath"
            onClicked: block.checkForUpdates()
        }
        HelpIconButton {
            objectName: "thirdPartyNoticesButton"
            text: qsTr("Third-party notices")
            symbol: "doc.text"
            onClicked: block.openNotices()
        }
    }
    Item { Layout.preferredHeight: 10 }
}
