/*
 * Wraps one MusicParameters struct as a QObject, so that a user interface can read, write and
 * observe its fields one by one. Getters convert from the struct's standard types to Qt types, and
 * setters convert back, compare, store and then signal. A real change emits the field's own signal
 * first and valueChanged after it, while an equal value emits nothing. setValue replaces the whole
 * struct at once and closes with a single valueChanged. Apart from the generation mode, which must
 * parse, values are stored without range or content checks, so callers have to bound them
 * beforehand.
 */
#include "velkor/create/music_parameters_model.hpp"

#include <cmath>

namespace velkor::create {

using generation::params::MusicParameters;

namespace {

// Equal values, NaN equal to NaN, so a stored NaN is not signalled again.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
// Handles strings, lists, optionals, enums, bools and integers. Two int64_t arguments match this
// template exactly and so win over the double overload, which keeps large integers from being
// rounded before they are compared. Two doubles go to the overload above and get its NaN rule.
template <class T>
bool same(const T& a, const T& b) { return a == b; }

// Order and duplicates are kept. Because lists are compared element by element, the same entries
// in another order count as a change.
std::vector<std::string> toStrings(const QStringList& l) {
    std::vector<std::string> out;
    out.reserve(std::size_t(l.size()));
    for (const QString& s : l) out.push_back(s.toStdString());
    return out;
}
QStringList toList(const std::vector<std::string>& v) {
    QStringList out;
    out.reserve(qsizetype(v.size()));
    for (const auto& s : v) out.push_back(QString::fromStdString(s));
    return out;
}
// Yields no seed for an invalid or null variant and also for one that cannot be converted to an
// integer. The text "42" gives 42, while "abc" gives an empty optional, which setSeed then stores
// as a cleared seed instead of rejecting the input.
std::optional<std::int64_t> toSeed(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return std::int64_t(n);
}

}  // namespace

MusicParametersModel::MusicParametersModel(QObject* parent) : QObject(parent) {}

// Replaces all fields before the first signal goes out, so a slot that reads several properties
// sees the new set and not a mixture of old and new. Use it when fields must change together:
// separate setters would emit valueChanged once for each changed field.
void MusicParametersModel::setValue(const MusicParameters& p) {
    // The copy is needed because p_ is overwritten on the next line and the comparisons below need
    // both states. It also covers a caller that passes a reference to p_ itself: the two then
    // compare equal and nothing is signalled.
    const MusicParameters old = p_;
    p_ = p;
    bool any = false;
    // Each comparison reads p_ at that moment, not the argument. If a slot run by one of these
    // signals sets a later field, the line for that field compares against the slot's value. A new
    // field in MusicParameters needs its own line here, or a change to it through setValue goes
    // unnoticed.
    if (!same(old.bpm, p_.bpm)) { any = true; emit bpmChanged(); }
    if (!same(old.key, p_.key)) { any = true; emit keyChanged(); }
    if (!same(old.duration, p_.duration)) { any = true; emit durationChanged(); }
    if (!same(old.style, p_.style)) { any = true; emit styleChanged(); }
    if (!same(old.variantCount, p_.variantCount)) { any = true; emit variantCountChanged(); }
    if (!same(old.model, p_.model)) { any = true; emit modelChanged(); }
    if (!same(old.lmModel, p_.lmModel)) { any = true; emit lmModelChanged(); }
    if (!same(old.guidanceScale, p_.guidanceScale)) { any = true; emit guidanceScaleChanged(); }
    if (!same(old.lyrics, p_.lyrics)) { any = true; emit lyricsChanged(); }
    if (!same(old.artist, p_.artist)) { any = true; emit artistChanged(); }
    if (!same(old.album, p_.album)) { any = true; emit albumChanged(); }
    if (!same(old.genre, p_.genre)) { any = true; emit genreChanged(); }
    if (!same(old.mood, p_.mood)) { any = true; emit moodChanged(); }
    if (!same(old.contentType, p_.contentType)) { any = true; emit contentTypeChanged(); }
    if (!same(old.topic, p_.topic)) { any = true; emit topicChanged(); }
    if (!same(old.topicTags, p_.topicTags)) { any = true; emit topicTagsChanged(); }
    // The optionals are compared as a whole: two empty seeds are equal, and an empty seed differs
    // from a seed of 0.
    if (!same(old.seed, p_.seed)) { any = true; emit seedChanged(); }
    if (!same(old.numInferenceSteps, p_.numInferenceSteps)) { any = true; emit numInferenceStepsChanged(); }
    if (!same(old.lmTemperature, p_.lmTemperature)) { any = true; emit lmTemperatureChanged(); }
    if (!same(old.lmCfgScale, p_.lmCfgScale)) { any = true; emit lmCfgScaleChanged(); }
    if (!same(old.timeSignature, p_.timeSignature)) { any = true; emit timeSignatureChanged(); }
    if (!same(old.vocalLanguage, p_.vocalLanguage)) { any = true; emit vocalLanguageChanged(); }
    if (!same(old.generationMode, p_.generationMode)) { any = true; emit generationModeChanged(); }
    if (!same(old.referenceAudioPath, p_.referenceAudioPath)) { any = true; emit referenceAudioPathChanged(); }
    if (!same(old.coverStrength, p_.coverStrength)) { any = true; emit coverStrengthChanged(); }
    if (!same(old.sourceAudioPath, p_.sourceAudioPath)) { any = true; emit sourceAudioPathChanged(); }
    if (!same(old.repaintStart, p_.repaintStart)) { any = true; emit repaintStartChanged(); }
    if (!same(old.repaintEnd, p_.repaintEnd)) { any = true; emit repaintEndChanged(); }
    if (!same(old.extractStems, p_.extractStems)) { any = true; emit extractStemsChanged(); }
    if (!same(old.legoInstruction, p_.legoInstruction)) { any = true; emit legoInstructionChanged(); }
    if (!same(old.shift, p_.shift)) { any = true; emit shiftChanged(); }
    if (!same(old.inferMethod, p_.inferMethod)) { any = true; emit inferMethodChanged(); }
    if (!same(old.useAdg, p_.useAdg)) { any = true; emit useAdgChanged(); }
    if (!same(old.cfgIntervalStart, p_.cfgIntervalStart)) { any = true; emit cfgIntervalStartChanged(); }
    if (!same(old.cfgIntervalEnd, p_.cfgIntervalEnd)) { any = true; emit cfgIntervalEndChanged(); }
    if (!same(old.thinking, p_.thinking)) { any = true; emit thinkingChanged(); }
    if (!same(old.lmTopK, p_.lmTopK)) { any = true; emit lmTopKChanged(); }
    if (!same(old.lmTopP, p_.lmTopP)) { any = true; emit lmTopPChanged(); }
    if (!same(old.lmRepetitionPenalty, p_.lmRepetitionPenalty)) { any = true; emit lmRepetitionPenaltyChanged(); }
    if (!same(old.lmNegativePrompt, p_.lmNegativePrompt)) { any = true; emit lmNegativePromptChanged(); }
    if (!same(old.constrainedDecoding, p_.constrainedDecoding)) { any = true; emit constrainedDecodingChanged(); }
    // Sent once, after the field signals, however many fields differ. Listeners that only care
    // about the set as a whole can do their work here a single time.
    if (any) emit valueChanged();
}

double MusicParametersModel::bpm() const { return p_.bpm; }
// Shows the pattern shared by the plain setters below: convert, return if equal, store, signal the
// field, signal the set. No range is applied here; the form presenter rounds and bounds the tempo
// before it calls this.
void MusicParametersModel::setBpm(double v) {
    auto next = v;
    // Returning on an equal value also ends feedback loops, in which a changed signal updates an
    // input field and that field writes the same value back.
    if (same(p_.bpm, next)) return;
    p_.bpm = std::move(next);
    // The value is stored before this signal, so a slot that calls bpm() already gets the new
    // tempo. The set's signal follows the field's, as in setValue.
    emit bpmChanged();
    emit valueChanged();
}
// The struct holds UTF-8 text, so each call decodes it into a new QString. Changing the returned
// string does not touch the model.
QString MusicParametersModel::key() const { return QString::fromStdString(p_.key); }
void MusicParametersModel::setKey(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.key, next)) return;
    p_.key = std::move(next);
    emit keyChanged();
    emit valueChanged();
}
double MusicParametersModel::duration() const { return p_.duration; }
// Accepts any number, including one above the current maximum. Rounding to tens and the upper
// limit are applied by ParameterFormPresenter::setDuration, so code that calls this directly has
// to observe them itself.
void MusicParametersModel::setDuration(double v) {
    auto next = v;
    if (same(p_.duration, next)) return;
    p_.duration = std::move(next);
    emit durationChanged();
    emit valueChanged();
}
QString MusicParametersModel::style() const { return QString::fromStdString(p_.style); }
void MusicParametersModel::setStyle(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.style, next)) return;
    p_.style = std::move(next);
    emit styleChanged();
    emit valueChanged();
}
qint64 MusicParametersModel::variantCount() const { return qint64(p_.variantCount); }
// qint64 and int64_t have the same width, so the cast loses nothing. Zero and negative counts are
// stored as given.
void MusicParametersModel::setVariantCount(qint64 v) {
    auto next = std::int64_t(v);
    if (same(p_.variantCount, next)) return;
    p_.variantCount = std::move(next);
    emit variantCountChanged();
    emit valueChanged();
}
QString MusicParametersModel::model() const { return QString::fromStdString(p_.model); }
// Stores the id as plain text without testing that it names a known model. It changes this one
// field only: the number of inference steps stays as it was unless a listener of modelChanged
// adjusts it.
void MusicParametersModel::setModel(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.model, next)) return;
    p_.model = std::move(next);
    emit modelChanged();
    emit valueChanged();
}
QString MusicParametersModel::lmModel() const { return QString::fromStdString(p_.lmModel); }
// Like the model id above, this text is not checked. The description lookup in the model choice
// rules returns an empty text for an id it cannot parse.
void MusicParametersModel::setLmModel(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.lmModel, next)) return;
    p_.lmModel = std::move(next);
    emit lmModelChanged();
    emit valueChanged();
}
double MusicParametersModel::guidanceScale() const { return p_.guidanceScale; }
void MusicParametersModel::setGuidanceScale(double v) {
    auto next = v;
    if (same(p_.guidanceScale, next)) return;
    p_.guidanceScale = std::move(next);
    emit guidanceScaleChanged();
    emit valueChanged();
}
QString MusicParametersModel::lyrics() const { return QString::fromStdString(p_.lyrics); }
// The comparison is exact, so a changed space or line break is a change and is signalled.
void MusicParametersModel::setLyrics(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.lyrics, next)) return;
    p_.lyrics = std::move(next);
    emit lyricsChanged();
    emit valueChanged();
}
QString MusicParametersModel::artist() const { return QString::fromStdString(p_.artist); }
// OrganizationFieldsPresenter listens to artistChanged to refresh its text and to rebuild the
// album suggestions, which depend on the artist. Writing p_.artist without the signal would leave
// both stale.
void MusicParametersModel::setArtist(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.artist, next)) return;
    p_.artist = std::move(next);
    emit artistChanged();
    emit valueChanged();
}
QString MusicParametersModel::album() const { return QString::fromStdString(p_.album); }
// Sets the album independently of the artist: a new artist does not clear the album here, nor does
// a new album alter the artist.
void MusicParametersModel::setAlbum(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.album, next)) return;
    p_.album = std::move(next);
    emit albumChanged();
    emit valueChanged();
}
QString MusicParametersModel::genre() const { return QString::fromStdString(p_.genre); }
void MusicParametersModel::setGenre(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.genre, next)) return;
    p_.genre = std::move(next);
    emit genreChanged();
    emit valueChanged();
}
QString MusicParametersModel::mood() const { return QString::fromStdString(p_.mood); }
void MusicParametersModel::setMood(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.mood, next)) return;
    p_.mood = std::move(next);
    emit moodChanged();
    emit valueChanged();
}
QString MusicParametersModel::contentType() const { return QString::fromStdString(p_.contentType); }
// Free text as far as this class is concerned. An empty string is an ordinary value and is stored
// like any other.
void MusicParametersModel::setContentType(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.contentType, next)) return;
    p_.contentType = std::move(next);
    emit contentTypeChanged();
    emit valueChanged();
}
QString MusicParametersModel::topic() const { return QString::fromStdString(p_.topic); }
void MusicParametersModel::setTopic(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.topic, next)) return;
    p_.topic = std::move(next);
    emit topicChanged();
    emit valueChanged();
}
// Builds a new list on each call, so appending to the result changes nothing in the model. The
// edited list has to be passed to setTopicTags.
QStringList MusicParametersModel::topicTags() const { return toList(p_.topicTags); }
void MusicParametersModel::setTopicTags(const QStringList& v) {
    auto next = toStrings(v);
    if (same(p_.topicTags, next)) return;
    p_.topicTags = std::move(next);
    emit topicTagsChanged();
    emit valueChanged();
}
// An absent seed is returned as an invalid QVariant, which keeps it distinct from the valid seed
// 0. The cast to qlonglong selects a type that QVariant can hold directly.
QVariant MusicParametersModel::seed() const { return p_.seed ? QVariant(qlonglong(*p_.seed)) : QVariant(); }
// Passing an invalid QVariant is the way to clear the seed, and the form's clearSeed does just
// that. Clearing a seed that is already empty emits nothing.
void MusicParametersModel::setSeed(const QVariant& v) {
    auto next = toSeed(v);
    if (same(p_.seed, next)) return;
    p_.seed = std::move(next);
    emit seedChanged();
    emit valueChanged();
}
qint64 MusicParametersModel::numInferenceSteps() const { return qint64(p_.numInferenceSteps); }
// The range that stepRange gives for a model is not enforced here. A count of 200 would be stored
// even though that range ends at 100.
void MusicParametersModel::setNumInferenceSteps(qint64 v) {
    auto next = std::int64_t(v);
    if (same(p_.numInferenceSteps, next)) return;
    p_.numInferenceSteps = std::move(next);
    emit numInferenceStepsChanged();
    emit valueChanged();
}
double MusicParametersModel::lmTemperature() const { return p_.lmTemperature; }
// Stores the number unrounded. Slider positions are snapped earlier, in the form's
// moveLmTemperature.
void MusicParametersModel::setLmTemperature(double v) {
    auto next = v;
    if (same(p_.lmTemperature, next)) return;
    p_.lmTemperature = std::move(next);
    emit lmTemperatureChanged();
    emit valueChanged();
}
double MusicParametersModel::lmCfgScale() const { return p_.lmCfgScale; }
void MusicParametersModel::setLmCfgScale(double v) {
    auto next = v;
    if (same(p_.lmCfgScale, next)) return;
    p_.lmCfgScale = std::move(next);
    emit lmCfgScaleChanged();
    emit valueChanged();
}
QString MusicParametersModel::timeSignature() const { return QString::fromStdString(p_.timeSignature); }
// Keeps the stored form of the option, not the text shown for it. The form's option lists carry
// both, as "value" and "text".
void MusicParametersModel::setTimeSignature(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.timeSignature, next)) return;
    p_.timeSignature = std::move(next);
    emit timeSignatureChanged();
    emit valueChanged();
}
QString MusicParametersModel::vocalLanguage() const { return QString::fromStdString(p_.vocalLanguage); }
void MusicParametersModel::setVocalLanguage(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.vocalLanguage, next)) return;
    p_.vocalLanguage = std::move(next);
    emit vocalLanguageChanged();
    emit valueChanged();
}
// The enum is exposed as its raw text, the same form that setGenerationMode parses. The length is
// passed along with the data pointer, so the conversion does not rely on a terminating null.
QString MusicParametersModel::generationMode() const {
    return QString::fromUtf8(generation::params::rawValue(p_.generationMode).data(),
                             qsizetype(generation::params::rawValue(p_.generationMode).size()));
}
void MusicParametersModel::setGenerationMode(const QString& v) {
    // A text that names no task mode changes nothing.
    const auto mode =
        generation::params::fromRaw<generation::params::StudioGenerationMode>(v.toStdString());
    // Unlike the other text setters, this one can refuse its input. Unknown text and the current
    // mode both return here without a signal, so the stored mode is always one that was parsed or
    // came in through setValue.
    if (!mode || *mode == p_.generationMode) return;
    p_.generationMode = *mode;
    emit generationModeChanged();
    emit valueChanged();
}
QString MusicParametersModel::referenceAudioPath() const { return QString::fromStdString(p_.referenceAudioPath); }
// Only the path text is kept; whether the file exists is not tested here. An empty path is stored
// like any other text.
void MusicParametersModel::setReferenceAudioPath(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.referenceAudioPath, next)) return;
    p_.referenceAudioPath = std::move(next);
    emit referenceAudioPathChanged();
    emit valueChanged();
}
double MusicParametersModel::coverStrength() const { return p_.coverStrength; }
// Takes the number as it comes, without limiting it to a range.
void MusicParametersModel::setCoverStrength(double v) {
    auto next = v;
    if (same(p_.coverStrength, next)) return;
    p_.coverStrength = std::move(next);
    emit coverStrengthChanged();
    emit valueChanged();
}
QString MusicParametersModel::sourceAudioPath() const { return QString::fromStdString(p_.sourceAudioPath); }
void MusicParametersModel::setSourceAudioPath(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.sourceAudioPath, next)) return;
    p_.sourceAudioPath = std::move(next);
    emit sourceAudioPathChanged();
    emit valueChanged();
}
double MusicParametersModel::repaintStart() const { return p_.repaintStart; }
// Start and end are set separately and are not compared with each other, so a start beyond the end
// is stored without complaint.
void MusicParametersModel::setRepaintStart(double v) {
    auto next = v;
    if (same(p_.repaintStart, next)) return;
    p_.repaintStart = std::move(next);
    emit repaintStartChanged();
    emit valueChanged();
}
double MusicParametersModel::repaintEnd() const { return p_.repaintEnd; }
// The form derives its "repaint to end" state from the parameters and refreshes it on
// repaintEndChanged, so this signal drives more than the number field.
void MusicParametersModel::setRepaintEnd(double v) {
    auto next = v;
    if (same(p_.repaintEnd, next)) return;
    p_.repaintEnd = std::move(next);
    emit repaintEndChanged();
    emit valueChanged();
}
QStringList MusicParametersModel::extractStems() const { return toList(p_.extractStems); }
// Replaces the whole list. To switch a single stem on or off, the form first builds a complete new
// parameter set and hands it to setValue.
void MusicParametersModel::setExtractStems(const QStringList& v) {
    auto next = toStrings(v);
    if (same(p_.extractStems, next)) return;
    p_.extractStems = std::move(next);
    emit extractStemsChanged();
    emit valueChanged();
}
QString MusicParametersModel::legoInstruction() const { return QString::fromStdString(p_.legoInstruction); }
void MusicParametersModel::setLegoInstruction(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.legoInstruction, next)) return;
    p_.legoInstruction = std::move(next);
    emit legoInstructionChanged();
    emit valueChanged();
}
double MusicParametersModel::shift() const { return p_.shift; }
// Negative numbers are stored here as they are. The form passes its input through
// nonNegativeDouble first.
void MusicParametersModel::setShift(double v) {
    auto next = v;
    if (same(p_.shift, next)) return;
    p_.shift = std::move(next);
    emit shiftChanged();
    emit valueChanged();
}
QString MusicParametersModel::inferMethod() const { return QString::fromStdString(p_.inferMethod); }
void MusicParametersModel::setInferMethod(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.inferMethod, next)) return;
    p_.inferMethod = std::move(next);
    emit inferMethodChanged();
    emit valueChanged();
}
bool MusicParametersModel::useAdg() const { return p_.useAdg; }
void MusicParametersModel::setUseAdg(bool v) {
    auto next = v;
    if (same(p_.useAdg, next)) return;
    p_.useAdg = std::move(next);
    emit useAdgChanged();
    emit valueChanged();
}
double MusicParametersModel::cfgIntervalStart() const { return p_.cfgIntervalStart; }
// Moves the start alone. The form does not use this setter for its interval fields: it computes a
// complete parameter set and calls setValue, so both ends can change in one step.
void MusicParametersModel::setCfgIntervalStart(double v) {
    auto next = v;
    if (same(p_.cfgIntervalStart, next)) return;
    p_.cfgIntervalStart = std::move(next);
    emit cfgIntervalStartChanged();
    emit valueChanged();
}
double MusicParametersModel::cfgIntervalEnd() const { return p_.cfgIntervalEnd; }
void MusicParametersModel::setCfgIntervalEnd(double v) {
    auto next = v;
    if (same(p_.cfgIntervalEnd, next)) return;
    p_.cfgIntervalEnd = std::move(next);
    emit cfgIntervalEndChanged();
    emit valueChanged();
}
bool MusicParametersModel::thinking() const { return p_.thinking; }
void MusicParametersModel::setThinking(bool v) {
    auto next = v;
    if (same(p_.thinking, next)) return;
    p_.thinking = std::move(next);
    emit thinkingChanged();
    emit valueChanged();
}
qint64 MusicParametersModel::lmTopK() const { return qint64(p_.lmTopK); }
// Accepts negative numbers too; the form filters its input through nonNegativeInt before the value
// gets here.
void MusicParametersModel::setLmTopK(qint64 v) {
    auto next = std::int64_t(v);
    if (same(p_.lmTopK, next)) return;
    p_.lmTopK = std::move(next);
    emit lmTopKChanged();
    emit valueChanged();
}
double MusicParametersModel::lmTopP() const { return p_.lmTopP; }
// The limits 0 and 1 are applied by the form's setLmTopP, not here, so a direct caller can store a
// value outside them.
void MusicParametersModel::setLmTopP(double v) {
    auto next = v;
    if (same(p_.lmTopP, next)) return;
    p_.lmTopP = std::move(next);
    emit lmTopPChanged();
    emit valueChanged();
}
double MusicParametersModel::lmRepetitionPenalty() const { return p_.lmRepetitionPenalty; }
void MusicParametersModel::setLmRepetitionPenalty(double v) {
    auto next = v;
    if (same(p_.lmRepetitionPenalty, next)) return;
    p_.lmRepetitionPenalty = std::move(next);
    emit lmRepetitionPenaltyChanged();
    emit valueChanged();
}
QString MusicParametersModel::lmNegativePrompt() const { return QString::fromStdString(p_.lmNegativePrompt); }
// Clearing the prompt means storing an empty string, as there is no separate "unset" state for
// this text.
void MusicParametersModel::setLmNegativePrompt(const QString& v) {
    auto next = v.toStdString();
    if (same(p_.lmNegativePrompt, next)) return;
    p_.lmNegativePrompt = std::move(next);
    emit lmNegativePromptChanged();
    emit valueChanged();
}
bool MusicParametersModel::constrainedDecoding() const { return p_.constrainedDecoding; }
void MusicParametersModel::setConstrainedDecoding(bool v) {
    auto next = v;
    if (same(p_.constrainedDecoding, next)) return;
    p_.constrainedDecoding = std::move(next);
    emit constrainedDecodingChanged();
    emit valueChanged();
}

}  // namespace velkor::create
