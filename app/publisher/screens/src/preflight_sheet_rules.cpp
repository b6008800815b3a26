/*
 * Condenses preflight results into the contents of a warning sheet: whether it is needed, its
 * subtitle, count labels and one row for each track with issues. The counts from preflightCounts
 * feed both the subtitle and the labels, while the rows are built from the results themselves.
 * preflightSheetMap runs all of these and packs the outcome into one variant map;
 * needsPreflightSheet is a separate question that it does not ask.
 */
#include "velkor/publisher/screens/preflight_sheet_rules.hpp"

#include <QVariantList>

#include <algorithm>

namespace velkor::publisher::screens {

namespace {

bool resultHas(const PreflightResult& r, PreflightSeverity s) {
    return std::any_of(r.issues.begin(), r.issues.end(),
                       [s](const PreflightIssue& i) { return i.severity == s; });
}

SheetFace sheetSeverityFace(PreflightSeverity s) {
    switch (s) {
    case PreflightSeverity::error: return {"xmark.circle.fill", "systemRed", {}};
    case PreflightSeverity::warning: return {"exclamationmark.triangle.fill", "systemOrange", {}};
    // Info leaves the switch and shares the final return, which also serves a value outside the
    // enumeration.
    case PreflightSeverity::info: break;
    }
    return {"info.circle.fill", "systemBlue", {}};
}

QVariantMap sheetFaceMap(const SheetFace& f) {
    return {{"icon", f.icon}, {"color", f.color}, {"text", f.text}};
}

}  // namespace

// A track counts once, under its worst severity: one error and two warnings add 1 to errorCount
// and nothing to warningCount. A track with info issues alone enters none of the counts, so they
// need not add up to the number of results.
PreflightCounts preflightCounts(const std::vector<PreflightResult>& results) {
    PreflightCounts c;
    for (const PreflightResult& r : results) {
        if (resultHas(r, PreflightSeverity::error))
            ++c.errorCount;
        else if (resultHas(r, PreflightSeverity::warning))
            ++c.warningCount;
        if (r.issues.empty()) ++c.cleanCount;
    }
    c.hasErrors = c.errorCount > 0;
    return c;
}

// Info issues alone do not call for the sheet.
bool needsPreflightSheet(const std::vector<PreflightResult>& results) {
    return std::any_of(results.begin(), results.end(), [](const PreflightResult& r) {
        return resultHas(r, PreflightSeverity::error) || resultHas(r, PreflightSeverity::warning);
    });
}

// Errors take precedence and the warning count is then left out: 2 errors and 3 warnings read "2
// tracks with errors must be fixed before publishing". The wording without errors expects at least
// one warning, which holds for results that needsPreflightSheet accepts.
QString preflightSubtitle(const PreflightCounts& c) {
    if (c.hasErrors)
        return QStringLiteral("%1 track").arg(c.errorCount) + (c.errorCount == 1 ? "" : "s") +
               " with errors must be fixed before publishing";
    return QStringLiteral("%1 track").arg(c.warningCount) +
           (c.warningCount == 1 ? " has" : "s have") + " warnings";
}

// The order is fixed as ready, warnings, errors. A count of zero gets no label, so the list can be
// empty.
std::vector<SheetFace> preflightLabels(const PreflightCounts& c) {
    std::vector<SheetFace> out;
    if (c.cleanCount >= 1)
        out.push_back({"checkmark.circle.fill", "systemGreen", QStringLiteral("%1 ready").arg(c.cleanCount)});
    if (c.warningCount >= 1)
        out.push_back({"exclamationmark.triangle.fill", "systemOrange",
                       QStringLiteral("%1 warning").arg(c.warningCount) +
                           (c.warningCount == 1 ? "" : "s")});
    if (c.errorCount >= 1)
        out.push_back({"xmark.circle.fill", "systemRed",
                       QStringLiteral("%1 error").arg(c.errorCount) + (c.errorCount == 1 ? "" : "s")});
    return out;
}

// Rows follow the order of the results, and issues keep their order within a row. Tracks without
// issues appear only in the "ready" count.
std::vector<SheetRow> preflightRows(const std::vector<PreflightResult>& results) {
    std::vector<SheetRow> out;
    for (const PreflightResult& r : results) {
        if (r.issues.empty()) continue;
        SheetRow row;
        // One error is enough to turn the whole header red, whatever else the track has.
        const bool error = resultHas(r, PreflightSeverity::error);
        row.header = {error ? "xmark.circle.fill" : "exclamationmark.triangle.fill",
                      error ? "systemRed" : "systemOrange", QString::fromStdString(r.title)};
        for (const PreflightIssue& i : r.issues)
            row.issues.push_back({sheetSeverityFace(i.severity), QString::fromStdString(i.field),
                                  QString::fromStdString(i.message)});
        out.push_back(std::move(row));
    }
    return out;
}

// Flattens the structs into nested variant maps and lists, which QML can read by key without the
// C++ types being registered. The key strings are therefore part of the interface: renaming one
// breaks its readers without a compile error.
QVariantMap preflightSheetMap(const std::vector<PreflightResult>& results) {
    const PreflightCounts c = preflightCounts(results);
    QVariantList labels;
    for (const SheetFace& f : preflightLabels(c)) labels << sheetFaceMap(f);
    QVariantList rows;
    for (const SheetRow& r : preflightRows(results)) {
        QVariantList issues;
        for (const SheetIssueLine& l : r.issues)
            issues << QVariantMap{{"icon", l.severity.icon},
                                  {"color", l.severity.color},
                                  {"field", l.field},
                                  {"message", l.message}};
        rows << QVariantMap{{"icon", r.header.icon},
                            {"color", r.header.color},
                            {"title", r.header.text},
                            {"issues", issues}};
    }
    // The header follows hasErrors alone, the same flag that picks the subtitle's wording.
    return {{"hasErrors", c.hasErrors},
            {"subtitle", preflightSubtitle(c)},
            {"headerIcon", c.hasErrors ? "exclamationmark.triangle.fill" : "checkmark.shield.fill"},
            {"headerColor", c.hasErrors ? "systemRed" : "systemOrange"},
            {"labels", labels},
            {"rows", rows}};
}

}  // namespace velkor::publisher::screens
