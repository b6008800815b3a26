#pragma once
// The queue panel's plain rules, tested without a window: which header a
// width gets, how the section grid lays its at most three cells out, the
// sections' titles, symbols and captions, the badge and status faces of the
// job rows, and the whole-number texts (a value that is not finite shows 0,
// one beyond the 64-bit range is clamped).

#include <QColor>
#include <QString>

#include <cstdint>

#include "velkor/generation/generation_job.hpp"

namespace velkor::create {

// The panel's own inner margin and the grid's spacing between cells.
inline constexpr double kQueuePanelPadding = 16;
inline constexpr double kQueueSectionSpacing = 12;

// The regular header from 900 points, the compact one below.
bool usesRegularHeader(double availableWidth);

// The grid's one column definition: a flexible column (at least 10, no
// maximum) below 980 points; from 980 an adaptive one of 320 to 480 points.
struct SectionColumns {
    bool adaptive = false;
    double minimum = 10;
    double maximum = 0;  // 0: none
    double spacing = kQueueSectionSpacing;
};
SectionColumns sectionColumns(double availableWidth);

// How many cells stand side by side and how wide each is, within the
// panel's inner width (the available width less its margins).
struct SectionGrid {
    int columns = 1;
    double cellWidth = 0;
};
SectionGrid sectionGrid(double availableWidth);

enum class QueueSection { active, pending, finished };
QString sectionTitle(QueueSection s);
const char* sectionSymbol(QueueSection s);
// "Now generating", "<n> queued", "<n> processed" (no singular form).
QString sectionCaption(QueueSection s, long long count);

// The colours the panel names.
enum class QueueTint { blue, grey, green, red, orange };
QColor queueTintColor(QueueTint t);

// The version badge: blue on the active card, grey on a pending row, green on
// a completed finished row, red on any other finished row.
QueueTint badgeTint(QueueSection place, generation::GenerationJobStatus::Kind status);

// A finished row's status symbol and its colour; none for a job that has not
// finished.
struct StatusFace {
    const char* symbol = "";
    QueueTint tint = QueueTint::grey;
};
StatusFace finishedStatusFace(generation::GenerationJobStatus::Kind status);
// What stands after a finished row's title: the failure's button, the text
// "Cancelled", or nothing.
enum class FinishedDetail { none, failure, cancelled };
FinishedDetail finishedDetail(generation::GenerationJobStatus::Kind status);

// The integer part, truncated toward zero; 0 for a value that is not finite,
// the nearest end of the 64-bit range beyond it.
std::int64_t wholePart(double value);
// The percentage of a progress fraction: "99%" for 0.999, "100%" for 1.
QString percentText(double fraction);
// The progress bar's value: the fraction held between 0 and 1, 0 when not finite.
double barValue(double fraction);
// "59s, 87 BPM" for a duration of 59.9 s and a tempo of 87.6.
QString lengthAndTempoText(double duration, double bpm);
// "Version " and the label; "Generating Version " and the label.
QString versionText(const QString& label);
QString generatingText(const QString& label);

}  // namespace velkor::create
