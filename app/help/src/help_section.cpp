/*
 * Keeps the help sections in one static table and answers from it: titles, icons, keywords, the
 * list of sections and the search. row() finds an entry by the section's enum value, while the
 * lookups by text walk the table in order. The search's result is what activeSection takes to
 * choose the page shown.
 */
#include "velkor/help/help_section.hpp"

#include <algorithm>

#include "velkor/theme/studio_symbol.hpp"

namespace velkor::help {

namespace {

// Title and icon are bare pointers in a table that lives until exit, so they must point to text
// that lives as long.
struct SectionRow {
    HelpSection section;
    const char* title;
    const char* icon;
    QStringList keywords;
};

// The rows must stand in the enum's order, because row() uses the enum value as index:
// troubleshooting is 3 and so the fourth row.
const std::vector<SectionRow>& rows() {
    using theme::studio_symbol;
    static const std::vector<SectionRow> table{
        {HelpSection::gettingStarted,
         "Getting Started",
         studio_symbol("flag.checkered"),
         {"welcome", "setup", "first track", "library", "tips", "llm", "ffmpeg"}},
        {HelpSection::features,
         "Features",
         studio_symbol("star.fill"),
         {"generation", "variants", "models", "export", "playback", "memory"}},
        {HelpSection::keyboardShortcuts,
         "Keyboard Shortcuts",
         studio_symbol("keyboard"),
         {"shortcuts", "hotkeys", "commands", "keys", "playback", "windows"}},
        {HelpSection::troubleshooting,
         "Troubleshooting",
         studio_symbol("wrench.and.screwdriver.fill"),
         {"errors", "issues", "fix", "problem", "support", "slow", "failed"}},
        {HelpSection::about,
         "About",
         studio_symbol("info.circle.fill"),
         {"version", "credits", "technology", "stack", "paths", "license"}},
    };
    return table;
}

const SectionRow& row(HelpSection s) {
    return rows()[static_cast<std::size_t>(s)];
}

}  // namespace

const std::vector<HelpSection>& allCases() {
    static const std::vector<HelpSection> all = [] {
        std::vector<HelpSection> out;
        for (const SectionRow& r : rows())
            out.push_back(r.section);
        return out;
    }();
    return all;
}

QString rawValue(HelpSection section) {
    return QString::fromUtf8(row(section).title);
}

std::optional<HelpSection> fromRawValue(const QString& raw) {
    // Compares as Latin-1, so titles must stay plain ASCII to match what rawValue returns.
    for (const SectionRow& r : rows())
        if (raw == QLatin1String(r.title)) return r.section;
    return std::nullopt;
}

QString icon(HelpSection section) {
    return QString::fromUtf8(row(section).icon);
}

const QStringList& searchKeywords(HelpSection section) {
    return row(section).keywords;
}

std::vector<HelpSection> filteredSections(const QString& searchText) {
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty()) return allCases();
    std::vector<HelpSection> out;
    for (const SectionRow& r : rows()) {
        const bool byTitle = QString::fromUtf8(r.title).toLower().contains(query);
        // Keywords are compared as stored; one with a capital would not match, as the query is
        // lower-cased. "PLAY " becomes "play" and finds "playback" in Features and Keyboard
        // Shortcuts.
        const bool byKeyword = std::any_of(r.keywords.begin(), r.keywords.end(),
                                           [&](const QString& k) { return k.contains(query); });
        if (byTitle || byKeyword) out.push_back(r.section);
    }
    return out;
}

std::optional<HelpSection> activeSection(HelpSection selected,
                                         const std::vector<HelpSection>& filtered) {
    if (std::find(filtered.begin(), filtered.end(), selected) != filtered.end()) return selected;
    if (filtered.empty()) return std::nullopt;
    // With About selected and a search for "playback", this gives Features.
    return filtered.front();
}

}  // namespace velkor::help
