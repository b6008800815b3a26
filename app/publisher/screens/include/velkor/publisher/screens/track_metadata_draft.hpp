#pragma once
// One track's publishing metadata as the metadata form edits it. A host fills
// the draft from its own copy and reads it back when it saves; the form
// writes one value per user action on its field and nothing else. The marks,
// the tempo warning and the texts the form shows follow the values.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

#include "velkor/library/dialogs/credits_model.hpp"
#include "velkor/library/track.hpp"
#include "velkor/publisher/screens/track_metadata_rules.hpp"

namespace velkor::publisher::screens {

// Every value the form shows, in the form's order; `duration` is the host's
// and only shown.
struct TrackMetadata {
    QString title;
    QString artist;
    QString album;
    QString genre;
    QString subgenre;
    QString description;
    QString backstory;
    QString backstoryVisibility = QStringLiteral("public");
    QString mood;
    double energy = 0;
    QString tags;
    QString language;
    bool isExplicit = false;
    std::vector<library::Credit> credits;
    QString bpmString;
    QString musicalKey;
    QString lyrics;
    double duration = 0;
    bool operator==(const TrackMetadata&) const = default;
};

class TrackMetadataDraft : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged FINAL)
    Q_PROPERTY(QString artist READ artist WRITE setArtist NOTIFY artistChanged FINAL)
    Q_PROPERTY(QString album READ album WRITE setAlbum NOTIFY albumChanged FINAL)
    Q_PROPERTY(QString genre READ genre WRITE setGenre NOTIFY genreChanged FINAL)
    Q_PROPERTY(QString subgenre READ subgenre WRITE setSubgenre NOTIFY subgenreChanged FINAL)
    Q_PROPERTY(
        QString description READ description WRITE setDescription NOTIFY descriptionChanged FINAL)
    Q_PROPERTY(QString backstory READ backstory WRITE setBackstory NOTIFY backstoryChanged FINAL)
    Q_PROPERTY(QString backstoryVisibility READ backstoryVisibility WRITE setBackstoryVisibility
                   NOTIFY backstoryVisibilityChanged FINAL)
    Q_PROPERTY(QString mood READ mood WRITE setMood NOTIFY moodChanged FINAL)
    Q_PROPERTY(double energy READ energy WRITE setEnergy NOTIFY energyChanged FINAL)
    Q_PROPERTY(QString tags READ tags WRITE setTags NOTIFY tagsChanged FINAL)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged FINAL)
    Q_PROPERTY(bool isExplicit READ isExplicit WRITE setIsExplicit NOTIFY isExplicitChanged FINAL)
    // The rows by credit id; the list changes through the credit actions below.
    Q_PROPERTY(
        velkor::library::dialogs::CreditsModel* credits READ credits NOTIFY creditsChanged FINAL)
    Q_PROPERTY(QString bpmString READ bpmString WRITE setBpmString NOTIFY bpmStringChanged FINAL)
    Q_PROPERTY(
        QString musicalKey READ musicalKey WRITE setMusicalKey NOTIFY musicalKeyChanged FINAL)
    Q_PROPERTY(QString lyrics READ lyrics WRITE setLyrics NOTIFY lyricsChanged FINAL)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged FINAL)

    // What the form shows of the values.
    Q_PROPERTY(Mark titleMark READ titleMark NOTIFY titleMarkChanged FINAL)
    Q_PROPERTY(Mark artistMark READ artistMark NOTIFY artistMarkChanged FINAL)
    Q_PROPERTY(Mark genreMark READ genreMark NOTIFY genreMarkChanged FINAL)
    Q_PROPERTY(bool bpmWarning READ bpmWarning NOTIFY bpmWarningChanged FINAL)
    // The tag count, "" when there is none.
    Q_PROPERTY(QString tagCountText READ tagCountText NOTIFY tagCountTextChanged FINAL)
    Q_PROPERTY(QString energyText READ energyText NOTIFY energyTextChanged FINAL)
    // "" while the Duration field is hidden.
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationTextChanged FINAL)
    // -1 for a value outside the menu: no selection, the value kept.
    Q_PROPERTY(int backstoryVisibilityIndex READ backstoryVisibilityIndex NOTIFY
                   backstoryVisibilityIndexChanged FINAL)
    Q_PROPERTY(QStringList backstoryVisibilityLabels READ backstoryVisibilityLabels CONSTANT FINAL)
    Q_PROPERTY(QStringList creditRoleLabels READ creditRoleLabels CONSTANT FINAL)

  public:
    // ValidationState as the form's QML reads it.
    enum Mark {
        Valid = int(ValidationState::valid),
        Recommended = int(ValidationState::recommended),
        Required = int(ValidationState::required),
    };
    Q_ENUM(Mark)

    explicit TrackMetadataDraft(QObject* parent = nullptr);

    // The host's side: every value at once, and back.
    void load(const TrackMetadata& values);
    const TrackMetadata& values() const { return v_; }

    QString title() const { return v_.title; }
    QString artist() const { return v_.artist; }
    QString album() const { return v_.album; }
    QString genre() const { return v_.genre; }
    QString subgenre() const { return v_.subgenre; }
    QString description() const { return v_.description; }
    QString backstory() const { return v_.backstory; }
    QString backstoryVisibility() const { return v_.backstoryVisibility; }
    QString mood() const { return v_.mood; }
    double energy() const { return v_.energy; }
    QString tags() const { return v_.tags; }
    QString language() const { return v_.language; }
    bool isExplicit() const { return v_.isExplicit; }
    library::dialogs::CreditsModel* credits() { return &creditRows_; }
    const std::vector<library::Credit>& creditList() const { return v_.credits; }
    QString bpmString() const { return v_.bpmString; }
    QString musicalKey() const { return v_.musicalKey; }
    QString lyrics() const { return v_.lyrics; }
    double duration() const { return v_.duration; }

    void setTitle(const QString& v);
    void setArtist(const QString& v);
    void setAlbum(const QString& v);
    void setGenre(const QString& v);
    void setSubgenre(const QString& v);
    void setDescription(const QString& v);
    void setBackstory(const QString& v);
    void setBackstoryVisibility(const QString& v);
    void setMood(const QString& v);
    void setEnergy(double v);
    void setTags(const QString& v);
    void setLanguage(const QString& v);
    void setIsExplicit(bool v);
    void setCredits(std::vector<library::Credit> credits);
    void setBpmString(const QString& v);
    void setMusicalKey(const QString& v);
    void setLyrics(const QString& v);
    // The host's value, never the form's.
    void setDuration(double seconds);

    // "Add Collaborator": a credit with a fresh id, role "producer", empty texts.
    Q_INVOKABLE void addCollaborator();
    // Every credit with this id goes; the others keep their order.
    Q_INVOKABLE void removeCredit(const QString& creditId);
    Q_INVOKABLE void setCreditName(const QString& creditId, const QString& name);
    Q_INVOKABLE void setCreditDisplayName(const QString& creditId, const QString& displayName);
    // A place in the role menu; any other index changes nothing.
    Q_INVOKABLE void setCreditRole(const QString& creditId, int roleIndex);
    // A place in the visibility menu; any other index changes nothing.
    Q_INVOKABLE void pickBackstoryVisibility(int index);

    Mark titleMark() const { return Mark(screens::titleMark(v_.title)); }
    Mark artistMark() const { return Mark(screens::artistMark(v_.artist)); }
    Mark genreMark() const { return Mark(screens::genreMark(v_.genre)); }
    bool bpmWarning() const { return screens::bpmWarning(v_.bpmString); }
    QString tagCountText() const;
    QString energyText() const { return screens::energyText(v_.energy); }
    QString durationText() const { return screens::durationText(v_.duration).value_or(QString()); }
    int backstoryVisibilityIndex() const {
        return screens::backstoryVisibilityIndex(v_.backstoryVisibility);
    }
    static QStringList backstoryVisibilityLabels() { return screens::backstoryVisibilityLabels(); }
    static QStringList creditRoleLabels() { return library::dialogs::CreditsModel::roleLabels(); }

  signals:
    void titleChanged();
    void artistChanged();
    void albumChanged();
    void genreChanged();
    void subgenreChanged();
    void descriptionChanged();
    void backstoryChanged();
    void backstoryVisibilityChanged();
    void moodChanged();
    void energyChanged();
    void tagsChanged();
    void languageChanged();
    void isExplicitChanged();
    void creditsChanged();
    void bpmStringChanged();
    void musicalKeyChanged();
    void lyricsChanged();
    void durationChanged();

    void titleMarkChanged();
    void artistMarkChanged();
    void genreMarkChanged();
    void bpmWarningChanged();
    void tagCountTextChanged();
    void energyTextChanged();
    void durationTextChanged();
    void backstoryVisibilityIndexChanged();

  private:
    // The derived faces as they stand, to announce only those that moved.
    struct Faces {
        Mark title, artist, genre;
        bool bpm;
        QString tags, energy, duration;
        int visibility;
    };
    Faces faces() const;
    void announce(const Faces& before);
    template <class T>
    void put(T TrackMetadata::*field, const T& value, void (TrackMetadataDraft::*changed)());
    void putCredits(std::vector<library::Credit> credits);

    TrackMetadata v_;
    library::dialogs::CreditsModel creditRows_;
};

}  // namespace velkor::publisher::screens
