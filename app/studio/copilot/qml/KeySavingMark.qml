import QtQuick
import QtQuick.Controls
import Velkor.Theme

// Beside a key's Save: the key is on its way to the keyring, which may be
// locked and asking for its password.
Row {
    spacing: 4
    BusyIndicator { running: parent.visible; width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter }
    Text { text: "Saving\u2026"; font.pixelSize: 10; color: StudioTokens.dim; anchors.verticalCenter: parent.verticalCenter }
}
