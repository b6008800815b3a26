#pragma once
// The arrangement strip's geometry and its decorative stroke pattern:
// where a section's box and the playhead lie in an area of a given width,
// which colour a section's mood picks, and the pattern drawn into a painter.
// No Quick.

#include <QString>

#include <array>
#include <optional>

class QPainter;

namespace velkor::create {

// The strip's area height and the pattern's length.
inline constexpr double kWaveformAreaHeight = 120;
inline constexpr std::size_t kStrokeFractionCount = 500;

struct BoxGeometry {
    double x = 0;
    double width = 0;
    bool operator==(const BoxGeometry&) const = default;
};

// A duration the strip can divide by: a finite number above 0.
bool drawableDuration(double duration);

// A section's box in an area `areaWidth` wide; none when the duration is not
// drawable. A section ending before its start is 0 wide.
std::optional<BoxGeometry> sectionBoxGeometry(double start, double end, double totalDuration,
                                              double areaWidth);

// The playhead shows when the time is past 0 or the player plays, and the
// duration is drawable.
bool playheadVisible(double currentTime, bool isPlaying, double duration);
// Its left edge; 0 when the duration is not drawable.
double playheadX(double currentTime, double duration, double areaWidth);

// The theme colour a mood picks: "purple", "blue", "orange", "green" or "gray".
QString sectionColor(const QString& mood);

// The strokes' heights as fractions of the area (0.25 to 1), drawn once per
// process from the system's random source.
const std::array<double, kStrokeFractionCount>& strokeFractions();

// The number of strokes for a width: one per 3 points, none below 3.
int strokeCount(double width);

// ⌊W / 3⌋ strokes 2 wide at a 4-point pitch, centred in W × H (so the row runs
// past both edges), each fractions[i mod 500] × H × 0.8 high, blue at 30 %;
// clipped to the area.
void drawWaveformPattern(QPainter& painter,
                         const std::array<double, kStrokeFractionCount>& fractions, double width,
                         double height);

}  // namespace velkor::create
