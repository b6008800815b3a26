#pragma once
// The text of the help window: each of the five pages as a list of blocks,
// one block per small view the page draws (heading, bullet, numbered step,
// shortcut table, …). The texts are fixed; only the key names, the data
// folder, the publishing site's name and the maker's settings are filled in.

#include <QString>
#include <QStringList>

#include <vector>

#include "velkor/help/help_section.hpp"

namespace velkor::help {

enum class BlockKind {
    sectionHeader,     // title, icon
    paragraph,         // text (body font)
    subsectionHeader,  // title, icon
    label,             // text (headline font)
    bullet,            // text
    step,              // number, text
    feature,           // title, text (description)
    format,            // title (format), text (description)
    shortcutTable,     // shortcuts
    troubleshoot,      // title (problem), text (solution, one line per "\n")
    modelRequirement,  // title (model), detail (memory need), text (notes)
    infoBox,           // title, icon, tint, text (content)
    techStack,         // title (category), text (technology)
    credit,            // title (entity), text (contribution)
    fileLocation,      // title (path), text (description)
    statGrid,          // stats, two to a row
    divider,
    aboutTitle,          // title (the application's name); the version and buttons are live
    aboutIntro,          // title (headline line), text (paragraph)
    creditBlock,         // text ("Built with … by"), title (maker), detail (closing line)
    supportDevelopment,  // title, text (caption), detail and extra (the two buttons)
    support,             // title, text (caption), detail (mail address), extra (closing caption)
};

// The view's name of a kind ("bullet", "shortcutTable", …), as QML reads it.
QString kindName(BlockKind kind);

struct ShortcutRow {
    QString binding;  // the shell menu's key sequence, in its portable form ("Ctrl+N")
    QString keys;     // what the chip shows: the binding's native text
    QString action, description;
};

struct StatCardText {
    QString number, label;
};

struct HelpBlock {
    BlockKind kind = BlockKind::paragraph;
    QString title, icon, text, detail, extra;
    int number = 0;
    QString tint;  // "blue", "orange" (info boxes)
    // Points above the block: 16 between the parts of a page, less inside a block's own column.
    double gap = 16;
    std::vector<ShortcutRow> shortcuts;
    std::vector<StatCardText> stats;
};

// What the pages show that is not fixed text.
struct HelpTopicsContext {
    QString dataFolder;  // the file store's default data folder, absolute
    QString home;        // shown as "~" at the start of a path
    QString publishingHost;
    QString makerName;
    QString supportEmail;
};

// The shell menu's key sequences that the pages name, in their portable form.
namespace binding {
inline constexpr const char* newConversation = "Ctrl+N";
inline constexpr const char* settings = "Ctrl+,";
inline constexpr const char* quit = "Ctrl+Q";
inline constexpr const char* help = "Ctrl+?";
inline constexpr const char* newArtist = "Shift+Ctrl+A";
inline constexpr const char* newAlbum = "Shift+Ctrl+L";
inline constexpr const char* organizeAllFiles = "Shift+Ctrl+O";
inline constexpr const char* showAudioFolder = "Shift+Ctrl+D";
inline constexpr const char* searchLibrary = "Ctrl+F";
inline constexpr const char* importAudio = "Ctrl+I";
inline constexpr const char* playPause = "Space";
inline constexpr const char* stop = "Ctrl+.";
inline constexpr const char* nextTrack = "Ctrl+Right";
inline constexpr const char* previousTrack = "Ctrl+Left";
inline constexpr const char* toggleLibraryWindow = "Alt+Ctrl+L";
inline constexpr const char* toggleStudioWindow = "Alt+Ctrl+S";
inline constexpr const char* publishSelected = "Shift+Ctrl+P";
inline constexpr const char* refresh = "Ctrl+R";
}  // namespace binding

// A key sequence's native text, as the menus show it ("Ctrl+N", "Space").
QString keysText(const char* portable);
// `path` with a leading `home` shown as "~".
QString homeShortened(const QString& path, const QString& home);

// The page of one section, block by block.
std::vector<HelpBlock> pageBlocks(HelpSection section, const HelpTopicsContext& context);

}  // namespace velkor::help
