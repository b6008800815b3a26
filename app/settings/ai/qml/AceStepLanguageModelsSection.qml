pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// "ACE-Step Language Models": the generation engine's language models the
// back end lists, sorted by id, each with its download; the shared banner;
// and exactly one of the error box with Retry, the rows, or the load button
// (the presenter says which).
ColumnLayout {
    id: section
    objectName: "AceStepLanguageModelsSection"
    required property LanguageModelsSectionPresenter presenter
    readonly property LanguageModelsSectionPresenter p: presenter
    readonly property color blueWash: Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g,
                                              Theme.systemBlue.b, 0.10)
    Layout.fillWidth: true
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            Layout.fillWidth: true
            text: "ACE-Step Language Models"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: StudioTokens.text
        }
        BusyIndicator {
            objectName: "aceLoadingSpinner"
            visible: section.p.loadingModels
            running: visible
            padding: 0
            implicitWidth: 28
            implicitHeight: 28
            scale: 0.7
        }
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Download additional language models for music generation"
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    Rectangle {
        objectName: "aceBannerBox"
        visible: section.p.hasAceProgress
        Layout.fillWidth: true
        implicitHeight: banner.implicitHeight + 16
        radius: 6
        color: section.blueWash
        DownloadStatusBanner {
            id: banner
            objectName: "aceBanner"
            x: 8
            y: 8
            width: parent.width - 16
            text: section.p.aceProgress
            running: section.p.aceDownloading
            tone: section.p.aceProgressTone
            defaultColor: Theme.systemBlue
        }
    }
    ColumnLayout {
        objectName: "aceErrorBlock"
        visible: section.p.aceSectionState === "error"
        Layout.fillWidth: true
        spacing: 8
        Rectangle {
            objectName: "aceErrorBox"
            Layout.fillWidth: true
            implicitHeight: errorRow.implicitHeight + 24
            radius: 8
            color: Qt.rgba(Theme.systemOrange.r, Theme.systemOrange.g, Theme.systemOrange.b, 0.10)
            RowLayout {
                id: errorRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6
                StudioIcon {
                    symbol: "exclamationmark.triangle.fill"
                    color: Theme.systemOrange
                    size: 12
                    implicitWidth: 12
                    implicitHeight: 12
                    Layout.alignment: Qt.AlignTop
                }
                Text {
                    objectName: "aceErrorText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: section.p.modelLoadError
                    font.pixelSize: 11
                    color: Theme.systemOrange
                }
            }
        }
        Button {
            objectName: "aceRetry"
            text: "Retry"
            highlighted: true
            onClicked: section.p.loadAvailableModels()
        }
    }
    // A back end may list hundreds: the view makes only the rows in sight,
    // scrolling on its own past about eight rows.
    ListView {
        id: rows
        objectName: "aceRows"
        visible: section.p.aceSectionState === "rows"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 560)
        clip: true
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        model: section.p.availableModels
        delegate: ModelDownloadRow {
            objectName: "aceRow:" + modelId
            width: rows.width
            onDownload: section.p.downloadModel(modelId)
        }
        ScrollBar.vertical: ScrollBar { policy: rows.contentHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
    }
    Button {
        objectName: "aceLoadModels"
        visible: section.p.aceSectionState === "load"
        text: "Load Available Models"
        highlighted: true
        onClicked: section.p.loadAvailableModels()
    }
}
