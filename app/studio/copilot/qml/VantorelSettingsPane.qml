import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View
import Velkor.Studio.Copilot
import Velkor.Account

// The assistant pane of the Settings window: header, maker-account sign-in,
// the endpoint form, the remote agent section and the tips box.
ScrollView {
    id: pane
    clip: true
    contentWidth: availableWidth
    // Made the first time the pane is shown and kept while it lives; the pane
    // only hands it to the sign-in section.
    property var account: null
    function ensureAccount() {
        if (visible && !account)
            account = accountMaker.createObject(pane)
    }
    onVisibleChanged: ensureAccount()
    Component.onCompleted: ensureAccount()
    Component { id: accountMaker; OrbanthAccountModel {} }
    property string shortcutText: VantorelShortcut.text

    Column {
        id: content
        x: 24
        y: 24
        width: Math.min(640, pane.availableWidth - 48)
        spacing: 20
        Row {
            spacing: 12
            VantorelAvatarView { size: 40; anchors.verticalCenter: parent.verticalCenter }
            Column {
                spacing: 2
                anchors.verticalCenter: parent.verticalCenter
                Text { text: "Vantorel"; font.pixelSize: 17; font.weight: Font.DemiBold; color: StudioTokens.text }
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "Zez Uzirorar - your in-app studio agent"; font.pixelSize: 12; color: StudioTokens.dim }
            }
        }
        Rectangle { width: content.width; height: 1; color: StudioTokens.stroke }
        OrbanthSignInSection { width: content.width; account: pane.account }
        Column {
            width: content.width
            spacing: 8
            Row {
                spacing: 5
                StudioIcon { symbol: "slider.horizontal.3"; size: 12; width: 12; height: 12; color: StudioTokens.text }
                Text { text: "Advanced - bring your own endpoint"; font.pixelSize: 12; font.weight: Font.DemiBold; color: StudioTokens.text }
            }
            VantorelConfigForm { objectName: "paneForm"; width: content.width }
        }
        Rectangle { width: content.width; height: 1; color: StudioTokens.stroke }
        TarvixSettingsSection { objectName: "tarvixSection"; width: content.width }
        Rectangle { width: content.width; height: 1; color: StudioTokens.stroke }
        Rectangle {
            width: content.width
            height: tips.implicitHeight + 24
            radius: 8
            color: Qt.rgba(0.04, 0.52, 1.0, 0.08)
            Column {
                id: tips
                x: 12; y: 12
                width: parent.width - 24
                spacing: 6
                Row {
                    spacing: 5
                    StudioIcon { symbol: "arrow.triangle.2.circlepath"; size: 12; width: 12; height: 12; color: StudioTokens.text }
                    Text { text: "Switching agent and model"; font.pixelSize: 12; font.weight: Font.DemiBold; color: StudioTokens.text }
                }
                Text {
                    objectName: "tipsText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: StudioTokens.dim
                    text: "In the Studio tab, open Vantorel with " + pane.shortcutText + ". The dock footer has an agent picker and a model picker: switch the LLM or the agent driving the session on the fly - built-in Vantorel or any custom agent you build in the Agents tab. The choice persists and takes effect on the next turn."
                }
            }
        }
        Item { width: 1; height: 24 }
    }
}
