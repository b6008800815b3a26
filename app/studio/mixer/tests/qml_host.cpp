/*
 * Builds QML from bytes, shows it in a window and turns Qt messages above info level into gtest
 * failures while a host lives. Loading sets the root that name lookups start from, so it comes
 * before any find. Showing and hiding are both followed by a drain of the event loop, which lets
 * queued work run under the trap.
 */
#include "qml_host.hpp"

#include <QtQml/qqmlextensionplugin.h>

#include "velkor/foundation_testing/qml_click.hpp"

// Links the statically built module in, so that `import Velkor.Studio.Mixer` in the QML below
// resolves.
Q_IMPORT_QML_PLUGIN(Velkor_Studio_MixerPlugin)

namespace velkor::studio::testing {

const QByteArray kMixerDockQml = R"(
import QtQuick
import Velkor.Studio.Mixer
Item {
    width: 1000
    height: 400
    property QtObject vm: null
    StudioMixerDock {
        objectName: "dock"
        width: parent.width
        model: vm
        stripsHeight: 296
    }
}
)";

namespace {

void mixer_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

}  // namespace

// Depth first, the item itself included: the first match wins where names repeat. A null start
// gives null, as in a find before load.
QQuickItem* mixer_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = mixer_item_named(child, name)) return found;
    return nullptr;
}

MixerQmlHost::MixerQmlHost() {
    previous_ = qInstallMessageHandler(mixer_warning_trap);
    view.resize(900, 500);
}

MixerQmlHost::~MixerQmlHost() {
    view.hide();
    root_ = nullptr;
    // Drained while the trap is still installed, so a warning raised by hiding fails the test too.
    settle();
    qInstallMessageHandler(previous_);
}

QQuickItem* MixerQmlHost::load(const QByteArray& qml, const QVariantMap& initial) {
    QQmlComponent c(view.engine());
    c.setData(qml, QUrl::fromLocalFile(QDir::tempPath() + "/mixer_test.qml"));
    if (!c.isReady()) {
        ADD_FAILURE() << c.errorString().toStdString();
        return nullptr;
    }
    // The properties are set before creation completes, so bindings on `vm` need not first settle
    // on null.
    root_ = qobject_cast<QQuickItem*>(c.createWithInitialProperties(initial));
    if (!root_) {
        ADD_FAILURE() << c.errorString().toStdString();
        return nullptr;
    }
    view.setContent(QUrl(), nullptr, root_);
    view.show();
    settle();
    return root_;
}

void MixerQmlHost::settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

QQuickItem* MixerQmlHost::find(const QString& name) const {
    return mixer_item_named(root_, name);
}

// Both wait until the item is placed: a press read before the layout's polish lands on the
// control that stood there before.
QPoint MixerQmlHost::centreOf(QQuickItem* item) const {
    return foundation_testing::in_window_where_placed(item);
}

QPoint MixerQmlHost::pointIn(QQuickItem* item, QPointF local) const {
    return foundation_testing::in_window_where_placed(item, local);
}

}  // namespace velkor::studio::testing
