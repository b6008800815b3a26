pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.RecordBar

// The strip of recording controls under the toolbar, shown while a track is
// armed or a recording runs and taking no room otherwise. Every face comes
// from the presenter; each control calls one view-model operation through it.
Item {
    id: bar
    objectName: "recordBar"

    // The window's root presenter (or the view model itself).
    required property QtObject model

    readonly property StudioRecordBarPresenter presenter: rb
    readonly property var faces: rb.faces
    readonly property var levels: rb.levels
    readonly property var present: bar.faces.present || ({})
    readonly property bool exposed: visible && Window.window !== null && Window.window.visible

    // Where the row is too narrow, the capture controls and then the
    // build-around button fold into the "More" menu, with the same actions;
    // what still does not fit is taken from the longest texts (the notice,
    // the device name, the track name), which end in an ellipsis. Widths come
    // from each item's natural size, never from what is shown.
    readonly property real rowRoom: bar.width - 32
    function widthOf(w, shown) { return shown ? w + 14 : 0 }
    readonly property real noticeTextNatural: Math.min(micText.implicitWidth, 240)
    readonly property real armedNameNatural: Math.min(armedName.implicitWidth, 160)
    readonly property real fixedNeed: widthOf(noticeTextNatural + 6 + micSettings.implicitWidth,
                                              present.micNotice === true)
        + 34 + 14
        + widthOf(13 + Math.max(armedWord.implicitWidth, armedNameNatural)
                  + (armedOthers.visible ? 6 + armedOthers.implicitWidth : 0), true)
        + widthOf(punchChip.implicitWidth, present.punch === true)
        + widthOf(micOpenChip.implicitWidth, present.micOpen === true)
        + widthOf(deviceMenu.naturalWidth, true) + widthOf(channelMenu.implicitWidth, true)
        + widthOf(listen.implicitWidth, true) + 1 + 14 + 150 + 14
        + widthOf(channelMeters.implicitWidth, present.channelMeters === true)
        + widthOf(recordTimer.implicitWidth, present.timer === true) + 40
    readonly property real captureNeed: capture.implicitWidth + 14
    readonly property real buildNeed: widthOf(buildAround.implicitWidth, present.buildAround === true)
    readonly property bool foldCapture: fixedNeed + captureNeed + buildNeed > rowRoom
    readonly property bool foldBuild: foldCapture && fixedNeed + 38 + buildNeed > rowRoom
    readonly property real deficit: Math.max(0, fixedNeed + (foldCapture ? 38 : captureNeed)
                                                + (foldBuild ? 0 : buildNeed) - rowRoom)
    readonly property real noticeGives: present.micNotice === true
                                        ? Math.max(0, Math.min(deficit, noticeTextNatural - 80)) : 0
    readonly property real deviceGives: Math.max(0, Math.min(deficit - noticeGives,
                                                             deviceMenu.naturalTitleWidth - 90))
    readonly property real armedGives: Math.max(0, Math.min(deficit - noticeGives - deviceGives,
                                                            armedNameNatural - 60))

    implicitHeight: rb.shown ? 54 : 0
    visible: rb.shown
    clip: true

    StudioRecordBarPresenter {
        id: rb
        model: bar.model
        scopeRunning: bar.exposed && scope.visible
    }

    Item {
        id: content
        objectName: "recordBarContent"
        width: bar.width
        height: 54
        // In from the top edge with a fade.
        y: rb.shown ? 0 : -54
        opacity: rb.shown ? 1 : 0
        Behavior on y { enabled: !rb.reduceMotion; NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on opacity { enabled: !rb.reduceMotion; NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        Rectangle {
            anchors.fill: parent
            color: StudioTokens.panel
        }
        Rectangle {
            objectName: "recordBarTopLine"
            width: parent.width
            height: 1
            color: StudioTokens.bad
            opacity: bar.faces.topLineOpacity || 0.35
            Behavior on opacity { enabled: !rb.reduceMotion; NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: StudioTokens.strokeSoft
        }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 14

            // 1. The microphone notice.
            Row {
                id: micNotice
                objectName: "micNotice"
                visible: bar.present.micNotice === true
                spacing: 6
                Layout.alignment: Qt.AlignVCenter
                Accessible.role: Accessible.Grouping
                Accessible.name: bar.faces.micMessage || ""
                Accessible.description: bar.faces.micHint || ""
                Text {
                    id: micText
                    anchors.verticalCenter: parent.verticalCenter
                    width: bar.noticeTextNatural - bar.noticeGives
                    elide: Text.ElideRight
                    text: bar.faces.micMessage || ""
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: StudioTokens.bad
                }
                Button {
                    id: micSettings
                    objectName: "micSettings"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Open Microphone Settings"
                    font.pixelSize: 10
                    onClicked: rb.openMicrophoneSettings()
                    StudioHelpTip { helpId: "record.microphoneSettings" }
                }
            }

            // 2. The record button: start, stop, cancel a count-in.
            AbstractButton {
                id: recordButton
                objectName: "recordButton"
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                Layout.alignment: Qt.AlignVCenter
                enabled: bar.faces.record ? bar.faces.record.enabled : false
                focusPolicy: Qt.NoFocus
                StudioRecordPulse {
                    id: recordPulse
                    active: bar.visible && bar.faces.recording === true
                }
                contentItem: Item {
                    opacity: recordPulse.opacity
                    Rectangle {
                        anchors.centerIn: parent
                        width: 30
                        height: 30
                        radius: 15
                        color: "transparent"
                        border.width: 2
                        border.color: Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.8)
                    }
                    Rectangle {
                        objectName: "recordStop"
                        anchors.centerIn: parent
                        visible: bar.faces.record ? bar.faces.record.showsStop : false
                        width: 12
                        height: 12
                        radius: 3
                        color: StudioTokens.bad
                    }
                    Rectangle {
                        objectName: "recordDisc"
                        anchors.centerIn: parent
                        visible: bar.faces.record ? !bar.faces.record.showsStop : true
                        width: 18
                        height: 18
                        radius: 9
                        color: StudioTokens.bad
                        opacity: bar.faces.record ? bar.faces.record.discOpacity : 1
                    }
                }
                onClicked: rb.pressRecord()
                StudioHelpTip { id: recordHelp; helpId: bar.faces.record ? bar.faces.record.help : "" }
                Accessible.role: Accessible.Button
                Accessible.name: bar.faces.record ? bar.faces.record.label : "Record"
                Accessible.onPressAction: rb.pressRecord()
            }

            // 3. The armed chip.
            Row {
                id: armedChip
                objectName: "armedChip"
                spacing: 6
                Layout.alignment: Qt.AlignVCenter
                StudioRecordPulse {
                    id: armedPulse
                    active: bar.visible && bar.faces.recording === true
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 7
                    radius: 3.5
                    color: StudioTokens.bad
                    opacity: armedPulse.opacity
                    Accessible.ignored: true
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        id: armedWord
                        objectName: "armedWord"
                        text: bar.faces.armed ? bar.faces.armed.word : ""
                        font.pixelSize: 8
                        font.weight: Font.Black
                        font.letterSpacing: 0.8
                        color: StudioTokens.bad
                        Accessible.ignored: true
                    }
                    Text {
                        id: armedName
                        objectName: "armedName"
                        width: bar.armedNameNatural - bar.armedGives
                        text: bar.faces.armed ? bar.faces.armed.name : ""
                        font.pixelSize: 12
                        font.bold: true
                        color: StudioTokens.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.ignored: true
                    }
                }
                Text {
                    id: armedOthers
                    objectName: "armedOthers"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text.length > 0
                    text: bar.faces.armed ? bar.faces.armed.others : ""
                    font.pixelSize: 9
                    font.bold: true
                    color: StudioTokens.faint
                    Accessible.ignored: true
                }
                StudioHelpTip { helpId: "record.armed" }
                Accessible.role: Accessible.StaticText
                Accessible.name: bar.faces.armed ? bar.faces.armed.label : ""
            }

            // 4. The punch chip.
            Rectangle {
                id: punchChip
                objectName: "punchChip"
                visible: bar.present.punch === true
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: punchRow.implicitWidth + 16
                implicitHeight: punchRow.implicitHeight + 8
                radius: 5
                color: Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.12)
                border.width: 1
                border.color: Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.4)
                Row {
                    id: punchRow
                    anchors.centerIn: parent
                    spacing: 4
                    StudioIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 9
                        height: 9
                        symbol: "scope"
                        size: 9
                        color: StudioTokens.bad
                    }
                    Text {
                        objectName: "punchText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: bar.faces.punch ? bar.faces.punch.text : ""
                        font.pixelSize: 10
                        font.bold: true
                        color: StudioTokens.bad
                        Accessible.ignored: true
                    }
                }
                StudioHelpTip { helpId: "record.punch" }
                Accessible.role: Accessible.StaticText
                Accessible.name: bar.faces.punch ? bar.faces.punch.label : ""
            }

            // 5. The microphone-open chip.
            Rectangle {
                id: micOpenChip
                objectName: "micOpenChip"
                visible: bar.present.micOpen === true
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: micRow.implicitWidth + 14
                implicitHeight: micRow.implicitHeight + 8
                radius: 5
                color: Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.12)
                border.width: 1
                border.color: Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.5)
                StudioRecordPulse {
                    id: micPulse
                    active: bar.visible && bar.present.micOpen === true
                }
                Row {
                    id: micRow
                    anchors.centerIn: parent
                    spacing: 4
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: StudioTokens.bad
                        opacity: micPulse.opacity
                    }
                    Text {
                        objectName: "micOpenText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: bar.faces.micOpen ? bar.faces.micOpen.text : ""
                        font.pixelSize: 9
                        font.weight: Font.Black
                        color: StudioTokens.bad
                        Accessible.ignored: true
                    }
                }
                StudioHelpTip { helpId: "record.inputOpen" }
                Accessible.role: Accessible.StaticText
                Accessible.name: bar.faces.micOpen ? bar.faces.micOpen.label : ""
            }

            // 6. The input device menu.
            StudioRecordMenuButton {
                id: deviceMenu
                objectName: "deviceMenu"
                Layout.alignment: Qt.AlignVCenter
                symbol: "mic.fill"
                maxTitleWidth: 160
                squeeze: bar.deviceGives
                title: bar.faces.device ? bar.faces.device.title : "System Default"
                entries: bar.faces.device ? bar.faces.device.entries : []
                separatorAfterFirst: bar.faces.device ? bar.faces.device.separator : false
                enabled: bar.faces.device ? bar.faces.device.enabled : false
                helpId: "record.device"
                accessibleName: "Input device"
                accessibleValue: title
                horizontalPadding: 9
                onChosen: (index) => rb.chooseDevice(index)
            }

            // 7. The input channel menu.
            StudioRecordMenuButton {
                id: channelMenu
                objectName: "channelMenu"
                Layout.alignment: Qt.AlignVCenter
                symbol: "cable.connector"
                title: bar.faces.channel ? bar.faces.channel.title : ""
                entries: bar.faces.channel ? bar.faces.channel.entries : []
                enabled: bar.faces.channel ? bar.faces.channel.enabled : false
                helpId: "record.inputChannel"
                accessibleName: "Input channel"
                accessibleValue: bar.faces.channel ? bar.faces.channel.value : ""
                horizontalPadding: 8
                spacing: 4
                onChosen: (index) => rb.chooseChannel(index)
            }

            // 8. The listen toggle.
            AbstractButton {
                id: listen
                objectName: "listenToggle"
                Layout.alignment: Qt.AlignVCenter
                readonly property bool lit: bar.faces.listen ? bar.faces.listen.lit : false
                enabled: bar.faces.listen ? bar.faces.listen.enabled : false
                opacity: enabled ? 1 : 0.5
                focusPolicy: Qt.NoFocus
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                contentItem: Text {
                    text: "Listen"
                    font.pixelSize: 10
                    font.bold: true
                    color: bar.faces.listen ? bar.faces.listen.textColor : StudioTokens.dim
                    Accessible.ignored: true
                }
                background: Rectangle {
                    objectName: "listenPill"
                    radius: 6
                    color: listen.lit ? Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.15)
                                      : StudioTokens.panelHi
                    border.width: 1
                    border.color: listen.lit ? Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.5)
                                             : StudioTokens.stroke
                }
                onClicked: rb.pressListen()
                StudioHelpTip { helpId: "record.inputListen" }
                Accessible.role: Accessible.Button
                Accessible.name: bar.faces.listen ? bar.faces.listen.label : "Listen to input"
                Accessible.onPressAction: if (listen.enabled) rb.pressListen()
            }

            // 9. The divider.
            Rectangle {
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 1
                Layout.preferredHeight: 26
                color: StudioTokens.strokeSoft
            }

            // 10. The input level meter.
            StudioInputLevelMeter {
                objectName: "inputMeter"
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 150
                levels: bar.levels
                onLampPressed: rb.pressClipLamp()
            }

            // 11. The per-channel meters.
            Row {
                id: channelMeters
                objectName: "channelMeters"
                visible: bar.present.channelMeters === true
                Layout.alignment: Qt.AlignVCenter
                spacing: 3
                Repeater {
                    model: bar.present.channelMeters === true ? bar.levels.channelHeights : []
                    Column {
                        id: column
                        required property var modelData
                        required property int index
                        objectName: "channelColumn" + (index + 1)
                        spacing: 1
                        Item {
                            width: 6
                            height: 22
                            Rectangle {
                                objectName: "channelBar"
                                anchors.bottom: parent.bottom
                                width: 6
                                height: column.modelData
                                radius: 1
                                color: Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.85)
                            }
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: String(column.index + 1)
                            font.pixelSize: 7
                            font.bold: true
                            color: StudioTokens.faint
                            Accessible.ignored: true
                        }
                    }
                }
                StudioHelpTip { helpId: "record.channelMeters" }
                Accessible.role: Accessible.Indicator
                Accessible.name: "Per-channel input meters"
            }

            // 12. The input scope: all the width the row leaves.
            StudioInputScope {
                id: scope
                objectName: "inputScope"
                Layout.fillWidth: true
                Layout.minimumHeight: 30
                Layout.preferredHeight: 30
                Layout.alignment: Qt.AlignVCenter
                source: rb
            }

            // 13. The count-in and loop controls.
            StudioCaptureControls {
                id: capture
                visible: !bar.foldCapture
                Layout.alignment: Qt.AlignVCenter
                presenter: rb
                faces: bar.faces
            }

            // 14. The record time.
            Text {
                id: recordTimer
                objectName: "recordTimer"
                visible: bar.present.timer === true
                Layout.alignment: Qt.AlignVCenter
                text: bar.levels.timer || "0:00.0"
                font.pixelSize: 14
                font.bold: true
                font.family: "monospace"
                color: StudioTokens.bad
                StudioHelpTip { id: timerHelp; helpId: "record.timer"; describesParent: false }
                Accessible.role: Accessible.StaticText
                Accessible.name: "Recording time"
                Accessible.description: timerHelp.hint.length > 0 ? text + ". " + timerHelp.hint : text
            }

            // 15. Build around the latest take.
            AbstractButton {
                id: buildAround
                objectName: "buildAround"
                visible: bar.present.buildAround === true && !bar.foldBuild
                Layout.alignment: Qt.AlignVCenter
                focusPolicy: Qt.NoFocus
                leftPadding: 11
                rightPadding: 11
                topPadding: 6
                bottomPadding: 6
                background: StudioShimmerBackground { cornerRadius: 7 }
                contentItem: Row {
                    spacing: 5
                    StudioIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        symbol: "wand.and.stars"
                        size: 10
                        color: "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Build around this"
                        font.pixelSize: 11
                        font.bold: true
                        color: "white"
                        Accessible.ignored: true
                    }
                }
                onClicked: rb.pressBuildAround()
                StudioHelpTip { helpId: "record.buildAround" }
                Accessible.role: Accessible.Button
                Accessible.name: "Build around this take"
                Accessible.onPressAction: rb.pressBuildAround()
            }

            // What did not fit, with the same actions.
            AbstractButton {
                id: more
                objectName: "moreControls"
                visible: bar.foldCapture
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 24
                Layout.preferredHeight: 22
                focusPolicy: Qt.NoFocus
                background: Rectangle {
                    radius: 6
                    color: StudioTokens.panelHi
                    border.width: 1
                    border.color: StudioTokens.stroke
                }
                contentItem: Item {
                    StudioIcon {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        symbol: "ellipsis"
                        size: 12
                        color: StudioTokens.dim
                    }
                }
                onClicked: moreMenu.open()
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: "More controls"
                Accessible.onPressAction: moreMenu.open()

                Menu {
                    id: moreMenu
                    objectName: "moreMenu"
                    y: more.height
                    Repeater {
                        model: bar.foldCapture && bar.faces.countIn ? bar.faces.countIn.chips : []
                        delegate: MenuItem {
                            required property var modelData
                            objectName: "more." + modelData.label
                            text: modelData.label
                            checkable: true
                            checked: modelData.selected
                            enabled: bar.faces.countIn.enabled === true
                            onTriggered: {
                                rb.chooseCountIn(modelData.beats)
                                checked = Qt.binding(() => modelData.selected)
                            }
                        }
                    }
                    MenuItem {
                        objectName: "more.loop"
                        text: bar.faces.loop ? bar.faces.loop.title : "Loop"
                        checkable: true
                        checked: bar.faces.loop ? bar.faces.loop.on : false
                        enabled: bar.faces.loop ? bar.faces.loop.enabled : false
                        onTriggered: {
                            rb.toggleLoop()
                            checked = Qt.binding(() => bar.faces.loop ? bar.faces.loop.on : false)
                        }
                    }
                    MenuItem {
                        objectName: "more.buildAround"
                        text: "Build around this"
                        enabled: bar.present.buildAround === true
                        height: bar.foldBuild ? implicitHeight : 0
                        visible: bar.foldBuild
                        onTriggered: rb.pressBuildAround()
                    }
                }
            }
        }

        // Over the whole bar while a count-in runs; clicks pass through.
        StudioCountInOverlay {
            objectName: "countInOverlay"
            anchors.fill: parent
            visible: (bar.faces.countInRemaining || 0) >= 1
            remaining: bar.faces.countInRemaining || 0
            reduceMotion: rb.reduceMotion
        }
    }
}
