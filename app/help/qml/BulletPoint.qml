import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "•" and the text beside it, top-aligned.
RowLayout {
    id: bullet
    required property string text
    spacing: 8
    Label { text: "•"; Layout.alignment: Qt.AlignTop; Accessible.ignored: true }
    Label { text: bullet.text; wrapMode: Text.Wrap; Layout.fillWidth: true; Layout.alignment: Qt.AlignTop }
}
