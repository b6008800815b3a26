#pragma once
// One track's line in the catalogue list, without Quick: the faces of its
// preview button, its import control and its texts, derived afresh from the
// section's presenter (the track, its profile name, its import state), the
// shared player and the track's row state, which the list keeps by id so a
// row scrolled away and back finds it again. The preview and the certificate
// fetch are tasks that hold the row state weakly and run on without the row.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "velkor/backend/backend_calls.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"
#include "velkor/publisher/catalogue/catalogue_row_state.hpp"
#include "velkor/publisher/catalogue/catalogue_track_row.hpp"
#include "velkor/publisher/publisher_models.hpp"

namespace velkor::publisher::catalogue {

// What a click on the import control does.
enum class CatalogueImportAction { none, import, updateMetadata };

// The import control of one import state: a button, a plain symbol or a
// progress indicator, its colour role ("default", "red", "orange",
// "secondary", "green"), help text, accessibility label and click.
struct CatalogueImportFace {
    QString symbol;  // "" for the progress indicator
    QString colour;
    QString help;
    QString accessibleName;
    bool isButton = false;
    CatalogueImportAction action = CatalogueImportAction::none;
    std::optional<QUuid> localTrackId;  // the update's library track
    bool operator==(const CatalogueImportFace&) const = default;
};
CatalogueImportFace catalogueImportFace(const std::optional<CatalogueImportState>& state,
                                        const QString& title);

// A row's duration: none ("") for 0 or less, else `catalogueDurationText`
// ("--:--" for a value that is not finite or past 64-bit seconds).
QString catalogueRowDurationText(double seconds);

// The certificate's hash as the popover shows it: 24 characters and "...".
QString provenanceShortHash(const QString& hash);

// A certificate as QML reads it: the bridge's record, whole.
class ProvenanceCertificateView {
    Q_GADGET
    Q_PROPERTY(QString trackId READ trackId FINAL)
    Q_PROPERTY(QString title READ title FINAL)
    Q_PROPERTY(QString artist READ artist FINAL)
    Q_PROPERTY(QString publishedAt READ publishedAt FINAL)
    Q_PROPERTY(QString provenanceHash READ provenanceHash FINAL)
    Q_PROPERTY(QString shortHash READ shortHash FINAL)
    Q_PROPERTY(QString verificationUrl READ verificationUrl FINAL)
  public:
    backend::ProvenanceCertificate certificate;
    QString trackId() const { return QString::fromStdString(certificate.trackId); }
    QString title() const { return QString::fromStdString(certificate.title); }
    QString artist() const { return QString::fromStdString(certificate.artist); }
    QString publishedAt() const { return QString::fromStdString(certificate.publishedAt); }
    QString provenanceHash() const { return QString::fromStdString(certificate.provenanceHash); }
    QString shortHash() const { return provenanceShortHash(provenanceHash()); }
    QString verificationUrl() const { return QString::fromStdString(certificate.verificationUrl); }
};

// The popover's two actions, for QML.
class ProvenanceActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // The whole hash on the clipboard, as plain text.
    Q_INVOKABLE void copyHash(const QString& hash) const;
    // The verification page in the browser; nothing for an address that is no web page.
    Q_INVOKABLE void verifyOnline(const QString& address) const;
};

