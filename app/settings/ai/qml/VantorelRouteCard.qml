import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// Where the assistant's model runs with the settings as they stand: green
// with one line for a remote or local route, orange with the reason and the
// two ways out when it cannot run. Text only; the presenter decides.
Rectangle {
    id: card
    objectName: "vantorelRouteCard"
    required property VantorelRouteCardPresenter presenter
    readonly property color tint: presenter.routeRefused ? Theme.systemOrange : Theme.systemGreen
    Layout.fillWidth: true
    implicitHeight: body.implicitHeight + 20
    radius: 8
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.08)

    ColumnLayout {
        id: body
        x: 10
        y: 10
        width: card.width - 20
        spacing: 8

        RowLayout {
            spacing: 8
            StudioIcon {
                objectName: "routeSymbol"
                symbol: card.presenter.routeRefused ? "exclamationmark.triangle" : "checkmark.seal"
                color: card.tint
                size: 14
                implicitWidth: 14
                implicitHeight: 14
            }
            Text {
                Accessible.role: Accessible.Heading
                Accessible.name: text
                text: "Vantorel"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: StudioTokens.text
            }
        }
        Text {
            objectName: "routeText"
            visible: !card.presenter.routeRefused
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.presenter.routeText
            font.pixelSize: 11
            color: StudioTokens.dim
        }
        Text {
            objectName: "routeHeadline"
            visible: card.presenter.routeRefused
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.presenter.routeHeadline
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.systemOrange
        }
        Text {
            objectName: "routeDetail"
            visible: card.presenter.routeRefused
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.presenter.routeDetail
            font.pixelSize: 11
            color: StudioTokens.dim
        }
        Repeater {
            model: card.presenter.routeOffers
            delegate: ColumnLayout {
                id: offer
                required property var modelData
                required property int index
                objectName: "routeOffer" + index
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: offer.modelData.title
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: StudioTokens.text
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: offer.modelData.detail
                    font.pixelSize: 10
                    color: StudioTokens.dim
                }
            }
        }
    }
}
