import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Window
import Velkor.Studio.Instruments
import Velkor.Studio.Palette

// The studio's top row, 52 high: the pane switches, the transport bar, the
// Import and Instrument menus and the help menu; it also binds the studio's
// keys and answers the sound picker.
Rectangle {
    id: toolbar
    objectName: "studioToolbar"
    property StudioRootPresenter studio: null
    readonly property StudioToolbarPresenter p: presenter
    readonly property StudioShortcutsPresenter keys: shortcuts
    // The help menu's own menu, found once it is built.
    property var helpPopup: null

    implicitHeight: 52
    color: StudioTokens.panel

    StudioToolbarPresenter {
        id: presenter
        root: toolbar.studio
    }
    StudioShortcutsPresenter {
        id: shortcuts
        root: toolbar.studio
        overlayOpen: importMenu.visible || instrumentMenu.visible || transport.overlayOpen
                     || (toolbar.helpPopup !== null && toolbar.helpPopup.visible)
        // A focused text box keeps its plain keys.
        textFocus: {
            const item = toolbar.Window.activeFocusItem
            return item !== null && (item instanceof TextInput || item instanceof TextEdit)
        }
    }
    StudioShortcutButtons {
        presenter: shortcuts
    }
    StudioSoundPickerDialog {
        picker: presenter.picker
    }

    Row {
        id: row
        anchors.fill: parent
        spacing: 0

        StudioToolbarSwitch {
            id: browserSwitch
            objectName: "toolbar.browser"
            anchors.verticalCenter: parent.verticalCenter
            face: toolbar.p.browser
            onActivated: toolbar.p.flipBrowser()
        }
        StudioTransportBar {
            id: transport
            studio: toolbar.studio
            height: 52
            // What the row leaves; a narrow window clips the bar, never the menus.
            width: Math.max(0, toolbar.width - browserSwitch.width - rightGroup.width)
            clip: true
        }
        Row {
            id: rightGroup
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            Item {
                id: importButton
                objectName: "toolbar.import"
                readonly property string helpId: toolbar.p.importMenu.help
                implicitWidth: importLabel.implicitWidth + 16
                implicitHeight: 38
                Text {
                    id: importLabel
                    anchors.centerIn: parent
                    text: toolbar.p.importMenu.glyph + " " + toolbar.p.importMenu.title
                    font.pixelSize: 11
                    color: StudioTokens.text
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: importMenu.popup(importButton, 0, importButton.height)
                }
                StudioHelpTip { helpId: importButton.helpId }
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: toolbar.p.importMenu.label
                Accessible.onPressAction: importMenu.popup(importButton, 0, importButton.height)
                Menu {
                    id: importMenu
                    objectName: "importMenu"
                    Repeater {
                        model: toolbar.p.importItems
                        MenuItem {
                            id: importItem
                            required property var modelData
                            required property int index
                            readonly property string helpId: modelData.help
                            text: modelData.title
                            onTriggered: toolbar.p.chooseImportItem(importItem.index)
                            StudioHelpTip { helpId: importItem.helpId }
                        }
                    }
                }
            }
            Item {
                id: instrumentButton
                objectName: "toolbar.instrument"
                readonly property string helpId: toolbar.p.instrumentMenu.help
                implicitWidth: instrumentLabel.implicitWidth + 16
                implicitHeight: 38
                Text {
                    id: instrumentLabel
                    anchors.centerIn: parent
                    text: toolbar.p.instrumentMenu.glyph + " " + toolbar.p.instrumentMenu.title
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: StudioTokens.text
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: instrumentMenu.popup(instrumentButton, 0, instrumentButton.height)
                }
                StudioHelpTip { helpId: instrumentButton.helpId }
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: toolbar.p.instrumentMenu.label
                Accessible.onPressAction: instrumentMenu.popup(instrumentButton, 0,
                                                               instrumentButton.height)
                Menu {
                    id: instrumentMenu
                    objectName: "instrumentMenu"
                    Repeater {
                        model: toolbar.p.instrumentItems
                        MenuItem {
                            id: instrumentItem
                            required property var modelData
                            required property int index
                            readonly property string helpId: modelData.help
                            text: modelData.title
                            onTriggered: toolbar.p.chooseInstrumentItem(instrumentItem.index)
                            StudioHelpTip { helpId: instrumentItem.helpId }
                        }
                    }
                }
            }
            StudioToolbarSwitch {
                objectName: "toolbar.pianoRoll"
                face: toolbar.p.pianoRoll
                onActivated: toolbar.p.flipPianoRoll()
            }
            StudioToolbarSwitch {
                objectName: "toolbar.routing"
                face: toolbar.p.routing
                onActivated: toolbar.p.flipRouting()
            }
            StudioToolbarSwitch {
                objectName: "toolbar.keys"
                face: toolbar.p.keys
                onActivated: toolbar.p.flipKeys()
            }
            StudioToolbarSwitch {
                objectName: "toolbar.inspector"
                face: toolbar.p.inspector
                onActivated: toolbar.p.flipInspector()
            }
            StudioHelpMenu {
                id: helpMenu
                objectName: "toolbar.help"
                Component.onCompleted: {
                    for (let i = 0; i < helpMenu.data.length; ++i)
                        if (helpMenu.data[i].objectName === "menu")
                            toolbar.helpPopup = helpMenu.data[i]
                }
            }
        }
    }
}
