/*
 * Reads and writes the stem session documents as JSON and gives mix values their display text.
 * Decoding goes down through overloads picked by the type of the member, and the first error comes
 * back with the path of the value at fault. Members fall into three kinds: required ones, ones
 * with a default, and ones that may stay empty. The index decoder stands above this and drops a
 * bad document instead of failing the list. The encoders write the same keys the decoders read, so
 * a new member has to be added on both sides.
 */
#include "velkor/stem_sessions/store/stem_session_models.hpp"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/print_line.hpp"
#include "velkor/generation/params/session_records.hpp"
#include "velkor/library/track_json.hpp"

namespace velkor::stem_sessions::store {

namespace {

using Json = nlohmann::json;

// Paths grow as decoding goes down: "[2]" and "gainDB" give "[2].gainDB", and a stem's value reads
// "[2].stems[0].pan".
std::string memberPath(std::string_view path, std::string_view key) {
    if (path.empty()) return std::string(key);
    return std::string(path) + "." + std::string(key);
}

// A member that is there and not null.
const Json* present(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// The readValue overloads return nothing on success and the error otherwise. This one and the
// other single-value ones leave `out` alone when they fail.
std::optional<DecodeError> readValue(const Json& v, QString& out, const std::string& at) {
    if (!v.is_string()) return DecodeError{at, "expected a string"};
    out = QString::fromStdString(v.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<DecodeError> readValue(const Json& v, double& out, const std::string& at) {
    // Whole numbers pass too, so a gain written as 3 reads as 3.0.
    if (!v.is_number()) return DecodeError{at, "expected a number"};
    out = v.get<double>();
    return std::nullopt;
}

std::optional<DecodeError> readValue(const Json& v, bool& out, const std::string& at) {
    if (!v.is_boolean()) return DecodeError{at, "expected a boolean"};
    out = v.get<bool>();
    return std::nullopt;
}

// Only the 8-4-4-4-12 form, in either case: QUuid's own reader also takes braces.
std::optional<DecodeError> readValue(const Json& v, QUuid& out, const std::string& at) {
    if (v.is_string()) {
        // The parsed bytes are handed over in RFC 4122 order, the order fromRfc4122 expects.
        if (const auto id = engine_client::Uuid::parse(v.get_ref<const std::string&>())) {
            out = QUuid::fromRfc4122(QByteArrayView(id->bytes.data(), qsizetype(id->bytes.size())));
            return std::nullopt;
        }
    }
    return DecodeError{at, "expected a UUID"};
}

std::optional<DecodeError> readValue(const Json& v, QDateTime& out, const std::string& at) {
    if (v.is_string()) {
        if (auto d = generation::params::sessionDateCodec().read(v.get_ref<const std::string&>())) {
            out = *d;
            return std::nullopt;
        }
    }
    return DecodeError{at, "expected an ISO 8601 date with whole seconds"};
}

std::optional<DecodeError> readValue(const Json& v, StemOriginOp& out, const std::string& at) {
    // The path is passed on, so an error inside the entry names its place in the whole file.
    auto op = decodeStemOriginOp(v, at);
    if (!op) return op.error();
    out = std::move(*op);
    return std::nullopt;
}

std::optional<DecodeError> readValue(const Json& v, SessionStem& out, const std::string& at) {
    auto stem = decodeSessionStem(v, at);
    if (!stem) return stem.error();
    out = std::move(*stem);
    return std::nullopt;
}

// The library's settings record, except that its date is this file's ISO text.
std::optional<DecodeError> readValue(const Json& v, library::GenerationParams& out,
                                     const std::string& at) {
    if (!v.is_object()) return DecodeError{at, "expected an object"};
    // The library's decoder gets a copy without the date, which is then read from the original. A
    // null date counts as none.
    Json rest = v;
    rest.erase("timestamp");
    auto params = library::decodeRecord<library::GenerationParams>(rest, at);
    if (!params) return params.error();
    if (const Json* stamp = present(v, "timestamp")) {
        QDateTime when;
        if (auto e = readValue(*stamp, when, memberPath(at, "timestamp"))) return e;
        params->timestamp = library::LibraryDate::fromDateTime(when);
    }
    out = std::move(*params);
    return std::nullopt;
}

// One bad element fails the whole list, and those read before it stay in `out`, so the caller has
// to discard it. The overload for a new element type must stand above this template: a later one
// in this unnamed namespace would not be found.
template <class T>
std::optional<DecodeError> readValue(const Json& v, std::vector<T>& out, const std::string& at) {
    if (!v.is_array()) return DecodeError{at, "expected an array"};
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        T e{};
        if (auto err = readValue(v[i], e, at + "[" + std::to_string(i) + "]")) return err;
        out.push_back(std::move(e));
    }
    return std::nullopt;
}

// A null counts as missing, just like an absent key.
template <class T>
std::optional<DecodeError> readRequired(const Json& j, std::string_view path, const char* key,
                                        T& out) {
    const Json* v = present(j, key);
    if (!v) return DecodeError{memberPath(path, key), "missing"};
    return readValue(*v, out, memberPath(path, key));
}

// Absent or null leaves `out` as it is (its default).
template <class T>
std::optional<DecodeError> readDefaulted(const Json& j, std::string_view path, const char* key,
                                         T& out) {
    const Json* v = present(j, key);
    if (!v) return std::nullopt;
    return readValue(*v, out, memberPath(path, key));
}

template <class T>
std::optional<DecodeError> readOptional(const Json& j, std::string_view path, const char* key,
                                        std::optional<T>& out) {
    const Json* v = present(j, key);
    if (!v) return std::nullopt;
    // Read into a local first, so a failure leaves `out` empty and not holding a half-read value.
    T value{};
    if (auto err = readValue(*v, value, memberPath(path, key))) return err;
    out = std::move(value);
    return std::nullopt;
}

std::unexpected<DecodeError> notAnObject(std::string_view path) {
    return std::unexpected(DecodeError{std::string(path), "expected an object"});
}

std::string dateText(const QDateTime& d) {
    return generation::params::sessionDateCodec().write(d);
}

// JSON has no NaN or infinity: such a number is written as 0.
double storable(double d) {
    return std::isfinite(d) ? d : 0.0;
}

}  // namespace

// Folder names, file prefixes and JSON ids all take their text from here, so changing the form
// would part stored sessions from their folders.
QString uuidText(const QUuid& id) {
    return foundation::idText(id);
}

// An id that starts "9B1C22D4-" gives "9b1c22d4_".
QString stemFilePrefix(const QUuid& stemID) {
    return uuidText(stemID).left(8).toLower() + QLatin1Char('_');
}

bool StemMix::hasSolo(const std::vector<SessionStem>& stems) {
    return std::any_of(stems.begin(), stems.end(), [](const SessionStem& s) { return s.solo; });
}

QString StemMix::formatDB(double gainDB) {
    // Written as a negation so that NaN lands here too, along with -60 and anything below.
    if (!(gainDB > -60)) return QStringLiteral("-\u221E dB");
    // Room for any double: the largest has 309 digits before the point, so the conversion cannot
    // run out and its error code is not looked at. to_chars also ignores the locale. 3.5 shows as
    // "+3.5 dB", 0 as "0.0 dB" and -6 as "-6.0 dB".
    char digits[512];
    const auto r =
        std::to_chars(digits, digits + sizeof digits, gainDB, std::chars_format::fixed, 1);
    QString text = gainDB > 0 ? QStringLiteral("+") : QString();
    text += QLatin1StringView(digits, r.ptr - digits);
    return text + QStringLiteral(" dB");
}

QString StemMix::formatPan(double pan) {
    if (std::isnan(pan)) return QStringLiteral("C");
    // Values at or past either end are fixed at 100 before the cast, as an infinite or huge double
    // has no int value. -0.25 gives "L25", while 0.004 rounds to 0 and shows as "C".
    const double percent = (pan > 1 || !(pan > -1)) ? 100.0 : std::round(std::fabs(pan) * 100.0);
    if (percent < 1) return QStringLiteral("C");
    return (pan < 0 ? QStringLiteral("L") : QStringLiteral("R")) + QString::number(int(percent));
}

std::expected<StemOriginOp, DecodeError> decodeStemOriginOp(const Json& j, std::string_view path) {
    if (!j.is_object()) return notAnObject(path);
    StemOriginOp op;
    std::optional<DecodeError> e;
    // Each step runs only while there is no error, so the first failure is the one reported and
    // later members are not read.
    if (!e) e = readRequired(j, path, "id", op.id);
    if (!e) e = readRequired(j, path, "timestamp", op.timestamp);
    if (!e) e = readRequired(j, path, "action", op.action);
    if (!e) e = readRequired(j, path, "detail", op.detail);
    if (e) return std::unexpected(*e);
    return op;
}

// Only the id and the file name are required; a stem with just these two decodes with the defaults
// for the rest.
std::expected<SessionStem, DecodeError> decodeSessionStem(const Json& j, std::string_view path) {
    if (!j.is_object()) return notAnObject(path);
    SessionStem s;
    // Set before reading, because an absent or null name leaves the member as it stands.
    s.displayName = QStringLiteral("Stem");
    std::optional<DecodeError> e;
    if (!e) e = readRequired(j, path, "id", s.id);
    if (!e) e = readRequired(j, path, "fileName", s.fileName);
    if (!e) e = readDefaulted(j, path, "displayName", s.displayName);
    if (!e) e = readDefaulted(j, path, "gainDB", s.gainDB);
    if (!e) e = readDefaulted(j, path, "muted", s.muted);
    if (!e) e = readDefaulted(j, path, "solo", s.solo);
    if (!e) e = readDefaulted(j, path, "pan", s.pan);
    if (!e) e = readOptional(j, path, "sourceTrackId", s.sourceTrackId);
    if (!e) e = readOptional(j, path, "generationParams", s.generationParams);
    if (e) return std::unexpected(*e);
    return s;
}

std::expected<StemSessionDocument, DecodeError> decodeStemSessionDocument(const Json& j,
                                                                          std::string_view path,
                                                                          const Now& now) {
    if (!j.is_object()) return notAnObject(path);
    // An empty `now` falls back to the system clock in UTC.
    const auto current = [&] { return now ? now() : QDateTime::currentDateTimeUtc(); };
    StemSessionDocument d;
    d.name = QStringLiteral("Stem Session");
    std::optional<DecodeError> e;
    if (!e) e = readRequired(j, path, "id", d.id);
    if (!e) e = readDefaulted(j, path, "name", d.name);
    // Each missing date is the time at which it is read.
    if (!e) {
        // The check comes first so that only an absent or null date falls back to the clock. A
        // date that is there but malformed still fails the document.
        if (present(j, "createdAt"))
            e = readRequired(j, path, "createdAt", d.createdAt);
        else
            d.createdAt = current();
    }
    if (!e) {
        if (present(j, "updatedAt"))
            e = readRequired(j, path, "updatedAt", d.updatedAt);
        else
            d.updatedAt = current();
    }
    // A single bad stem fails the whole document, which the index decoder then counts as skipped.
    if (!e) e = readDefaulted(j, path, "stems", d.stems);
    if (!e) e = readDefaulted(j, path, "masterGainDB", d.masterGainDB);
    if (!e) e = readDefaulted(j, path, "originOps", d.originOps);
    if (e) return std::unexpected(*e);
    return d;
}

Json encodeStemOriginOp(const StemOriginOp& op) {
    return Json{{"id", uuidText(op.id).toStdString()},
                {"timestamp", dateText(op.timestamp)},
                {"action", op.action.toStdString()},
                {"detail", op.detail.toStdString()}};
}

// The optional members get no key when empty, and the decoder reads that back as empty. Gain and
// pan pass through storable(), so a NaN gain is saved as 0.
Json encodeSessionStem(const SessionStem& s) {
    Json o{{"id", uuidText(s.id).toStdString()},
           {"fileName", s.fileName.toStdString()},
           {"displayName", s.displayName.toStdString()},
           {"gainDB", storable(s.gainDB)},
           {"muted", s.muted},
           {"solo", s.solo},
           {"pan", storable(s.pan)}};
    if (s.sourceTrackId) o["sourceTrackId"] = uuidText(*s.sourceTrackId).toStdString();
    if (s.generationParams) {
        // A setting JSON cannot hold is left out with the library coder's line, told as ours.
        const library::WriteWarning warn = [](const std::string& line) {
            // The match is on the exact start of the library's line: "[LibraryStore] Track X"
            // becomes "[StemSessionStore] Stem X", and a line that starts otherwise is printed
            // unchanged.
            static const std::string theirs = "[LibraryStore] Track ";
            const std::string ours = line.rfind(theirs, 0) == 0
                                         ? "[StemSessionStore] Stem " + line.substr(theirs.size())
                                         : line;
            foundation::print_line({}, ours);
        };
        Json params = library::encodeGenerationParams(*s.generationParams, warn,
                                                      uuidText(s.id).toStdString());
        // The library's form of the date gives way to the session's ISO text, the one readValue()
        // expects. An invalid date gets no key and so reads back as none.
        params.erase("timestamp");
        if (const auto& t = s.generationParams->timestamp) {
            const QDateTime when = t->toDateTime();
            if (when.isValid()) params["timestamp"] = dateText(when);
        }
        o["generationParams"] = std::move(params);
    }
    return o;
}

// The documents keep the order given; sorting is left to whoever loads them.
Json encodeStemSessionDocument(const StemSessionDocument& d) {
    Json stems = Json::array();
    for (const auto& s : d.stems)
        stems.push_back(encodeSessionStem(s));
    Json ops = Json::array();
    for (const auto& op : d.originOps)
        ops.push_back(encodeStemOriginOp(op));
    return Json{{"id", uuidText(d.id).toStdString()}, {"name", d.name.toStdString()},
                {"createdAt", dateText(d.createdAt)}, {"updatedAt", dateText(d.updatedAt)},
                {"stems", std::move(stems)},          {"masterGainDB", storable(d.masterGainDB)},
                {"originOps", std::move(ops)}};
}

// Fails only when the text is not JSON or not a list. A bad entry is counted and passed over: five
// entries, one without an id, give four documents and skipped = 1. The caller needs that count,
// because writing the documents back would lose the entries passed over.
std::expected<StemSessionIndex, std::string> decodeStemSessionIndex(std::string_view text,
                                                                    const Now& now) {
    auto parsed = foundation::read_json(text);
    if (!parsed) return std::unexpected(parsed.error().message);
    if (!parsed->is_array())
        return std::unexpected(std::string("the stem sessions file is not a list"));
    StemSessionIndex index;
    index.documents.reserve(parsed->size());
    for (std::size_t i = 0; i < parsed->size(); ++i) {
        if (auto d = decodeStemSessionDocument((*parsed)[i], "[" + std::to_string(i) + "]", now))
            index.documents.push_back(std::move(*d));
        else
            ++index.skipped;
    }
    return index;
}

std::string encodeStemSessionIndex(const std::vector<StemSessionDocument>& documents) {
    Json array = Json::array();
    for (const auto& d : documents)
        array.push_back(encodeStemSessionDocument(d));
    // Bytes that are not UTF-8 are replaced, where the default handler would throw and lose the
    // whole save.
    return array.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velkor::stem_sessions::store
