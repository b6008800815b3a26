#pragma once
// The library export dialog's state and every text it shows. The dialog
// writes nothing: Export hands one ExportRequest to whoever presents it,
// which exports, reports and closes the sheet; the dialog stays in its
// exporting state until then.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

#include "velkor/foundation/folder_chooser.hpp"
#include "velkor/library/dialogs/export_request.hpp"

namespace velkor::library::dialogs {

class ExportViewPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The picked format as its place in `formatNames` (WAV, FLAC, M4A).
    Q_PROPERTY(int format READ formatIndex NOTIFY formatChanged FINAL)
    Q_PROPERTY(QStringList formatNames READ formatNames CONSTANT FINAL)
    Q_PROPERTY(int bitrateKbps READ bitrateKbps NOTIFY bitrateChanged FINAL)
    // The destination in the desktop's form, whole; empty without one.
    Q_PROPERTY(QString destination READ destinationShown NOTIFY destinationChanged FINAL)
    Q_PROPERTY(bool hasDestination READ hasDestination NOTIFY destinationChanged FINAL)
    // The destination, or "Choose a destination folder" without one.
    Q_PROPERTY(QString destinationText READ destinationText NOTIFY destinationChanged FINAL)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY exportingChanged FINAL)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY tracksChanged FINAL)
    Q_PROPERTY(QString headerText READ headerText NOTIFY tracksChanged FINAL)
    // The Quality section and the preview's "Quality: " line: M4A only.
    Q_PROPERTY(bool qualityShown READ qualityShown NOTIFY formatChanged FINAL)
    Q_PROPERTY(QString qualityText READ qualityText NOTIFY bitrateChanged FINAL)
    Q_PROPERTY(QString qualityDescription READ qualityDescription NOTIFY bitrateChanged FINAL)
    Q_PROPERTY(QString previewFormatText READ previewFormatText NOTIFY formatChanged FINAL)
    Q_PROPERTY(QString previewQualityText READ previewQualityText NOTIFY bitrateChanged FINAL)
    Q_PROPERTY(QString estimateText READ estimateText NOTIFY estimateChanged FINAL)
    Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY enabledChanged FINAL)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY enabledChanged FINAL)
    Q_PROPERTY(bool chooseEnabled READ chooseEnabled NOTIFY enabledChanged FINAL)
    // Choose... asks this; the view's FolderChooserDialog answers it.
    Q_PROPERTY(velkor::foundation::FolderChooser* folderChooser READ folderChooser CONSTANT FINAL)

  public:
    // No tracks, the home folder of QStandardPaths as the destination.
    explicit ExportViewPresenter(QObject* parent = nullptr);
    // The tracks to export and the home folder the destination starts at.
    ExportViewPresenter(std::vector<Track> tracks, const QString& homeFolder,
                        QObject* parent = nullptr);

    // The tracks the dialog is made for (the presenting side sets them
    // before it shows the sheet).
    void setTracks(std::vector<Track> tracks);
    // The dialog as new for these tracks: WAV, 256 kbps, the home folder, not
    // exporting (a sheet shown again over the same presenter).
    void restart(std::vector<Track> tracks);
    const std::vector<Track>& tracks() const { return tracks_; }

    ExportFormat format() const { return format_; }
    void setFormat(ExportFormat f);
    // A place in `formatNames`; any other number changes nothing.
    Q_INVOKABLE void setFormatIndex(int index);
    // The slider's value, truncated; a value that is not a number changes nothing.
    Q_INVOKABLE void setBitrateValue(double kbps);
    // Choose...: asks the folder chooser for one folder; a chosen folder
    // becomes the destination, a cancel or a failure keeps the earlier one.
    Q_INVOKABLE void chooseFolder();
    // Export: once, while enabled; the request goes out through
    // exportRequested and the dialog stays open and exporting.
    Q_INVOKABLE void exportTracks();
    // Cancel: while enabled, asks the sheet to close; nothing is handed back.
    Q_INVOKABLE void cancel();

    // The request Export would hand over now.
    ExportRequest request() const;
    // kbps × max(total seconds, 1) × 0.125 / 1024.
    double estimatedFileSizeMB() const;
    double totalDuration() const;
    std::optional<QString> destinationFolder() const { return destination_; }

    int formatIndex() const { return int(format_); }
    static QStringList formatNames();
    int bitrateKbps() const { return bitrate_; }
    QString destinationShown() const;
    bool hasDestination() const { return destination_.has_value(); }
    QString destinationText() const;
    bool isExporting() const { return exporting_; }
    int trackCount() const { return int(tracks_.size()); }
    QString headerText() const;
    bool qualityShown() const { return format_ == ExportFormat::m4a; }
    QString qualityText() const;
    QString qualityDescription() const;
    QString previewFormatText() const;
    QString previewQualityText() const;
    QString estimateText() const;
    bool exportEnabled() const { return !tracks_.empty() && !exporting_; }
    bool cancelEnabled() const { return !exporting_; }
    bool chooseEnabled() const { return !exporting_; }
    foundation::FolderChooser* folderChooser() const { return chooser_; }

  signals:
    void exportRequested(const velkor::library::dialogs::ExportRequest& request);
    void dismissRequested();
    void formatChanged();
    void bitrateChanged();
    void destinationChanged();
    void exportingChanged();
    void tracksChanged();
    void estimateChanged();
    void enabledChanged();

  private:
    // Emits the notices whose faces moved, from a snapshot taken before.
    struct Face {
        QString estimate;
        bool exportEnabled, cancelEnabled, chooseEnabled;
    };
    Face face() const;
    void announce(const Face& before);

    std::vector<Track> tracks_;
    ExportFormat format_ = ExportFormat::wav;
    int bitrate_ = 256;
    std::optional<QString> destination_;
    bool exporting_ = false;
    foundation::FolderChooser* chooser_ = nullptr;
};

}  // namespace velkor::library::dialogs
