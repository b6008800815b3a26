/*
 * Gives the bundled SVG's resource path and builds a QIcon from it.
 */
#include "velkor/theme/app_icon.hpp"

namespace velkor::theme {

QString appIconResource() {
    return QStringLiteral(":/velkor/theme/app-icon/velkor-studio.svg");
}

QIcon appIcon() {
    return QIcon(appIconResource());
}

}  // namespace velkor::theme
