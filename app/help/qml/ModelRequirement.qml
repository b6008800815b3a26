import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// One row of three columns: the model and its memory need in fixed widths, then the notes.
RowLayout {
    id: item
    required property string model
    required property string vram
    required property string notes
    spacing: 8
    Label { text: item.model; font.bold: true; Layout.preferredWidth: Math.round(130 * UiScale.factor) }
    Label { text: item.vram; font.family: "monospace"; Layout.preferredWidth: Math.round(70 * UiScale.factor) }
    Label { text: item.notes; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
}
