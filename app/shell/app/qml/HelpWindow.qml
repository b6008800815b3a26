import QtQuick
import QtQuick.Controls
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Handoff
import Velkor.Shell
import Velkor.Help

// The "help-window" scene.
ApplicationWindow {
    id: win
    objectName: "help-window"

    required property VelkorMusicStudioApp app
    required property ShellCommands commands
    required property StudioCoordinator coordinator
    required property UpdateChecker updateChecker
    required property WindowManager windowManager

    title: qsTr("Velkor's Music Studio Help")
    width: 900
    height: 700
    // No smaller than the content: the sidebar's and the page's least widths.
    minimumWidth: help.implicitWidth
    minimumHeight: 400
    font.pixelSize: Math.round(13 * UiScale.factor)

    QuitShortcut { commands: win.commands }

    HelpViewPresenter { id: helpPresenter; updateChecker: win.updateChecker }

    HelpView {
        id: help
        objectName: "helpView"
        anchors.fill: parent
        presenter: helpPresenter
    }
}
