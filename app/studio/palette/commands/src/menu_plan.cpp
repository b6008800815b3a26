/*
 * Sorts the palette's commands into the Song, Track, Clip and Transport menus, picks out view
 * lines for menus, and wraps the reasons shown in a menu's footer. The part of a command's name
 * before its first dot decides its menu. Command items are built once and kept, while view lines
 * are taken from the catalogue again on each call.
 */
#include "velkor/studio/palette/commands/menu_plan.hpp"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <set>

namespace velkor::studio {

QString studio_menu_raw(StudioMenu m) {
    switch (m) {
        case StudioMenu::song:
            return QStringLiteral("song");
        case StudioMenu::track:
            return QStringLiteral("track");
        case StudioMenu::clip:
            return QStringLiteral("clip");
        case StudioMenu::transport:
            return QStringLiteral("transport");
    }
    return {};
}

QString studio_menu_title(StudioMenu m) {
    QString raw = studio_menu_raw(m);
    if (!raw.isEmpty()) raw[0] = raw[0].toUpper();
    return raw;
}

std::optional<StudioMenu> studio_menu_for_catalog_name(QStringView name) {
    // Only the part before the first dot counts, so any "mix." name goes to Track and any "note."
    // name to Clip. A name without a dot is compared whole.
    const qsizetype dot = name.indexOf(u'.');
    const QStringView head = dot < 0 ? name : name.first(dot);
    if (head == u"project") return StudioMenu::song;
    for (auto w : {u"track", u"mix", u"device", u"autolane", u"autopoint", u"route", u"fx"})
        if (head == QStringView(w)) return StudioMenu::track;
    if (head == u"clip" || head == u"note") return StudioMenu::clip;
    if (head == u"transport" || head == u"record" || head == u"midi") return StudioMenu::transport;
    return std::nullopt;
}

bool studio_menu_key_owned_by_main(QStringView keys) {
    // Ctrl+S is File ▸ Save Project's; Ctrl+R is the studio window's record
    // key (and Publisher ▸ Refresh's on its own tab).
    return keys == u"Cmd S" || keys == u"Cmd R";
}

namespace {

// Counts what a reader sees as characters, not UTF-16 units: a letter followed by a combining
// accent is one. "abc" has boundaries at 1, 2 and 3, giving 3.
int visible_length(QStringView text) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text.toString());
    int n = 0;
    while (f.toNextBoundary() != -1)
        ++n;
    return n;
}

}  // namespace

// Accepts only "Cmd" plus one letter: "Cmd K" gives "k", while "Cmd Shift K" has three pieces and
// gives none. A key the main window owns gives none as well.
std::optional<StudioMenuShortcut> studio_menu_shortcut(const std::optional<QString>& keys) {
    if (!keys || studio_menu_key_owned_by_main(*keys)) return std::nullopt;
    const QStringList pieces = keys->split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() != 2 || pieces[0] != u"Cmd") return std::nullopt;
    // Composes a base letter and its accent into one code point where Unicode has one, so the
    // letter test and the stored key see the whole letter.
    const QString letter = pieces[1].normalized(QString::NormalizationForm_C);
    if (visible_length(letter) != 1) return std::nullopt;
    const char32_t first = letter.toUcs4().value(0);
    if (!QChar::isLetter(first)) return std::nullopt;
    return StudioMenuShortcut{letter.toLower()};
}

const std::vector<StudioMenuItem>& StudioMenuPlan::items() {
    // Built on the first call and not changed afterwards, so the pointers that item() returns stay
    // valid.
    static const std::vector<StudioMenuItem> all = [] {
        std::vector<StudioMenuItem> v;
        for (const auto& c : StudioPaletteCommands::all()) {
            const auto menu = studio_menu_for_catalog_name(c.name);
            // A command whose prefix belongs to no menu gets no item here.
            if (!menu) continue;
            StudioMenuItem it;
            it.name = c.name;
            it.menu = *menu;
            it.title = c.title;
            it.teaching = c.title;
            // A command that needs a value or a confirmation cannot run straight from a menu, so
            // it opens the palette to ask.
            it.action = (c.argument || c.destructive) ? StudioMenuAction::askInPalette
                                                      : StudioMenuAction::send;
            it.shortcut = studio_menu_shortcut(c.keys);
            v.push_back(std::move(it));
        }
        return v;
    }();
    return all;
}

