pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Velkor.Theme
import Velkor.Library.View
import Velkor.Library.Dialogs

// The listening bar under the tabs: a seek strip over the row of artwork and
// titles, time, row waveform, transport, Up Next and volume. Every face comes
// from the presenter and every control calls one of its operations.
Item {
    id: bar
    objectName: "persistentPlayerBar"

    required property AudioPlayer player
    required property PlaybackQueue queue

    readonly property PlayerBarPresenter p: presenter
    readonly property color accent: bar.palette.highlight
    readonly property color secondary: bar.palette.placeholderText
    // The row's background, opaque, so the artwork's corners can be cut in it.
    readonly property color rowColor: Qt.tint(bar.palette.window, Qt.rgba(0.5, 0.5, 0.5, 0.05))
    readonly property real base: fontProbe.font.pixelSize > 0 ? fontProbe.font.pixelSize : 13
    readonly property int captionSize: Math.round(bar.base * 0.85)
    readonly property int subheadlineSize: Math.round(bar.base * 0.93)
    readonly property alias upNextPopup: upNextPopup

    implicitHeight: 90
    implicitWidth: row.implicitWidth

    PlayerBarPresenter {
        id: presenter
        player: bar.player
        queue: bar.queue
    }

    Label {
        id: fontProbe
        visible: false
        text: ""
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The seek strip: click or drag anywhere along it.
        Item {
            id: strip
            objectName: "seekStrip"
            visible: bar.p.showsSeek
            Layout.fillWidth: true
            Layout.preferredHeight: 24

            CompactWaveformView {
                anchors.fill: parent
                visible: bar.p.hasFileURL
                url: bar.p.fileURL
                playbackProgress: bar.p.progress
                accentColor: bar.accent
            }
            Rectangle {
                anchors.fill: parent
                visible: !bar.p.hasFileURL
                color: Qt.rgba(0.5, 0.5, 0.5, 0.15)
                Rectangle {
                    objectName: "flatProgress"
                    height: parent.height
                    width: parent.width * Math.max(0, Math.min(1, bar.p.progress))
                    color: bar.accent
                }
            }
            TapHandler {
                longPressThreshold: 3600
                onTapped: (point) => {
                    bar.p.seekChanged(point.position.x, strip.width)
                    bar.p.seekReleased()
                }
            }
            DragHandler {
                target: null
                dragThreshold: 0
                onCentroidChanged: if (active) bar.p.seekChanged(centroid.position.x, strip.width)
                onActiveChanged: {
                    if (active)
                        bar.p.seekChanged(centroid.position.x, strip.width)
                    else
                        bar.p.seekReleased()
                }
            }
        }

        Rectangle {
            id: controlRow
            objectName: "controlRow"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: bar.rowColor

            RowLayout {
                id: row
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 16

                // Artwork and titles.
                RowLayout {
                    spacing: 12
                    Layout.alignment: Qt.AlignVCenter
                    Item {
                        objectName: "artwork"
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        // The placeholder: blue at the top left corner to purple at the
                        // bottom right, in the same rounded square.
                        Shape {
                            objectName: "artworkPlaceholder"
                            anchors.fill: parent
                            visible: artworkImage.status !== Image.Ready
                            ShapePath {
                                strokeColor: "transparent"
                                fillGradient: LinearGradient {
                                    x1: 0; y1: 0; x2: 48; y2: 48
                                    GradientStop { position: 0; color: Qt.rgba(0, 0.48, 1, 0.6) }
                                    GradientStop { position: 1; color: Qt.rgba(0.69, 0.32, 0.87, 0.6) }
                                }
                                startX: 6; startY: 0
                                PathLine { x: 42; y: 0 }
                                PathArc { x: 48; y: 6; radiusX: 6; radiusY: 6 }
                                PathLine { x: 48; y: 42 }
                                PathArc { x: 42; y: 48; radiusX: 6; radiusY: 6 }
                                PathLine { x: 6; y: 48 }
                                PathArc { x: 0; y: 42; radiusX: 6; radiusY: 6 }
                                PathLine { x: 0; y: 6 }
                                PathArc { x: 6; y: 0; radiusX: 6; radiusY: 6 }
                            }
                            StudioIcon {
                                anchors.centerIn: parent
                                symbol: "music.note"
                                size: 20
                                color: "white"
                            }
                        }
                        Image {
                            id: artworkImage
                            anchors.fill: parent
                            asynchronous: true
                            fillMode: Image.PreserveAspectCrop
                            sourceSize.width: 96
                            sourceSize.height: 96
                            source: bar.p.artworkSource
                            visible: status === Image.Ready
                        }
                        // The rounded clip: the corners outside a radius of 6 in the row's colour.
                        Shape {
                            anchors.fill: parent
                            visible: artworkImage.status === Image.Ready
                            ShapePath {
                                fillColor: bar.rowColor
                                strokeColor: "transparent"
                                fillRule: ShapePath.OddEvenFill
                                startX: 0; startY: 0
                                PathLine { x: 48; y: 0 }
                                PathLine { x: 48; y: 48 }
                                PathLine { x: 0; y: 48 }
                                PathLine { x: 0; y: 0 }
                                PathMove { x: 6; y: 0 }
                                PathLine { x: 42; y: 0 }
                                PathArc { x: 48; y: 6; radiusX: 6; radiusY: 6 }
                                PathLine { x: 48; y: 42 }
                                PathArc { x: 42; y: 48; radiusX: 6; radiusY: 6 }
                                PathLine { x: 6; y: 48 }
                                PathArc { x: 0; y: 42; radiusX: 6; radiusY: 6 }
                                PathLine { x: 0; y: 6 }
                                PathArc { x: 6; y: 0; radiusX: 6; radiusY: 6 }
                            }
                        }
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.minimumWidth: 120
                        Layout.maximumWidth: 200
                        Layout.preferredWidth: Math.max(titleLabel.implicitWidth, detailLabel.implicitWidth)
                        Label {
                            id: titleLabel
                            objectName: "titleLabel"
                            Layout.fillWidth: true
                            text: bar.p.titleText
                            font.pixelSize: bar.subheadlineSize
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Label {
                            id: detailLabel
                            objectName: "detailLabel"
                            Layout.fillWidth: true
                            visible: bar.p.hasNowPlaying
                            text: bar.p.detailText
                            font.pixelSize: bar.captionSize
                            color: bar.secondary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }

                Label {
                    objectName: "timeLabel"
                    Layout.preferredWidth: 80
                    Layout.alignment: Qt.AlignVCenter
                    text: bar.p.timeText
                    font.family: bar.p.fixedFontFamily
                    font.pixelSize: bar.captionSize
                    color: bar.secondary
                    elide: Text.ElideRight
                }

                // The row's seek control: the file's waveform, else a slider.
                Item {
                    id: rowSeek
                    objectName: "rowWaveform"
                    visible: bar.p.showsSeek && bar.p.hasFileURL
                    Layout.fillWidth: true
                    Layout.minimumWidth: 60
                    Layout.maximumWidth: 300
                    Layout.preferredWidth: 300
                    Layout.maximumHeight: 28
                    Layout.preferredHeight: 28
                    Layout.alignment: Qt.AlignVCenter
                    Accessible.role: Accessible.Slider
                    Accessible.name: bar.p.seekHelp
                    AudioWaveformView {
                        anchors.fill: parent
                        url: bar.p.fileURL
                        barColor: bar.accent
                        backgroundColor: "transparent"
                        playbackProgress: bar.p.progress
                    }
                    HoverHandler { id: rowSeekHover }
                    PlayerBarTip {
                        target: rowSeek
                        shown: rowSeekHover.hovered
                        text: bar.p.seekHelp
                    }
                    TapHandler {
                        longPressThreshold: 3600
                        onTapped: (point) => {
                            bar.p.seekChanged(point.position.x, rowSeek.width)
                            bar.p.seekReleased()
                        }
                    }
                    DragHandler {
                        target: null
                        dragThreshold: 0
                        onCentroidChanged: if (active) bar.p.seekChanged(centroid.position.x, rowSeek.width)
                        onActiveChanged: {
                            if (active)
                                bar.p.seekChanged(centroid.position.x, rowSeek.width)
                            else
                                bar.p.seekReleased()
                        }
                    }
                }
                Slider {
                    objectName: "seekSlider"
                    visible: bar.p.showsSeek && !bar.p.hasFileURL
                    Layout.fillWidth: true
                    Layout.minimumWidth: 60
                    Layout.maximumWidth: 300
                    Layout.alignment: Qt.AlignVCenter
                    focusPolicy: Qt.NoFocus
                    from: 0
                    to: Math.max(bar.p.duration, 0.001)
                    value: bar.p.shownPosition
                    onMoved: bar.p.sliderMoved(value)
                    onPressedChanged: if (!pressed) bar.p.seekReleased()
                    Accessible.name: bar.p.seekHelp
                }

                Item { Layout.fillWidth: true }

                RowLayout {
                    objectName: "transport"
                    spacing: 8
                    Layout.alignment: Qt.AlignVCenter
                    PlayerBarButton {
                        objectName: "shuffleButton"
                        symbol: "shuffle"
                        help: bar.p.shuffleHelp
                        flat: true
                        symbolSize: 12
                        symbolColor: bar.p.shuffleOn ? bar.accent : bar.secondary
                        onClicked: bar.p.toggleShuffle()
                    }
                    PlayerBarButton {
                        objectName: "previousButton"
                        symbol: "backward.fill"
                        help: bar.p.previousHelp
                        enabled: bar.p.previousEnabled
                        onClicked: bar.p.previous()
                    }
                    PlayerBarButton {
                        objectName: "playPauseButton"
                        symbol: bar.p.playPauseSymbol
                        help: bar.p.playPauseHelp
                        highlighted: !bar.p.isPlaying
                        symbolSize: 17
                        symbolColor: highlighted ? bar.palette.highlightedText : bar.palette.buttonText
                        onClicked: bar.p.playPause()
                    }
                    PlayerBarButton {
                        objectName: "nextButton"
                        symbol: "forward.fill"
                        help: bar.p.nextHelp
                        enabled: bar.p.nextEnabled
                        onClicked: bar.p.next()
                    }
                    PlayerBarButton {
                        objectName: "repeatButton"
                        symbol: bar.p.repeatSymbol
                        help: bar.p.repeatHelp
                        flat: true
                        symbolSize: 12
                        symbolColor: bar.p.repeatActive ? bar.accent : bar.secondary
                        onClicked: bar.p.cycleRepeat()
                    }
                    PlayerBarButton {
                        objectName: "stopButton"
                        symbol: "stop.fill"
                        help: bar.p.stopHelp
                        symbolColor: StudioTokens.bad
                        onClicked: bar.p.stop()
                    }
                }

                Item { Layout.fillWidth: true }

                Button {
                    id: upNextButton
                    objectName: "upNextButton"
                    visible: bar.p.showsUpNextButton
                    Layout.alignment: Qt.AlignVCenter
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    text: bar.p.upNextHelp
                    padding: 6
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding + 8
                    contentItem: Row {
                        spacing: 4
                        StudioIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "list.bullet"
                            size: 12
                            color: upNextButton.palette.buttonText
                        }
                        Label {
                            objectName: "upNextCount"
                            anchors.verticalCenter: parent.verticalCenter
                            text: bar.p.upNextText
                            font.pixelSize: bar.captionSize
                        }
                    }
                    onClicked: bar.p.toggleUpNext()
                    PlayerBarTip {
                        target: upNextButton
                        shown: upNextButton.hovered && !upNextPopup.visible
                        text: bar.p.upNextHelp
                    }
                    Accessible.name: bar.p.upNextHelp
                    Accessible.description: bar.p.upNextText

                    // The popover: above the bar, since the bar sits at the window's foot.
                    Popup {
                        id: upNextPopup
                        objectName: "upNextPopover"
                        parent: upNextButton
                        visible: bar.p.showUpNext
                        width: 280
                        x: Math.round((upNextButton.width - width) / 2)
                        y: -height - 6 - upNextButton.y - row.y - controlRow.y
                        margins: 8
                        padding: 0
                        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                        onClosed: bar.p.showUpNext = false

                        ColumnLayout {
                            anchors.fill: parent
                            spacing: 0
                            Label {
                                objectName: "upNextHeading"
                                Layout.fillWidth: true
                                Layout.margins: 12
                                text: qsTr("Up Next")
                                font.pixelSize: bar.base
                                font.bold: true
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 1
                                color: bar.palette.mid
                            }
                            FontMetrics { id: titleMetrics; font.pixelSize: bar.subheadlineSize }
                            FontMetrics { id: artistMetrics; font.pixelSize: bar.captionSize }
                            ListView {
                                id: upNextList
                                objectName: "upNextList"
                                // Rows of one height and a list of whole rows (at most 300
                                // high), with no rows made beyond it: no row lies half
                                // hidden under the list's edge, over the bar.
                                readonly property real rowHeight: Math.ceil(titleMetrics.height
                                                                            + artistMetrics.height + 1 + 12)
                                Layout.fillWidth: true
                                Layout.preferredHeight: Math.min(count, Math.floor(300 / rowHeight)) * rowHeight
                                cacheBuffer: 0
                                clip: true
                                boundsBehavior: Flickable.StopAtBounds
                                model: bar.p.upNext
                                ScrollBar.vertical: ScrollBar {}
                                delegate: Item {
                                    id: entry
                                    required property int number
                                    required property string title
                                    required property string artist
                                    required property bool hasArtist
                                    required property string durationText
                                    width: ListView.view.width
                                    height: upNextList.rowHeight
                                    RowLayout {
                                        id: entryRow
                                        anchors.fill: parent
                                        anchors.leftMargin: 12
                                        anchors.rightMargin: 12
                                        anchors.topMargin: 6
                                        anchors.bottomMargin: 6
                                        spacing: 8
                                        Label {
                                            Layout.preferredWidth: 20
                                            text: entry.number
                                            font.pixelSize: bar.captionSize
                                            color: bar.secondary
                                        }
                                        ColumnLayout {
                                            spacing: 1
                                            Layout.fillWidth: true
                                            Label {
                                                Layout.fillWidth: true
                                                text: entry.title
                                                font.pixelSize: bar.subheadlineSize
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                            }
                                            Label {
                                                Layout.fillWidth: true
                                                visible: entry.hasArtist
                                                text: entry.artist
                                                font.pixelSize: bar.captionSize
                                                color: bar.secondary
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                            }
                                        }
                                        Label {
                                            text: entry.durationText
                                            font.pixelSize: bar.captionSize
                                            color: bar.secondary
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    id: volumeGroup
                    objectName: "volume"
                    spacing: 8
                    Layout.alignment: Qt.AlignVCenter
                    HoverHandler { id: volumeHover }
                    PlayerBarTip {
                        target: volumeGroup
                        shown: volumeHover.hovered
                        text: bar.p.volumeHelp
                    }
                    StudioIcon {
                        symbol: bar.p.volumeSymbol
                        size: 12
                        color: bar.secondary
                    }
                    Slider {
                        objectName: "volumeSlider"
                        Layout.preferredWidth: 80
                        focusPolicy: Qt.NoFocus
                        from: 0
                        to: 1
                        value: bar.p.volume
                        onMoved: bar.p.volume = value
                        Accessible.name: bar.p.volumeHelp
                    }
                    Label {
                        objectName: "volumeText"
                        Layout.preferredWidth: 35
                        text: bar.p.volumeText
                        font.pixelSize: bar.captionSize
                        color: bar.secondary
                    }
                }
            }
        }
    }
}
