pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Inspector

// The inspector on the right, exactly its width wide: the revise panel while
// bars are selected (setup, or the audition once takes came back), else the
// selected clip's lineage, else the project.
Rectangle {
    id: pane
    // The studio's root presenter; its view model feeds every panel.
    required property var model
    required property real paneWidth
    readonly property alias presenter: rules

    implicitWidth: paneWidth
    color: StudioTokens.panel
    clip: true
    Accessible.role: Accessible.Pane
    Accessible.name: "Inspector"

    StudioInspectorPresenter {
        id: rules
        model: pane.model ? pane.model.viewModel : null
    }

    Rectangle {
        width: 1
        height: parent.height
        color: StudioTokens.strokeSoft
    }

    ScrollView {
        id: scroller
        objectName: "inspectorScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        Column {
            id: stack
            x: 12
            y: 12
            // The scroll bar is drawn over the content: keep the panels,
            // their right-hand hints included, clear of it.
            width: scroller.availableWidth - 24 - scroller.ScrollBar.vertical.width
            spacing: 10

            // ---- project ----
            Column {
                objectName: "projectPanel"
                visible: rules.panel === "project"
                width: parent.width
                spacing: 10
                PanelTitle { width: parent.width; title: "Project" }
                Card {
                    width: parent.width
                    Repeater {
                        model: rules.projectRows
                        Kv {
                            required property var modelData
                            width: parent.width
                            key: modelData.key
                            value: modelData.value
                        }
                    }
                }
                PanelTitle { width: parent.width; title: "Provenance" }
                Card {
                    width: parent.width
                    Repeater {
                        model: rules.provenanceRows
                        Kv {
                            required property var modelData
                            width: parent.width
                            key: modelData.key
                            value: modelData.value
                        }
                    }
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    text: qsTr("Select a clip for its lineage. Drag on the section ruler to select bars, then press R to revise.")
                    font.pixelSize: 11
                    color: StudioTokens.faint
                    wrapMode: Text.Wrap
                }
            }

            // ---- lineage ----
            Column {
                objectName: "lineagePanel"
                visible: rules.panel === "lineage"
                width: parent.width
                spacing: 10
                PanelTitle { width: parent.width; title: "Clip: Lineage"; hint: rules.lineageHint }
                Card {
                    width: parent.width
                    Repeater {
                        model: rules.lineageRows
                        Kv {
                            required property var modelData
                            width: parent.width
                            key: modelData.key
                            value: modelData.value
                        }
                    }
                }
                PanelTitle {
                    objectName: "lineageTreeTitle"
                    visible: rules.generative
                    width: parent.width
                    title: "Lineage tree"
                }
                Card {
                    visible: rules.generative
                    width: parent.width
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: parent.width
                        text: qsTr("The full parent chain (prompt, separation, revisions) renders here when the journal read surface lands.")
                        font.pixelSize: 11
                        color: StudioTokens.dim
                        wrapMode: Text.Wrap
                    }
                }
                Row {
                    visible: rules.generative
                    width: parent.width
                    spacing: 8
                    GrayButton {
                        objectName: "retakeButton"
                        width: (parent.width - 8) / 2
                        title: "Retake"
                        onClicked: rules.retake()
                        StudioHelpTip { helpId: "inspector.retake" }
                    }
                    ShimmerButton {
                        objectName: "moreLikeThisButton"
                        width: (parent.width - 8) / 2
                        title: "More like this"
                        onClicked: rules.moreLikeThis()
                        StudioHelpTip { helpId: "inspector.moreLikeThis" }
                    }
                }
            }

            StudioReviseSetupPanel {
                objectName: "setupPanel"
                visible: rules.panel === "setup"
                width: parent.width
                rules: rules
            }

            StudioAuditionPanel {
                objectName: "auditionPanel"
                visible: rules.panel === "audition"
                width: parent.width
                rules: rules
            }
        }
    }
}
