import QtQuick
import Velkor.Studio.Palette
import Velkor.Studio.RecordBar

// The last four seconds of the input level, mirrored about the centre line.
// Hidden from accessibility: the level meter speaks the level.
Item {
    id: scope

    required property StudioRecordBarPresenter source

    implicitHeight: 30

    StudioInputScopeItem {
        objectName: "inputScopeCanvas"
        anchors.fill: parent
        source: scope.source
    }
    StudioHelpTip { helpId: "record.scope"; describesParent: false }
    Accessible.ignored: true
}
