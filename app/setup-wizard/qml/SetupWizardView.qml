import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.SetupWizard

// The first-run wizard's content: header, divider, the current page in a
// scroll area, divider, footer. Every text and rule is the presenter's; the
// view lays out and binds. A new view (and presenter) is made each time the
// sheet opens.
Item {
    id: view
    objectName: "setupWizardView"

    // The application's AI provider settings, back-end bridge and publisher store.
    required property QtObject llmSettings
    required property QtObject backend
    required property QtObject publisherStore
    readonly property SetupWizardPresenter presenter: p

    // The final button ran: the shell's completion first, then the sheet closes.
    signal complete()
    signal dismiss()

    implicitWidth: 900
    implicitHeight: 800

    readonly property color accent: view.palette.highlight
    readonly property color secondary: StudioTokens.dim

    SetupWizardPresenter {
        id: p
        llmSettings: view.llmSettings
        backend: view.backend
        publisherStore: view.publisherStore
        onComplete: view.complete()
        onDismiss: view.dismiss()
    }
    // The sheet makes a new view each time it opens: this is its showing.
    Component.onCompleted: p.appeared()

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: StudioTokens.stroke
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: the title, the six step dots and the step line, centred.
        Column {
            objectName: "wizardHeader"
            Layout.fillWidth: true
            topPadding: 20
            bottomPadding: 20
            spacing: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Setup Wizard")
                font.pixelSize: Theme.title2PixelSize
                font.bold: true
                color: StudioTokens.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Row {
                objectName: "wizardStepDots"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                // The delegates and pages are made in this file's context, where `p` and
                // `view` are known; the tooling cannot see that through a Repeater or a
                // Loader, and binding them to their creation context stops the Loader
                // from making them in 6.4.
                // qmllint disable unqualified
                Repeater {
                    model: p.totalSteps
                    delegate: Rectangle {
                        required property int index
                        objectName: "wizardStepDot" + index
                        width: 8
                        height: 8
                        radius: 4
                        color: index <= p.currentStep ? view.accent : Qt.rgba(0.5, 0.5, 0.5, 0.3)
                    }
                }
                // qmllint enable unqualified
            }
            Text {
                objectName: "wizardStepText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: p.stepText
                font.pixelSize: Theme.captionPixelSize
                color: view.secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Divider {}

        ScrollView {
            id: scroll
            objectName: "wizardScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            contentHeight: page.implicitHeight + 64
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            // The page of the current step, 32 points in on every side.
            Loader {
                id: page
                objectName: "wizardPage"
                x: 32
                y: 32
                width: scroll.availableWidth - 64
                sourceComponent: [welcomeStep, accountStep, aceStepInstallStep, llmConfigStep,
                                  vantorelStep, completeStep][p.currentStep]
            }
        }

        Divider {}

        // Footer: Back after the first step, then Next or the final button.
        RowLayout {
            objectName: "wizardFooter"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            Button {
                objectName: "wizardBack"
                Accessible.name: text
                visible: p.showsBack
                text: qsTr("Back")
                onClicked: p.back()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "wizardNext"
                Accessible.name: text
                visible: !p.isLastStep
                highlighted: true
                text: p.nextButtonLabel
                enabled: p.canProceed
                onClicked: p.handleNext()
            }
            Button {
                objectName: "wizardFinish"
                Accessible.name: text
                visible: p.isLastStep
                highlighted: true
                text: p.nextButtonLabel
                onClicked: p.finish()
            }
        }
    }

    // qmllint disable unqualified
    Component { id: welcomeStep; WelcomeStep { presenter: p } }
    Component { id: accountStep; AccountStep { presenter: p } }
    Component { id: aceStepInstallStep; AceStepInstallStep { presenter: p } }
    Component { id: llmConfigStep; LanguageModelStep { presenter: p } }
    Component { id: vantorelStep; AssistantStep { presenter: p } }
    Component { id: completeStep; CompletionStep { presenter: p } }
    // qmllint enable unqualified
}
