#pragma once
// The Publisher tab's four sections, in sidebar order. The title is both the
// text the sidebar shows and the section's identity in lists.

#include <QString>

#include <array>
#include <optional>

namespace velkor::publisher::screens {

enum class PublisherSection { publish, catalogue, earnings, profiles };

// The title: "Publish", "Catalogue", "Earnings", "Artist Profiles".
QString rawValue(PublisherSection section);
// Exactly one of the four titles, else none.
std::optional<PublisherSection> sectionFromRawValue(const QString& text);
// The four, in sidebar order.
inline constexpr std::array<PublisherSection, 4> allSections{
    PublisherSection::publish, PublisherSection::catalogue, PublisherSection::earnings,
    PublisherSection::profiles};
// The theme's symbol of the section's sidebar row.
QString sectionIcon(PublisherSection section);
// The sidebar row's tooltip.
QString sectionTooltip(PublisherSection section);

}  // namespace velkor::publisher::screens
