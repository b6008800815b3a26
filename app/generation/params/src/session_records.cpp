/*
 * Turns staging tracks and studio sessions into JSON and back. Decoding takes the keys one by one
 * through a Reader, and the first failure blocks the rest, so a caller gets either a complete
 * record or a single error carrying the path of the offending key. Encoding writes the keys in the
 * same order into an ordered object and leaves absent optionals out, which decoding then reads
 * back as absent. Dates pass through the caller's DateCodec both ways; sessionDateCodec supplies
 * one that works in whole UTC seconds.
 */
#include "velkor/generation/params/session_records.hpp"

#include <QRegularExpression>

#include "json_fields.hpp"

namespace velkor::generation::params {

namespace {

using namespace json_fields;

// Reads one member of an object: `required` members fail when missing or null,
// the others stay absent.
class Reader {
  public:
    // Keeps a reference to the JSON but its own copy of the path, so the JSON must outlive the
    // Reader.
    Reader(const Json& j, std::string_view path) : j_(j), path_(path) {}

    template <class T, class Convert>
    void required(std::string_view key, T& field, Convert convert) {
        // After one failure the later calls do nothing, so the error reported is the first in call
        // order: a track lacking both title and note reports title.
        if (error_) return;
        const Json* v = member(j_, key);
        if (!v) {
            error_ = DecodeError{join(path_, key), "missing"};
            return;
        }
        take(key, *v, field, convert);
    }

    template <class T, class Convert>
    void optional(std::string_view key, std::optional<T>& field, Convert convert) {
        if (error_) return;
        if (const Json* v = member(j_, key)) {
            // Converts into a local first, so a value of the wrong type leaves the field absent. T
            // must be default-constructible.
            T value{};
            take(key, *v, value, convert);
            if (!error_) field = std::move(value);
        }
    }

    // Read by the decoders after their last call. They must check it before returning the record,
    // since the fields after a failed key still hold their initial values.
    std::optional<DecodeError> error_;

  private:
    template <class T, class Convert>
    void take(std::string_view key, const Json& v, T& field, Convert convert) {
        // The converter gets the full path, so nested errors can extend it: under
        // "stagingTracks[0]" the key rating reports as "stagingTracks[0].rating".
        auto got = convert(v, join(path_, key));
        if (!got)
            error_ = got.error();
        else
            field = std::move(*got);
    }

    const Json& j_;
    std::string path_;
};

auto date_reader(const DateCodec& dates) {
    // The lambda refers to the codec and must not outlive it. A codec may hand back a value that
    // is present but invalid; the isValid test turns that into the same error as a number or
    // unreadable text.
    return [&dates](const Json& v, const std::string& at) -> std::expected<QDateTime, DecodeError> {
        if (v.is_string())
            if (auto d = dates.read(v.get_ref<const std::string&>()); d && d->isValid()) return *d;
        return fail(at, "expected a date");
    };
}

}  // namespace

int StudioSession::markedForKeepCount() const {
    int n = 0;
    for (const auto& t : stagingTracks)
        n += t.isMarkedForKeep ? 1 : 0;
    return n;
}

std::expected<StagingTrack, DecodeError> decodeStagingTrack(const nlohmann::json& j,
                                                            const DateCodec& dates,
                                                            std::string_view path) {
    if (!j.is_object()) return fail(std::string(path), "expected an object");
    StagingTrack t{};
    Reader r(j, path);
    r.required("id", t.id, as_uuid);
    r.required("title", t.title, as_string);
    r.required("variantId", t.variantId, as_string);
    r.required("audioFileName", t.audioFileName, as_string);
    r.required("note", t.note, as_string);
    r.required("rating", t.rating, as_int);
    r.optional("bpm", t.bpm, as_double);
    r.optional("key", t.key, as_string);
    r.required("duration", t.duration, as_double);
    r.required("isMarkedForKeep", t.isMarkedForKeep, as_bool);
    r.required("createdAt", t.createdAt, date_reader(dates));
    r.optional("genre", t.genre, as_string);
    r.optional("mood", t.mood, as_string);
    r.optional("contentType", t.contentType, as_string);
    r.optional("artist", t.artist, as_string);
    r.optional("album", t.album, as_string);
    r.optional("topic", t.topic, as_string);
    r.optional("topicTags", t.topicTags, as_strings);
    r.optional("extendedMetadata", t.extendedMetadata, as_string_map);
    r.optional("generatedBy", t.generatedBy, as_string);
    if (r.error_) return std::unexpected(std::move(*r.error_));
    return t;
}

nlohmann::ordered_json encodeStagingTrack(const StagingTrack& t, const DateCodec& dates) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // An empty optional leaves its key out; null is not written in its place.
    auto opt = [&j](const char* key, const auto& v) {
        if (v) j[key] = *v;
    };
    j["id"] = uuid_text(t.id);
    j["title"] = t.title;
    j["variantId"] = t.variantId;
    j["audioFileName"] = t.audioFileName;
    j["note"] = t.note;
    j["rating"] = t.rating;
    opt("bpm", t.bpm);
    opt("key", t.key);
    j["duration"] = t.duration;
    j["isMarkedForKeep"] = t.isMarkedForKeep;
    j["createdAt"] = dates.write(t.createdAt);
    opt("genre", t.genre);
    opt("mood", t.mood);
    opt("contentType", t.contentType);
    opt("artist", t.artist);
    opt("album", t.album);
    opt("topic", t.topic);
    opt("topicTags", t.topicTags);
    opt("extendedMetadata", t.extendedMetadata);
    opt("generatedBy", t.generatedBy);
    return j;
}

