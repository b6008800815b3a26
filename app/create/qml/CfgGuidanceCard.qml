import QtQuick
import QtQuick.Layouts
import Velkor.Create

// The card grid with the one CFG guidance card.
GridLayout {
    id: grid
    required property ParameterFormPresenter presenter
    required property MusicParametersModel parameters
    required property real columnWidth
    objectName: "cfgGuidanceCard"
    columnSpacing: 12
    rowSpacing: 12
    Layout.alignment: Qt.AlignLeft | Qt.AlignTop

    SliderCard {
        objectName: "cfgGuidance"
        title: qsTr("CFG Guidance")
        systemImage: "slider.horizontal.3"
        Layout.preferredWidth: grid.columnWidth
        Layout.alignment: Qt.AlignTop
        value: grid.parameters.guidanceScale
        from: 1.0
        to: 20.0
        stepSize: 0.5
        readoutText: grid.presenter.readout(grid.parameters.guidanceScale, 1)
        accessibleLabel: qsTr("CFG guidance scale")
        tooltip: qsTr("Classifier-free guidance scale. Higher values make the model follow your prompt more literally. Lower values give more creative freedom. 3-7 is typical.")
        lowText: "1.0"
        highText: "20.0"
        caption: qsTr("Higher = follows prompt closely. Lower = more creative. 3-7 typical.")
        onMoved: (position) => grid.presenter.moveGuidanceScale(position)
    }
}
