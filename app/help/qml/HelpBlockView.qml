import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation
import Velkor.Help

// One block of a help page: the small view its kind names, filled with its texts.
Item {
    id: block
    required property HelpViewPresenter presenter
    required property int index
    required property string kind
    required property string title
    required property string icon
    required property string text
    required property string detail
    required property string extra
    required property int number
    required property string tint
    required property real gap
    required property var keys
    required property var actions
    required property var descriptions
    required property var statNumbers
    required property var statLabels

    objectName: "helpBlock_" + index
    Layout.fillWidth: true
    Layout.topMargin: index === 0 ? 0 : gap
    implicitHeight: loader.implicitHeight
    implicitWidth: loader.implicitWidth

    readonly property color tintColor: tint === "orange" ? Theme.systemOrange : Theme.systemBlue
    readonly property int captionSize: Math.round(Theme.captionPixelSize * UiScale.factor) + 1
    readonly property int headlineSize: Math.round(Theme.calloutPixelSize * UiScale.factor) - 1

    function componentFor(kind: string): Component {
        switch (kind) {
        case "sectionHeader": return sectionHeader
        case "paragraph": return paragraph
        case "subsectionHeader": return subsectionHeader
        case "label": return label
        case "bullet": return bullet
        case "step": return step
        case "feature": return feature
        case "format": return format
        case "shortcutTable": return shortcutTable
        case "troubleshoot": return troubleshoot
        case "modelRequirement": return modelRequirement
        case "infoBox": return infoBox
        case "techStack": return techStack
        case "credit": return credit
        case "fileLocation": return fileLocation
        case "statGrid": return statGrid
        case "divider": return divider
        case "aboutTitle": return aboutTitle
        case "aboutIntro": return aboutIntro
        case "creditBlock": return creditBlock
        case "supportDevelopment": return supportDevelopment
        case "support": return support
        }
        return divider
    }

    Loader {
        id: loader
        width: block.width
        sourceComponent: block.componentFor(block.kind)
    }

    // The views are made in this file's context, where `block` is known; the
    // tooling cannot see that through the Loader (and Qt 6.4's Loader refuses
    // bound components made inside a delegate).
    // qmllint disable unqualified
    Component { id: sectionHeader; HelpSectionHeader { title: block.title; icon: block.icon } }
    Component { id: paragraph; Label { text: block.text; wrapMode: Text.Wrap } }
    Component { id: subsectionHeader; HelpSubsectionHeader { title: block.title; icon: block.icon } }
    Component { id: label; Label { text: block.text; font.bold: true; font.pixelSize: block.headlineSize; wrapMode: Text.Wrap } }
    Component { id: bullet; BulletPoint { text: block.text } }
    Component { id: step; NumberedStep { number: block.number; text: block.text } }
    Component { id: feature; FeatureItem { title: block.title; description: block.text } }
    Component { id: format; FormatItem { format: block.title; description: block.text } }
    Component {
        id: shortcutTable
        ShortcutTable { keys: block.keys; actions: block.actions; descriptions: block.descriptions }
    }
    Component { id: troubleshoot; TroubleshootItem { problem: block.title; solution: block.text } }
    Component { id: modelRequirement; ModelRequirement { model: block.title; vram: block.detail; notes: block.text } }
    Component { id: infoBox; InfoBox { title: block.title; icon: block.icon; tint: block.tintColor; content: block.text } }
    Component { id: techStack; TechStackItem { category: block.title; tech: block.text } }
    Component { id: credit; CreditItem { entity: block.title; contribution: block.text } }
    Component { id: fileLocation; FileLocationItem { path: block.title; description: block.text } }
    Component {
        id: statGrid
        GridLayout {
            columns: 2
            columnSpacing: 16
            rowSpacing: 16
            Repeater {
                model: block.statNumbers.length
                delegate: StatCard {
                    required property int index
                    objectName: "statCard_" + index
                    number: block.statNumbers[index]
                    label: block.statLabels[index]
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                }
            }
        }
    }
    Component { id: divider; Rectangle { implicitHeight: 1; color: Theme.systemGray; opacity: 0.35 } }
    Component {
        id: aboutTitle
        AboutTitleBlock {
            name: block.title
            versionText: block.presenter.versionText
            onCheckForUpdates: block.presenter.checkForUpdates()
            onOpenNotices: block.presenter.openThirdPartyNotices()
        }
    }
    Component {
        id: aboutIntro
        ColumnLayout {
            spacing: 6
            Label { text: block.title; font.bold: true; font.pixelSize: block.headlineSize; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Label { text: block.text; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
        }
    }
    Component {
        id: creditBlock
        ColumnLayout {
            spacing: 4
            Item { Layout.preferredHeight: 12 }
            Label { text: block.text; font.pixelSize: block.captionSize; color: Theme.secondaryText; Layout.alignment: Qt.AlignHCenter }
            Label { text: block.title; font.bold: true; font.pixelSize: block.headlineSize; color: Theme.systemBlue; Layout.alignment: Qt.AlignHCenter }
            Label { text: block.detail; font.pixelSize: block.captionSize; font.bold: true; color: Theme.systemGreen; Layout.alignment: Qt.AlignHCenter }
            Item { Layout.preferredHeight: 12 }
        }
    }
    Component {
        id: supportDevelopment
        ColumnLayout {
            spacing: 10
            Item { Layout.preferredHeight: 2 }
            RowLayout {
                spacing: 8
                Layout.alignment: Qt.AlignHCenter
                StudioIcon { symbol: "heart.circle.fill"; color: Theme.systemPink; size: Math.round(18 * UiScale.factor) }
                Label { text: block.title; font.bold: true; font.pixelSize: block.headlineSize }
            }
            Label {
                text: block.text
                font.pixelSize: block.captionSize
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 12
                Layout.alignment: Qt.AlignHCenter
                HelpChipButton {
                    objectName: "donationButton"
                    text: block.detail
                    symbol: "cup.and.saucer.fill"
                    tint: Theme.systemOrange
                    onClicked: block.presenter.openDonationPage()
                }
                HelpChipButton {
                    objectName: "codeHostingButton"
                    text: block.extra
                    symbol: "chevron.left.forwardslash.chevron.right"
                    tint: Theme.systemGray
                    onClicked: block.presenter.openCodeHostingPage()
                }
            }
            Item { Layout.preferredHeight: 2 }
        }
    }
    Component {
        id: support
        ColumnLayout {
            spacing: 8
            Item { Layout.preferredHeight: 2 }
            RowLayout {
                spacing: 8
                Layout.alignment: Qt.AlignHCenter
                StudioIcon { symbol: "envelope.fill"; color: Theme.systemBlue; size: Math.round(18 * UiScale.factor) }
                Label { text: block.title; font.bold: true; font.pixelSize: block.headlineSize }
            }
            Label { text: block.text; font.pixelSize: block.captionSize; color: Theme.secondaryText; Layout.alignment: Qt.AlignHCenter }
            AbstractButton {
                id: mail
                objectName: "supportMailButton"
                text: block.detail
                hoverEnabled: true
                Layout.alignment: Qt.AlignHCenter
                contentItem: Label { text: mail.text; color: Theme.systemBlue; font.underline: mail.hovered }
                onClicked: block.presenter.openSupportMail()
            }
            Label {
                text: block.extra
                font.pixelSize: block.captionSize
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Item { Layout.preferredHeight: 2 }
        }
    }
    // qmllint enable unqualified
}
