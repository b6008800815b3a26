// The five pages block by block: headings and icons, where paragraphs and
// dividers stand, the shortcut tables and their native key texts, the
// troubleshooting items' shape, the About page's tables and the statistics
// grid; the file locations against a data folder the file store made.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QTemporaryDir>

#include <set>

#include "velkor/foundation/user_defaults.hpp"
#include "velkor/help/help_topics.hpp"
#include "velkor/library/file_store.hpp"

using namespace velkor;
using namespace velkor::help;

namespace {

// Pages are checked here as plain lists of blocks, with no window or QML engine. Each test has
// pageBlocks build a page from the fixed context below, then narrows the list to one kind of block
// or to an outline, and compares it with tables written out in the test. Order counts as much as
// content, because the lists are compared position by position. The context's folder, home, host,
// maker and address reappear as literals in the expectations, so a change here must be followed
// there. The last test replaces the folder and home with real ones on disk.
HelpTopicsContext context() {
    return {.dataFolder = "/home/ada/.local/share/VelkorMusicStudio",
            .home = "/home/ada",
            .publishingHost = "velkor.studio",
            .makerName = "Orbanth",
            .supportEmail = "support@velkor.studio"};
}

std::vector<HelpBlock> page(HelpSection s) {
    return pageBlocks(s, context());
}

// The matching blocks are copied in page order, so index n of the result is the n-th block of that
// kind on the page. The copies matter: callers pass the temporary list page() returns, which is
// gone once the full expression ends, and pointers or references into it would dangle.
std::vector<HelpBlock> of(const std::vector<HelpBlock>& blocks, BlockKind kind) {
    std::vector<HelpBlock> out;
    for (const HelpBlock& b : blocks)
        if (b.kind == kind) out.push_back(b);
    return out;
}

// The block headings of a page in order, "-" for a divider.
std::vector<QString> outline(const std::vector<HelpBlock>& blocks) {
    std::vector<QString> out;
    for (const HelpBlock& b : blocks) {
        // Kinds other than these three leave no trace in the outline, so two "-" side by side mean
        // that only such blocks stand between the dividers, not that the dividers touch.
        if (b.kind == BlockKind::divider) out.push_back("-");
        if (b.kind == BlockKind::subsectionHeader) out.push_back(b.title);
        if (b.kind == BlockKind::infoBox) out.push_back("box " + b.title);
    }
    return out;
}

}  // namespace

TEST(HelpTopics, EveryPageOpensWithItsHeadingAndOnlyThreeWithAParagraph) {
    // The bool answers two questions at once: whether the second block is a paragraph, and whether
    // the page holds one paragraph or none.
    const std::vector<std::tuple<HelpSection, const char*, bool>> table{
        {HelpSection::gettingStarted, "Getting Started", true},
        {HelpSection::features, "Features", false},
        {HelpSection::keyboardShortcuts, "Keyboard Shortcuts", true},
        {HelpSection::troubleshooting, "Troubleshooting", true},
        {HelpSection::about, "About Velkor's Music Studio", false},
    };
    for (const auto& [section, title, paragraph] : table) {
        const auto blocks = page(section);
        // Stops the test before blocks[1] and back() are read from a list too short for them.
        ASSERT_GE(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].kind, BlockKind::sectionHeader);
        EXPECT_EQ(blocks[0].title, title);
        EXPECT_EQ(blocks[0].icon, icon(section));
        // Two bools are compared, so a page marked false fails if it does open with a paragraph.
        // Together with the count on the next line this leaves no room for a paragraph further
        // down any page.
        EXPECT_EQ(blocks[1].kind == BlockKind::paragraph, paragraph) << title;
        EXPECT_EQ(of(blocks, BlockKind::paragraph).size(), paragraph ? 1u : 0u) << title;
        // No divider at either end, none twice in a row.
        EXPECT_NE(blocks.back().kind, BlockKind::divider) << title;
        // Starts at 1 so that i - 1 is a valid index. The front end needs no check of its own,
        // since blocks[0] was already required to be a section header.
        for (std::size_t i = 1; i < blocks.size(); ++i)
            EXPECT_FALSE(blocks[i].kind == BlockKind::divider &&
                         blocks[i - 1].kind == BlockKind::divider)
                << title;
    }
    EXPECT_EQ(page(HelpSection::about)[1].kind, BlockKind::aboutTitle);
    EXPECT_EQ(page(HelpSection::gettingStarted)[1].text,
              "Welcome to Velkor's Music Studio! This guide will help you create your first "
              "AI-generated music track.");
}

