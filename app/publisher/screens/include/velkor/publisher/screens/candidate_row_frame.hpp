#pragma once
// What one row of the publish queue shows for a candidate, decided without
// Quick: the status icon and badge, the details line, the open pre-publish
// findings, the duplicate matches, the buttons that fit the status and the
// published page's address. QML only lays the frame out.
//
// Colours are named by the theme's colour names ("systemBlue",
// "systemOrange", "systemRed", "systemGreen", "secondaryText"), so the
// view reads them from the theme.

#include <QLocale>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

#include "velkor/publisher/publisher_models.hpp"

namespace velkor::publisher::screens {

// Where the candidate stands: in the pipeline now, held at a duplicate
// warning, ready for a publish (also after a failure), or published.
enum class StatusGroup { working, duplicate, publishable, published };

StatusGroup statusGroup(const PublishStatus& status);

// A fraction as a whole percentage, truncated toward zero: not finite 0,
// beyond 64 bits clamped.
std::int64_t wholePercent(double fraction);

enum class RowAction { publishAnyway, edit, publish, open, remove };

struct RowButton {
    RowAction action;
    QString icon;
    QString text;  // shown beside the icon; empty for an icon-only button
    QString accessibleName;
    QString tooltip;
    bool operator==(const RowButton&) const = default;
};

struct RowIndicator {
    QString icon;
    QString color;
    QString field;
    bool operator==(const RowIndicator&) const = default;
};

struct DuplicateLine {
    QString title;       // between straight double quotation marks
    QString artistText;  // "by " + artist; empty for no artist
    QString similarity;  // "87% similar"
    bool operator==(const DuplicateLine&) const = default;
};

struct CandidateRowFrame {
    StatusGroup group = StatusGroup::publishable;
    bool spinner = false;  // a running indicator in place of the icon
    QString icon;          // empty with the spinner
    QString iconColor;     // empty: the system's
    QString iconAccessibleName;
    QString badgeColor;
    QString badgeText;
    QString badgeTooltip;  // empty: no tooltip
    QString title;
    // The details line; an empty text is not shown.
    QString artist;
    bool showsGenre = false;
    QString genre;
    QString bpmText;
    QString keyText;
    std::vector<RowIndicator> indicators;
    bool showsDuplicates = false;
    std::vector<DuplicateLine> duplicateLines;
    QString duplicateHelpText;
    std::vector<RowButton> buttons;
    std::optional<QString> pageAddress;
};

// The frame of `candidate`; `siteName` is the publishing site's display name,
// `site` its address (for the page), `locale` dates a scheduled release.
CandidateRowFrame candidateRowFrame(const PublishCandidate& candidate, const QString& siteName,
                                    const QUrl& site, const QLocale& locale = QLocale::system());

// The frame for QML: every field under its name, lists as lists of maps,
// the actions by name ("publishAnyway", "edit", "publish", "open", "remove").
QVariantMap frameMap(const CandidateRowFrame& frame);

// The URL the open button hands on: only a strictly valid one with a scheme
// and a host.
std::optional<QUrl> pageURL(const QString& address);

}  // namespace velkor::publisher::screens
