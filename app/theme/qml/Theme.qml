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

    // The desktop's named text styles, in pixels.
    readonly property int bodyPixelSize: 13
    readonly property int captionPixelSize: 10
    readonly property int caption2PixelSize: 9
    readonly property int title2PixelSize: 17
    readonly property int title3PixelSize: 15
    readonly property int headlinePixelSize: 13
    readonly property int subheadlinePixelSize: 11

    // Secondary text on the dark panels, and the desktop's standard fills.
    readonly property color secondaryText: "#98989D"
    readonly property color systemGray: "#8E8E93"
    readonly property color systemOrange: "#FF9500"
    readonly property color systemBlue: "#007AFF"
    readonly property color systemRed: "#FF3B30"
    readonly property color systemGreen: "#34C759"
    readonly property color systemYellow: "#FFCC00"
    readonly property color systemPurple: "#AF52DE"
    readonly property color systemPink: "#FF2D55"

    // Corner radii of small, medium and large rounded shapes.
    readonly property real radiusSmall: 6
    readonly property real radiusMedium: 8
    readonly property real radiusLarge: 12
}
