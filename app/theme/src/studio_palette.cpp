/*
 * Builds a QPalette from the named colour tokens and copies it to a Qt Quick window.
 * studio_palette() first sets the roles for all groups and then overrides some of them for
 * disabled controls. apply_studio_palette() reads that result group by group and writes it by
 * property name, using the role table to pair the two palettes.
 */
#include "velkor/theme/studio_palette.hpp"

#include <QObject>
#include <QVariant>

#include <array>
#include <utility>

#include "velkor/theme/studio_tokens.hpp"

namespace velkor::theme {
namespace {

// The palette roles a Qt Quick palette holds, by its property names.
constexpr std::array<std::pair<QPalette::ColorRole, const char*>, 20> kQuickPaletteRoles{{
    {QPalette::AlternateBase, "alternateBase"},
    {QPalette::Base, "base"},
    {QPalette::BrightText, "brightText"},
    {QPalette::Button, "button"},
    {QPalette::ButtonText, "buttonText"},
    {QPalette::Dark, "dark"},
    {QPalette::Highlight, "highlight"},
    {QPalette::HighlightedText, "highlightedText"},
    {QPalette::Light, "light"},
    {QPalette::Link, "link"},
    {QPalette::LinkVisited, "linkVisited"},
    {QPalette::Mid, "mid"},
    {QPalette::Midlight, "midlight"},
    {QPalette::Shadow, "shadow"},
    {QPalette::Text, "text"},
    {QPalette::ToolTipBase, "toolTipBase"},
    {QPalette::ToolTipText, "toolTipText"},
    {QPalette::Window, "window"},
    {QPalette::WindowText, "windowText"},
    {QPalette::PlaceholderText, "placeholderText"},
}};

}  // namespace

QPalette studio_palette() {
    // The names must match the token table exactly: studio_token() answers black for one it does
    // not find.
    const QColor text = studio_token("text");
    const QColor dim = studio_token("dim");
    const QColor faint = studio_token("faint");
    const QColor panel = studio_token("panel");
    const QColor panelHi = studio_token("panelHi");
    const QColor stroke = studio_token("stroke");
    // The accent darkened a little, so white text on a selected row reads.
    const QColor highlight = studio_mixed(0x8B5CF6, 0x0F0F17, 0.8);

    QPalette p;
    p.setColor(QPalette::Window, panel);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, studio_token("bg"));
    p.setColor(QPalette::AlternateBase, panelHi);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Button, panelHi);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, panelHi);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, studio_token("sectionNeutral"));
    p.setColor(QPalette::Midlight, stroke);
    p.setColor(QPalette::Mid, studio_token("strokeSoft"));
    p.setColor(QPalette::Dark, studio_token("clipBase"));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Link, studio_token("cyan"));
    p.setColor(QPalette::LinkVisited, studio_token("purple"));

    // setColor() without a group writes Active, Inactive and Disabled alike, so these overrides
    // must follow the calls above or they would be overwritten.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        p.setColor(QPalette::Disabled, role, dim);
    // Enabled placeholders and disabled text are both `dim` already, so a disabled placeholder
    // takes the next token, `faint`.
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, faint);
    p.setColor(QPalette::Disabled, QPalette::Button, panel);
    p.setColor(QPalette::Disabled, QPalette::Highlight, stroke);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, dim);
    return p;
}

// Works through properties alone, so no Qt Quick type is needed here. A null window, or one
// without a palette object, is left unchanged.
void apply_studio_palette(QObject* window) {
    if (!window) return;
    auto* quickPalette = window->property("palette").value<QObject*>();
    if (!quickPalette) return;
    const QPalette p = studio_palette();
    for (auto [group, name] : {std::pair{QPalette::Active, "active"},
                               std::pair{QPalette::Inactive, "inactive"},
                               std::pair{QPalette::Disabled, "disabled"}}) {
        // Each group is an object of its own inside the palette; if one is absent, the others are
        // still filled.
        auto* colours = quickPalette->property(name).value<QObject*>();
        if (!colours) continue;
        // For example, the Disabled pass writes `dim` to the `text` property of the `disabled`
        // object. A role left out of the table would not reach the window.
        for (const auto& [role, property] : kQuickPaletteRoles)
            colours->setProperty(property, p.color(group, role));
    }
}

}  // namespace velkor::theme
