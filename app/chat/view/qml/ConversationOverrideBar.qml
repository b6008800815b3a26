pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View

// What the next request uses: the speaking agent, its model, where its
// settings come from, the extraction model and the temperature; its button
// opens the popover in which this conversation forces a temperature or
// replaces the system prompt (never saved).
Rectangle {
    id: bar
    objectName: "conversationOverrideBar"
    required property ChatViewPresenter presenter

    readonly property chatAgent agent: presenter.currentConversationAgent
    // A narrow chat (the assistant window beside its list) folds the lower
    // priorities first: the extraction text, then the temperature, then the
    // button's label (its name and tooltip stay).
    readonly property bool showsExtraction: width >= 680
    readonly property bool showsTemperature: width >= 560
    readonly property bool labelsButton: width >= 480
    implicitHeight: row.implicitHeight + 16
    color: Qt.rgba(0.5, 0.5, 0.5, 0.08)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        RowLayout {
            spacing: 8
            AgentAvatarView { agent: bar.agent; size: 22 }
            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "barAgentName"
                    text: bar.agent.name
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: StudioTokens.text
                }
                Text {
                    objectName: "barModel"
                    text: bar.presenter.barModelText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: 10
                    font.family: "monospace"
                    color: StudioTokens.dim
                    elide: Text.ElideRight
                    Layout.maximumWidth: 220
                }
            }
            StatusBadge {
                objectName: "sourceBadge"
                text: bar.presenter.pinned ? qsTr("Pinned") : qsTr("App Default")
                tint: bar.presenter.pinned ? bar.agent.accentColor : StudioTokens.dim
            }
            StatusBadge {
                objectName: "agentBadge"
                visible: bar.presenter.showsAgentBadge
                text: qsTr("Agent")
                tint: bar.agent.accentColor
            }
            StatusBadge {
                objectName: "customBadge"
                visible: bar.presenter.showsCustomBadge
                text: qsTr("Custom")
                tint: Theme.systemOrange
            }
            StatusBadge {
                objectName: "overrideBadge"
                visible: bar.presenter.conversationOverridesActive
                text: qsTr("Override")
                tint: Theme.systemBlue
            }
        }
        Text {
            objectName: "extractionText"
            visible: bar.showsExtraction
            text: bar.presenter.extractionText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 10
            color: StudioTokens.dim
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.minimumWidth: 0
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
        }
        Text {
            objectName: "temperatureText"
            visible: bar.showsTemperature
            text: bar.presenter.temperatureText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 10
            color: StudioTokens.dim
        }
        Item { Layout.fillWidth: true }
        Button {
            id: overrideButton
            objectName: "overrideSettingsButton"
            text: qsTr("Override Settings")
            Accessible.name: text
            implicitHeight: 26
            leftPadding: 8
            rightPadding: 8
            ToolTip.visible: hovered && !bar.labelsButton
            ToolTip.text: text
            onClicked: bar.presenter.showingOverridePopover = !bar.presenter.showingOverridePopover
            background: Rectangle {
                radius: 6
                color: overrideButton.down ? StudioTokens.panelHi : StudioTokens.panel
                border.width: 1
                border.color: StudioTokens.stroke
            }
            contentItem: RowLayout {
                spacing: 6
                StudioIcon {
                    symbol: ChatIcons.drawable("slider.horizontal.3")
                    visible: symbol !== ""
                    size: 12; width: 12; height: 12
                    color: StudioTokens.text
                }
                Text {
                    visible: bar.labelsButton
                    text: overrideButton.text
                    font.pixelSize: 11
                    color: StudioTokens.text
                }
            }

            Popup {
                id: popover
                objectName: "overridePopover"
                // Above the button (the bar sits over the input), kept inside the window.
                width: 420
                x: Math.min(0, overrideButton.width - width)
                y: -height - 6
                padding: 16
                visible: bar.presenter.showingOverridePopover
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                onClosed: bar.presenter.showingOverridePopover = false
                background: Rectangle {
                    radius: 10
                    color: StudioTokens.panel
                    border.width: 1
                    border.color: StudioTokens.stroke
                }
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 12
                    Text {
                        text: qsTr("Conversation Overrides")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: StudioTokens.text
                    }
                    Text {
                        text: qsTr("Applies only to this chat thread. Resets when you switch conversations.")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        font.pixelSize: 11
                        color: StudioTokens.dim
                    }
                    Switch {
                        objectName: "temperatureSwitch"
                        text: qsTr("Override Temperature")
                        Accessible.name: text
                        checked: bar.presenter.useConversationTemperatureOverride
                        onToggled: bar.presenter.useConversationTemperatureOverride = checked
                    }
                    ColumnLayout {
                        visible: bar.presenter.useConversationTemperatureOverride
                        spacing: 6
                        Layout.fillWidth: true
                        RowLayout {
                            Layout.fillWidth: true
                            Text { text: qsTr("Temperature"); font.pixelSize: 12; color: StudioTokens.text }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "overrideValue"
                                text: bar.presenter.overrideValueText
                                font.pixelSize: 11
                                font.family: "monospace"
                                color: StudioTokens.dim
                            }
                        }
                        Slider {
                            objectName: "temperatureSlider"
                            Accessible.name: qsTr("Temperature")
                            Layout.fillWidth: true
                            from: 0
                            to: 1
                            stepSize: 0.05
                            snapMode: Slider.SnapAlways
                            value: bar.presenter.conversationTemperatureOverride
                            onMoved: bar.presenter.conversationTemperatureOverride = value
                        }
                        Text {
                            text: bar.presenter.modelDefaultText
                            font.pixelSize: 10
                            color: StudioTokens.dim
                        }
                    }
                    Switch {
                        objectName: "promptSwitch"
                        text: qsTr("Use custom prompt for this chat")
                        Accessible.name: text
                        checked: bar.presenter.useConversationPromptOverride
                        onToggled: bar.presenter.useConversationPromptOverride = checked
                    }
                    Rectangle {
                        visible: bar.presenter.useConversationPromptOverride
                        Layout.fillWidth: true
                        implicitHeight: 162
                        radius: 8
                        color: StudioTokens.bg
                        clip: true
                        TextArea {
                            id: promptEditor
                            objectName: "promptOverrideEditor"
                            anchors.fill: parent
                            anchors.margins: 6
                            font.family: "monospace"
                            wrapMode: TextEdit.Wrap
                            color: StudioTokens.text
                            background: null
                            text: bar.presenter.conversationPromptOverride
                            onTextChanged: bar.presenter.conversationPromptOverride = text
                            Accessible.name: qsTr("Temporary system prompt override for this conversation")
                        }
                        Text {
                            visible: promptEditor.text === ""
                            x: 12
                            y: 14
                            text: qsTr("Temporary system prompt override for this conversation")
                            font.pixelSize: 11
                            color: StudioTokens.dim
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "resetOverrides"
                            text: qsTr("Reset to Model Defaults")
                            Accessible.name: text
                            onClicked: bar.presenter.resetConversationOverrides()
                        }
                    }
                }
            }
        }
    }
}
