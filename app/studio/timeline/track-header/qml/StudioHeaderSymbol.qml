import QtQuick
import Velkor.Theme

// One of the header's symbols: the theme's icon of that name, `size` points
// square.
StudioIcon {
    property string name: ""
    symbol: name
    size: 8
    color: "white"
}
