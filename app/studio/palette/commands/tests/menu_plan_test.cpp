// The studio menus as derived from the palette's table and lines.

#include <gtest/gtest.h>

#include "velkor/studio/palette/commands/menu_plan.hpp"

namespace velkor::studio {
namespace {

// Turns the items into plain strings so that a list can be compared with one expression and a
// mismatch prints readable command names in plan order.
std::vector<std::string> names(const std::vector<StudioMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.name.toStdString());
    return out;
}

// The cases pin the match to the whole word before the first dot, in exact case. "project.save"
// and a bare "project" give the song menu, while "projects.save" and "Project.save" give none.
// Families such as "gen" and "txn" also yield no menu, as does an empty name.
TEST(MenuPlan, MenusOfCatalogueNames) {
    struct Case {
        const char* name;
        std::optional<StudioMenu> menu;
    };
    const Case cases[] = {
        {"project", StudioMenu::song},
        {"project.save", StudioMenu::song},
        {"mix.gain", StudioMenu::track},
        {"autopoint.add", StudioMenu::track},
        {"fx.move", StudioMenu::track},
        {"route.node.set", StudioMenu::track},
        {"note.quantize", StudioMenu::clip},
        {"clip.split", StudioMenu::clip},
        {"midi.reload", StudioMenu::transport},
        {"record.start", StudioMenu::transport},
        {"gen.song", std::nullopt},
        {"take.purge", std::nullopt},
        {"section.set", std::nullopt},
        {"txn.begin", std::nullopt},
        {"Project.save", std::nullopt},
        {"projects.save", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(studio_menu_for_catalog_name(QString::fromLatin1(c.name)), c.menu) << c.name;
}

// A key results from "Cmd" and a single letter, and comes back in lower case. The letter is
// counted after composition: E followed by U+0301 gives the one letter é, but "EE" is refused.
// Digits, punctuation and a second modifier give no key, and neither do S and R, although each is
// a single letter.
TEST(MenuPlan, OnlyCommandAndOneLetterBecomesAMenuKey) {
    struct Case {
        std::optional<QString> keys;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {QString("Cmd E"), QString("e")},
        {QString("Cmd e"), QString("e")},
        {QString("Cmd  E"), QString("e")},
        {QString::fromUtf8("Cmd \u00c9"), QString::fromUtf8("\u00e9")},
        {QString::fromUtf8("Cmd E\u0301"), QString::fromUtf8("\u00e9")},
        {QString("Cmd EE"), std::nullopt},
        {QString("Cmd 1"), std::nullopt},
        {QString("Cmd ,"), std::nullopt},
        {QString("Cmd Shift Z"), std::nullopt},
        {QString("Cmd S"), std::nullopt},
        {QString("Cmd R"), std::nullopt},
        {QString("Space"), std::nullopt},
        {QString("Delete"), std::nullopt},
        {QString::fromUtf8("Shift ← / Shift →"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = studio_menu_shortcut(c.keys);
        EXPECT_EQ(got ? std::optional(got->key) : std::nullopt, c.key)
            << c.keys.value_or("(none)").toStdString();
    }
}

// The totals here have to agree when a command is added or moved: the menus hold 5 + 23 + 12 + 14
// = 54 items, and the same 54 split into 27 that ask in the palette and 27 that are sent directly.
TEST(MenuPlan, TheFourMenus) {
    const auto& all = StudioMenuPlan::items();
    ASSERT_EQ(all.size(), 54u);
    int ask = 0, send = 0;
    std::vector<std::string> keyed;
    for (const auto& i : all) {
        (i.action == StudioMenuAction::askInPalette ? ask : send) += 1;
        // Collected in plan order, so the comparison after the loop fails on a changed key, a
        // changed order or an extra shortcut on another item.
        if (i.shortcut) keyed.push_back(i.name.toStdString() + "=" + i.shortcut->key.toStdString());
        EXPECT_EQ(i.teaching, i.title);
        // The lookup must succeed before the next check reads through the result, hence the
        // assertion that stops the test.
        const auto* c = StudioMenuPlan::command(i.name);
        ASSERT_TRUE(c);
        // Comparing two truth values checks both directions: an item that needs an argument or
        // destroys something must go through the palette, and an item that does neither must not.
        EXPECT_EQ(i.action == StudioMenuAction::askInPalette, c->argument || c->destructive);
    }
    EXPECT_EQ(ask, 27);
    EXPECT_EQ(send, 27);
    EXPECT_EQ(keyed,
              (std::vector<std::string>{"clip.split=e", "clip.duplicate=d", "note.quantize=u"}));
    EXPECT_EQ(names(StudioMenuPlan::items(StudioMenu::song)),
              (std::vector<std::string>{"project.save", "project.setTempo", "project.setTimeSig",
                                        "project.setKey", "project.setPhaseAnchor"}));
    EXPECT_EQ(StudioMenuPlan::items(StudioMenu::track).size(), 23u);
    EXPECT_EQ(StudioMenuPlan::items(StudioMenu::track).front().name, "track.add");
    EXPECT_EQ(StudioMenuPlan::items(StudioMenu::track).back().name, "fx.sidechain.clear");
    EXPECT_EQ(names(StudioMenuPlan::items(StudioMenu::clip)),
              (std::vector<std::string>{"clip.split", "clip.duplicate", "clip.remove", "clip.move",
                                        "clip.trim", "clip.fade.set", "note.quantize",
                                        "note.remove", "note.duplicate", "note.move", "note.resize",
                                        "note.velocity.set"}));
    const auto transport = StudioMenuPlan::items(StudioMenu::transport);
    ASSERT_EQ(transport.size(), 14u);
    EXPECT_EQ(transport.front().name, "transport.play");
    EXPECT_EQ(transport.back().name, "midi.reload");
    // A view row's id is not a menu item, so this lookup finds nothing, just as for an unknown
    // name.
    EXPECT_FALSE(StudioMenuPlan::item(u"studio.export"));
    EXPECT_FALSE(StudioMenuPlan::item(u"no.such"));
    EXPECT_EQ(StudioMenuPlan::item(u"record.cancel")->action, StudioMenuAction::askInPalette);
}

// Of the ten view rows three reach the menus, one each for song, track and clip, and transport
// gets none. The combined list starts with the clip menu's row, so its order is not that of the
// menus. "studio.zoomToFit" can be looked up as a view row without being in a menu.
TEST(MenuPlan, ViewRows) {
    EXPECT_EQ(StudioMenuPlan::viewRows().size(), 10u);
    const auto view = StudioMenuPlan::viewMenuRows();
    ASSERT_EQ(view.size(), 3u);
    EXPECT_EQ(view[0], (StudioMenuViewItem{"studio.revise", "Revise Selected Bars…",
                                           "Revise the selected bars with AI"}));
    EXPECT_EQ(view[1].id, "studio.export");
    EXPECT_EQ(view[1].title, "Export Song…");
    EXPECT_EQ(view[2].id, "studio.separate");
    EXPECT_EQ(StudioMenuPlan::viewRows(StudioMenu::song).at(0).id, "studio.export");
    EXPECT_EQ(StudioMenuPlan::viewRows(StudioMenu::track).at(0).id, "studio.separate");
    EXPECT_EQ(StudioMenuPlan::viewRows(StudioMenu::clip).at(0).id, "studio.revise");
    EXPECT_TRUE(StudioMenuPlan::viewRows(StudioMenu::transport).empty());
    EXPECT_TRUE(StudioMenuPlan::viewRow(u"studio.zoomToFit"));
    EXPECT_FALSE(StudioMenuPlan::viewRow(u"clip.split"));
}

// Filling each line as far as 44 allows would give lengths 44, 40 and 7. The wrap keeps that count
// of three but evens the lines to 33, 29 and 29.
TEST(MenuLayout, WrapKeepsTheLineCountAndEvensTheLines) {
    const QString noStudio = QString::fromUtf8(
        "Open the Studio tab first — these act on the song you have open there. View ▸ Go to ▸ "
        "Studio.");
    const std::vector<QString> three = {"Open the Studio tab first — these",
                                        "act on the song you have open",
                                        QString::fromUtf8("there. View ▸ Go to ▸ Studio.")};
    EXPECT_EQ(StudioMenuLayout::wrap(noStudio, 44), three);
    // The longest of the even lines is exactly 33 characters, so this limit still gives the same
    // result; at 32 a fourth line is needed.
    EXPECT_EQ(StudioMenuLayout::wrap(noStudio, 33), three);
    EXPECT_EQ(StudioMenuLayout::wrap(noStudio, 32).size(), 4u);
    // Text of spaces alone gives no lines at all, not one empty line.
    EXPECT_TRUE(StudioMenuLayout::wrap("   ", 44).empty());
    const QString word(60, u'x');
    // A word longer than the limit stays whole on its own line, so a returned line may exceed the
    // limit.
    EXPECT_EQ(StudioMenuLayout::wrap(word, 44), std::vector<QString>{word});
    EXPECT_EQ(StudioMenuLayout::wrap("The project is still loading.", 44),
              std::vector<QString>{"The project is still loading."});
    EXPECT_EQ(StudioMenuLayout::wrap("a b c", 1), (std::vector<QString>{"a", "b", "c"}));
}

// Items without a reason add nothing, and a repeated reason appears once, even when an item
// without one stands between the repeats.
TEST(MenuLayout, FooterGivesEachReasonOnce) {
    const QString r = "Select a clip on the timeline first.";
    EXPECT_EQ(StudioMenuLayout::footerLines({r, r, std::nullopt, r}), std::vector<QString>{r});
    EXPECT_TRUE(StudioMenuLayout::footerLines({std::nullopt, std::nullopt}).empty());
    const auto lines =
        StudioMenuLayout::footerLines({QString(StudioPaletteReasons::needsTrack), std::nullopt, r});
    // Two reasons fill three lines, since wrapping applies to the reasons too. The order of the
    // input holds, which leaves r as the last line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back(), r);
}

}  // namespace
}  // namespace velkor::studio
