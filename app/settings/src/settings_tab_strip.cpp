/*
 * Supplies the table of settings tabs and works out where the strip must scroll to show one of
 * them. The presenter keeps the reported tab, row and viewport widths and hands the tab widths,
 * with the table's order, to the strip maths, which turns a tab id into a span. Until the wanted
 * tab and those before it have reported a width there is no span, and the scroll position is
 * merely clamped.
 */
#include "velkor/settings/settings_tab_strip.hpp"

#include <algorithm>
#include <array>

#include "velkor/theme/studio_symbol.hpp"

namespace velkor::settings {

std::span<const SettingsTabDescriptor> settings_tabs() {
    // An id is a key, not a position: Vantorel comes second with id 7. The order here is the
    // display order.
    static const std::array<SettingsTabDescriptor, 9> tabs{{
        {0, QStringLiteral("Agents"), QString::fromLatin1(theme::studio_symbol("person.3")),
         QStringLiteral("settings.tab.agents")},
        {7, QStringLiteral("Vantorel"),
         QString::fromLatin1(theme::studio_symbol("waveform.circle")),
         QStringLiteral("settings.tab.vantorel")},
        {1, QStringLiteral("LLM & Models"), QString::fromLatin1(theme::studio_symbol("cpu")),
         QStringLiteral("settings.tab.llm")},
        {5, QStringLiteral("Models"),
         QString::fromLatin1(theme::studio_symbol("square.and.arrow.down.on.square")),
         QStringLiteral("settings.tab.models")},
        {2, QStringLiteral("Library Location"),
         QString::fromLatin1(theme::studio_symbol("folder.badge.gearshape")),
         QStringLiteral("settings.tab.libraryLocation")},
        {3, QStringLiteral("Library Backup"),
         QString::fromLatin1(theme::studio_symbol("externaldrive.badge.timemachine")),
         QStringLiteral("settings.tab.libraryBackup")},
        {4, QStringLiteral("Server Pool"), QString::fromLatin1(theme::studio_symbol("server.rack")),
         QStringLiteral("settings.tab.serverPool")},
        {6, QStringLiteral("MIDI"), QString::fromLatin1(theme::studio_symbol("pianokeys")),
         QStringLiteral("settings.tab.midi")},
        {8, QStringLiteral("MCP / API"),
         QString::fromLatin1(theme::studio_symbol("point.3.connected.trianglepath.dotted")),
         QStringLiteral("settings.tab.mcp")},
    }};
    return tabs;
}

// Adds up widths in display order. With an inset of 10, spacing of 4 and widths of 50 and 60, the
// second tab spans 64 to 124.
std::optional<std::pair<double, double>> SettingsTabStripMath::range(int id) const {
    double x = leadingInset;
    for (const int tab : tabIDs) {
        const auto w = widths.find(tab);
        if (w == widths.end()) return std::nullopt;
        if (tab == id) return std::pair{x, x + w->second};
        x += w->second + spacing;
    }
    return std::nullopt;
}

SettingsTabStripPresenter::SettingsTabStripPresenter(QObject* parent) : QObject(parent) {}

void SettingsTabStripPresenter::setViewportWidth(double width) {
    if (width == viewportWidth_) return;
    viewportWidth_ = width;
    emit geometryChanged();
}

void SettingsTabStripPresenter::setScrollX(double x) {
    if (x == scrollX_) return;
    scrollX_ = x;
    emit geometryChanged();
}

void SettingsTabStripPresenter::reportTabWidth(int id, double width) {
    tabWidths_[id] = width;
}

void SettingsTabStripPresenter::reportRowWidth(double width) {
    // The content width only grows; a smaller report is dropped without a signal.
    if (width <= contentWidth_) return;
    contentWidth_ = width;
    emit geometryChanged();
}

void SettingsTabStripPresenter::nudge(int direction) {
    setScrollX(layout().nudged(direction < 0 ? -1.0 : 1.0));
}

SettingsTabStripMath SettingsTabStripPresenter::math() const {
    SettingsTabStripMath m;
    for (const auto& tab : settings_tabs())
        m.tabIDs.push_back(tab.id);
    m.widths = tabWidths_;
    return m;
}

double SettingsTabStripPresenter::revealTarget(int id) const {
    const auto l = layout();
    const double limited = l.clamped();
    const double end = l.maxScroll();  // never negative
    if (viewportWidth_ <= 0 || end <= 0) return limited;
    const auto r = math().range(id);
    if (!r) return limited;
    const auto [start, finish] = *r;
    if (limited <= start && finish <= limited + viewportWidth_) return limited;
    // A tab cut off on the left is brought in with a margin before it. One cut off on the right
    // gets the margin after it, but its start stays in view even if it is wider than the viewport.
    // With margin 20, viewport 200 and a tab from 300 to 380, the target is min(300, 200) = 200.
    const double target = limited > start
                              ? start - kRevealMargin
                              : std::min(start, finish - viewportWidth_ + kRevealMargin);
    return std::clamp(target, 0.0, end);
}

}  // namespace velkor::settings
