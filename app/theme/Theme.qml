pragma Singleton
import QtQuick

// The interface's shared colours and type.
QtObject {
    // Toast capsules: the desktop's standard green, orange, red and blue.
    readonly property color toastSuccess: "#34C759"
    readonly property color toastWarning: "#FF9500"
    readonly property color toastError: "#FF3B30"
    readonly property color toastInfo: "#007AFF"
    readonly property color toastText: "#FFFFFF"
    readonly property color toastShadow: "#000000"

    // The callout text style: a little under body size, medium weight.
    readonly property int calloutPixelSize: 15
    readonly property int calloutWeight: Font.Medium

    // The desktop's standard orange: The Engineer's mark.
    readonly property color systemOrange: "#FF9500"
}
