#pragma once
// The command palette's lines: one per palette command, in the engine's
// catalogue order, then ten lines that change the studio window's view; the
// ranking of lines for a typed query; the availability of a line.

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

#include "velkor/studio/palette/commands/palette_commands.hpp"

namespace velkor::studio {
class StudioViewModel;
}

namespace velkor::studio {

struct StudioPaletteEntry {
    enum class Kind { catalogWired, view };
    QString id;
    QString title;
    QString terse;     // a menu-style label; the menus' text for view lines
    QString subtitle;  // "command catalog v2" or "this build"
    std::optional<QString> keys;
    Kind kind = Kind::catalogWired;
    const StudioPaletteCommand* command = nullptr;       // catalogWired
    std::function<void(studio::StudioViewModel&)> view;  // view
    StudioPaletteCommand::Block viewBlock;               // view lines only; empty: always
};

// The engine's command catalogue names, in its order.
const std::vector<QString>& studioCatalogNames();

namespace StudioPaletteCatalog {
// 54 command lines in catalogue order, then the ten view lines.
std::vector<StudioPaletteEntry> entries();
// The lines the query matches, best first; a blank query gives `lines` as given.
std::vector<StudioPaletteEntry> matches(QStringView query,
                                        const std::vector<StudioPaletteEntry>& lines);
// The rank of one line for an already trimmed, lower-cased query; none: no match.
std::optional<int> rank(const QString& query, const StudioPaletteEntry& line);
// Trims spaces and tabs (not line breaks) and lower-cases.
QString normalizedQuery(QStringView query);
}  // namespace StudioPaletteCatalog

// Whether a line can be used now, and why not.
StudioPaletteAvailability studio_palette_availability(const StudioPaletteEntry& line,
                                                      const StudioPaletteContext& context);

}  // namespace velkor::studio
