#pragma once
// The main window's tabs by their tags: the "Go to" menu, the tray and every
// hand-off between areas name a tab by these (QML: `AppTab.Studio`). Here,
// below every area, so an area names a tab without reaching the shell. The
// tab bar shows them in its own order.

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace velkor::foundation {

namespace AppTabs {
Q_NAMESPACE
QML_NAMED_ELEMENT(AppTab)
enum class Tab { Chat = 0, Create = 1, Library = 2, Publisher = 3, Stems = 4, Studio = 5 };
Q_ENUM_NS(Tab)
}  // namespace AppTabs

using AppTab = AppTabs::Tab;

}  // namespace velkor::foundation
