/*
 * Works out where an export is written. The scope, format and project name become a file or folder
 * name, and a region's name also carries the bars of the loop, which export_bar_range reads from a
 * snapshot. The default folder and the final output path go through the same join, so both treat
 * trailing slashes alike. Apart from ensure_export_folder, the functions here only compute values
 * and create nothing on disk.
 */
#include "velkor/studio/export/export_naming.hpp"

#include <QDir>
#include <QTextBoundaryFinder>

#include "velkor/studio/view_model/musical_time.hpp"

namespace velkor::studio {

QString StudioExportNaming::regionSuffix(const std::optional<StudioBarRange>& range) {
    if (!range) return QStringLiteral("Region");
    if (range->first == range->second) return QStringLiteral("bar %1").arg(range->first);
    return QStringLiteral("bars %1-%2").arg(range->first).arg(range->second);
}

QString default_export_folder(const StudioLocationLookup& lookup) {
    auto where = [&](QStandardPaths::StandardLocation l) {
        // An empty lookup means the platform's own folders; tests pass one to pin the answers.
        return lookup ? lookup(l) : QStandardPaths::writableLocation(l);
    };
    QString base = where(QStandardPaths::MusicLocation);
    if (base.isEmpty()) base = where(QStandardPaths::DownloadLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    return export_path_in(base, QString::fromUtf8(kExportFolderName));
}

QString sanitized_export_name(const QString& name) {
    QString out;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    int start = 0;
    for (int end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString cluster = name.mid(start, end - start);
        start = end;
        if (cluster.isEmpty()) continue;
        // The first code point decides for the whole cluster, so a letter keeps its combining
        // marks and a many-part emoji becomes a single "_".
        const char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetterOrNumber(first) || cluster == u"-" || cluster == u"_" || cluster == u" ")
            out += cluster;
        else
            out += u'_';
    }
    // Spaces are trimmed after the replacement, so a leading tab is already "_" and stays.
    qsizetype b = 0, e = out.size();
    while (b < e && out[b] == u' ')
        ++b;
    while (e > b && out[e - 1] == u' ')
        --e;
    out = out.mid(b, e - b);
    return out.isEmpty() ? QStringLiteral("Untitled") : out;
}

std::optional<StudioBarRange> export_bar_range(
    const std::optional<engine_client::StudioProjectSnapshot>& snapshot,
    const engine_client::StudioBarGrid& grid) {
    if (!snapshot || !snapshot->transport.loopRegion) return std::nullopt;
    const auto loop = *snapshot->transport.loopRegion;
    const int64_t first = bar_number(grid, loop.lower);
    // The loop's upper tick is exclusive. With 3840-tick bars, 3840 to 7680 ends on tick 7679 and
    // gives bar 2 alone; the max keeps an empty loop in its start bar.
    const int64_t last = bar_number(grid, std::max(loop.upper - 1, loop.lower));
    return StudioBarRange{first, std::max(first, last)};
}

QString export_path_in(const QString& folder, const QString& name) {
    QString f = folder;
    // Stopping at one character keeps the root folder "/" from being chopped to nothing.
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f.endsWith(u'/') ? f + name : f + u'/' + name;
}

QString resolved_export_output(const QString& folder, const QString& projectName,
                               engine_client::StudioExportScope scope,
                               engine_client::StudioExportFormat format,
                               const std::optional<StudioBarRange>& range) {
    using engine_client::StudioExportScope;
    const QString base = sanitized_export_name(projectName);
    const QString ext = format == engine_client::StudioExportFormat::wav ? u"wav"_qs : u"m4a"_qs;
    QString name;
    switch (scope) {
        case StudioExportScope::master:
            name = base + u'.' + ext;
            break;
        case StudioExportScope::stems:
            // Stems go into a folder, so the name takes no extension, and format and range play no
            // part.
            name = base + u" Stems"_qs;
            break;
        case StudioExportScope::region:
            name = base + u' ' + StudioExportNaming::regionSuffix(range) + u'.' + ext;
            break;
    }
    return export_path_in(folder, name);
}

void ensure_export_folder(const QString& folder) {
    // The result of mkpath is dropped; a failure shows up only when something tries to write
    // there.
    QDir().mkpath(folder);
}

}  // namespace velkor::studio
