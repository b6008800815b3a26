/*
 * Keeps the state behind the export sheet and the export alert, and signals a change only when a
 * value differs. beginExport stores the tracks and opens the sheet; the dialog's own signals then
 * start a run or close it.
 */
#include "velkor/library_browser/export_sheets.hpp"

#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

ExportSheetsPresenter::ExportSheetsPresenter(LibraryViewPresenter& tab) : tab_(tab) {
    // The dialog's Export starts a run; its Cancel closes the sheet.
    connect(&exportDialog_, &library::dialogs::ExportViewPresenter::exportRequested, this,
            &ExportSheetsPresenter::runExport);
    connect(&exportDialog_, &library::dialogs::ExportViewPresenter::dismissRequested, this,
            [this] { setShowExportSheet(false); });
}

void ExportSheetsPresenter::setShowExportSheet(bool v) {
    // Setting true on an open sheet stops here, so the dialog is not restarted midway.
    if (showExportSheet_ == v) return;
    // Each opening shows the dialog as new, for the tracks handed to it.
    if (v) exportDialog_.restart(exportTracks_);
    showExportSheet_ = v;
    emit showExportSheetChanged();
}

void ExportSheetsPresenter::setShowExportAlert(bool v) {
    if (showExportAlert_ == v) return;
    showExportAlert_ = v;
    emit showExportAlertChanged();
}

void ExportSheetsPresenter::setExportAlertMessage(const QString& v) {
    if (exportAlertMessage_ == v) return;
    exportAlertMessage_ = v;
    emit exportAlertMessageChanged();
}

void ExportSheetsPresenter::setExportTracks(std::vector<Track> tracks) {
    if (exportTracks_ == tracks) return;
    exportTracks_ = std::move(tracks);
    emit exportTracksChanged();
}

void ExportSheetsPresenter::beginExport(const std::vector<Track>& tracks) {
    // An empty list leaves the earlier tracks and the sheet untouched.
    if (tracks.empty()) return;
    // Tracks go in before the sheet opens, since opening passes exportTracks_ to the dialog.
    setExportTracks(tracks);
    setShowExportSheet(true);
}

}  // namespace velkor::library_browser
