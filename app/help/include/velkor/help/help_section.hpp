#pragma once
// The help window's five sections: their titles (which are also their raw
// values), icons and search keywords, and the search over titles and keywords
// that narrows the sidebar.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velkor::help {

enum class HelpSection { gettingStarted, features, keyboardShortcuts, troubleshooting, about };

// All five, in the order used everywhere (sidebar, search, first match).
const std::vector<HelpSection>& allCases();
// The title shown, which is also the raw value.
QString rawValue(HelpSection section);
// Exactly one of the five titles, compared case-sensitively; none otherwise.
std::optional<HelpSection> fromRawValue(const QString& raw);
QString icon(HelpSection section);
// Lower case, in their fixed order.
const QStringList& searchKeywords(HelpSection section);

// The sections a search lets through, in order: the query is trimmed and
// lower-cased, and a section passes when its lower-cased title or one of its
// keywords contains it as one contiguous piece. An empty query lets all through.
std::vector<HelpSection> filteredSections(const QString& searchText);
// The section whose page is shown: the selection while the search lists it,
// else the first listed, none when nothing is listed.
std::optional<HelpSection> activeSection(HelpSection selected,
                                         const std::vector<HelpSection>& filtered);

}  // namespace velkor::help
