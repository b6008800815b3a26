import QtQuick

// What the full waveform shows while its file is read and it has no bars yet;
// its view sets when it is visible.
Rectangle {
    anchors.fill: parent
    radius: 4
    color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
}
