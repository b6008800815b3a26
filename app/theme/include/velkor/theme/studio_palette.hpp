#pragma once
// The studio's dark colours as the platform palette, so every standard
// control, menu, tooltip and dialog drawn by the controls style follows the
// studio instead of the style's light default.

#include <QPalette>

class QObject;

namespace velkor::theme {

// Built from the studio's tokens; active and inactive alike, disabled dimmer
// but still readable.
QPalette studio_palette();

// Sets a Qt Quick window's `palette` (every colour group) to studio_palette().
// The style's popups (menus, tooltips, dialogs) take their colours from it:
// call this before the window's component completes, so popups declared in
// the file inherit it too. Does nothing for an object without a palette.
void apply_studio_palette(QObject* window);

}  // namespace velkor::theme
