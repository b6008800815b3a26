#pragma once
// The published-track edit sheet without Quick. It holds a private copy of
// the track the catalogue section is editing and the metadata form's draft
// filled from it (every edit lands in the draft at once); Save reads the draft
// back into the copy, whose other fields ride along untouched, and hands it to
// the section, which sends it to the site. It also asks the back end whether
// Lumbrel answers and asks Lumbrel for artwork (only logged), and gives the
// "Publishing Info" rows and the page link. It lives beside the form it
// embeds; the catalogue section is handed it by the Publisher tab.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"
#include "velkor/publisher/publisher_models.hpp"
#include "velkor/publisher/screens/track_metadata_draft.hpp"

namespace velkor::publisher::screens {

// The form's values of a published track, and the track with the form's
// values over it (every field the form does not edit kept).
TrackMetadata metadataOf(const CatalogueTrack& track);
CatalogueTrack withMetadata(CatalogueTrack track, const TrackMetadata& values);

// The "Publishing Info" rows, in order, each only under its condition.
struct PublishingInfoRow {
    QString label;
    QString value;
    bool operator==(const PublishingInfoRow&) const = default;
};
std::vector<PublishingInfoRow> publishingInfoRows(const CatalogueTrack& track,
                                                  const QLocale& locale = QLocale::system());

class CatalogueEditSheetPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The catalogue section's presenter: the copy is taken from its edited track.
    Q_PROPERTY(QObject* catalogue READ catalogueObject WRITE setCatalogueObject NOTIFY trackChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY backendChanged FINAL)
    Q_PROPERTY(velkor::publisher::screens::TrackMetadataDraft* draft READ draft CONSTANT FINAL)
    Q_PROPERTY(QString trackId READ trackId NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString artworkUrl READ artworkUrl NOTIFY trackChanged FINAL)
    Q_PROPERTY(QStringList infoLabels READ infoLabels NOTIFY trackChanged FINAL)
    Q_PROPERTY(QStringList infoValues READ infoValues NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString openPageText READ openPageText CONSTANT FINAL)
    Q_PROPERTY(bool lumbrelAvailable READ lumbrelAvailable NOTIFY artworkStateChanged FINAL)
    Q_PROPERTY(bool isGeneratingArtwork READ isGeneratingArtwork NOTIFY artworkStateChanged FINAL)
    Q_PROPERTY(bool canGenerateArtwork READ canGenerateArtwork NOTIFY artworkStateChanged FINAL)
    Q_PROPERTY(QString artworkTooltip READ artworkTooltip NOTIFY artworkStateChanged FINAL)

  public:
    explicit CatalogueEditSheetPresenter(QObject* parent = nullptr);

    QObject* catalogueObject() const { return catalogue_; }
    void setCatalogueObject(QObject* o);
    QObject* backendObject() const { return backend_; }
    void setBackendObject(QObject* o);
    void setBackend(backend::BackendViewModel* b) { setBackendObject(b); }

    // A copy of `track` to edit; the draft takes its values.
    void setTrack(const CatalogueTrack& track);
    // The copy with the draft's values as they stand.
    CatalogueTrack editedTrack() const;
    TrackMetadataDraft* draft() { return &draft_; }
    QString trackId() const;
    QString artworkUrl() const;
    QStringList infoLabels() const;
    QStringList infoValues() const;
    QString openPageText() const;
    // The page link of the copy ("" without a track).
    QString pageLink() const;

    bool lumbrelAvailable() const { return lumbrelAvailable_; }
    bool isGeneratingArtwork() const { return generating_; }
    bool canGenerateArtwork() const { return lumbrelAvailable_ && !generating_; }
    QString artworkTooltip() const;
    void setLumbrelAvailable(bool available);
    void setGeneratingArtwork(bool generating);

    // Each showing: one check whether Lumbrel answers.
    Q_INVOKABLE void appeared();
    // One request for artwork with the draft's title, artist and genre; the
    // answer is only logged.
    Q_INVOKABLE void generateArtwork();
    // Hands the edited copy to the catalogue section, which sends it.
    Q_INVOKABLE void save();
    Q_INVOKABLE void openPage();
    Q_INVOKABLE void copyLink();

  signals:
    void trackChanged();
    void backendChanged();
    void artworkStateChanged();

  private:
    QPointer<catalogue::CataloguePresenter> catalogue_;
    QPointer<backend::BackendViewModel> backend_;
    std::optional<CatalogueTrack> track_;
    TrackMetadataDraft draft_;
    bool lumbrelAvailable_ = false;
    bool generating_ = false;
};

}  // namespace velkor::publisher::screens
