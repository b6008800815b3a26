import QtQuick
import Velkor.Theme
import Velkor.Studio.Palette

// The instrument chip (a button to the instrument panel for a synth, sampler
// or drum rack), the add-instrument menu, or the stem badge.
Item {
    id: slot

    required property var slotData
    required property string trackName
    signal openPanel()
    signal chosen(string action, string argument)

    readonly property string kind: slot.slotData.kind

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight

    Accessible.role: slot.kind === "addMenu" ? Accessible.ButtonMenu
                     : (slot.kind === "chip" && slot.slotData.opensPanel ? Accessible.Button
                                                                         : Accessible.StaticText)
    Accessible.name: slot.slotData.accessibleName
    Accessible.description: {
        const hint = slot.kind === "addMenu" ? catalogTip.hint : inlineTip.hint
        const parts = [slot.slotData.accessibleValue, slot.slotData.accessibleHint, hint]
        return parts.filter(p => p.length > 0).join(". ")
    }
    Accessible.onPressAction: slot.activate()

    function activate() {
        if (slot.kind === "addMenu")
            addMenu.popup()
        else if (slot.kind === "chip" && slot.slotData.opensPanel)
            slot.openPanel()
    }

    Rectangle {
        id: face
        objectName: "instrumentSlot"
        // Its natural width from the label's; laid out narrower, the label is cut.
        implicitWidth: 10 + (plus.visible ? plus.width + content.spacing : 0)
                       + label.implicitWidth
        implicitHeight: content.implicitHeight + 4
        width: slot.width
        radius: 4
        border.width: 0.8
        color: slot.kind === "chip" ? Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g,
                                              StudioTokens.purple.b, 0.24)
               : (slot.kind === "addMenu" ? StudioTokens.panelHi
                  : Qt.rgba(slot.slotData.color.r, slot.slotData.color.g,
                            slot.slotData.color.b, 0.2))
        border.color: slot.kind === "chip" ? Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g,
                                                     StudioTokens.purple.b, 0.65)
                      : (slot.kind === "addMenu" ? StudioTokens.stroke
                         : Qt.rgba(slot.slotData.color.r, slot.slotData.color.g,
                                   slot.slotData.color.b, 0.65))

        Row {
            id: content
            x: 5
            y: 2
            spacing: 2
            StudioHeaderSymbol {
                id: plus
                anchors.verticalCenter: parent.verticalCenter
                visible: slot.kind === "addMenu"
                name: "plus"
                size: 7
                color: StudioTokens.dim
            }
            Text {
                id: label
                objectName: "instrumentSlotText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, face.width - 10
                    - (plus.visible ? plus.width + content.spacing : 0)))
                elide: Text.ElideRight
                text: slot.slotData.text
                font.pixelSize: 9
                font.weight: Font.DemiBold
                font.letterSpacing: slot.kind === "stemBadge" ? 0.4 : 0
                color: slot.kind === "addMenu" ? StudioTokens.dim : StudioTokens.text
            }
        }
        TapHandler { onTapped: slot.activate() }
    }

    StudioHelpTip {
        id: catalogTip
        helpId: slot.slotData.helpId
        describesParent: false
    }
    StudioInlineHelpTip {
        id: inlineTip
        terse: slot.slotData.terse
        teaching: slot.slotData.teaching
        describesParent: false
    }
    StudioLazyHeaderMenu {
        id: addMenu
        objectName: "addInstrumentMenu"
        entries: slot.slotData.menu
        onChosen: (action, argument, checked) => slot.chosen(action, argument)
    }
}
