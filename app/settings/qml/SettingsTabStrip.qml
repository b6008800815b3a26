pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Mixer
import Velkor.Settings

// The row of settings tabs between two arrows. When the window is too narrow
// for all of them the row scrolls: the arrows nudge it, the edges fade, and a
// newly chosen tab is brought into view. The presenter decides every offset;
// this file lays out and reports the sizes it measures.
Rectangle {
    id: strip
    objectName: "settingsTabStrip"

    // The selected tab's id and the tabs in strip order.
    required property int selection
    required property SettingsTabsModel tabs
    signal selected(int tabId)

    readonly property SettingsTabStripPresenter presenter: SettingsTabStripPresenter {}

    implicitHeight: 58
    color: StudioTokens.panel

    // A selection change brings its tab into view, eased; an arrow jumps.
    onSelectionChanged: {
        reveal.stop()
        reveal.from = presenter.limitedOffset
        reveal.to = presenter.revealTarget(selection)
        reveal.start()
    }
    NumberAnimation {
        id: reveal
        target: strip.presenter
        property: "scrollX"
        duration: 150
        easing.type: Easing.OutQuad
    }

    component Arrow: AbstractButton {
        id: arrow
        required property int direction
        required property bool can
        objectName: direction < 0 ? "settingsScrollLeft" : "settingsScrollRight"
        width: 22
        height: 44
        anchors.verticalCenter: parent.verticalCenter
        enabled: can
        focusPolicy: Qt.NoFocus
        Accessible.name: direction < 0 ? "Show earlier settings tabs" : "Show later settings tabs"
        background: Item {}
        contentItem: StudioMixerSymbol {
            name: arrow.direction < 0 ? "chevron.left" : "chevron.right"
            color: arrow.can ? arrow.palette.windowText
                             : Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.35)
            size: 11
            weight: 2
        }
        onClicked: {
            reveal.stop()
            strip.presenter.nudge(direction)
        }
        StudioHelpTip {
            helpId: arrow.direction < 0 ? "settings.tab.scrollLeft" : "settings.tab.scrollRight"
        }
    }

    component EdgeFade: Rectangle {
        id: fade
        required property bool leading
        readonly property color window: strip.palette.window
        width: 24
        height: parent.height
        anchors.left: leading ? parent.left : undefined
        anchors.right: leading ? undefined : parent.right
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: fade.leading ? Qt.rgba(fade.window.r, fade.window.g, fade.window.b, 0.9)
                                    : Qt.rgba(fade.window.r, fade.window.g, fade.window.b, 0)
            }
            GradientStop {
                position: 1
                color: fade.leading ? Qt.rgba(fade.window.r, fade.window.g, fade.window.b, 0)
                                    : Qt.rgba(fade.window.r, fade.window.g, fade.window.b, 0.9)
            }
        }
    }

    Arrow {
        id: leftArrow
        anchors.left: parent.left
        direction: -1
        can: strip.presenter.canScrollLeft
    }
    Item {
        id: viewport
        objectName: "settingsTabViewport"
        anchors.left: leftArrow.right
        anchors.right: rightArrow.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true
        onWidthChanged: strip.presenter.viewportWidth = width
        Component.onCompleted: strip.presenter.viewportWidth = width

        Item {
            id: rowBox
            objectName: "settingsTabRow"
            x: -strip.presenter.limitedOffset
            width: buttons.width + 16
            height: buttons.height + 12
            onWidthChanged: strip.presenter.reportRowWidth(width)
            Component.onCompleted: strip.presenter.reportRowWidth(width)
            Row {
                id: buttons
                x: 8
                y: 6
                spacing: 2
                Repeater {
                    model: strip.tabs
                    delegate: SettingsTabButton {
                        id: tabButton
                        objectName: ["agents", "llmModels", "libraryLocation", "libraryBackup",
                                     "serverPool", "models", "midi", "vantorel", "mcp"][tabId]
                        isSelected: strip.selection === tabId
                        // Only a tab wholly in the visible area is in the accessibility
                        // tree, as on screen; the arrows bring the others in.
                        Accessible.ignored: {
                            const left = 8 + x - strip.presenter.limitedOffset
                            return left < 0 || left + width > viewport.width
                        }
                        onClicked: strip.selected(tabId)
                        onWidthChanged: strip.presenter.reportTabWidth(tabId, width)
                        Component.onCompleted: strip.presenter.reportTabWidth(tabId, width)
                    }
                }
            }
        }
        EdgeFade { leading: true }
        EdgeFade { leading: false }
    }
    Arrow {
        id: rightArrow
        anchors.right: parent.right
        direction: 1
        can: strip.presenter.canScrollRight
    }
}
