/*
 * Passes an icon name through if the theme can draw it, otherwise gives an empty string.
 */
#include "velkor/chat/view/chat_icons.hpp"

#include "velkor/theme/studio_icons.hpp"

namespace velkor::chat::view {

QString ChatIcons::drawable(const QString& name) {
    return theme::has_studio_icon(name) ? name : QString();
}

}  // namespace velkor::chat::view
