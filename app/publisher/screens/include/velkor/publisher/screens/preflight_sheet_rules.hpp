#pragma once
// The pre-flight sheet's faces over the results of one publish request,
// without Quick: the counts (tracks, not findings), the subtitle, the
// summary labels and the rows of the results that have findings.

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <vector>

#include "velkor/publisher/publisher_models.hpp"

namespace velkor::publisher::screens {

struct PreflightCounts {
    bool hasErrors = false;
    std::int64_t errorCount = 0;    // results with an error
    std::int64_t warningCount = 0;  // results with a warning and no error
    std::int64_t cleanCount = 0;    // results without findings
    bool operator==(const PreflightCounts&) const = default;
};

PreflightCounts preflightCounts(const std::vector<PreflightResult>& results);
// Whether a batch must stop at the sheet: any error or warning (info only goes ahead).
bool needsPreflightSheet(const std::vector<PreflightResult>& results);
// "1 track with errors must be fixed before publishing", "2 tracks have warnings".
QString preflightSubtitle(const PreflightCounts& counts);

// An icon with its theme colour name and a text.
struct SheetFace {
    QString icon;
    QString color;
    QString text;
    bool operator==(const SheetFace&) const = default;
};
// The header's labels, each only for a count of 1 or more: ready, warnings, errors.
std::vector<SheetFace> preflightLabels(const PreflightCounts& counts);

struct SheetIssueLine {
    SheetFace severity;  // icon and colour; text empty
    QString field;
    QString message;
    bool operator==(const SheetIssueLine&) const = default;
};
struct SheetRow {
    SheetFace header;  // the red cross with an error, else the orange triangle; the title
    std::vector<SheetIssueLine> issues;
    bool operator==(const SheetRow&) const = default;
};
// One row per result with findings, in order.
std::vector<SheetRow> preflightRows(const std::vector<PreflightResult>& results);

// Everything above for QML: "hasErrors", "subtitle", "headerIcon", "headerColor",
// "labels" and "rows" (each "icon", "color", "title", "issues").
QVariantMap preflightSheetMap(const std::vector<PreflightResult>& results);

}  // namespace velkor::publisher::screens