// The base spelled in full: the QML type registration reads it by name.
class CatalogueRowPresenter : public velkor::publisher::catalogue::CatalogueTrackRow {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(QString artworkUrl READ artworkUrl NOTIFY changed FINAL)
    Q_PROPERTY(QString thumbUrl READ thumbUrl NOTIFY changed FINAL)
    // The preview button.
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed FINAL)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY changed FINAL)
    Q_PROPERTY(bool isPlayingThis READ isPlayingThis NOTIFY changed FINAL)
    Q_PROPERTY(QString previewSymbol READ previewSymbol NOTIFY changed FINAL)
    Q_PROPERTY(QString previewColour READ previewColour NOTIFY changed FINAL)
    Q_PROPERTY(QString previewHelp READ previewHelp NOTIFY changed FINAL)
    Q_PROPERTY(QString previewAccessibleName READ previewAccessibleName NOTIFY changed FINAL)
    Q_PROPERTY(bool previewEnabled READ previewEnabled NOTIFY changed FINAL)
    // The text column.
    Q_PROPERTY(QString profileText READ profileText NOTIFY changed FINAL)
    Q_PROPERTY(bool profileIsName READ profileIsName NOTIFY changed FINAL)
    Q_PROPERTY(QString genre READ genre NOTIFY changed FINAL)
    Q_PROPERTY(QString bpm READ bpm NOTIFY changed FINAL)
    Q_PROPERTY(QString musicalKey READ musicalKey NOTIFY changed FINAL)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed FINAL)
    // The statistics column.
    Q_PROPERTY(QString playCountText READ playCountText NOTIFY changed FINAL)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed FINAL)
    // The import control.
    Q_PROPERTY(QString importSymbol READ importSymbol NOTIFY changed FINAL)
    Q_PROPERTY(QString importColour READ importColour NOTIFY changed FINAL)
    Q_PROPERTY(QString importHelp READ importHelp NOTIFY changed FINAL)
    Q_PROPERTY(QString importAccessibleName READ importAccessibleName NOTIFY changed FINAL)
    Q_PROPERTY(bool importIsButton READ importIsButton NOTIFY changed FINAL)
    // The actions menu.
    Q_PROPERTY(QString actionsAccessibleName READ actionsAccessibleName NOTIFY changed FINAL)
    Q_PROPERTY(QString openOnText READ openOnText CONSTANT FINAL)
    // The provenance popover.
    Q_PROPERTY(bool showProvenance READ showProvenance WRITE setShowProvenance NOTIFY changed FINAL)
    Q_PROPERTY(bool isLoadingCert READ isLoadingCert NOTIFY changed FINAL)
    // A ProvenanceCertificateView, or null.
    Q_PROPERTY(QVariant certificate READ certificateValue NOTIFY changed FINAL)

  public:
    explicit CatalogueRowPresenter(QObject* parent = nullptr);

    bool hasTrack() const { return track() != nullptr; }
    QString title() const;
    QString artworkUrl() const;
    QString thumbUrl() const;
    bool hasPreview() const;
    QString previewSymbol() const;
    QString previewColour() const;
    QString previewHelp() const;
    QString previewAccessibleName() const;
    bool previewEnabled() const { return !isStreaming(); }
    QString profileText() const;
    bool profileIsName() const;
    QString genre() const;
    QString bpm() const;
    QString musicalKey() const;
    QString durationText() const;
    QString playCountText() const;
    QString dateText() const;
    std::optional<CatalogueImportState> importState() const;
    CatalogueImportFace importFace() const { return catalogueImportFace(importState(), title()); }
    QString importSymbol() const { return importFace().symbol; }
    QString importColour() const { return importFace().colour; }
    QString importHelp() const { return importFace().help; }
    QString importAccessibleName() const { return importFace().accessibleName; }
    bool importIsButton() const { return importFace().isButton; }
    QString actionsAccessibleName() const { return "Actions for " + title(); }
    QString openOnText() const;
    bool showProvenance() const { return state_ && state_->showProvenance(); }
    void setShowProvenance(bool shown);
    bool isLoadingCert() const { return state_ && state_->isLoadingCert(); }
    std::optional<backend::ProvenanceCertificate> certificate() const;
    QVariant certificateValue() const;

    // The preview button (its task; tests wait for it).
    foundation::MainTask togglePlaybackTask();
    Q_INVOKABLE void togglePlayback() { togglePlaybackTask(); }
    // The import control's click, by its face.
    Q_INVOKABLE void clickImport();
    // The menu's items.
    Q_INVOKABLE void edit();
    Q_INVOKABLE void openOnSite();
    Q_INVOKABLE void openProvenance();
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void unpublish();

  protected:
    void followMore(std::vector<QMetaObject::Connection>& watches) override;
};

}  // namespace velkor::publisher::catalogue
