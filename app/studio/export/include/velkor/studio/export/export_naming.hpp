#pragma once
// Where an export goes and what it is called: the default folder, the
// cleaned project name, the loop's bar range and the output path.

#include <QStandardPaths>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {

inline constexpr const char* kExportFolderName = "Velkor Studio Exports";

// First and last bar number, first never greater than last.
using StudioBarRange = std::pair<int64_t, int64_t>;

struct StudioExportNaming {
    static QString regionSuffix(const std::optional<StudioBarRange>& range);
};

// A writable location by kind; empty when the platform names none.
using StudioLocationLookup = std::function<QString(QStandardPaths::StandardLocation)>;

// Music, else Downloads, else the temporary folder, with the exports folder
// appended; nothing is created.
QString default_export_folder(const StudioLocationLookup& lookup = {});

// Letters, numbers, "-", "_" and " " kept by grapheme; anything else is one
// "_"; spaces trimmed; "Untitled" when nothing is left.
QString sanitized_export_name(const QString& name);

// The bars a loop covers, its end exclusive; none without a snapshot or loop.
std::optional<StudioBarRange> export_bar_range(
    const std::optional<engine_client::StudioProjectSnapshot>& snapshot,
    const engine_client::StudioBarGrid& grid);

// The file (master, region) or folder (stems) an export writes inside `folder`.
QString resolved_export_output(const QString& folder, const QString& projectName,
                               engine_client::StudioExportScope scope,
                               engine_client::StudioExportFormat format,
                               const std::optional<StudioBarRange>& range);

// Joins a name to a folder as one more component, plain path.
QString export_path_in(const QString& folder, const QString& name);

// Makes the folder and its parents; a failure is left for the engine to report.
void ensure_export_folder(const QString& folder);

}  // namespace velkor::studio
