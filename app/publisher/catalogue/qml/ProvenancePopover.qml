import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// A track's provenance certificate: that it is being fetched, the
// certificate with Copy Hash and Verify Online, or that none is available yet.
ColumnLayout {
    id: pop
    objectName: "provenancePopover"
    // A ProvenanceCertificateView, or null.
    property var certificate: null
    property bool isLoading: false
    readonly property bool hasCertificate: pop.certificate !== null && pop.certificate !== undefined
    spacing: 12

    RowLayout {
        spacing: 6
        StudioIcon {
            symbol: "shield.checkered"
            color: Theme.systemGreen
            size: 16
            implicitWidth: 16
            implicitHeight: 16
        }
        Label {
            text: "Provenance Certificate"
            font.pixelSize: Theme.headlinePixelSize
            font.weight: Font.DemiBold
        }
    }

    RowLayout {
        objectName: "certificateLoading"
        visible: pop.isLoading
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 8
        Item { Layout.fillWidth: true }
        BusyIndicator {
            running: pop.isLoading
            implicitWidth: 20
            implicitHeight: 20
            Accessible.name: "Loading certificate..."
        }
        Label {
            text: "Loading certificate..."
            font.pixelSize: Theme.captionPixelSize
        }
        Item { Layout.fillWidth: true }
    }

    ColumnLayout {
        objectName: "certificateBody"
        visible: !pop.isLoading && pop.hasCertificate
        Layout.fillWidth: true
        spacing: 12
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 8
            Label { text: "Track"; color: Theme.secondaryText }
            Label {
                objectName: "certificateTitle"
                Layout.fillWidth: true
                text: pop.hasCertificate ? pop.certificate.title : ""
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label { text: "Artist"; color: Theme.secondaryText }
            Label {
                objectName: "certificateArtist"
                Layout.fillWidth: true
                text: pop.hasCertificate ? pop.certificate.artist : ""
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label { text: "Published"; color: Theme.secondaryText }
            Label {
                objectName: "certificatePublished"
                Layout.fillWidth: true
                text: pop.hasCertificate ? pop.certificate.publishedAt : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Label { text: "Hash"; color: Theme.secondaryText }
            TextEdit {
                objectName: "certificateHash"
                Layout.fillWidth: true
                text: pop.hasCertificate ? pop.certificate.shortHash : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                font.family: "monospace"
                font.pixelSize: Theme.captionPixelSize
                color: pop.palette.windowText
                Accessible.name: "Provenance hash"
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
        }
        Label {
            Layout.fillWidth: true
            text: "This certificate proves first publication of this audio."
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "copyHashButton"
                text: "Copy Hash"
                font.pixelSize: Theme.captionPixelSize
                Accessible.name: "Copy provenance hash to clipboard"
                onClicked: ProvenanceActions.copyHash(pop.certificate.provenanceHash)
            }
            Button {
                objectName: "verifyOnlineButton"
                visible: pop.hasCertificate && pop.certificate.verificationUrl !== ""
                text: "Verify Online"
                font.pixelSize: Theme.captionPixelSize
                Accessible.name: "Verify provenance certificate online"
                onClicked: ProvenanceActions.verifyOnline(pop.certificate.verificationUrl)
            }
        }
    }

    ColumnLayout {
        objectName: "certificateUnavailable"
        visible: !pop.isLoading && !pop.hasCertificate
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 6
        StudioIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "clock"
            color: Theme.secondaryText
            size: Theme.title3PixelSize
            implicitWidth: Theme.title3PixelSize
            implicitHeight: Theme.title3PixelSize
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Certificate not yet available"
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
        }
    }
}
