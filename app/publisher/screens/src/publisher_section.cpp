/*
 * Maps each publisher section to its title, icon and tooltip, and finds a section from its title.
 * The titles double as keys: the tab presenter lists them with rawValue() and turns them back with
 * sectionFromRawValue(), so a reworded title changes both directions at once.
 */
#include "velkor/publisher/screens/publisher_section.hpp"

#include "velkor/theme/studio_symbol.hpp"

namespace velkor::publisher::screens {

QString rawValue(PublisherSection section) {
    switch (section) {
        case PublisherSection::publish: return QStringLiteral("Publish");
        case PublisherSection::catalogue: return QStringLiteral("Catalogue");
        case PublisherSection::earnings: return QStringLiteral("Earnings");
        case PublisherSection::profiles: return QStringLiteral("Artist Profiles");
    }
    // Reached only for a value outside the cases above; the switch has no default, so a compiler
    // can warn when a new section isn't handled.
    return {};
}

std::optional<PublisherSection> sectionFromRawValue(const QString& text) {
    for (PublisherSection s : allSections)
        if (rawValue(s) == text) return s;
    return std::nullopt;
}

QString sectionIcon(PublisherSection section) {
    switch (section) {
        case PublisherSection::publish: return QString::fromLatin1(theme::studio_symbol("arrow.up.doc"));
        case PublisherSection::catalogue: return QString::fromLatin1(theme::studio_symbol("music.note.list"));
        case PublisherSection::earnings: return QString::fromLatin1(theme::studio_symbol("chart.bar"));
        case PublisherSection::profiles: return QString::fromLatin1(theme::studio_symbol("person.2"));
    }
    return {};
}

QString sectionTooltip(PublisherSection section) {
    switch (section) {
        case PublisherSection::publish: return QStringLiteral("Publish a new track");
        case PublisherSection::catalogue: return QStringLiteral("Browse your published catalogue");
        case PublisherSection::earnings: return QStringLiteral("View sales, earnings, and payouts");
        case PublisherSection::profiles: return QStringLiteral("Manage artist profiles");
    }
    return {};
}

}  // namespace velkor::publisher::screens
