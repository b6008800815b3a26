import QtQuick
import QtQuick.Controls

// A view of the tab that is not built yet: one dim line in its place.
Label {
    required property string what
    text: qsTr("%1 is not built yet.").arg(what)
    color: palette.placeholderText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.WordWrap
}
