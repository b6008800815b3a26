#pragma once
// The track detail sheet's state and flows, without Quick: the working copy
// of one library track, the placeholder seed, the three alerts, the Lumbrel
// probe and generation, and the artwork choices. It writes to the library
// only the artwork choices (at once, as the sheet's one exception); every
// other decision goes out as a signal for the browser, and `closeRequested`
// says when the sheet closes itself.

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QLocale>
#include <QUrl>
#include <QUuid>

#include <utility>
#include <vector>

#include <optional>
#include <string>

#include "velkor/foundation/file_chooser.hpp"
#include "velkor/foundation/text_binding.hpp"
#include "velkor/library/dialogs/credits_model.hpp"
#include "velkor/library/track.hpp"

namespace velkor::backend {
class BackendViewModel;
}
namespace velkor::publisher {
class PublisherStore;
}
namespace velkor::library {
class LibraryStore;
}

namespace velkor::library::dialogs {

class TrackDetailPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString albumArtSeed READ albumArtSeed NOTIFY albumArtSeedChanged FINAL)
    Q_PROPERTY(bool showDeleteConfirmation READ showDeleteConfirmation NOTIFY alertsChanged FINAL)
    Q_PROPERTY(bool showSyncPrompt READ showSyncPrompt NOTIFY alertsChanged FINAL)
    Q_PROPERTY(bool showExportError READ showExportError NOTIFY alertsChanged FINAL)
    Q_PROPERTY(bool lumbrelAvailable READ lumbrelAvailable NOTIFY lumbrelChanged FINAL)
    Q_PROPERTY(bool isGeneratingArtwork READ isGeneratingArtwork NOTIFY lumbrelChanged FINAL)
    Q_PROPERTY(QStringList blocks READ blocks NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(bool hasCustomArtwork READ hasCustomArtwork NOTIFY editedTrackChanged FINAL)
    // The custom picture's path when it decodes, else empty (the placeholder).
    Q_PROPERTY(QString artworkPath READ artworkPath NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString lumbrelTooltip READ lumbrelTooltip NOTIFY lumbrelChanged FINAL)
    Q_PROPERTY(QString syncPromptTitle READ syncPromptTitle CONSTANT FINAL)
    Q_PROPERTY(QString syncPromptMessage READ syncPromptMessage CONSTANT FINAL)
    Q_PROPERTY(QString deleteMessage READ deleteMessage CONSTANT FINAL)
    // The image dialog's filters: JPEG, PNG and HEIC as the MIME database names them.
    Q_PROPERTY(QStringList imageNameFilters READ imageNameFilters CONSTANT FINAL)
    // Choose Artwork's question; a `FileChooserDialog` in the sheet answers it.
    Q_PROPERTY(velkor::foundation::FileChooser* artworkChooser READ artworkChooser CONSTANT FINAL)
    // The read-only sections' rows for QML: [{label, value}].
    Q_PROPERTY(QVariantList generationRows READ generationRows NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QVariantList fileRows READ fileRows NOTIFY editedTrackChanged FINAL)
    // The editable fields as their controls show them.
    Q_PROPERTY(QString artistText READ artistText NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString albumText READ albumText NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString genreText READ genreText NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString keyText READ keyText NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString captionText READ captionText NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString lyricsText READ lyricsText NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString bpmShown READ bpmShown NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(int rating READ rating NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString exportErrorText READ exportErrorText NOTIFY alertsChanged FINAL)
    // The suggestion fields' texts; an edit there is an edit of the working copy.
    Q_PROPERTY(velkor::foundation::TextBinding* artistBinding READ artistBinding CONSTANT FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* albumBinding READ albumBinding CONSTANT FINAL)
    // Spelled as the suggestion field's `list<string>` reads them.
    Q_PROPERTY(QList<QString> artistSuggestions READ artistSuggestions NOTIFY
                   artistSuggestionsChanged FINAL)
    Q_PROPERTY(QList<QString> albumSuggestions READ albumSuggestions NOTIFY
                   albumSuggestionsChanged FINAL)
    // The credit rows by id, the picker's texts, and the group's state
    // (collapsed whenever the sheet opens).
    Q_PROPERTY(velkor::library::dialogs::CreditsModel* credits READ credits CONSTANT FINAL)
    Q_PROPERTY(QStringList creditRoleLabels READ creditRoleLabels CONSTANT FINAL)
    Q_PROPERTY(bool creditsExpanded READ creditsExpanded NOTIFY creditsExpandedChanged FINAL)
    // The ISRC row: the code as shown, whether one is stored, and its font.
    Q_PROPERTY(bool hasIsrc READ hasIsrc NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QString isrcText READ isrcShown NOTIFY editedTrackChanged FINAL)
    Q_PROPERTY(QFont isrcFont READ isrcFont CONSTANT FINAL)
    // Export Metadata's save question; a `FileChooserDialog` in the sheet answers it.
    Q_PROPERTY(velkor::foundation::FileChooser* metadataChooser READ metadataChooser CONSTANT FINAL)

  public:
    explicit TrackDetailPresenter(QObject* parent = nullptr);

    void setStores(LibraryStore* library, backend::BackendViewModel* backend,
                   publisher::PublisherStore* publisher);
    // A new presentation: the working copy is the track, the seed its id in
    // upper-case text, every alert down; the Lumbrel probe starts.
    void present(const Track& track);
    // Whether the sheet is on screen; off screen a change of the library's
    // tracks only marks the suggestions stale, and they are read once when
    // it shows again.
    bool active() const { return active_; }
    void setActive(bool active);

    const Track& editedTrack() const { return edited_; }
    void setEditedTrack(const Track& track);
    QString albumArtSeed() const { return seed_; }
    bool showDeleteConfirmation() const { return showDelete_; }
    bool showSyncPrompt() const { return showSync_; }
    bool showExportError() const { return showExportError_; }
    const std::optional<QString>& exportError() const { return exportError_; }
    bool lumbrelAvailable() const { return lumbrelAvailable_; }
    bool isGeneratingArtwork() const { return generating_; }
    bool hasCustomArtwork() const { return edited_.customArtworkFileName.has_value(); }
    QString artworkPath() const;
    QString title() const { return QString::fromStdString(edited_.title); }
    QString lumbrelTooltip() const {
        return lumbrelAvailable_ ? QStringLiteral("Generate artwork using Velkor's Lumbrel")
                                 : QStringLiteral("Lumbrel not running");
    }
    static QStringList imageNameFilters();
    foundation::FileChooser* artworkChooser() { return &artworkChooser_; }
    static QString textOf(const std::optional<std::string>& v) {
        return v ? QString::fromStdString(*v) : QString();
    }
    QString artistText() const { return textOf(edited_.artist); }
    QString albumText() const { return textOf(edited_.album); }
    QString genreText() const { return textOf(edited_.genre); }
    QString keyText() const { return textOf(edited_.key); }
    QString captionText() const { return QString::fromStdString(edited_.caption); }
    QString lyricsText() const { return textOf(edited_.lyrics); }
    QString bpmShown() const { return bpmText(); }
    int rating() const { return int(edited_.rating); }
    QString exportErrorText() const { return exportError_.value_or(QString()); }
    // The sheet's blocks in order with "divider" between neighbours.
    QStringList blocks() const;
    // The alerts' texts with the site's host.
    QString syncPromptTitle() const;
    QString syncPromptMessage() const;
    static QString deleteMessage();

    // Save: the working copy handed over, then the prompt or the close.
    Q_INVOKABLE void save();
    Q_INVOKABLE void notNow();
    Q_INVOKABLE void updateServer();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void dismissExportError();
    Q_INVOKABLE void sendToStudio();
    Q_INVOKABLE void exportAudio();
    Q_INVOKABLE void revealAudioFile() const;

    // Artwork: Choose Artwork asks `artworkChooser` for one image file and
    // stores the answer (none: the dialog was dismissed); removal, a new
    // placeholder seed, and Lumbrel's picture.
    Q_INVOKABLE void askForArtwork();
    void chooseArtwork(const std::optional<QUrl>& file);
    Q_INVOKABLE void removeArtwork();
    Q_INVOKABLE void regenerate();
    Q_INVOKABLE void generateWithLumbrel();

    // The field sections' edits. An emptied optional text is stored absent,
    // anything else as typed (a single space stays a space).
    Q_INVOKABLE void setTitleText(const QString& text);
    Q_INVOKABLE void setArtistText(const QString& text);
    Q_INVOKABLE void setAlbumText(const QString& text);
    Q_INVOKABLE void setGenreText(const QString& text);
    Q_INVOKABLE void setKeyText(const QString& text);
    Q_INVOKABLE void setCaptionText(const QString& text);
    Q_INVOKABLE void setLyricsText(const QString& text);
    Q_INVOKABLE void setRating(int rating);
    // The tempo field's commit: the text read in `locale`; 0 stores absent,
    // any other finite number as entered; anything else commits nothing
    // (false) and the field shows the stored value again.
    bool commitBpmText(const QString& text, const QLocale& locale = QLocale::system());
    Q_INVOKABLE bool commitBpm(const QString& text) { return commitBpmText(text); }
    // The tempo as the field shows it: the stored value, or 0, shortest form.
    QString bpmText(const QLocale& locale = QLocale::system()) const;
    // The suggestions: the library's artists without "Working Files"; the
    // albums of the working copy's artist without "Unsorted". Read again
    // when the library's tracks or the working copy's artist change.
    const QStringList& artistSuggestions() const { return artistSuggestions_; }
    const QStringList& albumSuggestions() const { return albumSuggestions_; }
    foundation::TextBinding* artistBinding() { return &artistBinding_; }
    foundation::TextBinding* albumBinding() { return &albumBinding_; }
    // Credits by id: a new "producer" row, removal, and the row's fields.
    Q_INVOKABLE void addCollaborator();
    void removeCredit(const QUuid& id);
    void setCredit(const QUuid& id, const std::optional<QString>& name,
                   const std::optional<QString>& displayName, const std::optional<QString>& role);
    // The rows' edits from QML, by the id text of the row.
    Q_INVOKABLE void removeCreditRow(const QString& id) { removeCredit(QUuid(id)); }
    Q_INVOKABLE void setCreditName(const QString& id, const QString& name) {
        setCredit(QUuid(id), name, std::nullopt, std::nullopt);
    }
    Q_INVOKABLE void setCreditDisplayName(const QString& id, const QString& displayName) {
        setCredit(QUuid(id), std::nullopt, displayName, std::nullopt);
    }
    // The picker's choice by its place among the role keys.
    Q_INVOKABLE void setCreditRole(const QString& id, int roleIndex);
    CreditsModel* credits() { return &credits_; }
    static QStringList creditRoleLabels() { return CreditsModel::roleLabels(); }
    bool creditsExpanded() const { return creditsExpanded_; }
    Q_INVOKABLE void setCreditsExpanded(bool expanded);
    // The read-only sections as (label, value) rows.
    std::vector<std::pair<QString, QString>> generationSettingsRows() const;
    std::vector<std::pair<QString, QString>> fileInformationRows(
        const QLocale& locale = QLocale::system()) const;
    // The ISRC as shown ("(assigned on publish)" when absent or empty) and
    // copied (exactly as stored); the copy replaces the clipboard's text.
    QVariantList generationRows() const;
    QVariantList fileRows() const;
    QString isrcShown() const;
    bool hasIsrc() const { return edited_.isrc && !edited_.isrc->empty(); }
    static QFont isrcFont();
    Q_INVOKABLE void copyIsrc() const;
    // The metadata export: the proposed file name (the title with "/" as
    // "-", then "_metadata.json"), and the write to the chosen file (none:
    // the dialog was dismissed); a failure raises the export alert.
    QString proposedMetadataFileName() const;
    void exportMetadata(const std::optional<QString>& path);
    // "Export Metadata as JSON": asks `metadataChooser` where to save, in
    // JSON files, proposing `proposedMetadataFileName`, then exports there.
    Q_INVOKABLE void askForMetadataFile();
    foundation::FileChooser* metadataChooser() { return &metadataChooser_; }

    // The destination name of Lumbrel's picture for a track id: "track-<ID>"
    // and the picture's extension (of its last path component), ".png" when
    // it has none.
    static QString lumbrelDestinationName(const QUuid& id, const QString& picturePath);

  signals:
    void saved(const velkor::library::Track& track);
    void exportRequested();
    void deleteRequested();
    void sendToStudioRequested();
    void closeRequested();
    void albumArtSeedChanged();
    void alertsChanged();
    void lumbrelChanged();
    void editedTrackChanged();
    void artistSuggestionsChanged();
    void albumSuggestionsChanged();
    void creditsExpandedChanged();

  private:
    void setAlerts(bool del, bool sync, bool exportError);
    void setLumbrel(bool available, bool generating);
    void probeLumbrel();
    // After any change of the working copy: the rows, the suggestion
    // fields' texts and the album suggestions follow it.
    void followEdits();
    void readArtistSuggestions();
    void readAlbumSuggestions();
    void tracksDidChange();

    QPointer<LibraryStore> library_;
    QPointer<backend::BackendViewModel> backend_;
    QPointer<publisher::PublisherStore> publisher_;
    Track edited_;
    QString seed_;
    bool showDelete_ = false, showSync_ = false, showExportError_ = false;
    std::optional<QString> exportError_;
    bool lumbrelAvailable_ = false, generating_ = false;
    // Which presentation a probe or generation answer belongs to.
    quint64 presentation_ = 0;
    foundation::FileChooser artworkChooser_;
    foundation::FileChooser metadataChooser_;
    foundation::TextBinding artistBinding_, albumBinding_;
    QStringList artistSuggestions_, albumSuggestions_;
    // The artist the album suggestions were read for.
    std::optional<std::optional<std::string>> albumsFor_;
    QMetaObject::Connection libraryWatch_;
    bool active_ = true;
    bool stale_ = false;
    CreditsModel credits_;
    bool creditsExpanded_ = false;
};

}  // namespace velkor::library::dialogs
