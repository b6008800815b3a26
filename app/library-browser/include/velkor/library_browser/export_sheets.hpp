#pragma once
// The Library tab's export dialog and its result alert: the tracks handed to
// the dialog, the dialog's own state (started afresh each time the sheet
// opens) and the run one of its requests starts. Made by the tab's presenter
// over its stores. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <vector>

#include "velkor/library/dialogs/export_view_presenter.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library_browser {

class LibraryViewPresenter;

class ExportSheetsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Library tab's presenter")

    Q_PROPERTY(bool showExportSheet READ showExportSheet WRITE setShowExportSheet NOTIFY showExportSheetChanged FINAL)
    Q_PROPERTY(bool showExportAlert READ showExportAlert WRITE setShowExportAlert NOTIFY showExportAlertChanged FINAL)
    Q_PROPERTY(QString exportAlertMessage READ exportAlertMessage WRITE setExportAlertMessage NOTIFY exportAlertMessageChanged FINAL)
    Q_PROPERTY(int exportTrackCount READ exportTrackCount NOTIFY exportTracksChanged FINAL)
    Q_PROPERTY(velkor::library::dialogs::ExportViewPresenter* exportDialog READ exportDialog CONSTANT FINAL)

  public:
    using Track = library::Track;

    explicit ExportSheetsPresenter(LibraryViewPresenter& tab);

    bool showExportSheet() const { return showExportSheet_; }
    void setShowExportSheet(bool v);
    bool showExportAlert() const { return showExportAlert_; }
    void setShowExportAlert(bool v);
    QString exportAlertMessage() const { return exportAlertMessage_; }
    void setExportAlertMessage(const QString& v);
    const std::vector<Track>& exportTracks() const { return exportTracks_; }
    void setExportTracks(std::vector<Track> tracks);
    int exportTrackCount() const { return int(exportTracks_.size()); }
    library::dialogs::ExportViewPresenter* exportDialog() { return &exportDialog_; }

    // The sheet opened for these tracks; nothing for none.
    void beginExport(const std::vector<Track>& tracks);
    // The export run for one request of the dialog: each track converted by
    // the back end in turn into the destination (home's "Music" without one),
    // then the result alert in place of the dialog. Returns at once; the run
    // is not tied to the dialog (library_import_export.cpp).
    void runExport(const library::dialogs::ExportRequest& request);

  signals:
    void showExportSheetChanged();
    void showExportAlertChanged();
    void exportAlertMessageChanged();
    void exportTracksChanged();

  private:
    LibraryViewPresenter& tab_;
    bool showExportSheet_{false};
    bool showExportAlert_{false};
    QString exportAlertMessage_;
    std::vector<Track> exportTracks_;
    library::dialogs::ExportViewPresenter exportDialog_;
};

}  // namespace velkor::library_browser
