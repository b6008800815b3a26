import QtQuick
import Velkor.StemSessions

Item {
    required property stemSessionDocumentValue document
    required property StemEngine engine
    required property StemSessionStore store
    property UndoManager undoManager: null

    signal addStemsRequested()
    signal bounceRequested()
    signal openInStudioRequested(sessionStemListValue stems)
}