std::expected<StudioSession, DecodeError> decodeStudioSession(const nlohmann::json& j,
                                                              const DateCodec& dates,
                                                              std::string_view path) {
    if (!j.is_object()) return fail(std::string(path), "expected an object");
    StudioSession s{};
    Reader r(j, path);
    r.required("id", s.id, as_uuid);
    r.required("name", s.name, as_string);
    // The index goes into the path, so a third track without a note gives "stagingTracks[2].note:
    // missing". One bad track fails the whole list, and with it the session.
    r.required(
        "stagingTracks", s.stagingTracks,
        [&dates](const Json& v,
                 const std::string& at) -> std::expected<std::vector<StagingTrack>, DecodeError> {
            if (!v.is_array()) return fail(at, "expected an array");
            std::vector<StagingTrack> tracks;
            tracks.reserve(v.size());
            for (std::size_t i = 0; i < v.size(); ++i) {
                auto t = decodeStagingTrack(v[i], dates, at + "[" + std::to_string(i) + "]");
                if (!t) return std::unexpected(std::move(t.error()));
                tracks.push_back(std::move(*t));
            }
            return tracks;
        });
    // Handing the path on puts "parameters." before the key in errors that come from inside the
    // nested record.
    r.required("parameters", s.parameters,
               [](const Json& v, const std::string& at) { return decodeMusicParameters(v, at); });
    r.optional("conversationId", s.conversationId, as_uuid);
    r.required("createdAt", s.createdAt, date_reader(dates));
    r.required("updatedAt", s.updatedAt, date_reader(dates));
    if (r.error_) return std::unexpected(std::move(*r.error_));
    return s;
}

nlohmann::ordered_json encodeStudioSession(const StudioSession& s, const DateCodec& dates) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = uuid_text(s.id);
    j["name"] = s.name;
    // This reference points into j, and an ordered object keeps its members in a vector that may
    // move when a key is added. The loop must therefore finish before the next key is written. A
    // session without tracks still writes an empty array, because the key is required on reading.
    auto& tracks = j["stagingTracks"] = nlohmann::ordered_json::array();
    for (const auto& t : s.stagingTracks)
        tracks.push_back(encodeStagingTrack(t, dates));
    j["parameters"] = encodeMusicParameters(s.parameters);
    if (s.conversationId) j["conversationId"] = uuid_text(*s.conversationId);
    j["createdAt"] = dates.write(s.createdAt);
    j["updatedAt"] = dates.write(s.updatedAt);
    return j;
}

void StudioAudioPicker::setIsPresented(bool v) {
    // Setting the current value again emits nothing, so a slot that writes the same value back
    // cannot start a loop of signals.
    if (presented_ == v) return;
    // The new value is stored before the signal goes out, so connected slots already read it.
    presented_ = v;
    emit isPresentedChanged();
}

const DateCodec& sessionDateCodec() {
    // Built once on first use and kept until the program ends, so callers may hold the returned
    // reference.
    static const DateCodec codec{
        [](const QDateTime& d) {
            const QDateTime utc = d.toUTC();  // written with "Z", not "+00:00"
            // Cuts the milliseconds off instead of rounding: 10:00:05.750 is written as 10:00:05Z.
            // A time with a fraction therefore does not come back equal.
            const QDateTime whole = utc.addMSecs(-utc.time().msec());
            return whole.toString(Qt::ISODate).toStdString();
        },
        [](std::string_view s) -> std::optional<QDateTime> {
            // Internet date-times with whole seconds only.
            static const QRegularExpression form(
                QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
            const QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
            // The pattern runs first because Qt::ISODate is more lenient: it also takes fractional
            // seconds, and it reads text without an offset as local time.
            if (!form.match(text).hasMatch()) return std::nullopt;
            QDateTime d = QDateTime::fromString(text, Qt::ISODate);
            // Text can fit the pattern and still be no date, such as one with month 13.
            if (!d.isValid()) return std::nullopt;
            // Offsets are folded into UTC: 12:00:00+02:00 becomes 10:00:00Z.
            return d.toUTC();
        }};
    return codec;
}

}  // namespace velkor::generation::params