std::vector<StudioMenuItem> StudioMenuPlan::items(StudioMenu menu) {
    std::vector<StudioMenuItem> v;
    for (const auto& it : items())
        if (it.menu == menu) v.push_back(it);
    return v;
}

const StudioMenuItem* StudioMenuPlan::item(QStringView name) {
    for (const auto& it : items())
        if (it.name == name) return &it;
    return nullptr;
}

const StudioPaletteCommand* StudioMenuPlan::command(QStringView name) {
    return StudioPaletteCommands::find(name);
}

std::vector<StudioPaletteEntry> StudioMenuPlan::viewRows() {
    std::vector<StudioPaletteEntry> v;
    // entries() returns a fresh list, so its elements can be moved out without harming the
    // catalogue.
    for (auto& e : StudioPaletteCatalog::entries())
        if (e.kind == StudioPaletteEntry::Kind::view) v.push_back(std::move(e));
    return v;
}

namespace {

std::optional<StudioMenu> view_row_menu(QStringView id) {
    if (id == u"studio.export") return StudioMenu::song;
    if (id == u"studio.separate") return StudioMenu::track;
    if (id == u"studio.revise") return StudioMenu::clip;
    // None compares unequal to every menu, so viewRows(menu) leaves out any other id.
    return std::nullopt;
}

StudioMenuViewItem view_item(const StudioPaletteEntry& e) {
    return {e.id, e.terse, e.title};
}

}  // namespace

std::vector<StudioMenuViewItem> StudioMenuPlan::viewMenuRows() {
    std::vector<StudioMenuViewItem> v;
    for (const auto& e : viewRows())
        if (view_row_menu(e.id)) v.push_back(view_item(e));
    return v;
}

std::vector<StudioMenuViewItem> StudioMenuPlan::viewRows(StudioMenu menu) {
    std::vector<StudioMenuViewItem> v;
    for (const auto& e : viewRows())
        if (view_row_menu(e.id) == menu) v.push_back(view_item(e));
    return v;
}

std::optional<StudioPaletteEntry> StudioMenuPlan::viewRow(QStringView id) {
    for (auto& e : viewRows())
        if (e.id == id) return std::move(e);
    return std::nullopt;
}

namespace {

std::vector<QString> greedy(const QStringList& words, const std::vector<int>& lengths, int w) {
    std::vector<QString> lines;
    QString line;
    int len = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const int wl = lengths[static_cast<size_t>(i)];
        if (line.isEmpty()) {
            line = words[i];
            // The first word of a line is taken whatever its length, so a word wider than w stands
            // alone and overruns rather than being split.
            len = wl;
        } else if (len + 1 + wl > w) {
            lines.push_back(line);
            line = words[i];
            len = wl;
        } else {
            line += u' ' + words[i];
            len += 1 + wl;
        }
    }
    if (!line.isEmpty()) lines.push_back(line);
    return lines;
}

}  // namespace

// Evens out the lines: it finds the line count at the full limit, then narrows the width for as
// long as that count holds. Words of 4, 4, 4 and 2 at limit 14 first give lines of 14 and 2; width
// 13 gives 9 and 7, and width 8 would need three lines, so 9 and 7 is kept. Blank text gives no
// lines.
std::vector<QString> StudioMenuLayout::wrap(const QString& text, int limit) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    std::vector<int> lengths;
    for (const auto& w : words)
        lengths.push_back(visible_length(w));
    auto best = greedy(words, lengths, limit);
    const size_t n = best.size();
    for (int w = limit - 1; w >= 1 && limit >= 2; --w) {
        auto layout = greedy(words, lengths, w);
        if (layout.size() > n) return best;
        best = std::move(layout);
    }
    return best;
}

std::vector<QString> StudioMenuLayout::footerLines(
    const std::vector<std::optional<QString>>& reasons) {
    std::vector<QString> lines;
    std::set<QString> seen;
    for (const auto& r : reasons) {
        // Items that can be used have no reason and add nothing; a reason shared by several items
        // is shown once, where it first appears.
        if (!r || !seen.insert(*r).second) continue;
        for (auto& l : wrap(*r, 44))
            lines.push_back(std::move(l));
    }
    return lines;
}

}  // namespace velkor::studio
