import QtQuick
import Velkor.Shell

// Ctrl+Q in a window that has no application menus (only main windows carry them and their
// Quit): the same quit, with its question about versions marked to keep.
Shortcut {
    id: quitShortcut
    required property ShellCommands commands
    sequence: "Ctrl+Q"
    context: Qt.WindowShortcut
    onActivated: quitShortcut.commands.quit()
}