TEST(HelpTopics, TheBlocksOfEachPage) {
    using V = std::vector<QString>;
    EXPECT_EQ(outline(page(HelpSection::gettingStarted)),
              (V{"1. Initial Setup", "2. Generate Your First Track", "3. Using the Library",
                 "4. Quick Tips"}));
    // Ten headings with nine dividers between them, and none after the last.
    EXPECT_EQ(outline(page(HelpSection::features)),
              (V{"AI Music Generation", "-", "Library Management", "-", "Audio Export System", "-",
                 "Audio Playback", "-", "Generation Queue", "-", "Window Management", "-",
                 "Publisher (Optional Upgrade)", "-", "Lumbrel Integration", "-",
                 "Memory Optimization", "-", "Library Location"}));
    // No divider between the five tables, one before the tip.
    EXPECT_EQ(outline(page(HelpSection::keyboardShortcuts)),
              (V{"General", "Library", "Playback", "Windows", "Publisher", "-", "box Pro Tip"}));
    EXPECT_EQ(
        outline(page(HelpSection::troubleshooting)),
        (V{"Generation Issues", "-", "Export Issues", "-", "Playback Issues", "-", "Library Issues",
           "-", "Model & System Requirements", "-", "box Still Having Issues?"}));
    // The neighbouring "-" entries have blocks between them of kinds the outline drops, such as
    // the title at the top. The test above has already ruled out dividers that really touch.
    EXPECT_EQ(outline(page(HelpSection::about)),
              (V{"-", "-", "Technology Stack", "-", "Credits & Acknowledgments", "-",
                 "File Locations", "-", "Statistics", "-", "-", "-"}));
    const auto gs = page(HelpSection::gettingStarted);
    // The terms add up to 16 bullets for the whole page. The outline fixes the headings, while
    // this fixes only the total beneath them.
    EXPECT_EQ(of(gs, BlockKind::bullet).size(), 4u + 7u + 5u);
    const auto steps = of(gs, BlockKind::step);
    ASSERT_EQ(steps.size(), 7u);
    // Numbers run from 1 while indexes run from 0, so steps[0] carries 1 and steps[6] carries 7.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(steps[i].number, i + 1);
    const auto features = page(HelpSection::features);
    EXPECT_EQ(of(features, BlockKind::feature).size(), 6u + 7u + 4u + 3u + 4u + 7u + 3u + 4u + 2u);
    EXPECT_EQ(of(features, BlockKind::format).size(), 4u);
    // The first five terms of the sum above make 6 + 7 + 4 + 3 + 4 = 24, so index 24 is the first
    // entry of the following group of 7. Adding a feature to an earlier group shifts this index as
    // well as the sum.
    EXPECT_EQ(of(features, BlockKind::feature)[24].title, "Publish to velkor.studio");
}

TEST(HelpTopics, TheShortcutTablesShowTheMenusBindingsInNativeText) {
    const auto tables = of(page(HelpSection::keyboardShortcuts), BlockKind::shortcutTable);
    ASSERT_EQ(tables.size(), 5u);
    // The outer order is that of the headings General, Library, Playback, Windows, Publisher, and
    // the inner order is that of the rows, so moving a row fails just as changing it does.
    const std::vector<std::vector<std::pair<const char*, const char*>>> expected{
        {{"Ctrl+N", "New Conversation"},
         {"Ctrl+,", "Settings"},
         {"Ctrl+Q", "Quit"},
         {"Ctrl+?", "Help"}},
        {{"Shift+Ctrl+A", "New Artist"},
         {"Shift+Ctrl+L", "New Album"},
         {"Shift+Ctrl+O", "Organize All Files"},
         {"Shift+Ctrl+D", "Show Audio Folder"},
         {"Ctrl+F", "Search Library"},
         {"Ctrl+I", "Import Audio"}},
        {{"Space", "Play/Pause"},
         {"Ctrl+.", "Stop"},
         {"Ctrl+Right", "Next Track"},
         {"Ctrl+Left", "Previous Track"}},
        {{"Alt+Ctrl+L", "Toggle Library Window"}, {"Alt+Ctrl+S", "Toggle Studio Window"}},
        {{"Shift+Ctrl+P", "Publish Selected"}, {"Ctrl+R", "Refresh"}},
    };
    std::size_t rows = 0;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const auto& table = tables[t].shortcuts;
        // Both tables are indexed by the same r below, so unequal lengths have to end the test
        // here.
        ASSERT_EQ(table.size(), expected[t].size()) << t;
        std::set<QString> keys;
        for (std::size_t r = 0; r < table.size(); ++r) {
            const auto& [binding, action] = expected[t][r];
            EXPECT_EQ(table[r].binding, binding);
            EXPECT_EQ(table[r].action, action);
            // The binding is kept as the menus spell it, while the shown text is Qt's rendering of
            // it, which may order the modifiers differently: "Shift+Ctrl+A" comes out as
            // "Ctrl+Shift+A" on Linux. That is why the two fields are compared separately.
            EXPECT_EQ(table[r].keys, QKeySequence(binding).toString(QKeySequence::NativeText));
            EXPECT_FALSE(table[r].keys.contains(QChar(0x2318))) << action;  // no "⌘"
            EXPECT_FALSE(table[r].description.isEmpty());
            keys.insert(table[r].keys);
        }
        // A set drops duplicates, so four rows with one repeated text would leave three keys. The
        // set is made anew for each table, which means the same keys in two different tables would
        // pass.
        EXPECT_EQ(keys.size(), table.size()) << "a keys text twice in table " << t;
        rows += table.size();
    }
    // 4 + 6 + 4 + 2 + 2 rows.
    EXPECT_EQ(rows, 18u);
    // Written-out texts back up the loop, whose expected value comes from the same Qt conversion a
    // page would use and so could not show an unexpected rendering by itself.
    EXPECT_EQ(tables[0].shortcuts[0].keys, "Ctrl+N");
    EXPECT_EQ(tables[2].shortcuts[0].keys, "Space");
    EXPECT_EQ(tables[1].shortcuts[3].description, "Open audio folder in Files");
    EXPECT_EQ(tables[4].shortcuts[0].description, "Publish the selected track to velkor.studio");
}

