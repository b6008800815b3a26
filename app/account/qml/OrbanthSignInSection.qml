import QtQuick
import Velkor.Theme

// Stands in for the maker-account sign-in until it is built.
Text {
    property var account: null
    text: "Signing in to your Orbanth account is not built yet."
    wrapMode: Text.Wrap
    font.pixelSize: 11
    color: StudioTokens.dim
}
