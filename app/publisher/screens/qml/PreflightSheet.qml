pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// The pre-publish check's results before a batch: the findings track by
// track, how many tracks are ready, carry warnings or errors, and either the
// block ("Fix errors before publishing") or "Publish Anyway".
Popup {
    id: sheet
    objectName: "preflightSheet"
    // The sheet's faces (the presenter's `preflightSheet`).
    required property var faces
    // "Publish Anyway": the sheet has closed.
    signal proceed()
    // "Cancel", Escape or a press outside: closed without publishing.
    signal cancelled()

    modal: true
    focus: true
    width: 500
    height: 400
    padding: 0
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.NoAutoClose

    function themeColor(name: string): color {
        switch (name) {
        case "systemBlue": return Theme.systemBlue
        case "systemOrange": return Theme.systemOrange
        case "systemRed": return Theme.systemRed
        case "systemGreen": return Theme.systemGreen
        }
        return Theme.secondaryText
    }
    function publishAnyway() {
        if (sheet.faces.hasErrors) return
        sheet.close()
        sheet.proceed()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        focus: true
        Keys.onEscapePressed: sheet.cancelled()
        Keys.onReturnPressed: sheet.publishAnyway()
        Keys.onEnterPressed: sheet.publishAnyway()

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            StudioIcon {
                objectName: "preflightHeaderIcon"
                symbol: sheet.faces.headerIcon
                color: sheet.themeColor(sheet.faces.headerColor)
                size: 22
                implicitWidth: 22
                implicitHeight: 22
            }
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Pre-publish Check"
                    font.pixelSize: Theme.bodyPixelSize
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "preflightSubtitle"
                    text: sheet.faces.subtitle
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.secondaryText
                }
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                spacing: 16
                Repeater {
                    model: sheet.faces.labels
                    delegate: RowLayout {
                        id: summary
                        required property var modelData
                        objectName: "preflightLabel_" + summary.modelData.icon
                        spacing: 4
                        StudioIcon {
                            symbol: summary.modelData.icon
                            color: sheet.themeColor(summary.modelData.color)
                            size: 11
                            implicitWidth: 11
                            implicitHeight: 11
                        }
                        Label {
                            objectName: "labelText"
                            text: summary.modelData.text
                            font.pixelSize: Theme.captionPixelSize
                            color: sheet.themeColor(summary.modelData.color)
                        }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.secondaryText; opacity: 0.3 }

        ListView {
            objectName: "preflightFindings"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.faces.rows
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "Pre-publish findings"
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                id: result
                required property var modelData
                required property int index
                objectName: "preflightRow_" + result.index
                width: ListView.view.width
                implicitHeight: resultColumn.implicitHeight + 8
                color: result.index % 2 === 0 ? "transparent"
                                              : Qt.rgba(result.palette.text.r, result.palette.text.g,
                                                        result.palette.text.b, 0.04)
                ColumnLayout {
                    id: resultColumn
                    x: 16
                    y: 4
                    width: parent.width - 32
                    spacing: 6
                    RowLayout {
                        spacing: 6
                        StudioIcon {
                            objectName: "resultIcon"
                            symbol: result.modelData.icon
                            color: sheet.themeColor(result.modelData.color)
                            size: 14
                            implicitWidth: 14
                            implicitHeight: 14
                        }
                        Label {
                            Layout.fillWidth: true
                            text: result.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.bodyPixelSize
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    Repeater {
                        model: result.modelData.issues
                        delegate: RowLayout {
                            id: issue
                            required property var modelData
                            Layout.leftMargin: 22
                            spacing: 6
                            StudioIcon {
                                symbol: issue.modelData.icon
                                color: sheet.themeColor(issue.modelData.color)
                                size: 10
                                implicitWidth: 10
                                implicitHeight: 10
                            }
                            Label {
                                text: issue.modelData.field
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.captionPixelSize
                                font.weight: Font.Medium
                            }
                            TextEdit {
                                objectName: "issueMessage"
                                Layout.fillWidth: true
                                text: issue.modelData.message
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                font.pixelSize: Theme.captionPixelSize
                                color: Theme.secondaryText
                                selectionColor: issue.palette.highlight
                                Accessible.role: Accessible.StaticText
                                Accessible.name: issue.modelData.message
                            }
                        }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.secondaryText; opacity: 0.3 }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Button {
                objectName: "preflightCancel"
                text: "Cancel"
                Accessible.name: "Cancel"
                onClicked: sheet.cancelled()
            }
            Item { Layout.fillWidth: true }
            TextEdit {
                objectName: "fixErrorsLine"
                visible: sheet.faces.hasErrors
                text: "Fix errors before publishing"
                readOnly: true
                selectByMouse: true
                font.pixelSize: Theme.captionPixelSize
                color: Theme.systemRed
                Accessible.role: Accessible.StaticText
                Accessible.name: "Fix errors before publishing"
            }
            Button {
                objectName: "preflightPublishAnyway"
                visible: !sheet.faces.hasErrors
                highlighted: true
                text: "Publish Anyway"
                Accessible.name: "Publish Anyway"
                onClicked: sheet.publishAnyway()
            }
        }
    }
}
