import QtQuick
import QtQuick.Layouts
import Velkor.AiSettings

// Stands until its own section is built; the assistant route card already
// closes it.
PlaceholderSection {
    id: section
    objectName: "PrimaryModelSection"
    title: "Primary Model"
    required property LLMSettingsPresenter presenter

    VantorelRouteCard {
        presenter: section.presenter
        Layout.topMargin: 6
    }
}