TEST(HelpTopics, NoPageNamesTheOtherPlatformsKeysOrPlaces) {
    // Only the four text fields are searched. Key texts in the shortcut tables live in another
    // field and are checked for the symbol in the test above.
    for (HelpSection s : allCases())
        for (const HelpBlock& b : page(s))
            for (const QString& text : {b.title, b.text, b.detail, b.extra}) {
                // The space after "Mac" lets an ordinary word such as "Machine" pass. The symbols
                // are not ASCII, hence the explicit fromUtf8.
                for (const char* word :
                     {"⌘", "⇧", "⌥", "Finder", "macOS", "Mac ", "Keychain", "~/Library"})
                    EXPECT_FALSE(text.contains(QString::fromUtf8(word)))
                        << rawValue(s).toStdString() << ": " << text.toStdString();
            }
    // The troubleshooting text names the key the menu binds to the audio folder.
    bool named = false;
    // One item naming the key is enough. The text is taken from the binding itself, so a new
    // binding needs no edit here but must show up in the help text.
    for (const HelpBlock& b : of(page(HelpSection::troubleshooting), BlockKind::troubleshoot))
        named = named || b.text.contains(keysText(binding::showAudioFolder));
    EXPECT_TRUE(named);
}

TEST(HelpTopics, TroubleshootingItemsAreAHeadLineAndBullets) {
    const auto items = of(page(HelpSection::troubleshooting), BlockKind::troubleshoot);
    ASSERT_EQ(items.size(), 9u);
    const std::vector<const char*> problems{"Generation fails with memory error",
                                            "Caption enhancement not working",
                                            "Generation is very slow",
                                            "Export fails with FFmpeg error",
                                            "Exported files have no sound",
                                            "No audio during playback",
                                            "Crackling or distorted audio",
                                            "Tracks missing from library",
                                            "Album art not showing correctly"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].title, problems[i]);
        const QStringList lines = items[i].text.split('\n');
        // At least one bullet must follow the head line.
        ASSERT_GE(lines.size(), 2) << problems[i];
        EXPECT_TRUE(lines[0].endsWith(':')) << problems[i];
        for (qsizetype l = 1; l < lines.size(); ++l)
            EXPECT_TRUE(lines[l].startsWith(QString::fromUtf8("• "))) << problems[i];
    }
    const auto models = of(page(HelpSection::troubleshooting), BlockKind::modelRequirement);
    ASSERT_EQ(models.size(), 3u);
    const std::vector<std::tuple<const char*, const char*, const char*>> rows{
        {"0.6B (Fast)", "< 8GB", "Good for systems with limited VRAM"},
        {"1.7B (Balanced)", "8-16GB", "Recommended default, best quality/speed balance"},
        {"4B (Best Quality)", "> 16GB", "Highest quality, requires high-end GPU"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(models[i].title, std::get<0>(rows[i]));
        EXPECT_EQ(models[i].detail, std::get<1>(rows[i]));
        EXPECT_EQ(models[i].text, std::get<2>(rows[i]));
    }
}

