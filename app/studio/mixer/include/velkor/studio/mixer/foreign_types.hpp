#pragma once
// The view model as QML sees it: an object handed to the dock, never made in QML.

#include <QtQml/qqml.h>
#include <QObject>

#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

struct StudioViewModelForeign {
    Q_GADGET
    QML_FOREIGN(velkor::studio::StudioViewModel)
    QML_ANONYMOUS
};

}  // namespace velkor::studio
