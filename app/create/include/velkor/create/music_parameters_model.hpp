/*
 * Carries each field of one parameter record between QML and C++. A write comes in either through
 * a single property's setter or through `setValue` with a whole record; both change the same
 * stored record, and listeners hear the field's own signal and then `valueChanged`. C++ code reads
 * the whole record through `value()`, and the rules of form_rules.hpp take such a record by value
 * and return a changed one that can go back through `setValue`. `ModelChoicePresenter` and
 * `OrganizationFieldsPresenter` point at a model of this type, so an edit made through one is seen
 * by the others sharing it.
 */
#pragma once
// The workspace's one parameter record as a QML object: one property per
// field of `MusicParameters`, each signalled only when its value really
// changes, also when the record is replaced whole. The header and the form
// bind to it; the workspace reads and replaces the record through `value()`.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::create {

// A new field of the record needs five things kept in step: its property line, getter, setter and
// change signal, and its comparison in `setValue`. Without the last, replacing the whole record
// would change the field while bindings to it keep showing the old value.
class MusicParametersModel : public QObject {
    Q_OBJECT
    // Named to QML as the type the hosted views take; only the workspace makes one.
    QML_ELEMENT
    QML_UNCREATABLE("The workspace presenter owns its parameter model.")
    Q_PROPERTY(double bpm READ bpm WRITE setBpm NOTIFY bpmChanged FINAL)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged FINAL)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged FINAL)
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged FINAL)
    Q_PROPERTY(qint64 variantCount READ variantCount WRITE setVariantCount NOTIFY variantCountChanged FINAL)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString lmModel READ lmModel WRITE setLmModel NOTIFY lmModelChanged FINAL)
    Q_PROPERTY(double guidanceScale READ guidanceScale WRITE setGuidanceScale NOTIFY guidanceScaleChanged FINAL)
    Q_PROPERTY(QString lyrics READ lyrics WRITE setLyrics NOTIFY lyricsChanged FINAL)
    Q_PROPERTY(QString artist READ artist WRITE setArtist NOTIFY artistChanged FINAL)
    Q_PROPERTY(QString album READ album WRITE setAlbum NOTIFY albumChanged FINAL)
    Q_PROPERTY(QString genre READ genre WRITE setGenre NOTIFY genreChanged FINAL)
    Q_PROPERTY(QString mood READ mood WRITE setMood NOTIFY moodChanged FINAL)
    Q_PROPERTY(QString contentType READ contentType WRITE setContentType NOTIFY contentTypeChanged FINAL)
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY topicChanged FINAL)
    Q_PROPERTY(QStringList topicTags READ topicTags WRITE setTopicTags NOTIFY topicTagsChanged FINAL)
    Q_PROPERTY(QVariant seed READ seed WRITE setSeed NOTIFY seedChanged FINAL)
    Q_PROPERTY(qint64 numInferenceSteps READ numInferenceSteps WRITE setNumInferenceSteps NOTIFY numInferenceStepsChanged FINAL)
    Q_PROPERTY(double lmTemperature READ lmTemperature WRITE setLmTemperature NOTIFY lmTemperatureChanged FINAL)
    Q_PROPERTY(double lmCfgScale READ lmCfgScale WRITE setLmCfgScale NOTIFY lmCfgScaleChanged FINAL)
    Q_PROPERTY(QString timeSignature READ timeSignature WRITE setTimeSignature NOTIFY timeSignatureChanged FINAL)
    Q_PROPERTY(QString vocalLanguage READ vocalLanguage WRITE setVocalLanguage NOTIFY vocalLanguageChanged FINAL)
    Q_PROPERTY(QString generationMode READ generationMode WRITE setGenerationMode NOTIFY generationModeChanged FINAL)
    Q_PROPERTY(QString referenceAudioPath READ referenceAudioPath WRITE setReferenceAudioPath NOTIFY referenceAudioPathChanged FINAL)
    Q_PROPERTY(double coverStrength READ coverStrength WRITE setCoverStrength NOTIFY coverStrengthChanged FINAL)
    Q_PROPERTY(QString sourceAudioPath READ sourceAudioPath WRITE setSourceAudioPath NOTIFY sourceAudioPathChanged FINAL)
    Q_PROPERTY(double repaintStart READ repaintStart WRITE setRepaintStart NOTIFY repaintStartChanged FINAL)
    Q_PROPERTY(double repaintEnd READ repaintEnd WRITE setRepaintEnd NOTIFY repaintEndChanged FINAL)
    Q_PROPERTY(QStringList extractStems READ extractStems WRITE setExtractStems NOTIFY extractStemsChanged FINAL)
    Q_PROPERTY(QString legoInstruction READ legoInstruction WRITE setLegoInstruction NOTIFY legoInstructionChanged FINAL)
    Q_PROPERTY(double shift READ shift WRITE setShift NOTIFY shiftChanged FINAL)
    Q_PROPERTY(QString inferMethod READ inferMethod WRITE setInferMethod NOTIFY inferMethodChanged FINAL)
    Q_PROPERTY(bool useAdg READ useAdg WRITE setUseAdg NOTIFY useAdgChanged FINAL)
    Q_PROPERTY(double cfgIntervalStart READ cfgIntervalStart WRITE setCfgIntervalStart NOTIFY cfgIntervalStartChanged FINAL)
    Q_PROPERTY(double cfgIntervalEnd READ cfgIntervalEnd WRITE setCfgIntervalEnd NOTIFY cfgIntervalEndChanged FINAL)
    Q_PROPERTY(bool thinking READ thinking WRITE setThinking NOTIFY thinkingChanged FINAL)
    Q_PROPERTY(qint64 lmTopK READ lmTopK WRITE setLmTopK NOTIFY lmTopKChanged FINAL)
    Q_PROPERTY(double lmTopP READ lmTopP WRITE setLmTopP NOTIFY lmTopPChanged FINAL)
    Q_PROPERTY(double lmRepetitionPenalty READ lmRepetitionPenalty WRITE setLmRepetitionPenalty NOTIFY lmRepetitionPenaltyChanged FINAL)
    Q_PROPERTY(QString lmNegativePrompt READ lmNegativePrompt WRITE setLmNegativePrompt NOTIFY lmNegativePromptChanged FINAL)
    Q_PROPERTY(bool constrainedDecoding READ constrainedDecoding WRITE setConstrainedDecoding NOTIFY constrainedDecodingChanged FINAL)

  public:
    // With a `parent`, Qt deletes the model together with that parent. The presenters keep it in a
    // `QPointer`, which turns null at that moment, so they do not own it or keep it alive.
    explicit MusicParametersModel(QObject* parent = nullptr);

    // Gives a reference to the live record, not a snapshot: a caller that holds on to it sees
    // later edits and must not outlive the model. To change several fields together, copy it, edit
    // the copy and pass that to `setValue`.
    const generation::params::MusicParameters& value() const { return p_; }
    // Replaces the record; each field that differs is signalled, then `valueChanged`.
    void setValue(const generation::params::MusicParameters& p);

    double bpm() const;
    void setBpm(double v);
    QString key() const;
    void setKey(const QString& v);
    double duration() const;
    // The longest length allowed is not a property here, since it depends on the server address:
    // `maxDuration` gives 180 s without one and 480 s with one.
    void setDuration(double v);
    QString style() const;
    void setStyle(const QString& v);
    qint64 variantCount() const;
    void setVariantCount(qint64 v);
    QString model() const;
    // Takes the model's id as text, so it can hold an id that names no model. A change reaches
    // further than this field: the step rule in `ModelChoicePresenter` watches it and sets the
    // inference steps too, 8 for a turbo model and 50 for another known one, while an unknown id
    // sets none.
    void setModel(const QString& v);
    QString lmModel() const;
    void setLmModel(const QString& v);
    double guidanceScale() const;
    void setGuidanceScale(double v);
    QString lyrics() const;
    void setLyrics(const QString& v);
    QString artist() const;
    // The artist also narrows the album suggestions: `albumFilter` passes on any text of one
    // character or more, even a space, and an empty artist asks for all albums.
    void setArtist(const QString& v);
    QString album() const;
    void setAlbum(const QString& v);
    QString genre() const;
    void setGenre(const QString& v);
    QString mood() const;
    void setMood(const QString& v);
    QString contentType() const;
    void setContentType(const QString& v);
    QString topic() const;
    void setTopic(const QString& v);
    QStringList topicTags() const;
    void setTopicTags(const QStringList& v);
    QVariant seed() const;
    // A `QVariant` can hold no value at all, unlike the `qint64` of the other whole numbers. Check
    // for that before converting, because an empty one converts to 0 and would look like a real
    // seed of 0.
    void setSeed(const QVariant& v);
    qint64 numInferenceSteps() const;
    // Set this after `setModel` when both change and the step rule is watching. In the other
    // order, 30 steps followed by a switch to a turbo model ends as 8.
    void setNumInferenceSteps(qint64 v);
    double lmTemperature() const;
    void setLmTemperature(double v);
    double lmCfgScale() const;
    void setLmCfgScale(double v);
    QString timeSignature() const;
    // Holds the numerator alone as text, so 3/4 is "3"; the picker finds its row by exact match
    // with that text.
    void setTimeSignature(const QString& v);
    QString vocalLanguage() const;
    // The empty string is a real choice here, auto-detect, and not a missing value.
    void setVocalLanguage(const QString& v);
    QString generationMode() const;
    void setGenerationMode(const QString& v);
    QString referenceAudioPath() const;
    void setReferenceAudioPath(const QString& v);
    double coverStrength() const;
    void setCoverStrength(double v);
    QString sourceAudioPath() const;
    // `extractStemSessionPlan` finds the source track by exact comparison with this path, so
    // another spelling of the same file finds none.
    void setSourceAudioPath(const QString& v);
    double repaintStart() const;
    void setRepaintStart(double v);
    // A negative end means "to end of track", stored as -1, so test the sign before computing a
    // length from it. Switching that off with start 10 and duration 60 stores 60, the larger of 11
    // and 60.
    double repaintEnd() const;
    void setRepaintEnd(double v);
    QStringList extractStems() const;
    // `withExtractStem` rebuilds this list in the order of the check boxes and drops names outside
    // its six: "drums" held and "vocals" switched on gives "vocals", "drums".
    void setExtractStems(const QStringList& v);
    QString legoInstruction() const;
    void setLegoInstruction(const QString& v);
    double shift() const;
    void setShift(double v);
    QString inferMethod() const;
    void setInferMethod(const QString& v);
    bool useAdg() const;
    void setUseAdg(bool v);
    double cfgIntervalStart() const;
    // The bounds rule lives in `withCfgIntervalStart`, which depends on the current end: asking
    // for 0.7 while the end is 0.5 gives 0.5. When moving both ends upwards through those rules,
    // move the end first.
    void setCfgIntervalStart(double v);
    double cfgIntervalEnd() const;
    void setCfgIntervalEnd(double v);
    bool thinking() const;
    void setThinking(bool v);
    qint64 lmTopK() const;
    void setLmTopK(qint64 v);
    double lmTopP() const;
    void setLmTopP(double v);
    double lmRepetitionPenalty() const;
    void setLmRepetitionPenalty(double v);
    QString lmNegativePrompt() const;
    void setLmNegativePrompt(const QString& v);
    bool constrainedDecoding() const;
    void setConstrainedDecoding(bool v);

  signals:
    // The change signals carry no argument, so a listener reads the new value back through the
    // getter.
    void bpmChanged();
    void keyChanged();
    void durationChanged();
    void styleChanged();
    void variantCountChanged();
    void modelChanged();
    void lmModelChanged();
    void guidanceScaleChanged();
    void lyricsChanged();
    void artistChanged();
    void albumChanged();
    void genreChanged();
    void moodChanged();
    void contentTypeChanged();
    void topicChanged();
    void topicTagsChanged();
    void seedChanged();
    void numInferenceStepsChanged();
    void lmTemperatureChanged();
    void lmCfgScaleChanged();
    void timeSignatureChanged();
    void vocalLanguageChanged();
    void generationModeChanged();
    void referenceAudioPathChanged();
    void coverStrengthChanged();
    void sourceAudioPathChanged();
    void repaintStartChanged();
    void repaintEndChanged();
    void extractStemsChanged();
    void legoInstructionChanged();
    void shiftChanged();
    void inferMethodChanged();
    void useAdgChanged();
    void cfgIntervalStartChanged();
    void cfgIntervalEndChanged();
    void thinkingChanged();
    void lmTopKChanged();
    void lmTopPChanged();
    void lmRepetitionPenaltyChanged();
    void lmNegativePromptChanged();
    void constrainedDecodingChanged();
    // Once after any change of any field.
    void valueChanged();

  private:
    // The single copy of the data behind the properties. Changing it without going through a
    // setter or `setValue` would emit nothing, leaving bindings and watching presenters on old
    // values.
    generation::params::MusicParameters p_;
};

}  // namespace velkor::create