TEST(HelpTopics, TheAboutPagesTables) {
    const auto about = page(HelpSection::about);
    std::vector<QString> categories, entities;
    for (const HelpBlock& b : of(about, BlockKind::techStack))
        categories.push_back(b.title);
    for (const HelpBlock& b : of(about, BlockKind::credit))
        entities.push_back(b.title);
    // The whole list is compared, so the order of the categories is fixed too. For the credits
    // below, only the number and the first name are.
    EXPECT_EQ(categories, (std::vector<QString>{"Frontend", "UI Framework", "Graphics", "Backend",
                                                "AI Model", "ML Framework", "Audio", "Storage"}));
    EXPECT_EQ(entities.size(), 6u);
    EXPECT_EQ(entities.front(), "ACE-Step Team");
    EXPECT_EQ(of(about, BlockKind::techStack)[0].text.contains("C++23"), true);
    EXPECT_EQ(of(about, BlockKind::techStack)[1].text.contains("Qt Quick"), true);
    const auto files = of(about, BlockKind::fileLocation);
    ASSERT_EQ(files.size(), 4u);
    // The context's folder lies under its home, so "/home/ada" is shown as "~", and a closing
    // slash marks the entry as a folder.
    EXPECT_EQ(files[0].title, "~/.local/share/VelkorMusicStudio/");
    EXPECT_EQ(files[1].title, "~/.local/share/VelkorMusicStudio/Audio/");
    EXPECT_EQ(files[2].title, "~/.local/share/VelkorMusicStudio/Audio/staging/");
    EXPECT_EQ(files[1].text, "Generated audio files and organized library");
    EXPECT_EQ(files[2].text, "Temporary workspace (auto-cleaned after 30 days)");
    EXPECT_TRUE(files[3].title.contains("terminal"));

    const auto grids = of(about, BlockKind::statGrid);
    ASSERT_EQ(grids.size(), 1u);
    const auto& cards = grids[0].stats;
    ASSERT_EQ(cards.size(), 6u);
    // Two to a row: 9 and 6, 8 and 5, 150 and 3.
    const std::vector<std::pair<const char*, const char*>> rows{
        {"9", "6"}, {"8", "5"}, {"150", "3"}};
    // The cards form one flat list read row by row: r = 0 covers cards 0 and 1, r = 2 covers cards
    // 4 and 5. Card 4 is therefore the "150" whose label is checked after the loop.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(cards[2 * r].number, rows[r].first);
        EXPECT_EQ(cards[2 * r + 1].number, rows[r].second);
    }
    EXPECT_EQ(cards[4].label, "Album Art Designs");
    const auto credit = of(about, BlockKind::creditBlock);
    ASSERT_EQ(credit.size(), 1u);
    // The maker's name and the support address must come through exactly as context() gives them.
    EXPECT_EQ(credit[0].title, "Orbanth");
    const auto support = of(about, BlockKind::support);
    ASSERT_EQ(support.size(), 1u);
    EXPECT_EQ(support[0].detail, "support@velkor.studio");
    EXPECT_TRUE(support[0].extra.contains("velkor.studio"));
}

TEST(HelpTopics, EveryFolderShownExistsInAFreshDataFolder) {
    // Declared first, so it is destroyed last: the settings and the store are gone before the
    // folder is removed.
    QTemporaryDir home;
    const QString data = home.path() + "/.local/share/VelkorMusicStudio";
    foundation::SettingsDefaults defaults(home.path() + "/settings.ini");
    // The test makes no folders itself, so those found below exist because of the store.
    library::FileStore store(defaults, data);
    HelpTopicsContext c = context();
    // The page must describe the store's own folder, and home must be its real parent. With the
    // home left at "/home/ada" the paths would not shorten to "~/" and the scan would find nothing
    // to check.
    c.dataFolder = store.defaultDirectory();
    c.home = home.path();
    int folders = 0;
    for (HelpSection s : {HelpSection::about, HelpSection::troubleshooting})
        for (const HelpBlock& b : pageBlocks(s, c))
            for (const QString& text : {b.title, b.text}) {
                // Every "~/…/" path the page shows, back on the real home folder.
                for (qsizetype at = text.indexOf("~/"); at >= 0; at = text.indexOf("~/", at + 1)) {
                    // The path runs from "~/" up to a quote, a space, a line break or the end of
                    // the text, so it can be lifted out of a sentence.
                    qsizetype end = at;
                    while (end < text.size() && text[end] != '"' && text[end] != ' ' &&
                           text[end] != '\n')
                        ++end;
                    const QString shown = text.mid(at, end - at);
                    // mid(1) drops the "~" and keeps the slash: with the home "/tmp/x",
                    // "~/.local/share/" becomes "/tmp/x/.local/share/".
                    const QString real = home.path() + shown.mid(1);
                    EXPECT_TRUE(QFileInfo(real).isDir()) << shown.toStdString();
                    ++folders;
                }
            }
    // The count also keeps the loop from passing merely because no path was found.
    EXPECT_EQ(folders, 4);  // three on the About page, the audio folder in the troubleshooting text
    EXPECT_EQ(homeShortened("/home/ada", "/home/ada"), "~");
    // "/home/adam" starts with the characters of "/home/ada" but is another folder. A bare prefix
    // match would turn this path into "~m/x".
    EXPECT_EQ(homeShortened("/home/adam/x", "/home/ada"), "/home/adam/x");
}
