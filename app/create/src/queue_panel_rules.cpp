/*
 * Turns the queue panel's width, sections and job states into layout numbers, captions, symbols
 * and tints. Nothing here keeps state, so the functions can be called in any order. Layout starts
 * from the available width: sectionColumns picks the column rule and sectionGrid turns that rule
 * into a column count and cell width. The rest maps a section, a job status or a number to what is
 * displayed, with a fallback for values that match no case.
 */
#include "velkor/create/queue_panel_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velkor/foundation/whole_number.hpp"
#include "velkor/theme/studio_symbol.hpp"

namespace velkor::create {

using Kind = generation::GenerationJobStatus::Kind;
using theme::studio_symbol;

// The limit is inclusive: 900 gives the regular header, 899.5 does not. NaN compares false and so
// gets the other header.
bool usesRegularHeader(double availableWidth) {
    return availableWidth >= 900;
}

// The values are, in order, the adaptive flag, minimum cell width, maximum cell width and spacing.
// When the flag is false sectionGrid reads just the minimum, so the maximum of 0 there is a filler
// and not a limit.
SectionColumns sectionColumns(double availableWidth) {
    if (availableWidth >= 980) return {true, 320, 480, kQueueSectionSpacing};
    return {false, 10, 0, kQueueSectionSpacing};
}

// n cells need n * minimum + (n - 1) * spacing, so adding one spacing to both sides of the
// division gives the count that fits. An infinite width counts as no inner room: it is still
// adaptive, and comes out as one column of 320. NaN fails the 980 test and ends as one column of
// 10.
SectionGrid sectionGrid(double availableWidth) {
    const SectionColumns def = sectionColumns(availableWidth);
    const double inner =
        std::isfinite(availableWidth) ? std::max(0.0, availableWidth - 2 * kQueuePanelPadding) : 0;
    // The single column takes the whole inner width but never drops below the minimum of 10, even
    // when the padding uses up the panel.
    if (!def.adaptive) return {1, std::max(def.minimum, inner)};
    // As many cells of the minimum width as fit, then each widened to share
    // the rest, up to the maximum; never more than the three sections.
    const int fit = int(std::floor((inner + def.spacing) / (def.minimum + def.spacing)));
    // The lower bound of 1 also protects the division by columns below, since fit is 0 when not
    // even one minimum cell has room.
    const int columns = std::clamp(fit, 1, 3);
    const double share = (inner - def.spacing * (columns - 1)) / columns;
    // Whole points, so the cells and their gaps never overrun the row.
    return {columns, std::floor(std::clamp(share, def.minimum, def.maximum))};
}

QString sectionTitle(QueueSection s) {
    switch (s) {
        case QueueSection::active:
            return QStringLiteral("Active");
        case QueueSection::pending:
            return QStringLiteral("Pending");
        case QueueSection::finished:
            return QStringLiteral("Finished");
    }
    // Reached just for a value outside the enum. With no default label in the switch, a compiler
    // can warn when a new section is left out.
    return {};
}

const char* sectionSymbol(QueueSection s) {
    switch (s) {
        case QueueSection::active:
            return studio_symbol("bolt.horizontal.circle");
        case QueueSection::pending:
            return studio_symbol("clock");
        case QueueSection::finished:
            return studio_symbol("checkmark.circle");
    }
    return "";
}

// The count appears for pending and finished, for example "3 queued"; the active caption ignores
// it.
QString sectionCaption(QueueSection s, long long count) {
    switch (s) {
        case QueueSection::active:
            return QStringLiteral("Now generating");
        case QueueSection::pending:
            return QString::number(count) + QStringLiteral(" queued");
        case QueueSection::finished:
            return QString::number(count) + QStringLiteral(" processed");
    }
    return {};
}

// QColor built from a plain RGB number is fully opaque, so the missing alpha byte does no harm.
QColor queueTintColor(QueueTint t) {
    // The desktop's standard blue, grey, green, red and orange.
    switch (t) {
        case QueueTint::blue:
            return QColor(0x007AFF);
        case QueueTint::grey:
            return QColor(0x8E8E93);
        case QueueTint::green:
            return QColor(0x34C759);
        case QueueTint::red:
            return QColor(0xFF3B30);
        case QueueTint::orange:
            return QColor(0xFF9500);
    }
    return QColor(0x8E8E93);
}

// The section decides first, and the status matters just for finished jobs. There anything but
// completed is red, so a cancelled job has a red badge while finishedStatusFace gives it orange.
QueueTint badgeTint(QueueSection place, Kind status) {
    switch (place) {
        case QueueSection::active:
            return QueueTint::blue;
        case QueueSection::pending:
            return QueueTint::grey;
        case QueueSection::finished:
            return status == Kind::completed ? QueueTint::green : QueueTint::red;
    }
    return QueueTint::grey;
}

// Queued and generating are not finished states, so they leave the switch and get the default
// face. They are listed by name to keep the switch complete.
StatusFace finishedStatusFace(Kind status) {
    switch (status) {
        case Kind::completed:
            return {studio_symbol("checkmark.circle.fill"), QueueTint::green};
        case Kind::failed:
            return {studio_symbol("exclamationmark.triangle.fill"), QueueTint::red};
        case Kind::cancelled:
            return {studio_symbol("slash.circle"), QueueTint::orange};
        case Kind::queued:
        case Kind::generating:
            break;
    }
    return {};
}

FinishedDetail finishedDetail(Kind status) {
    if (status == Kind::failed) return FinishedDetail::failure;
    if (status == Kind::cancelled) return FinishedDetail::cancelled;
    return FinishedDetail::none;
}

std::int64_t wholePart(double value) {
    return foundation::wholePart(value);
}

// The text is not limited to 0 to 100: 1.5 reads "150%", while barValue stops the bar at 1.
// Non-finite input goes on to wholePart unchanged.
QString percentText(double fraction) {
    // Held first, so a huge finite fraction clamps instead of overflowing to infinity.
    const double held = std::isfinite(fraction) ? std::clamp(fraction, -1e300, 1e300) : fraction;
    return QString::number(wholePart(held * 100)) + QLatin1Char('%');
}

// The finite test comes first because clamping does not remove NaN. Positive infinity therefore
// gives an empty bar, not a full one.
double barValue(double fraction) {
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

QString lengthAndTempoText(double duration, double bpm) {
    return QString::number(wholePart(duration)) + QStringLiteral("s, ") +
           QString::number(wholePart(bpm)) + QStringLiteral(" BPM");
}

QString versionText(const QString& label) {
    return QStringLiteral("Version ") + label;
}

QString generatingText(const QString& label) {
    return QStringLiteral("Generating Version ") + label;
}

}  // namespace velkor::create
