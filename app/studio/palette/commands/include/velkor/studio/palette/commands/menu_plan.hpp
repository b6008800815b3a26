#pragma once
// The Song, Track, Clip and Transport menus, derived from the palette's
// command table and view lines: which menu holds each command, whether
// choosing it runs it or opens the palette to ask first, which palette keys
// become menu keys, the view items at the foot of the menus and in the View
// menu, and the wrapped lines of the reason footer.

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

#include "velkor/studio/palette/commands/palette_catalog.hpp"

namespace velkor::studio {

enum class StudioMenu { song, track, clip, transport };
inline constexpr StudioMenu kAllStudioMenus[] = {StudioMenu::song, StudioMenu::track,
                                                 StudioMenu::clip, StudioMenu::transport};
QString studio_menu_raw(StudioMenu m);    // "song" …
QString studio_menu_title(StudioMenu m);  // "Song" …

enum class StudioMenuAction { send, askInPalette };

struct StudioMenuShortcut {
    QString key;  // one lower-case letter; the modifier is always Ctrl
    bool operator==(const StudioMenuShortcut&) const = default;
};

struct StudioMenuItem {
    QString name;
    StudioMenu menu = StudioMenu::song;
    QString title;
    QString teaching;
    StudioMenuAction action = StudioMenuAction::send;
    std::optional<StudioMenuShortcut> shortcut;
};

struct StudioMenuViewItem {
    QString id;
    QString title;     // the line's menu label
    QString teaching;  // the line's plain-language title
    bool operator==(const StudioMenuViewItem&) const = default;
};

std::optional<StudioMenu> studio_menu_for_catalog_name(QStringView name);
std::optional<StudioMenuShortcut> studio_menu_shortcut(const std::optional<QString>& paletteKeys);
// The palette keys whose menu key the application's own menus hold.
bool studio_menu_key_owned_by_main(QStringView paletteKeys);

namespace StudioMenuPlan {
const std::vector<StudioMenuItem>& items();
std::vector<StudioMenuItem> items(StudioMenu menu);
const StudioMenuItem* item(QStringView name);
const StudioPaletteCommand* command(QStringView name);
std::vector<StudioPaletteEntry> viewRows();
std::vector<StudioMenuViewItem> viewMenuRows();
std::vector<StudioMenuViewItem> viewRows(StudioMenu menu);
std::optional<StudioPaletteEntry> viewRow(QStringView id);
}  // namespace StudioMenuPlan

namespace StudioMenuLayout {
// As many lines as greedy wrapping at `limit`, made as even as narrowing allows.
std::vector<QString> wrap(const QString& text, int limit);
// Each distinct reason once, in order, wrapped at 44.
std::vector<QString> footerLines(const std::vector<std::optional<QString>>& reasons);
}  // namespace StudioMenuLayout

}  // namespace velkor::studio
