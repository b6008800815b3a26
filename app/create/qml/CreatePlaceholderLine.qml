import QtQuick
import QtQuick.Controls

// A hosted view of the workspace that is not built yet: one dim line in its place.
Label {
    required property string what
    text: qsTr("%1 is not built yet.").arg(what)
    color: palette.placeholderText
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
