#pragma once
// The application's own icon: one SVG bundled with the theme, used by every
// window, the tray and the desktop entry (installed as "velkor-studio").

#include <QIcon>
#include <QString>

namespace velkor::theme {

// The icon's resource path (":/velkor/theme/app-icon/velkor-studio.svg").
QString appIconResource();
// The icon, drawn from the SVG at any size the desktop asks for.
QIcon appIcon();

}  // namespace velkor::theme
