pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velkor.Help

// The page of the section shown: its blocks one under another.
ColumnLayout {
    id: page
    required property HelpViewPresenter presenter
    spacing: 0
    Repeater {
        objectName: "helpBlocks"
        model: page.presenter.page
        delegate: HelpBlockView { presenter: page.presenter }
    }
}
