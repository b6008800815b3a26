pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.View
import Velkor.Publisher.Screens

// One queued track of the publish queue: the status icon, the artwork, the
// title with its details and open findings, the status badge and the buttons
// that fit the status; under it the fingerprint matches of a duplicate
// warning. Everything it shows is the row frame its list made.
ColumnLayout {
    id: row
    // The list's frame of the candidate (frameMap), its id text and artwork file.
    required property var frame
    required property string candidateId
    required property url artworkURL
    // A button pressed: "publishAnyway", "edit", "publish", "open" or "remove".
    signal actionTriggered(string action)

    spacing: 0

    function themeColor(name: string): color {
        switch (name) {
        case "systemBlue": return Theme.systemBlue
        case "systemOrange": return Theme.systemOrange
        case "systemRed": return Theme.systemRed
        case "systemGreen": return Theme.systemGreen
        case "secondaryText": return Theme.secondaryText
        }
        return row.palette.text
    }
    function faded(c: color, alpha: real): color {
        return Qt.rgba(c.r, c.g, c.b, alpha)
    }

    RowLayout {
        objectName: "candidateMainLine"
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        spacing: 12

        Item {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 24
            implicitHeight: row.frame.spinner ? spinner.implicitHeight : statusIcon.implicitHeight
            BusyIndicator {
                id: spinner
                objectName: "statusSpinner"
                anchors.centerIn: parent
                visible: row.frame.spinner
                running: row.frame.spinner
                implicitWidth: 22
                implicitHeight: 22
                Accessible.name: row.frame.iconAccessibleName
            }
            StudioIcon {
                id: statusIcon
                objectName: "statusIcon"
                anchors.centerIn: parent
                visible: !row.frame.spinner
                symbol: row.frame.icon
                color: row.themeColor(row.frame.iconColor)
                size: 16
                implicitWidth: 16
                implicitHeight: 16
                Accessible.role: Accessible.Graphic
                Accessible.name: row.frame.iconAccessibleName
            }
        }

        ArtworkImageView {
            objectName: "candidateThumbnail"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 44
            implicitHeight: 44
            size: 44
            cornerRadius: 6
            type: ({ track: row.candidateId })
            imageURL: row.artworkURL
            Accessible.ignored: true
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            spacing: 3
            Label {
                objectName: "candidateTitle"
                Layout.fillWidth: true
                text: row.frame.title
                textFormat: Text.PlainText
                font.pixelSize: Theme.bodyPixelSize
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                objectName: "candidateDetails"
                spacing: 8
                Label {
                    objectName: "detailArtist"
                    visible: row.frame.artist !== ""
                    text: row.frame.artist
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "detailGenre"
                    visible: row.frame.showsGenre
                    text: row.frame.genre
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.captionPixelSize
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 1
                    bottomPadding: 1
                    background: Rectangle {
                        radius: height / 2
                        color: row.faded(Theme.secondaryText, 0.15)
                    }
                }
                Label {
                    objectName: "detailBpm"
                    visible: row.frame.bpmText !== ""
                    text: row.frame.bpmText
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "detailKey"
                    visible: row.frame.keyText !== ""
                    text: row.frame.keyText
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.secondaryText
                }
            }
            RowLayout {
                objectName: "candidateIndicators"
                visible: row.frame.indicators.length > 0
                spacing: 6
                Repeater {
                    model: row.frame.indicators
                    delegate: RowLayout {
                        id: indicator
                        required property var modelData
                        objectName: "indicator_" + indicator.modelData.field
                        spacing: 2
                        StudioIcon {
                            symbol: indicator.modelData.icon
                            color: row.themeColor(indicator.modelData.color)
                            size: 10
                            implicitWidth: 10
                            implicitHeight: 10
                        }
                        Label {
                            text: indicator.modelData.field
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.caption2PixelSize
                            color: Theme.secondaryText
                        }
                    }
                }
            }
        }

        Label {
            id: badge
            objectName: "statusBadge"
            Layout.alignment: Qt.AlignVCenter
            Layout.maximumWidth: 260
            text: row.frame.badgeText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.captionPixelSize
            color: row.themeColor(row.frame.badgeColor)
            leftPadding: 8
            rightPadding: 8
            topPadding: 2
            bottomPadding: 2
            background: Rectangle {
                radius: height / 2
                color: row.faded(badge.color, PublisherStyle.statusBadgeOpacity)
            }
            HoverHandler { id: badgeHover }
            ToolTip.visible: badgeHover.hovered && row.frame.badgeTooltip !== ""
            ToolTip.text: row.frame.badgeTooltip
        }

        Repeater {
            model: row.frame.working ? [] : row.frame.buttons
            delegate: Button {
                id: action
                required property var modelData
                objectName: "rowButton_" + action.modelData.action
                Layout.alignment: Qt.AlignVCenter
                readonly property bool iconOnly: action.modelData.text === ""
                flat: action.iconOnly
                text: action.modelData.text
                font.pixelSize: Theme.captionPixelSize
                padding: action.iconOnly ? 4 : 6
                // Icon-only buttons keep to their icon.
                implicitWidth: action.implicitContentWidth + action.leftPadding + action.rightPadding
                Accessible.name: action.modelData.accessibleName
                ToolTip.visible: action.hovered
                ToolTip.text: action.modelData.tooltip
                ToolTip.delay: 500
                contentItem: RowLayout {
                    spacing: 4
                    StudioIcon {
                        symbol: action.modelData.icon
                        color: action.modelData.action === "remove" ? Theme.secondaryText
                                                                    : action.palette.buttonText
                        size: 14
                        implicitWidth: 14
                        implicitHeight: 14
                    }
                    Label {
                        visible: !action.iconOnly
                        text: action.text
                        font: action.font
                        color: action.palette.buttonText
                    }
                }
                onClicked: row.actionTriggered(action.modelData.action)
            }
        }
    }

    ColumnLayout {
        objectName: "duplicateBlock"
        visible: row.frame.showsDuplicates
        Layout.fillWidth: true
        Layout.leftMargin: 36
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        spacing: 6
        Label {
            text: "Audio fingerprint matches found:"
            font.pixelSize: Theme.captionPixelSize
            font.weight: Font.Medium
            color: Theme.systemOrange
        }
        Repeater {
            model: row.frame.duplicateLines
            delegate: RowLayout {
                id: match
                required property var modelData
                required property int index
                objectName: "duplicateLine_" + match.index
                spacing: 6
                StudioIcon {
                    symbol: "waveform.badge.exclamationmark"
                    color: Theme.systemOrange
                    size: 10
                    implicitWidth: 10
                    implicitHeight: 10
                }
                Label {
                    objectName: "matchTitle"
                    text: match.modelData.title
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.captionPixelSize
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "matchArtist"
                    visible: match.modelData.artistText !== ""
                    text: match.modelData.artistText
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "matchSimilarity"
                    text: match.modelData.similarity
                    font.pixelSize: Theme.captionPixelSize
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 1
                    bottomPadding: 1
                    background: Rectangle {
                        radius: height / 2
                        color: row.faded(Theme.systemOrange, 0.15)
                    }
                }
            }
        }
        Label {
            text: "If this is a remix or new version, you can safely publish anyway."
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
        }
    }
}
