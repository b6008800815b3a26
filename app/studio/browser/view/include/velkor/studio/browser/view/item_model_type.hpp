#pragma once
// The item-model base of the presenters made in QML, declared to this
// module's type description: this Qt's own modules do not describe it, so the
// QML tooling could not resolve the presenters' base classes.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QAbstractItemModel>

namespace velkor::studio::browser {

struct StudioItemModelForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

}  // namespace velkor::studio::browser
