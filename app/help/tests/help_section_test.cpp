// The help sections and the search that narrows the sidebar: titles and
// keywords, the search table, the shown section and the selection repair.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "help_test_seams.hpp"
#include "velkor/help/help_section.hpp"
#include "velkor/help/help_view_presenter.hpp"

using namespace velkor::help;

namespace {

using S = HelpSection;

// Gives a braced list the vector type that the search functions return and accept.
std::vector<S> sections(std::initializer_list<S> l) {
    return l;
}

// Vectors compare element by element, so the order here is checked too, not just the membership.
const std::vector<S> all =
    sections({S::gettingStarted, S::features, S::keyboardShortcuts, S::troubleshooting, S::about});

}  // namespace

// The round trip matters because the presenter passes sections out as raw values and takes
// selections back the same way.
TEST(HelpSection, TitlesAreTheRawValuesAndOnlyTheyMakeASection) {
    const std::vector<std::pair<S, const char*>> titles{
        {S::gettingStarted, "Getting Started"},
        {S::features, "Features"},
        {S::keyboardShortcuts, "Keyboard Shortcuts"},
        {S::troubleshooting, "Troubleshooting"},
        {S::about, "About"}};
    EXPECT_EQ(allCases(), all);
    for (const auto& [section, title] : titles) {
        EXPECT_EQ(rawValue(section), title);
        EXPECT_EQ(fromRawValue(title), section) << title;
    }
    // The lookup is exact: other case, a space at either end, a doubled inner space, the empty
    // text and an enumerator's name are all refused.
    for (const char* other : {"about", "ABOUT", "Getting started", " About", "About ", "",
                              "Keyboard  Shortcuts", "gettingStarted"})
        EXPECT_EQ(fromRawValue(other), std::nullopt) << other;
}

TEST(HelpSection, IconsAndKeywords) {
    const std::vector<std::tuple<S, const char*, QStringList>> table{
        {S::gettingStarted,
         "flag.checkered",
         {"welcome", "setup", "first track", "library", "tips", "llm", "ffmpeg"}},
        {S::features,
         "star.fill",
         {"generation", "variants", "models", "export", "playback", "memory"}},
        {S::keyboardShortcuts,
         "keyboard",
         {"shortcuts", "hotkeys", "commands", "keys", "playback", "windows"}},
        {S::troubleshooting,
         "wrench.and.screwdriver.fill",
         {"errors", "issues", "fix", "problem", "support", "slow", "failed"}},
        {S::about,
         "info.circle.fill",
         {"version", "credits", "technology", "stack", "paths", "license"}},
    };
    // Counts the sections that share the keyword "playback": Features and Keyboard Shortcuts. That
    // is why "play" lists both in the search table.
    int playback = 0;
    for (const auto& [section, symbol, keywords] : table) {
        EXPECT_EQ(icon(section), symbol);
        EXPECT_EQ(searchKeywords(section), keywords);
        for (const QString& k : searchKeywords(section))
            EXPECT_EQ(k, k.toLower());
        playback += searchKeywords(section).contains("playback");
    }
    EXPECT_EQ(playback, 2);
}

// The rows pin the matching rules: case and outer spaces are ignored, a part of a word is enough,
// and inner spaces and word order count. "first track" finds Getting Started, while "track first"
// and a doubled space find nothing.
TEST(HelpSearch, WhatEachQueryLists) {
    // Titles are searched as well as keywords: "started" stands only in a title, "lib" only in the
    // keyword "library". The single "s" lists all five, About by way of keywords such as "version"
    // and "credits", as its title has no "s".
    const std::vector<std::pair<const char*, std::vector<S>>> table{
        {"", all},
        {"   ", all},
        {" \n\t", all},
        {"SHORTCUTS", {S::keyboardShortcuts}},
        {"Shortcuts", {S::keyboardShortcuts}},
        {"shortcuts", {S::keyboardShortcuts}},
        {"  shortcuts  ", {S::keyboardShortcuts}},
        {"play", {S::features, S::keyboardShortcuts}},
        {"lib", {S::gettingStarted}},
        {"first track", {S::gettingStarted}},
        {"track first", {}},
        {"first  track", {}},
        {"s", all},
        {"about", {S::about}},
        {"started", {S::gettingStarted}},
        {"zzz", {}},
    };
    // The quotes in the message make queries of spaces visible when a row fails.
    for (const auto& [query, expected] : table)
        EXPECT_EQ(filteredSections(query), expected) << '"' << query << '"';
}

