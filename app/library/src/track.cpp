/*
 * Converts library dates to and from QDateTime, copies generation settings into the form the
 * library keeps, looks for a track's audio file, formats ISRCs and hashes records. The hashValue
 * functions feed their fields to a TrackHasher, and a Credit or GenerationParams nested in another
 * value goes in through its own hashValue. Optional fields are reached through the visit
 * functions, so they need no list here.
 */
#include "velkor/library/track.hpp"

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QTextBoundaryFinder>

#include <cmath>
#include <functional>
#include <type_traits>

#include "velkor/library/file_store.hpp"

namespace velkor::library {

namespace {

// Seconds from the Unix epoch to 2001-01-01T00:00:00Z.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

// Empty turns into absent, so from() keeps no value for a text left blank.
std::optional<std::string> text_or_absent(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return s;
}

// Hashes every field in order; optionals hash their presence too so that
// absent and an empty text differ.
class TrackHasher {
  public:
    std::size_t value() const { return h_; }

    // The shifted h_ makes the result depend on the order of the values, and the constant lets
    // even a zero value change a hash that is still 0.
    void add(std::size_t v) { h_ ^= v + 0x9e3779b97f4a7c15ULL + (h_ << 6) + (h_ >> 2); }
    void add_value(const std::string& s) { add(std::hash<std::string>{}(s)); }
    void add_value(double d) { add(std::hash<double>{}(d)); }
    void add_value(std::int64_t i) { add(std::hash<std::int64_t>{}(i)); }
    void add_value(bool b) { add(b ? 1u : 2u); }
    void add_value(const QUuid& id) { add(qHash(id)); }
    void add_value(const LibraryDate& d) { add_value(d.secondsSinceReferenceDate); }
    void add_value(const Credit& c) { add(hashValue(c)); }
    void add_value(const GenerationParams& p) { add(hashValue(p)); }
    template <class T>
    void add_value(const std::vector<T>& v) {
        // The length goes in first so that neighbouring lists cannot trade elements unnoticed:
        // [a],[b,c] and [a,b],[c] feed different sequences.
        add(v.size());
        for (const auto& e : v)
            add_value(e);
    }
    void add_value(const TextMap& m) {
        add(m.size());
        for (const auto& [k, v] : m) {
            add_value(k);
            add_value(v);
        }
    }
    template <class T>
    void add_value(const std::optional<T>& o) {
        add(o ? 1u : 0u);
        if (o) add_value(*o);
    }

  private:
    std::size_t h_ = 0;
};

}  // namespace

LibraryDate LibraryDate::now() {
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

// Keeps milliseconds as the fraction: 2001-01-01T00:00:01.500Z is 978307201500 ms, which gives
// 1.5.
LibraryDate LibraryDate::fromDateTime(const QDateTime& t) {
    return {double(t.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixSeconds};
}

QDateTime LibraryDate::toDateTime() const {
    // Rounded because the product can land just under a whole millisecond, which the cast to
    // qint64 would cut down to the one before.
    const double ms = std::round((secondsSinceReferenceDate + kReferenceDateUnixSeconds) * 1000.0);
    // NaN and infinity give an invalid QDateTime; casting them to an integer would be undefined.
    if (!std::isfinite(ms)) return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

GenerationParams GenerationParams::from(const generation::params::MusicParameters& p,
                                        LibraryDate timestamp) {
    GenerationParams g;
    g.bpm = p.bpm;
    g.key = p.key;
    g.duration = p.duration;
    g.variantCount = p.variantCount;
    g.model = p.model;
    g.lmModel = p.lmModel;
    g.guidanceScale = p.guidanceScale;
    g.lyrics = text_or_absent(p.lyrics);
    g.style = p.style;
    g.timestamp = timestamp;
    g.genre = text_or_absent(p.genre);
    g.mood = text_or_absent(p.mood);
    g.artist = text_or_absent(p.artist);
    g.album = text_or_absent(p.album);
    g.seed = p.seed;
    g.numInferenceSteps = p.numInferenceSteps;
    g.lmTemperature = p.lmTemperature;
    g.lmCfgScale = p.lmCfgScale;
    g.timeSignature = text_or_absent(p.timeSignature);
    g.vocalLanguage = text_or_absent(p.vocalLanguage);
    g.shift = p.shift;
    g.inferMethod = p.inferMethod;
    g.useAdg = p.useAdg;
    g.cfgIntervalStart = p.cfgIntervalStart;
    g.cfgIntervalEnd = p.cfgIntervalEnd;
    g.thinking = p.thinking;
    g.lmTopK = p.lmTopK;
    g.lmTopP = p.lmTopP;
    g.lmRepetitionPenalty = p.lmRepetitionPenalty;
    g.lmNegativePrompt = text_or_absent(p.lmNegativePrompt);
    g.constrainedDecoding = p.constrainedDecoding;
    return g;
}

bool Track::audioFileExists() const {
    return audioFileExists(FileStore::shared());
}

// A folder does not count as the file, so an empty audioFileName, which leaves the path of the
// audio folder itself, gives false.
bool Track::audioFileExists(const FileStore& files) const {
    return QFileInfo(files.audioDirectory() + "/" + QString::fromStdString(audioFileName)).isFile();
}

// Groups twelve characters as 2-3-2-5: "USRC17607839" becomes "US-RC1-76-07839", and a text
// already hyphenated that way comes out the same. Only the count is checked, not whether they are
// letters or digits.
std::string ISRCHelper::formatISRC(std::string_view raw) {
    QString s = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    s.remove(QChar('-'));
    // Split at grapheme boundaries: a letter with a combining accent is one character.
    std::vector<QString> chars;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        chars.push_back(s.mid(start, end - start));
        start = end;
        // A thirteenth character already settles that the count is wrong, so a long text is not
        // split to its end.
        if (chars.size() > 12) break;
    }
    // The raw text goes back untouched, with the hyphens it came with.
    if (chars.size() != 12) return std::string(raw);
    auto join = [&](std::size_t from, std::size_t to) {
        QString part;
        for (std::size_t i = from; i < to; ++i)
            part += chars[i];
        return part;
    };
    const QString out = join(0, 2) + "-" + join(2, 5) + "-" + join(5, 7) + "-" + join(7, 12);
    return out.toStdString();
}

std::size_t hashValue(const Credit& c) {
    TrackHasher h;
    h.add_value(c.id);
    h.add_value(c.name);
    h.add_value(c.role);
    h.add_value(c.displayName);
    return h.value();
}

std::size_t hashValue(const GenerationParams& p) {
    TrackHasher h;
    GenerationParams::visit(p, [&](const char*, const auto& field) { h.add_value(field); });
    return h.value();
}

// The required fields are named one by one, so a new one has to be added here as well as in
// encodeTrack and decodeRecord<Track>.
std::size_t hashValue(const Track& t) {
    TrackHasher h;
    h.add_value(t.id);
    h.add_value(t.title);
    h.add_value(t.caption);
    h.add_value(t.audioFileName);
    h.add_value(t.createdAt);
    h.add_value(t.duration);
    h.add_value(t.rating);
    Track::visitOptional(t, [&](const char*, const auto& field) { h.add_value(field); });
    return h.value();
}

}  // namespace velkor::library
