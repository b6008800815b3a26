#pragma once
// The application's one split run as `Velkor.StemSessions.Views` shows it to QML:
// a singleton whose create() hands out the shared run, never one of QML's
// own.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>

#include "velkor/stem_sessions/run/stem_separation_run.hpp"

namespace velkor::stem_sessions::views {

struct StemSeparationRunForeign {
    Q_GADGET
    QML_FOREIGN(velkor::stem_sessions::run::StemSeparationRun)
    QML_NAMED_ELEMENT(StemSeparationRun)
    QML_SINGLETON
  public:
    static run::StemSeparationRun* create(QQmlEngine* qml, QJSEngine* js) {
        return run::StemSeparationRun::create(qml, js);
    }
};

// This Qt's own modules do not describe the item-model bases to the QML tooling.
struct StemSessionsItemModelBaseForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};
struct StemSessionsListModelBaseForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractListModel)
    QML_ANONYMOUS
};

}  // namespace velkor::stem_sessions::views