// A listed selection wins, otherwise the first listed section is shown, and an empty list shows
// none.
TEST(HelpSearch, TheShownSection) {
    EXPECT_EQ(activeSection(S::features, all), S::features);
    EXPECT_EQ(activeSection(S::gettingStarted, sections({S::features, S::keyboardShortcuts})),
              S::features);
    // The selection is second in the list here, so merely taking the first entry would fail.
    EXPECT_EQ(activeSection(S::keyboardShortcuts, sections({S::features, S::keyboardShortcuts})),
              S::keyboardShortcuts);
    EXPECT_EQ(activeSection(S::about, {}), std::nullopt);
}

// One presenter goes through all the steps, each starting from the selection and text the last one
// left, so their order matters.
TEST(HelpViewPresenter, TheSelectionIsRepairedAtEachChangeOfTheText) {
    HelpViewPresenter p;
    p.setSeams(help_test::seams("/data"));
    EXPECT_EQ(p.selectedSection(), "Getting Started");
    EXPECT_EQ(p.activeSection(), "Getting Started");
    EXPECT_FALSE(p.showsClearButton());

    // Spaces only: all five, and the clear button, since the raw text is not empty.
    p.setSearchText("   ");
    EXPECT_EQ(p.filteredSections().size(), 5);
    EXPECT_TRUE(p.showsClearButton());

    // "play" moves a Getting Started selection to Features.
    QSignalSpy selected(&p, &HelpViewPresenter::selectedSectionChanged);
    p.setSearchText("play");
    EXPECT_EQ(p.filteredSections(), QStringList({"Features", "Keyboard Shortcuts"}));
    EXPECT_EQ(p.selectedSection(), "Features");
    EXPECT_EQ(p.activeSection(), "Features");
    // The spy was made just before this search, so the one signal is the move from Getting Started
    // to Features.
    EXPECT_EQ(selected.size(), 1);

    // A query that still lists the selection keeps it.
    p.setSelectedSection("Keyboard Shortcuts");
    // "playback" lists Features first, yet the second entry stays selected because it is still
    // listed.
    p.setSearchText("playback");
    EXPECT_EQ(p.selectedSection(), "Keyboard Shortcuts");
    p.setSearchText("s");
    EXPECT_EQ(p.selectedSection(), "Keyboard Shortcuts");
    // The first block carries the section's title, so this checks the page itself and not just the
    // section's name.
    EXPECT_EQ(p.page()->blocks().front().title, "Keyboard Shortcuts");

    // No match: nothing listed or shown, the selection kept; clearing shows it again.
    p.setSearchText("nothing like it");
    EXPECT_TRUE(p.filteredSections().isEmpty());
    // activeSection() gives an empty string when nothing is shown; hasActiveSection() states the
    // same case directly.
    EXPECT_FALSE(p.hasActiveSection());
    EXPECT_EQ(p.activeSection(), "");
    EXPECT_EQ(p.page()->rowCount(), 0);
    EXPECT_EQ(p.selectedSection(), "Keyboard Shortcuts");
    p.setSearchText("");
    EXPECT_EQ(p.filteredSections().size(), 5);
    EXPECT_EQ(p.activeSection(), "Keyboard Shortcuts");
    // The search without a match had emptied the page, so the blocks must have been built again
    // when the section came back.
    EXPECT_EQ(p.page()->blocks().front().title, "Keyboard Shortcuts");

    // Another text is no section: the selection stays.
    p.setSelectedSection("about");
    // The lower-case text fails the exact lookup, and the setter returns before changing anything.
    EXPECT_EQ(p.selectedSection(), "Keyboard Shortcuts");
    p.setSelectedSection("About");
    EXPECT_EQ(p.activeSection(), "About");
}

TEST(HelpViewPresenter, ASelectionOutsideTheListIsShownAsTheFirstListedUntilTheTextChanges) {
    HelpViewPresenter p;
    p.setSeams(help_test::seams("/data"));
    // Only Getting Started is listed, through its keyword "library".
    p.setSearchText("lib");
    ASSERT_EQ(p.selectedSection(), "Getting Started");
    // Choosing a section the search does not list leaves the selection there
    // but shows the first listed section; the next change of the text repairs it.
    p.setSelectedSection("About");
    EXPECT_EQ(p.selectedSection(), "About");
    // The shown section was Getting Started before the choice as well, so the page does not
    // change.
    EXPECT_EQ(p.activeSection(), "Getting Started");
    // "libr" lists the same single section as "lib", but the text has to differ: setting an equal
    // text returns early and would repair nothing.
    p.setSearchText("libr");
    EXPECT_EQ(p.selectedSection(), "Getting Started");
}
