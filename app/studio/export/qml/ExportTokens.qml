pragma Singleton
import QtQuick

// The studio colours the export sheet draws with, until the shared studio
// palette is available to this module.
QtObject {
    readonly property color panel: "#181822"
    readonly property color panelHi: "#20202E"
    readonly property color clipBase: "#12121C"
    readonly property color stroke: "#2A2A3A"
    readonly property color strokeSoft: "#232331"
    readonly property color text: "#E9E9F4"
    readonly property color dim: "#8F8FA8"
    readonly property color faint: "#5B5B74"
    readonly property color purple: "#8B5CF6"
    readonly property color cyan: "#4DCCFA"
    readonly property color good: "#59DB8C"
    readonly property color warn: "#FBA04C"
    readonly property color bad: "#FF5F57"
}
